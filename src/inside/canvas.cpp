/*
 * Draws rectangles, lines and text into the caller's pixels, cut to the current clip area.
 * Outlines are four lines, lines are single put calls and text is small fills, so pixels are
 * written only in fill and put. Both rely on the clip area lying inside the canvas, which set_clip
 * ensures by cutting what it is given. A clip stays in force for later drawing until it is
 * replaced or cleared.
 */
#include "inside/canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace emberglass::inside {
namespace {

// Each glyph as 15 cells, three to a row from the top, '#' lit.
struct Glyph {
    char character;
    const char* cells;
};

// A glyph's string reads in rows of three: '1' is .#., ##., .#., .#., ###. The blank must stay at
// index 36, after ten digits and 26 letters, because cells_of returns it by that index.
constexpr std::array<Glyph, 55> glyphs{{
    {'0', "####.##.##.####"}, {'1', ".#.##..#..#.###"}, {'2', "###..#####..###"}, {'3', "###..####..####"},
    {'4', "#.##.####..#..#"}, {'5', "####..###..####"}, {'6', "####..####.####"}, {'7', "###..#..#.#..#."},
    {'8', "####.#####.####"}, {'9', "####.####..####"}, {'A', ".#.#.#####.##.#"}, {'B', "##.#.###.#.###."},
    {'C', ".###..#..#...##"}, {'D', "##.#.##.##.###."}, {'E', "####..##.#..###"}, {'F', "####..##.#..#.."},
    {'G', ".###..#.##.#.##"}, {'H', "#.##.#####.##.#"}, {'I', "###.#..#..#.###"}, {'J', "..#..#..##.#.#."},
    {'K', "#.##.###.#.##.#"}, {'L', "#..#..#..#..###"}, {'M', "#.########.##.#"}, {'N', "##.#.##.##.##.#"},
    {'O', ".#.#.##.##.#.#."}, {'P', "##.#.###.#..#.."}, {'Q', ".#.#.##.###..##"}, {'R', "##.#.###.#.##.#"},
    {'S', ".###...#...###."}, {'T', "###.#..#..#..#."}, {'U', "#.##.##.##.####"}, {'V', "#.##.##.##.#.#."},
    {'W', "#.##.########.#"}, {'X', "#.##.#.#.#.##.#"}, {'Y', "#.##.#.#..#..#."}, {'Z', "###..#.#.#..###"},
    {' ', "..............."}, {':', "....#.....#...."}, {'.', ".............#."}, {'/', "..#..#.#.#..#.."},
    {'-', "......###......"}, {'(', ".#.#..#..#...#."}, {')', ".#...#..#..#.#."}, {'[', "##.#..#..#..##."},
    {']', ".##..#..#..#.##"}, {'=', "...###...###..."}, {'>', "#...#...#.#.#.."}, {'<', "..#.#.#...#...#"},
    {'%', "#.#..#.#.#..#.#"}, {',', "..........#.#.."}, {'+', "....#.###.#...."}, {'?', "###..#.#.....#."},
    {'!', ".#..#..#.....#."}, {'_', "............###"}, {'\'', ".#..#.........."},
}};

// Checked once, where the table is made: a glyph of the wrong length would read past its cells.
constexpr bool glyphs_whole = [] {
    for (const Glyph& glyph : glyphs) {
        int length = 0;
        while (glyph.cells[length] != '\0') {
            ++length;
        }
        if (length != 15) {
            return false;
        }
    }
    return true;
}();
static_assert(glyphs_whole, "every glyph has 15 cells");

const char* cells_of(char c)
{
    if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
    }
    for (const Glyph& glyph : glyphs) {
        if (glyph.character == c) {
            return glyph.cells;
        }
    }
    return glyphs[36].cells;  // the blank
}

}  // namespace

void Canvas::set_clip(const Area& area)
{
    // The new clip replaces the old one and does not narrow it. An area at x -10 with width 30
    // becomes columns 0..19; one wholly outside ends with width or height 0, so nothing is drawn.
    const int left = std::max(area.x, 0);
    const int top = std::max(area.y, 0);
    const int right = std::min(area.x + area.width, width_);
    const int bottom = std::min(area.y + area.height, height_);
    clip_ = {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

void Canvas::fill(const Area& area, std::uint32_t colour)
{
    // Cut to the clip area once, then whole rows: the panels are mostly fills, every refresh.
    const int left = std::max(area.x, clip_.x);
    const int right = std::min(area.x + area.width, clip_.x + clip_.width);
    const int top = std::max(area.y, clip_.y);
    const int bottom = std::min(area.y + area.height, clip_.y + clip_.height);
    // An area beside the clip gives right below left, and std::fill must not get an end before its
    // start.
    for (int y = top; y < bottom && left < right; ++y) {
        std::uint32_t* const row = pixels_.data() + index(left, y);
        std::fill(row, row + (right - left), colour);
    }
}

void Canvas::outline(const Area& area, std::uint32_t colour)
{
    const int right = area.x + area.width - 1;
    const int bottom = area.y + area.height - 1;
    line(area.x, area.y, right, area.y, colour);
    line(area.x, bottom, right, bottom, colour);
    line(area.x, area.y, area.x, bottom, colour);
    line(right, area.y, right, bottom, colour);
}

void Canvas::line(int x0, int y0, int x1, int y1, std::uint32_t colour)
{
    // A vertex may lie tens of thousands of pixels off: the line is first cut to the clip area
    // widened by a pixel (Liang-Barsky), so that the walk below stays short.
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    // In the order left, right, top, bottom: the point at fraction t of the line is within a side
    // while p * t <= q. Negative p means the line comes in over that side, positive p that it goes
    // out. With the clip at columns 0..99, a level line inside its rows from x -1000 to 1000 gets
    // enter 0.4995 and leave 0.55, and is walked from -1 to 100.
    const std::array<double, 4> p{-dx, dx, -dy, dy};
    const std::array<double, 4> q{x0 - (clip_.x - 1.0), clip_.x + clip_.width - static_cast<double>(x0), y0 - (clip_.y - 1.0),
                                  clip_.y + clip_.height - static_cast<double>(y0)};
    double enter = 0;
    double leave = 1;
    for (std::size_t i = 0; i < 4; ++i) {
        // Parallel to this side, so it is either wholly outside or not cut here. A single point
        // has all four p zero and still gets its pixel.
        if (p[i] == 0) {
            if (q[i] < 0) {
                return;
            }
        } else if (p[i] < 0) {
            enter = std::max(enter, q[i] / p[i]);
        } else {
            leave = std::min(leave, q[i] / p[i]);
        }
    }
    if (enter > leave) {
        return;
    }
    int x = enter > 0 ? static_cast<int>(std::lround(x0 + enter * dx)) : x0;
    int y = enter > 0 ? static_cast<int>(std::lround(y0 + enter * dy)) : y0;
    const int end_x = leave < 1 ? static_cast<int>(std::lround(x0 + leave * dx)) : x1;
    const int end_y = leave < 1 ? static_cast<int>(std::lround(y0 + leave * dy)) : y1;
    const int step_x = end_x >= x ? 1 : -1;
    const int step_y = end_y >= y ? 1 : -1;
    const int across = std::abs(end_x - x);
    const int down = -std::abs(end_y - y);
    // Bresenham's walk, with down kept negative so that one error term serves both axes. From
    // (0,0) to (3,1) error starts at 2 and the pixels are (0,0), (1,0), (2,1), (3,1). Both tests
    // below use the same value of twice, so one pass can step diagonally.
    int error = across + down;
    for (;;) {
        put(x, y, colour);
        if (x == end_x && y == end_y) {
            return;
        }
        const int twice = 2 * error;
        if (twice >= down) {
            error += down;
            x += step_x;
        }
        if (twice <= across) {
            error += across;
            y += step_y;
        }
    }
}

int Canvas::text(int x, int y, std::string_view words, std::uint32_t colour, int scale)
{
    for (const char c : words) {
        const char* cells = cells_of(c);
        for (int cell = 0; cell < 15; ++cell) {
            if (cells[cell] == '#') {
                // Cell 7 is column 1, row 2: at scale 2 a 2x2 block at x + 2, y + 4.
                fill({x + cell % 3 * scale, y + cell / 3 * scale, scale, scale}, colour);
            }
        }
        x += character_advance(scale);
    }
    return x;
}

}  // namespace emberglass::inside
