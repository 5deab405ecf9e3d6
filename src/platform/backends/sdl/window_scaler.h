// The picture enlarged on the processor, for windows whose renderer would only do it in
// software: 320x200 indexed pixels into a 32-bit window surface, letterboxed at 4:3. Knows
// nothing of SDL: it fills a block of memory laid out in rows.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/pc/vga.h"

namespace emberglass::platform {

// A rectangle of window pixels; x and y from the window's top left.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The largest rectangle of the 4:3 shape of 320x240 square pixels in a window, centred.
PixelRect shown_rectangle(int window_width, int window_height);

// Where a window shows the picture and, while they are open, the panels of `panel_width` x
// `panel_height` beside it: to the right of the picture, or below it where that leaves the
// picture larger (a tall window). The panels are enlarged by a whole number, the largest that
// shown at one height with the picture (or one width, below) would allow, so that their text
// stays even; the picture, at 4:3, takes the room they leave; the pair is centred. In a window
// too small for that (the picture left less than its 320 pixels across) both are shrunk to the
// one height or width. Closed:
// the picture as shown_rectangle places it, and no panels (width 0).
struct WindowLayout {
    PixelRect picture;
    PixelRect panels;
};
WindowLayout window_layout(int window_width, int window_height, int panel_width, int panel_height);
// The window's size that shows a picture `picture_height` tall with the panels to its right at
// the largest whole scale up to the picture's height that fits in `widest` pixels (a picture
// less tall than the panels: shrunk with it); where none fits, `widest` wide, the picture then
// smaller.
PixelRect window_with_panels(int picture_height, int panel_width, int panel_height, int widest);

// Where each pixel along one side of the shown picture takes its colour: the VGA pixel `first`,
// blended with the next one by `weight` / 256 (0 for a pixel inside one block).
//
// The rule is the one the renderer path applies on the graphics card: the picture enlarged by the
// smallest whole number that makes it at least as large as shown (nearest neighbour: crisp
// blocks), then filtered linearly down to the shown size, sampling at pixel centres. Away from
// the blocks' edges every pixel is exactly its VGA pixel's colour; at an edge one pixel at most
// mixes the two neighbours, so no row or column is doubled when blocks are 3.75 pixels tall.
struct ScaleStep {
    std::uint16_t first = 0;
    std::uint16_t weight = 0;  // 0..255
    friend bool operator==(const ScaleStep&, const ScaleStep&) = default;
};
std::vector<ScaleStep> scale_steps(int source_size, int shown_size);

class WindowScaler {
public:
    // Paints the whole surface: the picture in `shown` (of 4:3 shape), black around it. Colours are
    // 32-bit pixels in the surface's own format, whose channels are whole bytes (blending works
    // byte by byte); `black` is black in that format. `pitch` is in bytes.
    void paint(const std::array<std::uint8_t, screen_bytes>& framebuffer,
               const std::array<std::uint32_t, dac_entries>& colours, std::uint32_t black, std::span<std::byte> pixels,
               int width, int height, int pitch, const PixelRect& shown);

private:
    void lay_out(int width, int height, const PixelRect& shown);

    int width_ = -1, height_ = -1;  // the surface the steps were made for
    PixelRect shown_;
    std::vector<ScaleStep> columns_, rows_;
    std::vector<std::uint32_t> lines_;  // each VGA row enlarged across, shown_.width pixels apiece
};

}  // namespace emberglass::platform
