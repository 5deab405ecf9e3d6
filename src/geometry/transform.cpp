#include "geometry/transform.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "basics/fixed_point.h"
#include "basics/lane_sets.h"
#include "geometry/tables.h"
#include "mesh/mesh.h"

namespace emberglass::geometry {
namespace {

struct Turn {
    Fixed c1, s1, c2, s2, c3, s3;
};

struct Vector {
    Fixed x, y, z;
};

Turn turn_of(const Pose& pose)
{
    const auto cosine = [](std::int32_t angle) { return tables.CosTable[static_cast<std::size_t>(angle)]; };
    const auto sine = [](std::int32_t angle) { return tables.SinTable[static_cast<std::size_t>(angle)]; };
    return {cosine(pose.angle_x), sine(pose.angle_x), cosine(pose.angle_y),
            sine(pose.angle_y),   cosine(pose.angle_z), sine(pose.angle_z)};
}

// The three turning steps. The first one also exchanges y and z (at angle 0 it does nothing
// else); together with the negative projection denominator this keeps the picture unmirrored,
// and the winding of the object files relies on exactly this form.
Vector turn(const Turn& t, Fixed x, Fixed y, Fixed z)
{
    const Fixed z1 = wrapping_sub(fixmul(y, t.c1), fixmul(z, t.s1));
    const Fixed y1 = wrapping_add(fixmul(y, t.s1), fixmul(z, t.c1));
    const Fixed x1 = x;

    const Fixed x2 = wrapping_sub(fixmul(x1, t.c2), fixmul(z1, t.s2));
    const Fixed z2 = wrapping_add(fixmul(x1, t.s2), fixmul(z1, t.c2));

    const Fixed x3 = wrapping_sub(fixmul(x2, t.c3), fixmul(y1, t.s3));
    const Fixed y3 = wrapping_add(fixmul(x2, t.s3), fixmul(y1, t.c3));
    return {x3, y3, z2};
}

// Vertex i's screen position from its turned position, and the bounds widened to take it.
void project(mesh::Vertex& v, const Pose& pose, ScreenRect& bounds)
{
    // Negative for every vertex the loader accepts: the object lies in front of the viewer.
    const Fixed den = wrapping_add(shift_left_16(pose.view_z), v.tz);
    const Fixed column = fixdiv(wrapping_add(shift_left_16(pose.view_x), v.tx), den);
    const Fixed row = fixdiv(wrapping_add(shift_left_16(pose.view_y), v.ty), den);
    v.sx = (fixmul(column, horizontal_scale) >> 16) + centre_column;
    v.sy = (fixmul(row, vertical_scale) >> 16) + centre_row;
    v.depth = den >> 16;
    bounds.min_x = std::min(bounds.min_x, v.sx);
    bounds.max_x = std::max(bounds.max_x, v.sx);
    bounds.min_y = std::min(bounds.min_y, v.sy);
    bounds.max_y = std::max(bounds.max_y, v.sy);
}

#if defined(EMBERGLASS_X86_LANES)
// Eight vertices at a time with the AVX2 lanes or wider, with the same integers as one by one.
constexpr int lanes = 8;

// fixmul of eight lanes. The low 32 bits of (a * b + 0x8000) >> 16 are bits 16..47 of the sum
// whether the shift is arithmetic or logical, so the 64-bit products take a logical shift.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i fixmul8(__m256i a, __m256i b)
{
    const __m256i half = _mm256_set1_epi64x(0x8000);
    const __m256i even = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(a, b), half), 16);
    const __m256i odd = _mm256_srli_epi64(
        _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32)), half), 16);
    return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0b10101010);
}

struct Turn8 {
    __m256i c1, s1, c2, s2, c3, s3;
};

struct Vector8 {
    __m256i x, y, z;
};

[[gnu::target("avx2"), gnu::always_inline]] inline Vector8 turn8(const Turn8& t, __m256i x, __m256i y, __m256i z)
{
    const __m256i z1 = _mm256_sub_epi32(fixmul8(y, t.c1), fixmul8(z, t.s1));
    const __m256i y1 = _mm256_add_epi32(fixmul8(y, t.s1), fixmul8(z, t.c1));
    const __m256i x2 = _mm256_sub_epi32(fixmul8(x, t.c2), fixmul8(z1, t.s2));
    const __m256i z2 = _mm256_add_epi32(fixmul8(x, t.s2), fixmul8(z1, t.c2));
    const __m256i x3 = _mm256_sub_epi32(fixmul8(x2, t.c3), fixmul8(y1, t.s3));
    const __m256i y3 = _mm256_add_epi32(fixmul8(x2, t.s3), fixmul8(y1, t.c3));
    return {x3, y3, z2};
}

[[gnu::target("avx2"), gnu::always_inline]] inline Turn8 broadcast(const Turn& t)
{
    return {_mm256_set1_epi32(t.c1), _mm256_set1_epi32(t.s1), _mm256_set1_epi32(t.c2),
            _mm256_set1_epi32(t.s2), _mm256_set1_epi32(t.c3), _mm256_set1_epi32(t.s3)};
}

// Fields `field`, `field + 1` and `field + 2` of vertices first..first + 7: four words from each
// vertex (the fourth is the next field, dropped), transposed. Gathers take longer on some
// processors than these loads and shuffles.
[[gnu::target("avx2"), gnu::always_inline]] inline Vector8 load8(const mesh::MeshStore& mesh, int first, int field)
{
    const auto words = [&](int k) {
        const auto* vertex = reinterpret_cast<const std::int32_t*>(&mesh.vertices[static_cast<std::size_t>(first + k)]);
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(vertex + field));
    };
    // Vertex k in the low half, vertex k + 4 in the high one.
    const __m256i a = _mm256_set_m128i(words(4), words(0)), b = _mm256_set_m128i(words(5), words(1));
    const __m256i c = _mm256_set_m128i(words(6), words(2)), d = _mm256_set_m128i(words(7), words(3));
    const __m256i ab_low = _mm256_unpacklo_epi32(a, b), cd_low = _mm256_unpacklo_epi32(c, d);
    const __m256i ab_high = _mm256_unpackhi_epi32(a, b), cd_high = _mm256_unpackhi_epi32(c, d);
    return {_mm256_unpacklo_epi64(ab_low, cd_low), _mm256_unpackhi_epi64(ab_low, cd_low),
            _mm256_unpacklo_epi64(ab_high, cd_high)};
}

// fixdiv of eight lanes, or false where a lane's quotient is not one the doubles give exactly
// as a 32-bit integer (a zero divisor, or a quotient of 2^31 or more). With |a * 65536| < 2^47
// the quotient of the doubles is the exact one rounded, and an exact quotient that is not whole
// lies at least 1/|b| from any whole number, which is more than that rounding can move it: so
// it truncates to the same integer.
[[gnu::target("avx2"), gnu::always_inline]] inline bool fixdiv4(__m128i a, __m128i b, __m128i& quotient)
{
    const __m256d divisor = _mm256_cvtepi32_pd(b);
    const __m256d q = _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(a), _mm256_set1_pd(65536.0)), divisor);
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), q);
    // Not below 2^31 (unordered: 0 / 0 is not a number) takes in every zero divisor too.
    const __m256d refused = _mm256_cmp_pd(magnitude, _mm256_set1_pd(2147483648.0), _CMP_NLT_UQ);
    quotient = _mm256_cvttpd_epi32(q);
    return _mm256_movemask_pd(refused) == 0;
}

[[gnu::target("avx2"), gnu::always_inline]] inline bool fixdiv8(__m256i a, __m256i b, __m256i& quotient)
{
    __m128i low, high;
    const bool low_exact = fixdiv4(_mm256_castsi256_si128(a), _mm256_castsi256_si128(b), low);
    const bool high_exact = fixdiv4(_mm256_extracti128_si256(a, 1), _mm256_extracti128_si256(b, 1), high);
    quotient = _mm256_set_m128i(high, low);
    return low_exact && high_exact;
}

// Writes lane k of each of `count` vectors to field `fields[j]` of vertex first + k.
template <std::size_t count>
[[gnu::target("avx2"), gnu::always_inline]] inline void store8(mesh::MeshStore& mesh, int first, const __m256i* values,
                                                              const std::array<int, count>& fields)
{
    alignas(32) std::array<std::array<std::int32_t, lanes>, count> lanes_of{};
    for (std::size_t j = 0; j < count; ++j) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes_of[j].data()), values[j]);
    }
    for (int k = 0; k < lanes; ++k) {
        auto* vertex = reinterpret_cast<std::int32_t*>(&mesh.vertices[static_cast<std::size_t>(first + k)]);
        for (std::size_t j = 0; j < count; ++j) {
            vertex[fields[j]] = lanes_of[j][static_cast<std::size_t>(k)];
        }
    }
}

// Where each field lies in a vertex, in 32-bit words.
template <std::size_t offset>
constexpr int field = static_cast<int>(offset / sizeof(std::int32_t));

// Blocks of eight vertices from the first on, as transform_vertices makes them; returns how
// many it made, stopping before a block with a quotient the doubles cannot give.
[[gnu::target("avx2")]] int transform_blocks_avx2(mesh::MeshStore& mesh, const Pose& pose, int count,
                                                 ScreenRect& bounds)
{
    const Turn8 t = broadcast(turn_of(pose));
    const __m256i view_x = _mm256_set1_epi32(shift_left_16(pose.view_x));
    const __m256i view_y = _mm256_set1_epi32(shift_left_16(pose.view_y));
    const __m256i view_z = _mm256_set1_epi32(shift_left_16(pose.view_z));
    __m256i min_x = _mm256_set1_epi32(bounds.min_x), max_x = _mm256_set1_epi32(bounds.max_x);
    __m256i min_y = _mm256_set1_epi32(bounds.min_y), max_y = _mm256_set1_epi32(bounds.max_y);
    int first = 0;
    for (; first + lanes <= count; first += lanes) {
        const Vector8 position = load8(mesh, first, 0);
        const Vector8 turned = turn8(t, position.x, position.y, position.z);
        const __m256i den = _mm256_add_epi32(view_z, turned.z);
        __m256i column, row;
        if (!fixdiv8(_mm256_add_epi32(view_x, turned.x), den, column) ||
            !fixdiv8(_mm256_add_epi32(view_y, turned.y), den, row)) {
            break;
        }
        const __m256i sx = _mm256_add_epi32(_mm256_srai_epi32(fixmul8(column, _mm256_set1_epi32(horizontal_scale)), 16),
                                            _mm256_set1_epi32(centre_column));
        const __m256i sy = _mm256_add_epi32(_mm256_srai_epi32(fixmul8(row, _mm256_set1_epi32(vertical_scale)), 16),
                                            _mm256_set1_epi32(centre_row));
        const __m256i values[] = {turned.x, turned.y, turned.z, sx, sy, _mm256_srai_epi32(den, 16)};
        store8<6>(mesh, first, values,
                  {field<offsetof(mesh::Vertex, tx)>, field<offsetof(mesh::Vertex, ty)>, field<offsetof(mesh::Vertex, tz)>,
                   field<offsetof(mesh::Vertex, sx)>, field<offsetof(mesh::Vertex, sy)>, field<offsetof(mesh::Vertex, depth)>});
        min_x = _mm256_min_epi32(min_x, sx);
        max_x = _mm256_max_epi32(max_x, sx);
        min_y = _mm256_min_epi32(min_y, sy);
        max_y = _mm256_max_epi32(max_y, sy);
    }
    alignas(32) std::array<std::array<std::int32_t, lanes>, 4> lanes_of{};
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes_of[0].data()), min_x);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes_of[1].data()), max_x);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes_of[2].data()), min_y);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes_of[3].data()), max_y);
    bounds.min_x = *std::min_element(lanes_of[0].begin(), lanes_of[0].end());
    bounds.max_x = *std::max_element(lanes_of[1].begin(), lanes_of[1].end());
    bounds.min_y = *std::min_element(lanes_of[2].begin(), lanes_of[2].end());
    bounds.max_y = *std::max_element(lanes_of[3].begin(), lanes_of[3].end());
    return first;
}

[[gnu::target("avx2")]] int rotate_blocks_avx2(mesh::MeshStore& mesh, const Turn& turn_by, int count)
{
    const Turn8 t = broadcast(turn_by);
    int first = 0;
    for (; first + lanes <= count; first += lanes) {
        const Vector8 normal = load8(mesh, first, field<offsetof(mesh::Vertex, nx)>);
        const Vector8 turned = turn8(t, normal.x, normal.y, normal.z);
        const __m256i values[] = {turned.x, turned.y, turned.z};
        store8<3>(mesh, first, values,
                  {field<offsetof(mesh::Vertex, rnx)>, field<offsetof(mesh::Vertex, rny)>, field<offsetof(mesh::Vertex, rnz)>});
    }
    return first;
}


// The AVX2 blocks serve the AVX-512 lane set too; narrower sets take the vertices one by one.
bool turn_in_blocks()
{
    return lane_set_in_use() == LaneSet::avx2 || lane_set_in_use() == LaneSet::avx512;
}
#endif

}  // namespace

void transform_vertices(mesh::MeshStore& mesh, const Pose& pose, ScreenRect& frame_bounds, ScreenRect& dirty_rect)
{
    ScreenRect& bounds = frame_bounds;
    bounds = {screen_height, 0, screen_width, 0};

    const int count = mesh::used(mesh.vertex_count);
    int i = 0;
#if defined(EMBERGLASS_X86_LANES)
    if (turn_in_blocks()) {
        i = transform_blocks_avx2(mesh, pose, count, bounds);
    }
#endif
    const Turn t = turn_of(pose);
    for (; i < count; ++i) {
        mesh::Vertex& v = mesh.vertices[static_cast<std::size_t>(i)];
        const Vector turned = turn(t, v.x, v.y, v.z);
        v.tx = turned.x;
        v.ty = turned.y;
        v.tz = turned.z;
        project(v, pose, bounds);
    }

    // The dirty rectangle takes the bounds before clipping, so it may reach past the screen.
    dirty_rect = joined(dirty_rect, bounds);
    bounds = clipped_to_screen(bounds);
}

void rotate_normals(mesh::MeshStore& mesh, const Pose& pose)
{
    const Turn t = turn_of(pose);
    const int count = mesh::used(mesh.vertex_count);
    int i = 0;
#if defined(EMBERGLASS_X86_LANES)
    if (turn_in_blocks()) {
        i = rotate_blocks_avx2(mesh, t, count);
    }
#endif
    for (; i < count; ++i) {
        mesh::Vertex& v = mesh.vertices[static_cast<std::size_t>(i)];
        const Vector turned = turn(t, v.nx, v.ny, v.nz);
        v.rnx = turned.x;
        v.rny = turned.y;
        v.rnz = turned.z;
    }
}

}  // namespace emberglass::geometry
