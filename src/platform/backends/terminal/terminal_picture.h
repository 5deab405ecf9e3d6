// The emulated screen as character cells: each cell shows two pixels stacked (a half block in
// one colour over the other, or a space where both are the same), the picture scaled to the
// terminal at the 4:3 shape of a monitor and centred on black. Only cells that changed are
// written again, with the fewest bytes it finds: colours only where they change, the half block
// that keeps the colours already set, the shortest cursor move over unchanged cells.
// Pure: it produces the bytes to send, and knows nothing of the terminal device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/vga.h"

namespace emberglass::platform {

enum class TerminalColours { direct, palette_256 };

struct PictureLayout {
    int columns = 0, rows = 0;  // the terminal
    int left = 0, top = 0;      // where the picture starts, in cells from 0
    int width = 0, height = 0;  // its size in cells; 0 when the terminal is too small
};

// Cells are about twice as tall as wide, so a picture of W x H cells (2H pixels tall) has the
// shape 4:3 when W = 8H / 3.
PictureLayout lay_out_picture(int columns, int rows);

// The nearest colour of the xterm 256-colour palette (its 6x6x6 cube and grey ramp).
std::uint8_t nearest_xterm_colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

class TerminalPicture {
public:
    // A new terminal size: the next render draws every cell.
    void resize(int columns, int rows, TerminalColours colours);
    // Appends to `out` what brings the terminal from what it shows to the VGA's picture, wrapped
    // in synchronized output; appends nothing when no cell changed.
    void render(const Vga& vga, std::string& out);
    // Forget what the terminal shows (it was cleared): the next render draws every cell.
    void invalidate();

    const PictureLayout& layout() const { return layout_; }

private:
    struct Cell {
        std::uint32_t upper = 0, lower = 0;  // 0xRRGGBB, or an xterm colour number
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    struct Pen {  // the colours the terminal draws with now
        bool foreground_set = false, background_set = false;
        std::uint32_t foreground = 0, background = 0;
    };
    struct Cursor {
        bool known = false;
        int row = 0, column = 0;  // column == layout_.columns: after the line's last cell
    };

    void move_cursor(std::string& out, Cursor& cursor, int row, int column) const;
    void draw_cell(std::string& out, Pen& pen, const Cell& cell) const;
    void set_pen(std::string& out, Pen& pen, bool front, std::uint32_t foreground, std::uint32_t background) const;
    int colour_length(std::uint32_t colour) const;  // its SGR parameters with their separator

    struct Change {
        Cell cell;
        int row = 0, column = 0;
    };

    PictureLayout layout_;
    TerminalColours colours_ = TerminalColours::direct;
    std::vector<Cell> shown_;
    bool shown_valid_ = false;
    std::vector<int> source_columns_, source_rows_;  // picture pixel of each cell column, half-row
    std::vector<Change> changes_;  // one render's changed cells, kept to reuse their room
};

}  // namespace emberglass::platform
