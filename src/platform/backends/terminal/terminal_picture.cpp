#include "platform/backends/terminal/terminal_picture.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>

namespace emberglass::platform {
namespace {

constexpr std::string_view upper_half_block = "\xE2\x96\x80";  // U+2580

void append_number(std::string& out, int value)
{
    std::array<char, 12> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

void append_colour(std::string& out, bool foreground, std::uint32_t colour, TerminalColours mode)
{
    out += foreground ? "\x1b[38;" : "\x1b[48;";
    if (mode == TerminalColours::palette_256) {
        out += "5;";
        append_number(out, static_cast<int>(colour));
    } else {
        out += "2;";
        append_number(out, static_cast<int>(colour >> 16));
        out += ';';
        append_number(out, static_cast<int>((colour >> 8) & 0xFF));
        out += ';';
        append_number(out, static_cast<int>(colour & 0xFF));
    }
    out += 'm';
}

constexpr std::array<int, 6> cube_levels{0, 95, 135, 175, 215, 255};

int squared_distance(int r1, int g1, int b1, int r2, int g2, int b2)
{
    return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

}  // namespace

PictureLayout lay_out_picture(int columns, int rows)
{
    PictureLayout layout;
    layout.columns = std::max(columns, 0);
    layout.rows = std::max(rows, 0);
    layout.height = std::min(layout.rows, layout.columns * 3 / 8);
    layout.width = layout.height * 8 / 3;
    if (layout.width == 0 || layout.height == 0) {
        layout.width = layout.height = 0;
    }
    layout.left = (layout.columns - layout.width) / 2;
    layout.top = (layout.rows - layout.height) / 2;
    return layout;
}

std::uint8_t nearest_xterm_colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    const auto nearest_level = [](int v) {
        int best = 0;
        for (int i = 1; i < 6; ++i) {
            if (std::abs(cube_levels[static_cast<std::size_t>(i)] - v) <
                std::abs(cube_levels[static_cast<std::size_t>(best)] - v)) {
                best = i;
            }
        }
        return best;
    };
    const int r = nearest_level(red), g = nearest_level(green), b = nearest_level(blue);
    const int cube = 16 + 36 * r + 6 * g + b;
    const int cube_distance = squared_distance(red, green, blue, cube_levels[static_cast<std::size_t>(r)],
                                               cube_levels[static_cast<std::size_t>(g)],
                                               cube_levels[static_cast<std::size_t>(b)]);
    // The grey ramp: 24 levels, 8 to 238.
    const int mean = (red + green + blue) / 3;
    const int grey_step = std::clamp((mean - 8 + 5) / 10, 0, 23);
    const int grey = 8 + 10 * grey_step;
    const int grey_distance = squared_distance(red, green, blue, grey, grey, grey);
    return static_cast<std::uint8_t>(grey_distance < cube_distance ? 232 + grey_step : cube);
}

void TerminalPicture::resize(int columns, int rows, TerminalColours colours)
{
    layout_ = lay_out_picture(columns, rows);
    colours_ = colours;
    shown_.assign(static_cast<std::size_t>(layout_.columns) * static_cast<std::size_t>(layout_.rows), Cell{});
    shown_valid_ = false;
    source_columns_.resize(static_cast<std::size_t>(layout_.width));
    for (int c = 0; c < layout_.width; ++c) {
        source_columns_[static_cast<std::size_t>(c)] = (2 * c + 1) * screen_width / (2 * layout_.width);
    }
    source_rows_.resize(static_cast<std::size_t>(2 * layout_.height));
    for (int s = 0; s < 2 * layout_.height; ++s) {
        source_rows_[static_cast<std::size_t>(s)] = (2 * s + 1) * screen_height / (4 * layout_.height);
    }
}

void TerminalPicture::invalidate()
{
    shown_valid_ = false;
}

void TerminalPicture::render(const Vga& vga, std::string& out)
{
    const std::array<Rgb, dac_entries> rgb = dac_colours(vga.dac);
    std::array<std::uint32_t, dac_entries> colour_of{};
    for (std::size_t i = 0; i < colour_of.size(); ++i) {
        const auto [r, g, b] = rgb[i];
        colour_of[i] = colours_ == TerminalColours::palette_256 ? nearest_xterm_colour(r, g, b)
                                                                : std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
    }
    const std::uint32_t black = colours_ == TerminalColours::palette_256 ? 16 : 0;

    const std::size_t start = out.size();
    out += "\x1b[?2026h";
    const std::size_t body = out.size();
    bool cursor_known = false;
    int cursor_row = 0, cursor_column = 0;
    bool have_foreground = false, have_background = false;
    std::uint32_t foreground = 0, background = 0;

    for (int row = 0; row < layout_.rows; ++row) {
        for (int column = 0; column < layout_.columns; ++column) {
            Cell cell{black, black};
            const int x = column - layout_.left, y = row - layout_.top;
            if (x >= 0 && x < layout_.width && y >= 0 && y < layout_.height) {
                const int source_x = source_columns_[static_cast<std::size_t>(x)];
                const auto pixel = [&](int half_row) {
                    const int source_y = source_rows_[static_cast<std::size_t>(half_row)];
                    return colour_of[vga.framebuffer[static_cast<std::size_t>(source_y * screen_width + source_x)]];
                };
                cell = {pixel(2 * y), pixel(2 * y + 1)};
            }
            Cell& shown = shown_[static_cast<std::size_t>(row * layout_.columns + column)];
            if (shown_valid_ && shown == cell) {
                continue;
            }
            shown = cell;
            if (!cursor_known || cursor_row != row || cursor_column != column) {
                out += "\x1b[";
                append_number(out, row + 1);
                out += ';';
                append_number(out, column + 1);
                out += 'H';
            }
            // A cell of one colour needs only its background and a space.
            if (!have_background || background != cell.lower) {
                append_colour(out, false, cell.lower, colours_);
                background = cell.lower;
                have_background = true;
            }
            if (cell.upper == cell.lower) {
                out += ' ';
            } else {
                if (!have_foreground || foreground != cell.upper) {
                    append_colour(out, true, cell.upper, colours_);
                    foreground = cell.upper;
                    have_foreground = true;
                }
                out += upper_half_block;
            }
            cursor_known = column + 1 < layout_.columns;  // after the last column the terminal may wrap
            cursor_row = row;
            cursor_column = column + 1;
        }
    }
    shown_valid_ = true;
    if (out.size() == body) {
        out.resize(start);
        return;
    }
    out += "\x1b[0m\x1b[?2026l";
}

}  // namespace emberglass::platform
