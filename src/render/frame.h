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
};

inline thread_local constinit State state{};

// What the next frame must clean and present: the last frame's bounds clipped to the screen,
// widened by the new frame's unclipped bounds when the frame begins. All zero at start. One per
// thread, as the bounds it comes from.
inline thread_local constinit ScreenRect dirty_rect{};

// A frame is painted in bands of rows, one per thread (at most max_bands): bands share no byte
// of any buffer.
inline constexpr int max_bands = 64;

// Takes the frame's bounds into the dirty rectangle, cleans and presents it, and keeps the
// clipped bounds for the next frame. Reads `geometry::state.frame_bounds`, which
// `transform_vertices` has just made.
void render_frame();

// The same in two steps, for threads that each paint one band of the frame from their own copy
// of the state: every one plans the frame alike (where the `bands` bands meet, by the rows the
// visible faces span), sorts and paints the faces over its band's rows and presents them (a band
// past the last paints nothing), and finishes the frame. Each pixel ends as the last face over it
// leaves it, whichever band paints it, so the bands may be painted in any order or side by side.
void render_band(int band, int bands);

struct ComposedFrame {
    const std::uint8_t* back_buffer = nullptr;
    ScreenRect work{};
    bool empty = true;
};
ComposedFrame compose_frame();
void present_frame(const ComposedFrame& composed);
ScreenRect clipped_to_screen(const ScreenRect& bounds);
void finish_frame();

}  // namespace emberglass::render
