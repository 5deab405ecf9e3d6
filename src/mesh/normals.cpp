#include "mesh/normals.h"

#include <array>
#include <cmath>

#include "mesh/mesh.h"

namespace emberglass::mesh {
namespace {

constexpr double to_real = 1.0 / 65536.0;  // exactly 2^-16

struct Direction {
    double x, y, z;
};

// A 16.16 unit vector along d, each component truncated toward zero. A zero vector (a face
// whose first corners are collinear, a vertex no face lists) has no direction: it is stored as 0.
void store_unit(const Direction& d, std::int32_t& nx, std::int32_t& ny, std::int32_t& nz)
{
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > 0.0)) {
        nx = ny = nz = 0;
        return;
    }
    nx = static_cast<std::int32_t>(d.x / length * 65536.0);
    ny = static_cast<std::int32_t>(d.y / length * 65536.0);
    nz = static_cast<std::int32_t>(d.z / length * 65536.0);
}

}  // namespace

void compute_normals(MeshStore& mesh)
{
    const auto corner_vertex = [&](const Face& face, std::size_t slot) -> const Vertex& {
        return mesh.vertices[static_cast<std::size_t>(face.corners[slot])];
    };
    // Face normals from the first three corner slots, whatever the corner count:
    // (P0 - P1) x (P0 - P2), which is (P1 - P0) x (P2 - P0). Exact in doubles for whole units.
    for (int f = 0; f < used(mesh.face_count); ++f) {
        Face& face = mesh.faces[static_cast<std::size_t>(f)];
        const Vertex& p0 = corner_vertex(face, 0);
        const Vertex& p1 = corner_vertex(face, 1);
        const Vertex& p2 = corner_vertex(face, 2);
        const double x0 = p0.x * to_real, y0 = p0.y * to_real, z0 = p0.z * to_real;
        const double x1 = p1.x * to_real, y1 = p1.y * to_real, z1 = p1.z * to_real;
        const double x2 = p2.x * to_real, y2 = p2.y * to_real, z2 = p2.z * to_real;
        const Direction normal{(y0 - y1) * (z0 - z2) - (z0 - z1) * (y0 - y2),
                               (z0 - z1) * (x0 - x2) - (x0 - x1) * (z0 - z2),
                               (x0 - x1) * (y0 - y2) - (y0 - y1) * (x0 - x2)};
        store_unit(normal, face.nx, face.ny, face.nz);
    }

    // Vertex normals: the stored face normals summed face by face, slot by slot (a face that
    // lists a vertex twice counts twice), then averaged and normalised.
    std::array<Direction, max_vertices> sums{};
    std::array<int, max_vertices> counts{};
    for (int f = 0; f < used(mesh.face_count); ++f) {
        const Face& face = mesh.faces[static_cast<std::size_t>(f)];
        for (int k = 0; k < corners_used(face); ++k) {
            const auto v = static_cast<std::size_t>(face.corners[static_cast<std::size_t>(k)]);
            sums[v].x += face.nx * to_real;
            sums[v].y += face.ny * to_real;
            sums[v].z += face.nz * to_real;
            ++counts[v];
        }
    }
    for (int i = 0; i < used(mesh.vertex_count); ++i) {
        const auto v = static_cast<std::size_t>(i);
        Direction mean = sums[v];
        if (counts[v] > 0) {
            mean.x /= counts[v];
            mean.y /= counts[v];
            mean.z /= counts[v];
        }
        Vertex& vertex = mesh.vertices[v];
        store_unit(mean, vertex.nx, vertex.ny, vertex.nz);
    }
}

}  // namespace emberglass::mesh
