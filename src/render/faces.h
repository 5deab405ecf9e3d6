// Chooses the faces that face the viewer, orders them far to near (painter's order, no depth
// buffer) and paints each as a fan of triangles textured through the turned vertex normals.
// Knows the mesh after the transform; knows nothing of the fire beyond its texture block.
#pragma once

#include <array>
#include <cstdint>

#include "basics/screen.h"
#include "mesh/mesh.h"

namespace emberglass::render {

// Rows of the screen from a face's top corner's row to its bottom one's, exclusive.
struct RowSpan {
    std::int32_t top, bottom;
};

struct FaceOrder {
    std::array<std::int32_t, mesh::max_faces> visible_faces{};  // indexes into the faces table
    std::int32_t visible_count = 0;
    std::array<RowSpan, mesh::max_faces> visible_rows{};  // of each visible face
};

// This one and the paint list: one per thread, as the mesh they come from.
inline thread_local constinit FaceOrder face_order{};

// The texture coordinate (0..128 for components within +-1.0) of one turned normal component:
// +1.0 gives 0, 0 gives 64, -1.0 gives 128.
std::int32_t environment_coordinate(std::int32_t rotated_component);

// Lists the faces that face the viewer and the rows each spans (face_order.visible_rows; faces of
// fewer than three corners paint nothing and span none).
void select_visible_faces();
// Of the visible faces, keeps only those that reach rows first_row..end_row
// (exclusive), in their order: a band of the frame sorts and paints no others, and a stable
// sort puts the rest in the order it gives them among all.
void keep_faces_over_rows(std::int32_t first_row, std::int32_t end_row);
void sort_faces();
int compare_faces(const std::int32_t& a, const std::int32_t& b);
// What painting the frame reads, made once per frame after the sort and only read from then on,
// so that bands of the frame can be painted side by side: each vertex's screen position and
// texture coordinates, and the sorted faces of three or more corners with their corners' vertices
// and the rows they span (from the top corner's row to the bottom one's, exclusive).
struct PaintCorner {
    std::int32_t x, y, u, v;
};
struct ListedFace {
    std::uint16_t first_corner;  // into corner_vertex
    std::uint16_t corner_count;
    std::int32_t top, bottom;
};
struct PaintList {
    std::array<PaintCorner, mesh::max_vertices> corners{};
    std::array<std::uint16_t, mesh::max_faces * mesh::max_corners> corner_vertex{};
    std::array<ListedFace, mesh::max_faces> faces{};
    int face_count = 0;
};

inline thread_local constinit PaintList paint_list{};

void list_faces_to_paint();
// Paints the listed faces in their order, rows first_row..end_row (exclusive) of the screen.
void paint_listed_faces(std::int32_t first_row, std::int32_t end_row);
// Both, for the whole screen.
void draw_faces();

}  // namespace emberglass::render
