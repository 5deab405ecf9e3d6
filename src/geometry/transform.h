// Turns the mesh by the pose's three angles, projects it onto the 320x200 screen and keeps the
// rectangle that the frame's vertices cover. Integer 16.16 arithmetic only. Knows the mesh and
// the screen's size; knows nothing of painting, presenting or the frame loop.
#pragma once

#include <cstdint>

#include "basics/screen.h"

namespace emberglass::geometry {

struct State {
    std::int32_t angle_x = 0, angle_y = 0, angle_z = 0;  // 0..1023, indexes of the trig tables
    std::int32_t view_x = 0, view_y = 0, view_z = -1024;  // the view offset, whole units
    // Covered by this frame's projected vertices, not clipped: may reach past the screen, and
    // is {200, 0, 320, 0} (empty) when there are none.
    ScreenRect frame_bounds{};
};

// One per thread, as the mesh it turns.
inline thread_local constinit State state{};

// The screen scale factors of the projection, 256.0 and (to within 2^-16) 0.8 of it.
inline constexpr std::int32_t horizontal_scale = 0x1000000;
inline constexpr std::int32_t vertical_scale = 0xCCCCCC;
inline constexpr std::int32_t centre_column = 160;
inline constexpr std::int32_t centre_row = 100;

// Where the processor has AVX2 these take eight vertices at a time, with the same integers.
void transform_vertices();
void rotate_normals();
// For the tests: true makes both take the vertices one by one on any processor.
void turn_one_by_one(bool always);

}  // namespace emberglass::geometry
