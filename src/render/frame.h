// Composes each frame off screen and presents its dirty rectangle. Owns the two full-screen
// buffers and the dirty rectangle; reads the frame's bounds from the transform. Knows nothing
// of how the screen is shown.
#pragma once

#include <array>
#include <cstdint>

#include "basics/screen.h"

namespace emberglass::render {

struct State {
    std::array<std::uint8_t, screen_bytes> BackBuffer{};
    std::array<std::uint8_t, screen_bytes> Background{};  // colour 0 everywhere, never changed
    // What the next frame must clean and present: the last frame's bounds clipped to the screen,
    // widened by the new frame's unclipped bounds when the frame begins. All zero at start.
    ScreenRect dirty_rect{};
};

inline constinit State state{};

// A frame is painted in bands of rows, one per thread that job_runner has (at most max_bands),
// and each band is one job: bands share no byte of any buffer.
inline constexpr int max_bands = 64;

// Takes the frame's bounds into the dirty rectangle, cleans and presents it, and keeps the
// clipped bounds for the next frame. Reads `geometry::state.frame_bounds`, which
// `transform_vertices` has just made.
void render_frame();

}  // namespace emberglass::render
