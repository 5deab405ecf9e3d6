// Turns the mesh by the three angles, projects it onto the 320x200 screen and keeps the
// rectangles that the frame covers. Integer 16.16 arithmetic only.
#pragma once

#include <cstdint>

namespace emberglass::geometry {

// The screen scale factors of the projection, 256.0 and (to within 2^-16) 0.8 of it.
inline constexpr std::int32_t horizontal_scale = 0x1000000;
inline constexpr std::int32_t vertical_scale = 0xCCCCCC;
inline constexpr std::int32_t centre_column = 160;
inline constexpr std::int32_t centre_row = 100;

void transform_vertices();
void rotate_normals();

}  // namespace emberglass::geometry
