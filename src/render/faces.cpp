#include "render/faces.h"

#include "basics/fixed_point.h"
#include "render/rasterizer.h"

namespace emberglass::render {
namespace {

const mesh::Vertex& vertex_at(std::int32_t index)
{
    return mesh::mesh.vertices[static_cast<std::size_t>(index)];
}

const mesh::Face& face_at(std::int32_t index)
{
    return mesh::mesh.faces[static_cast<std::size_t>(index)];
}

// p * q - r * s modulo 2^64.
std::int64_t wrapping_cross(std::int64_t p, std::int64_t q, std::int64_t r, std::int64_t s)
{
    const auto u = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
    return static_cast<std::int64_t>(u(p) * u(q) - u(r) * u(s));
}

}  // namespace

std::int32_t environment_coordinate(std::int32_t rotated_component)
{
    constexpr Fixed minus_64 = -64 * fixed_one;
    return (fixmul(rotated_component, minus_64) >> 16) + 64;
}

void select_visible_faces()
{
    face_order.visible_count = 0;
    const int count = mesh::used(mesh::mesh.face_count);
    for (int f = 0; f < count; ++f) {
        // The first three slots, whatever the corner count: slots past it name vertex 0.
        const mesh::Face& face = face_at(f);
        const mesh::Vertex& a = vertex_at(face.corners[0]);
        const mesh::Vertex& b = vertex_at(face.corners[1]);
        const mesh::Vertex& c = vertex_at(face.corners[2]);
        // In 64 bits: exact for every position the projection gives (|sx|, |sy| < 2^16), and
        // wrapping rather than undefined for anything wilder.
        const std::int64_t cross = wrapping_cross(std::int64_t{b.sx} - a.sx, std::int64_t{c.sy} - a.sy,
                                                  std::int64_t{c.sx} - a.sx, std::int64_t{b.sy} - a.sy);
        // Rows grow downward, so a negative cross means counter-clockwise on the screen.
        if (cross < 0) {
            face_order.visible_faces[static_cast<std::size_t>(face_order.visible_count)] = f;
            ++face_order.visible_count;
        }
    }
}

int compare_faces(const std::int32_t& a, const std::int32_t& b)
{
    const std::int32_t ka = face_at(a).depth_key;
    const std::int32_t kb = face_at(b).depth_key;
    if (ka < kb) {
        return -1;
    }
    return ka > kb ? 1 : 0;
}

void sort_faces()
{
    const int count = mesh::used(mesh::mesh.face_count);
    for (int f = 0; f < count; ++f) {
        mesh::Face& face = mesh::mesh.faces[static_cast<std::size_t>(f)];
        std::int32_t lo = 65535;
        std::int32_t hi = -65536;
        for (int k = 0; k < mesh::corners_used(face); ++k) {
            const std::int32_t d = vertex_at(face.corners[static_cast<std::size_t>(k)]).depth;
            if (d < lo) {
                lo = d;
            }
            if (d > hi) {
                hi = d;
            }
        }
        face.depth_key = wrapping_mul(2, wrapping_add(lo, hi));
    }

    // Insertion sort: in place, stable (equal keys keep increasing face order, the same on
    // every platform) and free of allocation; at most 300 entries.
    auto& list = face_order.visible_faces;
    for (int i = 1; i < face_order.visible_count; ++i) {
        const std::int32_t entry = list[static_cast<std::size_t>(i)];
        int j = i;
        while (j > 0 && compare_faces(list[static_cast<std::size_t>(j - 1)], entry) > 0) {
            list[static_cast<std::size_t>(j)] = list[static_cast<std::size_t>(j - 1)];
            --j;
        }
        list[static_cast<std::size_t>(j)] = entry;
    }
}

void draw_faces()
{
    for (int i = 0; i < face_order.visible_count; ++i) {
        const mesh::Face& face = face_at(face_order.visible_faces[static_cast<std::size_t>(i)]);
        const mesh::Vertex& a = vertex_at(face.corners[0]);
        for (int j = 0; j < mesh::corners_used(face) - 2; ++j) {
            const mesh::Vertex& b = vertex_at(face.corners[static_cast<std::size_t>(j + 1)]);
            const mesh::Vertex& c = vertex_at(face.corners[static_cast<std::size_t>(j + 2)]);
            triangle.tu0 = environment_coordinate(a.rnx);
            triangle.tv0 = environment_coordinate(a.rny);
            triangle.tu1 = environment_coordinate(b.rnx);
            triangle.tv1 = environment_coordinate(b.rny);
            triangle.tu2 = environment_coordinate(c.rnx);
            triangle.tv2 = environment_coordinate(c.rny);
            triangle.x0 = a.sx;
            triangle.y0 = a.sy;
            triangle.x1 = b.sx;
            triangle.y1 = b.sy;
            triangle.x2 = c.sx;
            triangle.y2 = c.sy;
            draw_triangle(triangle);
        }
    }
}

}  // namespace emberglass::render
