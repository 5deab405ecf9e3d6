// The emulated screen as character cells: each cell shows two pixels stacked (a half block in
// one colour over the other, or a space where both are the same), the picture scaled to the
// terminal at the 4:3 shape of a monitor and centred on black. Only cells that changed are
// written again, with the fewest bytes it finds: colours only where they change, the half block
// that keeps the colours already set, the shortest cursor move over unchanged cells.
// Pure: it produces the bytes to send, and knows nothing of the terminal device.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/vga.h"

namespace emberglass::platform {

// direct: 24-bit SGR 38;2 / 48;2; palette_256: the xterm palette, SGR 38;5 / 48;5; basic_16: the
// sixteen system colours, SGR 30-37 and 90-97 in front, 40-47 and 100-107 behind.
enum class TerminalColours { direct, palette_256, basic_16 };

// What the terminal named by TERM and COLORTERM (either may be null: unset) can show, by names
// only (the terminfo database is not read):
//   TERM unset, empty or "dumb": nothing (no cursor positioning): the terminal display is not offered;
//   COLORTERM containing "truecolor" or "24bit" (or TERM ending in "-direct"): 24-bit colours;
//   TERM containing "256color": the 256-colour palette;
//   any other TERM ("linux", "vt100", "xterm", "screen", "rxvt", ...): the 16 system colours.
std::optional<TerminalColours> terminal_colours(const char* term, const char* colorterm);

// The 16 system colours as xterm shows them by default, 0xRRGGBB, in SGR order (black, red,
// green, yellow, blue, magenta, cyan, white, then the bright ones).
inline constexpr std::array<std::uint32_t, 16> basic_colour_values{
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// The nearest of the 16 (0..15) by the distance of their RGB values; ties to the lower number.
std::uint8_t nearest_basic_colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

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
