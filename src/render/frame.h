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

// One per thread, as the rest of the frame state: a thread computing frames ahead composes them
// in a back buffer of its own.
inline thread_local constinit State state{};

// What the next frame must clean and present: the last frame's bounds clipped to the screen,
// widened by the new frame's unclipped bounds when the frame begins. All zero at start.
inline thread_local constinit ScreenRect dirty_rect{};

// Takes the frame's bounds into the dirty rectangle, cleans and presents it, and keeps the
// clipped bounds for the next frame. Reads `geometry::state.frame_bounds`, which
// `transform_vertices` has just made.
void render_frame();

// The same in two steps, for frames computed on one thread and shown by another: the frame
// composed in this thread's back buffer (the dirty rectangle cleaned and painted, and replaced by
// the clipped bounds), and the part of it to present copied to the screen.
struct ComposedFrame {
    const std::uint8_t* back_buffer = nullptr;
    ScreenRect work{};  // the dirty rectangle limited to the screen
    bool empty = true;
};
ComposedFrame compose_frame();
void present_frame(const ComposedFrame& composed);
// The part of `composed` to present copied into `into` (320x200 bytes), and the frame as it
// stands there: the back buffer may then compose the next.
ComposedFrame keep_composed(const ComposedFrame& composed, std::uint8_t* into);

// `bounds` with its near sides limited to the screen, as a frame keeps its bounds for the next.
ScreenRect clipped_to_screen(const ScreenRect& bounds);

}  // namespace emberglass::render
