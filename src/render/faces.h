// Chooses the faces that face the viewer, orders them far to near (painter's order, no depth
// buffer) and paints each as a fan of triangles textured through the turned vertex normals.
// Knows the mesh after the transform; knows nothing of the fire beyond its texture block.
#pragma once

#include <array>
#include <cstdint>

#include "basics/screen.h"
#include "mesh/mesh.h"
#include "render/rasterizer.h"

namespace emberglass::render {

struct FaceOrder {
    std::array<std::int32_t, mesh::max_faces> visible_faces{};  // indexes into the faces table
    std::int32_t visible_count = 0;
};

// This one and the paint list: one per thread, as the mesh they come from.
inline thread_local constinit FaceOrder face_order{};

// The texture coordinate (0..128 for components within +-1.0) of one turned normal component:
// +1.0 gives 0, 0 gives 64, -1.0 gives 128.
std::int32_t environment_coordinate(std::int32_t rotated_component);

void select_visible_faces();
void sort_faces();
int compare_faces(const std::int32_t& a, const std::int32_t& b);
// What painting a frame reads, made once per frame after the sort: each vertex's screen position
// and texture coordinates (one computation serves every face around it), and the sorted faces of
// three or more corners with their corners' vertices.
struct PaintCorner {
    std::int32_t x, y, u, v;
};
struct ListedFace {
    std::uint16_t first_corner;  // into corner_vertex
    std::uint16_t corner_count;
};
struct PaintList {
    std::array<PaintCorner, mesh::max_vertices> corners{};
    std::array<std::uint16_t, mesh::max_faces * mesh::max_corners> corner_vertex{};
    std::array<ListedFace, mesh::max_faces> faces{};
    int face_count = 0;
};

inline thread_local constinit PaintList paint_list{};

// The face painter copies this for its triangles: the texture is set here once, on each thread
// to that thread's own fire.
inline thread_local constinit TexTriangle triangle{};

// Paints the sorted visible faces, each as a fan of triangles from its first corner.
void draw_faces();

}  // namespace emberglass::render
