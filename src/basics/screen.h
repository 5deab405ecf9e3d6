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

}  // namespace emberglass
