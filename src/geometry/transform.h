// Turns the mesh by the pose's three angles, projects it onto the 320x200 screen and keeps the
// rectangle that the frame's vertices cover. Integer 16.16 arithmetic only. Knows the mesh and
// the screen's size; knows nothing of painting, presenting or the frame loop.
#pragma once

#include <cstdint>

#include "basics/screen.h"
#include "mesh/mesh.h"

namespace emberglass::geometry {

// Where the object stands: its three angles and the view offset.
struct Pose {
    std::int32_t angle_x = 0, angle_y = 0, angle_z = 0;  // 0..1023, indexes of the trig tables
    std::int32_t view_x = 0, view_y = 0, view_z = -1024;  // whole units
    friend bool operator==(const Pose&, const Pose&) = default;
};

// The screen scale factors of the projection, 256.0 and (to within 2^-16) 0.8 of it.
inline constexpr std::int32_t horizontal_scale = 0x1000000;
inline constexpr std::int32_t vertical_scale = 0xCCCCCC;
inline constexpr std::int32_t centre_column = 160;
inline constexpr std::int32_t centre_row = 100;

// Turns and projects every vertex, sets `frame_bounds` to the rectangle they cover ({200, 0,
// 320, 0}, empty, when there are none), widens `dirty_rect` by it and then clips `frame_bounds`
// to the screen's near sides (bounds wholly beyond an edge stay empty; `dirty_rect` may reach
// past the screen).
void transform_vertices(mesh::MeshStore& mesh, const Pose& pose, ScreenRect& frame_bounds, ScreenRect& dirty_rect);
void rotate_normals(mesh::MeshStore& mesh, const Pose& pose);
// With the AVX2 or AVX-512 lane set in use (basics/lane_sets.h) both take eight vertices at a
// time, with the same integers as one by one.

}  // namespace emberglass::geometry
