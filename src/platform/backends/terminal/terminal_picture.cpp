#include "platform/backends/terminal/terminal_picture.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace emberglass::platform {
namespace {

constexpr std::string_view upper_half_block = "\xE2\x96\x80";  // U+2580
constexpr std::string_view lower_half_block = "\xE2\x96\x84";  // U+2584

void append_number(std::string& out, int value)
{
    std::array<char, 12> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

// One colour's parameters of an SGR sequence, without its introducer or final byte.
void append_colour(std::string& out, bool foreground, std::uint32_t colour, TerminalColours mode)
{
    if (mode == TerminalColours::basic_16) {
        const int base = colour < 8 ? (foreground ? 30 : 40) : (foreground ? 90 - 8 : 100 - 8);
        append_number(out, base + static_cast<int>(colour));
        return;
    }
    out += foreground ? "38;" : "48;";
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
}

constexpr std::array<int, 6> cube_levels{0, 95, 135, 175, 215, 255};

int squared_distance(int r1, int g1, int b1, int r2, int g2, int b2)
{
    return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

}  // namespace

std::optional<TerminalColours> terminal_colours(const char* term, const char* colorterm)
{
    const std::string_view name = term != nullptr ? term : "";
    if (name.empty() || name == "dumb") {
        return std::nullopt;
    }
    const std::string_view announced = colorterm != nullptr ? colorterm : "";
    if (announced.find("truecolor") != std::string_view::npos || announced.find("24bit") != std::string_view::npos ||
        name.ends_with("-direct")) {
        return TerminalColours::direct;
    }
    if (name.find("256color") != std::string_view::npos) {
        return TerminalColours::palette_256;
    }
    return TerminalColours::basic_16;
}

std::uint8_t nearest_basic_colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    std::size_t best = 0;
    int best_distance = 0;
    for (std::size_t i = 0; i < basic_colour_values.size(); ++i) {
        const std::uint32_t c = basic_colour_values[i];
        const int distance = squared_distance(red, green, blue, static_cast<int>(c >> 16),
                                              static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c & 0xFF));
        if (i == 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return static_cast<std::uint8_t>(best);
}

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
        switch (colours_) {
        case TerminalColours::palette_256:
            colour_of[i] = nearest_xterm_colour(r, g, b);
            break;
        case TerminalColours::basic_16:
            colour_of[i] = nearest_basic_colour(r, g, b);
            break;
        case TerminalColours::direct:
            colour_of[i] = std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
            break;
        }
    }
    // Black is entry 16 of the 256 (the system colours' look is the terminal's to choose), and
    // system colour 0 of the 16.
    const std::uint32_t black = colours_ == TerminalColours::palette_256 ? 16 : 0;

    const std::size_t start = out.size();
    out += "\x1b[?2026h";
    const std::size_t body = out.size();
    Pen pen;
    Cursor cursor;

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
            changes_.push_back({cell, row, column});
        }
    }
    shown_valid_ = true;

    // Cells of the same two colours one after another, and those of pairs that share their
    // smaller colour next to each other: most colours then stay set from one cell to the next,
    // and a jump of the cursor costs less than a colour. Ties go in reading order.
    const auto pair_key = [](const Cell& cell) {
        const std::uint64_t low = std::min(cell.upper, cell.lower), high = std::max(cell.upper, cell.lower);
        return low << 32 | high;
    };
    std::sort(changes_.begin(), changes_.end(), [&](const Change& a, const Change& b) {
        const std::uint64_t key_a = pair_key(a.cell), key_b = pair_key(b.cell);
        if (key_a != key_b) {
            return key_a < key_b;
        }
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    for (const Change& change : changes_) {
        move_cursor(out, cursor, change.row, change.column);
        draw_cell(out, pen, change.cell);
        cursor.column = change.column + 1;  // layout_.columns: at the end of the line, a wrap pending
    }
    changes_.clear();
    if (out.size() == body) {
        out.resize(start);
        return;
    }
    out += "\x1b[0m\x1b[?2026l";
}

// The shortest of: the absolute position (CUP, its column left out for the first), and the
// relative moves from where the last cell left the cursor: up or down (CUU, CUD), then along the line
// forward (CUF), to a column (CHA) or back to its start (CR) and forward. Lines are never
// ended with a line feed, whose meaning depends on the terminal's output settings. After the
// last column the cursor waits to wrap, where terminals differ on relative moves: only CR, CHA
// and CUP are used from there.
void TerminalPicture::move_cursor(std::string& out, Cursor& cursor, int row, int column) const
{
    const auto number_length = [](int value) { return value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : 4; };
    const auto step_length = [&](int count) { return count == 0 ? 0 : count == 1 ? 3 : 3 + number_length(count); };
    const auto append_step = [&](int count, char final) {
        if (count == 0) {
            return;
        }
        out += "\x1b[";
        if (count > 1) {
            append_number(out, count);
        }
        out += final;
    };
    if (cursor.known && cursor.row == row && cursor.column == column) {
        return;
    }
    const int absolute = 3 + number_length(row + 1) + (column == 0 ? 0 : 1 + number_length(column + 1));

    // Along the line from `from` (layout_.columns: wrap pending) to `column`.
    enum class Along { none, forward, to_column, from_start };
    const auto along = [&](int from, Along& how) {
        how = Along::to_column;
        int best = 3 + number_length(column + 1);
        if (from == column) {
            how = Along::none;
            return 0;
        }
        if (from < column && from < layout_.columns && step_length(column - from) <= best) {
            how = Along::forward;
            best = step_length(column - from);
        }
        if (1 + step_length(column) < best) {
            how = Along::from_start;
            best = 1 + step_length(column);
        }
        return best;
    };
    Along how = Along::none;
    int relative = absolute + 1;
    bool return_first = false;
    if (cursor.known) {
        const bool pending = cursor.column >= layout_.columns;
        return_first = pending && row != cursor.row;
        const int from = return_first ? 0 : cursor.column;
        relative = (return_first ? 1 : 0) + step_length(std::abs(row - cursor.row)) + along(from, how);
    }
    if (relative < absolute) {
        if (return_first) {
            out += '\r';
        }
        append_step(std::abs(row - cursor.row), row > cursor.row ? 'B' : 'A');
        switch (how) {
        case Along::none:
            break;
        case Along::forward:
            append_step(column - (return_first ? 0 : cursor.column), 'C');
            break;
        case Along::to_column:
            out += "\x1b[";
            append_number(out, column + 1);
            out += 'G';
            break;
        case Along::from_start:
            out += '\r';
            append_step(column, 'C');
            break;
        }
    } else {
        out += "\x1b[";
        append_number(out, row + 1);
        if (column != 0) {
            out += ';';
            append_number(out, column + 1);
        }
        out += 'H';
    }
    cursor = {true, row, column};
}

// A cell of one colour is a space on its background. A cell of two is the upper half block with
// the upper colour in front, or the lower half block with the colours the other way round:
// whichever keeps more of the colours already set.
void TerminalPicture::draw_cell(std::string& out, Pen& pen, const Cell& cell) const
{
    if (cell.upper == cell.lower) {
        set_pen(out, pen, pen.foreground_set, pen.foreground, cell.lower);
        out += ' ';
        return;
    }
    const auto changes = [&](std::uint32_t front, std::uint32_t back) {
        return (pen.foreground_set && pen.foreground == front ? 0 : colour_length(front)) +
               (pen.background_set && pen.background == back ? 0 : colour_length(back));
    };
    if (changes(cell.lower, cell.upper) < changes(cell.upper, cell.lower)) {
        set_pen(out, pen, true, cell.lower, cell.upper);
        out += lower_half_block;
    } else {
        set_pen(out, pen, true, cell.upper, cell.lower);
        out += upper_half_block;
    }
}

int TerminalPicture::colour_length(std::uint32_t colour) const
{
    const auto digits = [](std::uint32_t value) { return value < 10 ? 1 : value < 100 ? 2 : 3; };
    if (colours_ == TerminalColours::palette_256) {
        return 6 + digits(colour);  // "38;5;N;"
    }
    if (colours_ == TerminalColours::basic_16) {
        return colour < 8 ? 3 : 4;  // "31;" or "41;", "91;" or "101;": the longer, for either use
    }
    return 8 + digits(colour >> 16) + digits(colour >> 8 & 0xFF) + digits(colour & 0xFF);  // "38;2;R;G;B;"
}

// One SGR sequence for whichever of the two colours differ from what is set; the foreground is
// left alone when `front` is false.
void TerminalPicture::set_pen(std::string& out, Pen& pen, bool front, std::uint32_t foreground,
                              std::uint32_t background) const
{
    const bool new_foreground = front && (!pen.foreground_set || pen.foreground != foreground);
    const bool new_background = !pen.background_set || pen.background != background;
    if (!new_foreground && !new_background) {
        return;
    }
    out += "\x1b[";
    if (new_foreground) {
        append_colour(out, true, foreground, colours_);
        pen.foreground = foreground;
        pen.foreground_set = true;
    }
    if (new_background) {
        if (new_foreground) {
            out += ';';
        }
        append_colour(out, false, background, colours_);
        pen.background = background;
        pen.background_set = true;
    }
    out += 'm';
}

}  // namespace emberglass::platform
