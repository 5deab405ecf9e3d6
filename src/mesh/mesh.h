// The mesh store: the one object the demo shows, as fixed-capacity tables of vertices and
// faces. The loader fills the model fields once; normals, the per-frame transform and the
// depth sort fill the rest. Knows nothing of files or the screen.
#pragma once

#include <array>
#include <cstdint>

namespace emberglass::mesh {

inline constexpr int max_vertices = 600;
inline constexpr int max_faces = 300;
inline constexpr int max_corners = 20;

struct Vertex {
    std::int32_t x, y, z;        // model position, 16.16 (whole file units << 16)
    std::int32_t tx, ty, tz;     // turned position, 16.16, before the view offset
    std::int32_t nx, ny, nz;     // vertex normal, 16.16 unit vector
    std::int32_t rnx, rny, rnz;  // turned vertex normal, 16.16
    std::int32_t sx, sy;         // screen column and row, whole pixels, not clipped
    std::int32_t depth;          // whole units after the view offset; larger is nearer
};

struct Face {
    std::int32_t corner_count;
    std::array<std::int32_t, max_corners> corners;  // slots past corner_count hold 0
    std::int32_t depth_key;
    std::int32_t nx, ny, nz;  // face normal, 16.16 unit vector
};

static_assert(sizeof(Vertex) == 15 * sizeof(std::int32_t));
static_assert(sizeof(Face) == 25 * sizeof(std::int32_t));

struct MeshStore {
    std::int32_t vertex_count = 0;  // as read: zero or negative means none
    std::array<Vertex, max_vertices> vertices{};
    std::int32_t face_count = 0;
    std::array<Face, max_faces> faces{};
};

// The number of records a loop "while index < count" visits: a count of zero or less means none.
constexpr int used(std::int32_t count)
{
    return count > 0 ? count : 0;
}

// The corners a loop over a face visits; the loader keeps corner_count within the slots, and
// this keeps every loop there even for a store filled by hand.
constexpr int corners_used(const Face& face)
{
    return face.corner_count < 0 ? 0 : (face.corner_count > max_corners ? max_corners : face.corner_count);
}

}  // namespace emberglass::mesh
