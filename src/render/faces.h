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

// The texture coordinate (0..128 for components within +-1.0) of one turned normal component:
// +1.0 gives 0, 0 gives 64, -1.0 gives 128.
std::int32_t environment_coordinate(std::int32_t rotated_component);

void select_visible_faces(const mesh::MeshStore& mesh, FaceOrder& face_order);
// Writes the depth keys of the visible faces (no other key is read) and sorts them far to near.
void sort_faces(mesh::MeshStore& mesh, FaceOrder& face_order);
// The order of two faces by their depth keys: -1, 0 or +1; the keys are compared, not subtracted.
int compare_faces(const mesh::MeshStore& mesh, std::int32_t a, std::int32_t b);
// What painting a frame reads, made once per frame after the sort: each vertex's screen position
// and texture coordinates (one computation serves every face around it), and the sorted faces of
// three or more corners with their corners' vertices.
using PaintCorner = ScreenCorner;
struct ListedFace {
    std::uint16_t first_corner;  // into corner_vertex
    std::uint16_t corner_count;
};
struct PaintList {
    std::array<PaintCorner, mesh::max_vertices> corners{};
    std::array<std::uint16_t, mesh::max_faces * mesh::max_corners> corner_vertex{};
    std::array<ListedFace, mesh::max_faces> faces{};
    int face_count = 0;
    PixelQueue pixels{};  // empty between frames
};

// Paints the sorted visible faces into `back_buffer`, each as a fan of triangles from its first
// corner, with `texture` (the fire's block) on every triangle.
void draw_faces(const mesh::MeshStore& mesh, const FaceOrder& face_order, const std::uint8_t* texture,
                PaintList& paint_list, Screen& back_buffer);
// The painting half of draw_faces for a list already made: its first `face_limit` faces (at most
// all of them), in their order, through `queue` (empty again on return).
void paint_listed_faces(const PaintList& paint_list, int face_limit, const std::uint8_t* texture, PixelQueue& queue,
                        Screen& back_buffer);

}  // namespace emberglass::render
