// Chooses the faces that face the viewer, orders them far to near (painter's order, no depth
// buffer) and paints each as a fan of triangles textured through the turned vertex normals.
// Knows the mesh after the transform; knows nothing of the fire beyond its texture block.
#pragma once

#include <array>
#include <cstdint>

#include "mesh/mesh.h"

namespace emberglass::render {

struct FaceOrder {
    std::array<std::int32_t, mesh::max_faces> visible_faces{};  // indexes into the faces table
    std::int32_t visible_count = 0;
};

inline constinit FaceOrder face_order{};

// The texture coordinate (0..128 for components within +-1.0) of one turned normal component:
// +1.0 gives 0, 0 gives 64, -1.0 gives 128.
std::int32_t environment_coordinate(std::int32_t rotated_component);

void select_visible_faces();
void sort_faces();
int compare_faces(const std::int32_t& a, const std::int32_t& b);
void draw_faces();

}  // namespace emberglass::render
