// A plain 0xRRGGBB image the inside view draws on, and the few shapes it draws: filled and
// outlined rectangles, lines, and text in the view's own small font. Knows nothing of displays.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace emberglass::inside {

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

class Canvas {
public:
    Canvas(std::span<std::uint32_t> pixels, int width, int height) : pixels_(pixels), width_(width), height_(height) {}

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint32_t at(int x, int y) const { return pixels_[index(x, y)]; }
    // Pixels outside the canvas, or outside `clip` where one is set, are left alone.
    void put(int x, int y, std::uint32_t colour)
    {
        if (x >= clip_.x && y >= clip_.y && x < clip_.x + clip_.width && y < clip_.y + clip_.height) {
            pixels_[index(x, y)] = colour;
        }
    }
    void set_clip(const Area& area);
    void clear_clip() { clip_ = {0, 0, width_, height_}; }

    void fill(const Area& area, std::uint32_t colour);
    void outline(const Area& area, std::uint32_t colour);
    // Both ends included; far ends (a vertex well off the screen) are fine, the line is clipped.
    void line(int x0, int y0, int x1, int y1, std::uint32_t colour);
    // Upper-case letters, digits and a little punctuation, 3x5 cells enlarged by `scale`, one
    // column apart; lower case is shown as upper case and anything else as a blank. Returns the
    // x just after the text.
    int text(int x, int y, std::string_view words, std::uint32_t colour, int scale = 2);

private:
    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    std::span<std::uint32_t> pixels_;
    int width_;
    int height_;
    Area clip_{0, 0, width_, height_};
};

// The advance of one character of Canvas::text at `scale`.
constexpr int character_advance(int scale)
{
    return 4 * scale;
}

}  // namespace emberglass::inside
