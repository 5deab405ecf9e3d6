#include "platform/backends/sdl/window_scaler.h"

#include <algorithm>
#include <cstring>

namespace emberglass::platform {
namespace {

constexpr int shown_width = screen_width;           // the picture's 4:3 shape on a monitor,
constexpr int shown_height = screen_width * 3 / 4;  // as 320x240 square pixels would be

// `weight` / 256 of b and the rest of a, for each byte of the two pixels on its own.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight)
{
    // Two bytes are mixed per multiplication, each with an empty byte above it. A sum is at most
    // 255 * 256 = 65280, so it fits 16 bits and never carries into its neighbour. Mixing 0 with
    // 255 at weight 64 gives 16320 >> 8 = 63.
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t odd = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8 & 0x00FF00FFu;
    // These bytes are moved down before multiplying, so their results land back in their own
    // places and the mask only drops the fractions.
    const std::uint32_t even = ((a >> 8 & 0x00FF00FFu) * keep + (b >> 8 & 0x00FF00FFu) * weight) & 0xFF00FF00u;
    return odd | even;
}

}  // namespace

PixelRect shown_rectangle(int window_width, int window_height)
{
    // Full width is tried first: a 1920x1080 window would need 1440 rows, so height decides
    // instead and gives 1440x1080 at x = 240.
    PixelRect shown{0, 0, window_width, window_width * shown_height / shown_width};
    if (shown.height > window_height) {
        shown.height = window_height;
        shown.width = window_height * shown_width / shown_height;
    }
    shown.x = (window_width - shown.width) / 2;
    shown.y = (window_height - shown.height) / 2;
    return shown;
}

WindowLayout window_layout(int window_width, int window_height, int panel_width, int panel_height)
{
    if (panel_width <= 0 || panel_height <= 0) {
        return {shown_rectangle(window_width, window_height), {}};
    }
    // Both at one height beside, or at one width below: which of the two shows the picture larger.
    const std::int64_t w = window_width;
    const std::int64_t h = window_height;
    const std::int64_t beside_height =
        std::min(h, w * shown_height * panel_height / (shown_width * panel_height + panel_width * shown_height));
    const std::int64_t below_width =
        std::min(w, h * shown_width * panel_width / (shown_height * panel_width + panel_height * shown_width));
    const bool beside = beside_height >= below_width * shown_height / shown_width;
    // The panels at the whole scale at or below that one, so that each of their pixels is a block
    // of whole window pixels; the picture takes what they leave, as long as that is at least its
    // own 320 pixels across.
    const std::int64_t scale = std::max<std::int64_t>(1, beside ? beside_height / panel_height : below_width / panel_width);
    const auto panels_width = static_cast<int>(scale * panel_width);
    const auto panels_height = static_cast<int>(scale * panel_height);
    const PixelRect left = beside ? shown_rectangle(window_width - panels_width, window_height)
                                  : shown_rectangle(window_width, window_height - panels_height);
    if (panels_width > window_width || panels_height > window_height || left.width < shown_width) {
        // A window too small for that: both shrunk to the one height or width.
        WindowLayout layout;
        if (beside) {
            const auto picture_width = static_cast<int>(beside_height * shown_width / shown_height);
            const auto shrunk_width = static_cast<int>(beside_height * panel_width / panel_height);
            const int x = (window_width - picture_width - shrunk_width) / 2;
            const int y = (window_height - static_cast<int>(beside_height)) / 2;
            layout.picture = {x, y, picture_width, static_cast<int>(beside_height)};
            layout.panels = {x + picture_width, y, shrunk_width, static_cast<int>(beside_height)};
        } else {
            const auto below_height = static_cast<int>(below_width * shown_height / shown_width);
            const auto shrunk_height = static_cast<int>(below_width * panel_height / panel_width);
            const int x = (window_width - static_cast<int>(below_width)) / 2;
            const int y = (window_height - below_height - shrunk_height) / 2;
            layout.picture = {x, y, static_cast<int>(below_width), below_height};
            layout.panels = {x, y + below_height, static_cast<int>(below_width), shrunk_height};
        }
        return layout;
    }
    // The pair centred in the window, each part centred across the pair.
    WindowLayout layout;
    if (beside) {
        const int x = (window_width - left.width - panels_width) / 2;
        layout.picture = {x, left.y, left.width, left.height};
        layout.panels = {x + left.width, (window_height - panels_height) / 2, panels_width, panels_height};
    } else {
        const int y = (window_height - left.height - panels_height) / 2;
        layout.picture = {left.x, y, left.width, left.height};
        layout.panels = {(window_width - panels_width) / 2, y + left.height, panels_width, panels_height};
    }
    return layout;
}

PixelRect window_with_panels(int picture_height, int panel_width, int panel_height, int widest)
{
    if (picture_height < panel_height) {
        // Shrunk panels: the least width at which window_layout gives the picture all of its height.
        const std::int64_t across = std::int64_t{shown_width} * panel_height + std::int64_t{panel_width} * shown_height;
        const std::int64_t down = std::int64_t{shown_height} * panel_height;
        return {0, 0, static_cast<int>(std::min<std::int64_t>((picture_height * across + down - 1) / down, widest)),
                picture_height};
    }
    // The picture's width and the panels beside it at the largest whole scale that the picture's
    // height holds and that window_layout gives such a window.
    const int picture_width = (picture_height * shown_width + shown_height - 1) / shown_height;
    for (int scale = picture_height / panel_height; scale >= 1; --scale) {
        const int width = picture_width + scale * panel_width;
        const WindowLayout layout = window_layout(width, picture_height, panel_width, panel_height);
        if (width <= widest && layout.picture.height == picture_height && layout.panels.width == scale * panel_width) {
            return {0, 0, width, picture_height};
        }
    }
    return {0, 0, widest, picture_height};
}

std::vector<ScaleStep> scale_steps(int source_size, int shown_size)
{
    std::vector<ScaleStep> steps(static_cast<std::size_t>(std::max(shown_size, 0)));
    if (shown_size <= 0) {
        return steps;
    }
    // Division rounded up: 200 rows shown as 750 give factor 4 and an enlargement of 800. A
    // picture shown smaller than its source gets factor 1.
    const std::int64_t factor = std::max(1, (shown_size + source_size - 1) / source_size);
    const std::int64_t enlarged = factor * source_size;
    // Pixel i's centre, i + 1/2, lands at (i + 1/2) * enlarged / shown - 1/2 in the enlarged
    // picture; in units of 1 / (2 shown) that is `position` below, never negative since the
    // enlargement is at least as large as shown.
    const std::int64_t unit = 2 * std::int64_t{shown_size};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::int64_t position = (2 * static_cast<std::int64_t>(i) + 1) * enlarged - shown_size;
        const std::int64_t texel = position / unit;
        // Held at the last enlarged pixel, so the far edge falls in a single block and gets weight
        // 0; no step with a weight ever names a neighbour past the source.
        const std::int64_t next = std::min(texel + 1, enlarged - 1);
        const auto first = static_cast<std::uint16_t>(texel / factor);
        // Both samples lie in one block and have the same colour, so there is nothing to mix.
        if (next / factor == texel / factor) {
            steps[i] = {first, 0};
            continue;
        }
        // Rounded to the nearest 256th. For 200 rows shown as 750, row 3 has position 4850 and
        // unit 1500: texel 3, remainder 350, weight 60 towards VGA row 1.
        const std::int64_t weight = ((position % unit) * 256 + unit / 2) / unit;
        // Rounding can reach 256, which is outside the range of a weight; the pixel is then wholly
        // the next one's.
        if (weight >= 256) {
            steps[i] = {static_cast<std::uint16_t>(first + 1), 0};
        } else {
            steps[i] = {first, static_cast<std::uint16_t>(weight)};
        }
    }
    return steps;
}

void WindowScaler::lay_out(int width, int height, const PixelRect& shown)
{
    width_ = width;
    height_ = height;
    shown_ = shown;
    columns_ = scale_steps(screen_width, shown_.width);
    rows_ = scale_steps(screen_height, shown_.height);
    // Sized only here, so paints with an unchanged layout allocate nothing; paint rewrites every
    // entry before reading it.
    lines_.assign(static_cast<std::size_t>(shown_.width) * screen_height, 0);
}

void WindowScaler::paint(const std::array<std::uint8_t, screen_bytes>& framebuffer,
                         const std::array<std::uint32_t, dac_entries>& colours, std::uint32_t black,
                         std::span<std::byte> pixels, int width, int height, int pitch, const PixelRect& shown)
{
    // The initial width of -1 matches no real surface, so the first paint lays out. The rectangle
    // is compared too, since it can move while the surface keeps its size.
    if (width != width_ || height != height_ || shown != shown_) {
        lay_out(width, height, shown);
    }
    const auto shown_columns = static_cast<std::size_t>(shown_.width);

    // Each VGA row once through the DAC and across; the window's rows then copy or mix these.
    for (int y = 0; y < screen_height; ++y) {
        const std::uint8_t* source = framebuffer.data() + y * screen_width;
        std::uint32_t* line = lines_.data() + static_cast<std::size_t>(y) * shown_columns;
        for (std::size_t i = 0; i < shown_columns; ++i) {
            const ScaleStep step = columns_[i];
            const std::uint32_t colour = colours[source[step.first]];
            // Colours are mixed after the palette lookup, because a blend of two indices would
            // name an unrelated colour. The neighbour is read only when there is a weight, since
            // the last column has none.
            line[i] = step.weight == 0 ? colour : blend(colour, colours[source[step.first + 1]], step.weight);
        }
    }

    const auto row_bytes = shown_columns * sizeof(std::uint32_t);
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by pitch, which may exceed the visible width; the padding is left
        // untouched.
        auto* row = reinterpret_cast<std::uint32_t*>(pixels.data() + static_cast<std::ptrdiff_t>(y) * pitch);
        if (y < shown_.y || y >= shown_.y + shown_.height) {
            std::fill(row, row + width, black);
            continue;
        }
        // Everything outside the picture is blackened on each paint, so whatever else is to appear
        // there must be drawn afterwards.
        std::fill(row, row + shown_.x, black);
        std::fill(row + shown_.x + shown_.width, row + width, black);
        std::uint32_t* picture = row + shown_.x;
        const ScaleStep step = rows_[static_cast<std::size_t>(y - shown_.y)];
        const std::uint32_t* upper = lines_.data() + step.first * shown_columns;
        if (step.weight == 0) {
            std::memcpy(picture, upper, row_bytes);
            continue;
        }
        // A row with a weight is never the last VGA row, so the line below exists in the buffer.
        const std::uint32_t* lower = upper + shown_columns;
        for (std::size_t i = 0; i < shown_columns; ++i) {
            picture[i] = blend(upper[i], lower[i], step.weight);
        }
    }
}

}  // namespace emberglass::platform
