#include "render/faces.h"

#include <algorithm>
#include <cassert>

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
    // Keys only for the faces that will be painted: no other face's key is ever read.
    // Each visible face becomes one 64-bit word: its key, sign bit flipped so that the bits
    // order as the keys do, above its place in the list, above its face index.
    static_assert(mesh::max_faces <= 65536, "a place and a face index take 16 bits each");
    std::array<std::uint64_t, mesh::max_faces> words;
    auto& list = face_order.visible_faces;
    const auto count = static_cast<std::size_t>(face_order.visible_count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t f = list[i];
        mesh::Face& face = mesh::mesh.faces[static_cast<std::size_t>(f)];
        std::int32_t lo = 65535;
        std::int32_t hi = -65536;
        for (int k = 0; k < mesh::corners_used(face); ++k) {
            const std::int32_t d = vertex_at(face.corners[static_cast<std::size_t>(k)]).depth;
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        face.depth_key = wrapping_mul(2, wrapping_add(lo, hi));
        const std::uint32_t key_bits = static_cast<std::uint32_t>(face.depth_key) ^ 0x80000000u;
        words[i] = (std::uint64_t{key_bits} << 32) | (std::uint64_t{i} << 16) | static_cast<std::uint16_t>(f);
    }

    // No two words are equal (the places differ), so every correct sort of the words gives the
    // one order of ascending keys in which faces of equal keys keep their list order (increasing
    // face order): the order of a stable sort by compare_faces, the same on every platform.
    // std::sort needs no allocation and no more than n log n steps in whatever order the faces
    // arrive.
    std::sort(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        list[i] = static_cast<std::int32_t>(words[i] & 0xFFFFu);
    }
    assert(std::is_sorted(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count),
                          [](std::int32_t a, std::int32_t b) { return compare_faces(a, b) < 0; }));
}

void draw_faces()
{
    for (int i = 0; i < face_order.visible_count; ++i) {
        const mesh::Face& face = face_at(face_order.visible_faces[static_cast<std::size_t>(i)]);
        const int corners = mesh::corners_used(face);
        if (corners < 3) {
            continue;
        }
        // Corner 0 is in every triangle of the fan, and each triangle's last corner is the next
        // one's second: each corner's coordinates are worked out once.
        const mesh::Vertex& a = vertex_at(face.corners[0]);
        const mesh::Vertex& first = vertex_at(face.corners[1]);
        triangle.tu0 = environment_coordinate(a.rnx);
        triangle.tv0 = environment_coordinate(a.rny);
        triangle.x0 = a.sx;
        triangle.y0 = a.sy;
        triangle.tu2 = environment_coordinate(first.rnx);
        triangle.tv2 = environment_coordinate(first.rny);
        triangle.x2 = first.sx;
        triangle.y2 = first.sy;
        for (int j = 0; j < corners - 2; ++j) {
            const mesh::Vertex& c = vertex_at(face.corners[static_cast<std::size_t>(j + 2)]);
            triangle.tu1 = triangle.tu2;
            triangle.tv1 = triangle.tv2;
            triangle.x1 = triangle.x2;
            triangle.y1 = triangle.y2;
            triangle.tu2 = environment_coordinate(c.rnx);
            triangle.tv2 = environment_coordinate(c.rny);
            triangle.x2 = c.sx;
            triangle.y2 = c.sy;
            draw_triangle(triangle);
        }
    }
}

}  // namespace emberglass::render
