// The 320x200 screen that every layer shares: its size, and the inclusive rectangle type that
// bounds, clipping and presenting use. Knows nothing of how the screen is shown.
#pragma once

#include <array>
#include <cstdint>

namespace emberglass {

inline constexpr int screen_width = 320;
inline constexpr int screen_height = 200;
inline constexpr int screen_bytes = screen_width * screen_height;  // one palette index per pixel, row y at y * 320

// A whole frame of palette indexes in the layout of the screen.
using Screen = std::array<std::uint8_t, screen_bytes>;

// All bounds inclusive; empty when a minimum exceeds its maximum.
struct ScreenRect {
    std::int32_t min_y, max_y, min_x, max_x;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The visible screen.
inline constexpr ScreenRect clip_rect{0, screen_height - 1, 0, screen_width - 1};

// The smallest rectangle holding both (either may be empty or reach past the screen).
constexpr ScreenRect joined(const ScreenRect& a, const ScreenRect& b)
{
    return {a.min_y < b.min_y ? a.min_y : b.min_y, a.max_y > b.max_y ? a.max_y : b.max_y,
            a.min_x < b.min_x ? a.min_x : b.min_x, a.max_x > b.max_x ? a.max_x : b.max_x};
}

// `bounds` with each side limited to the screen; a rectangle wholly beyond an edge stays empty.
constexpr ScreenRect clipped_to_screen(const ScreenRect& bounds)
{
    return {bounds.min_y > clip_rect.min_y ? bounds.min_y : clip_rect.min_y,
            bounds.max_y < clip_rect.max_y ? bounds.max_y : clip_rect.max_y,
            bounds.min_x > clip_rect.min_x ? bounds.min_x : clip_rect.min_x,
            bounds.max_x < clip_rect.max_x ? bounds.max_x : clip_rect.max_x};
}

}  // namespace emberglass
