#include "render/faces.h"

#include <algorithm>
#include <cassert>
#include <climits>

#include "basics/fixed_point.h"
#include "render/rasterizer.h"

namespace emberglass::render {
namespace {

const mesh::Vertex& vertex_at(const mesh::MeshStore& mesh, std::int32_t index)
{
    return mesh.vertices[static_cast<std::size_t>(index)];
}

const mesh::Face& face_at(const mesh::MeshStore& mesh, std::int32_t index)
{
    return mesh.faces[static_cast<std::size_t>(index)];
}

// p * q - r * s modulo 2^64.
std::int64_t wrapping_cross(std::int64_t p, std::int64_t q, std::int64_t r, std::int64_t s)
{
    const auto u = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
    return static_cast<std::int64_t>(u(p) * u(q) - u(r) * u(s));
}

// The most buckets the counting sort takes: keys up to 2 * 8191 apart, twice what an object
// within the loader's radius gives (depths within 1024 of the view distance: keys at most
// 2 * 4 * 1024 apart).
constexpr std::uint32_t sort_buckets = 8192;

}  // namespace

std::int32_t environment_coordinate(std::int32_t rotated_component)
{
    constexpr Fixed minus_64 = -64 * fixed_one;
    return (fixmul(rotated_component, minus_64) >> 16) + 64;
}

void select_visible_faces(const mesh::MeshStore& mesh, FaceOrder& face_order)
{
    face_order.visible_count = 0;
    const int count = mesh::used(mesh.face_count);
    for (int f = 0; f < count; ++f) {
        // The first three slots, whatever the corner count: slots past it name vertex 0.
        const mesh::Face& face = face_at(mesh, f);
        const mesh::Vertex& a = vertex_at(mesh, face.corners[0]);
        const mesh::Vertex& b = vertex_at(mesh, face.corners[1]);
        const mesh::Vertex& c = vertex_at(mesh, face.corners[2]);
        // In 64 bits: exact for every position the projection gives (|sx|, |sy| < 2^16), and
        // wrapping rather than undefined for anything wilder.
        const std::int64_t cross = wrapping_cross(std::int64_t{b.sx} - a.sx, std::int64_t{c.sy} - a.sy,
                                                  std::int64_t{c.sx} - a.sx, std::int64_t{b.sy} - a.sy);
        // Rows grow downward, so a negative cross means counter-clockwise on the screen. Every
        // face is written in the next place and only a visible one keeps it: no branch on a
        // test that goes either way from one face to the next.
        face_order.visible_faces[static_cast<std::size_t>(face_order.visible_count)] = f;
        face_order.visible_count += cross < 0 ? 1 : 0;
    }
}

int compare_faces(const mesh::MeshStore& mesh, std::int32_t a, std::int32_t b)
{
    const std::int32_t ka = face_at(mesh, a).depth_key;
    const std::int32_t kb = face_at(mesh, b).depth_key;
    if (ka < kb) {
        return -1;
    }
    return ka > kb ? 1 : 0;
}

void sort_faces(mesh::MeshStore& mesh, FaceOrder& face_order)
{
    // Keys only for the faces that will be painted: no other face's key is ever read.
    auto& list = face_order.visible_faces;
    const auto count = static_cast<std::size_t>(face_order.visible_count);
    std::array<std::int32_t, mesh::max_faces> keys;
    std::int32_t min_key = INT32_MAX;
    std::int32_t max_key = INT32_MIN;
    for (std::size_t i = 0; i < count; ++i) {
        mesh::Face& face = mesh.faces[static_cast<std::size_t>(list[i])];
        std::int32_t lo = 65535;
        std::int32_t hi = -65536;
        for (int k = 0; k < mesh::corners_used(face); ++k) {
            const std::int32_t d = vertex_at(mesh, face.corners[static_cast<std::size_t>(k)]).depth;
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        face.depth_key = wrapping_mul(2, wrapping_add(lo, hi));
        keys[i] = face.depth_key;
        min_key = std::min(min_key, face.depth_key);
        max_key = std::max(max_key, face.depth_key);
    }
    if (count < 2) {
        return;
    }

    // The order wanted is that of a stable sort by compare_faces: ascending keys, faces of equal
    // keys in their list order, the same on every platform. Keys are even (twice a sum), so
    // where they lie close together, as the depths of any object the loader takes do, each
    // has its own bucket at (key - smallest) / 2 and one counting pass gives that order,
    // placing each bucket's faces as the list meets them.
    const std::uint32_t buckets = (static_cast<std::uint32_t>(max_key) - static_cast<std::uint32_t>(min_key)) / 2 + 1;
    if (buckets <= sort_buckets) {
        std::array<std::uint16_t, sort_buckets> starts;
        std::fill(starts.begin(), starts.begin() + buckets, std::uint16_t{0});
        const auto bucket = [&](std::size_t i) {
            return (static_cast<std::uint32_t>(keys[i]) - static_cast<std::uint32_t>(min_key)) / 2;
        };
        for (std::size_t i = 0; i < count; ++i) {
            ++starts[bucket(i)];
        }
        std::uint16_t place = 0;
        for (std::uint32_t b = 0; b < buckets; ++b) {
            const std::uint16_t n = starts[b];
            starts[b] = place;
            place = static_cast<std::uint16_t>(place + n);
        }
        std::array<std::int32_t, mesh::max_faces> sorted;
        for (std::size_t i = 0; i < count; ++i) {
            sorted[starts[bucket(i)]++] = list[i];
        }
        std::copy(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count), list.begin());
    } else {
        // Keys spread wider (a store filled by hand): each visible face becomes one 64-bit word,
        // its key (sign bit flipped so that the bits order as the keys do) above its place in
        // the list, above its face index. No two words are equal (the places differ), so any
        // correct sort of the words gives the same order; std::sort needs no allocation.
        static_assert(mesh::max_faces <= 65536, "a place and a face index take 16 bits each");
        std::array<std::uint64_t, mesh::max_faces> words;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t key_bits = static_cast<std::uint32_t>(keys[i]) ^ 0x80000000u;
            words[i] = (std::uint64_t{key_bits} << 32) | (std::uint64_t{i} << 16) | static_cast<std::uint16_t>(list[i]);
        }
        std::sort(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
            list[i] = static_cast<std::int32_t>(words[i] & 0xFFFFu);
        }
    }
    assert(std::is_sorted(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count),
                          [&](std::int32_t a, std::int32_t b) { return compare_faces(mesh, a, b) < 0; }));
}

namespace {

void list_faces_to_paint(const mesh::MeshStore& mesh, const FaceOrder& face_order, PaintList& paint_list)
{
    // Each vertex's corner once: its texture coordinates serve every face around it.
    const int vertex_count = mesh::used(mesh.vertex_count);
    for (int v = 0; v < vertex_count; ++v) {
        const mesh::Vertex& vertex = mesh.vertices[static_cast<std::size_t>(v)];
        paint_list.corners[static_cast<std::size_t>(v)] = {vertex.sx, vertex.sy, environment_coordinate(vertex.rnx),
                                                           environment_coordinate(vertex.rny)};
    }
    std::size_t used = 0;
    int listed = 0;
    for (int i = 0; i < face_order.visible_count; ++i) {
        const mesh::Face& face = face_at(mesh, face_order.visible_faces[static_cast<std::size_t>(i)]);
        const int corners = mesh::corners_used(face);
        if (corners < 3) {
            continue;
        }
        ListedFace& entry = paint_list.faces[static_cast<std::size_t>(listed++)];
        entry.first_corner = static_cast<std::uint16_t>(used);
        entry.corner_count = static_cast<std::uint16_t>(corners);
        for (int k = 0; k < corners; ++k) {
            const std::int32_t v = face.corners[static_cast<std::size_t>(k)];
            assert(v >= 0 && v < vertex_count);
            paint_list.corner_vertex[used++] = static_cast<std::uint16_t>(v);
        }
    }
    paint_list.face_count = listed;
}

}  // namespace

void paint_listed_faces(const PaintList& paint_list, int face_limit, const std::uint8_t* texture, PixelQueue& queue,
                        Screen& back_buffer)
{
    // Each face a fan from its first corner, the triangles (0, k - 1, k), handed over by their
    // vertices a run at a time, in order.
    std::array<CornerIndexes, triangles_per_run> triangles;
    std::size_t count = 0;
    const auto draw_run = [&] {
        draw_triangles(paint_list.corners.data(), {triangles.data(), count}, texture, back_buffer, queue);
        count = 0;
    };
    const int faces = std::min(face_limit, paint_list.face_count);
    for (int i = 0; i < faces; ++i) {
        const ListedFace& face = paint_list.faces[static_cast<std::size_t>(i)];
        const auto vertex = [&](std::size_t k) { return paint_list.corner_vertex[face.first_corner + k]; };
        for (std::size_t k = 2; k < face.corner_count; ++k) {
            triangles[count++] = {vertex(0), vertex(k - 1), vertex(k)};
            if (count == triangles.size()) {
                draw_run();
            }
        }
    }
    draw_run();
    paint_queued_pixels(queue, back_buffer);
}

void draw_faces(const mesh::MeshStore& mesh, const FaceOrder& face_order, const std::uint8_t* texture,
                PaintList& paint_list, Screen& back_buffer)
{
    list_faces_to_paint(mesh, face_order, paint_list);
    paint_listed_faces(paint_list, paint_list.face_count, texture, paint_list.pixels, back_buffer);
}

}  // namespace emberglass::render
