// Composes each frame off screen and presents its dirty rectangle. Owns the two full-screen
// buffers and the screen rectangles; knows nothing of how the screen is shown.
#pragma once

#include <array>
#include <cstdint>

namespace emberglass::render {

inline constexpr int screen_bytes = 320 * 200;

// All bounds inclusive; empty when a minimum exceeds its maximum.
struct ScreenRect {
    std::int32_t min_y, max_y, min_x, max_x;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

inline constexpr ScreenRect clip_rect{0, 199, 0, 319};

struct State {
    std::array<std::uint8_t, screen_bytes> BackBuffer{};
    std::array<std::uint8_t, screen_bytes> Background{};  // colour 0 everywhere, never changed
    ScreenRect frame_bounds{};
    ScreenRect dirty_rect{};  // all zero at start
};

inline constinit State state{};

void render_frame();

}  // namespace emberglass::render
