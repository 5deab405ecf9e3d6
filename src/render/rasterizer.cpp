#include "render/rasterizer.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "basics/x86_intrinsics.h"
#if defined(__x86_64__) && defined(__GNUC__)
#define EMBERGLASS_AVX512_LANES
#endif

namespace emberglass::render {

namespace {

using Corner = ScreenCorner;

// Not inlined: the AVX-512 batches call it for the few triangles that do not go through the queue.
[[gnu::noinline]] void draw_one(const Corner& a, const Corner& b, const Corner& c, const std::uint8_t* texture,
                                Screen& back_buffer, PixelQueue& queue);

// One edge where it crosses the current row: 16.16 column and texture column and row, and
// their steps to the next row.
struct EdgeWalk {
    std::int32_t x, u, v;
    std::int32_t xs, us, vs;

    void step()
    {
        x = wrapping_add(x, xs);
        u = wrapping_add(u, us);
        v = wrapping_add(v, vs);
    }
};

// The edge from `upper` down to `lower` (upper.y < lower.y, as 32-bit registers subtract them),
// placed on row `row` (row >= upper.y). Rows above the screen are stepped over at once, which
// gives the same wrapped accumulators as adding the steps row by row.
[[gnu::always_inline]] inline EdgeWalk start_edge(const Corner& upper, const Corner& lower, std::int32_t row)
{
    const StepDivisor rows = step_divisor(wrapping_sub(lower.y, upper.y));
    EdgeWalk e{shift_left_16(upper.x),
               shift_left_16(upper.u),
               shift_left_16(upper.v),
               fixed_step(wrapping_sub(lower.x, upper.x), rows),
               fixed_step(wrapping_sub(lower.u, upper.u), rows),
               fixed_step(wrapping_sub(lower.v, upper.v), rows)};
    if (row > upper.y) {
        const auto skipped = static_cast<std::int32_t>(std::int64_t{row} - upper.y);
        e.x = wrapping_add(e.x, wrapping_mul(e.xs, skipped));
        e.u = wrapping_add(e.u, wrapping_mul(e.us, skipped));
        e.v = wrapping_add(e.v, wrapping_mul(e.vs, skipped));
    }
    return e;
}

// Texture coordinates beyond 0..128 (never produced by unit normals) must still fetch inside
// the block; the block size is a power of two, so a mask keeps them there and leaves every
// in-range fetch as it is.
constexpr std::uint32_t texture_mask = texture_block_bytes - 1;
static_assert((texture_block_bytes & texture_mask) == 0);

// Columns from..to (exclusive) of one row, the texture at u, v (16.16) in column `from`.
// The sums wrap as 32-bit registers do; unsigned arithmetic gives that without a helper.
[[gnu::always_inline]] inline void paint_columns(std::uint8_t* out, const std::uint8_t* texture, std::int32_t from,
                                                 std::int32_t to, std::uint32_t u_bits, std::uint32_t v_bits,
                                                 std::uint32_t du_bits, std::uint32_t dv_bits)
{
    std::int32_t x = from;
#if defined(__SSE2__)
    // Where SSE2 is there (every x86-64), long spans work out eight texel addresses at once;
    // elsewhere the one-by-one walk below paints the whole span, with the same bytes.
    if (to - from >= 8) {
        // Eight columns at a time: the texel addresses of column x + k come from u + k * du and
        // v + k * dv, the same wrapped sums the one-by-one walk reaches.
        const auto lanes = [](std::uint32_t start, std::uint32_t step) {
            return _mm_setr_epi32(static_cast<int>(start), static_cast<int>(start + step),
                                  static_cast<int>(start + 2 * step), static_cast<int>(start + 3 * step));
        };
        __m128i u_low = lanes(u_bits, du_bits), u_high = lanes(u_bits + 4 * du_bits, du_bits);
        __m128i v_low = lanes(v_bits, dv_bits), v_high = lanes(v_bits + 4 * dv_bits, dv_bits);
        const __m128i u_step = _mm_set1_epi32(static_cast<int>(8 * du_bits));
        const __m128i v_step = _mm_set1_epi32(static_cast<int>(8 * dv_bits));
        const __m128i row_bits = _mm_set1_epi32(0x7F80);
        const __m128i mask = _mm_set1_epi32(static_cast<int>(texture_mask));
        const auto texels = [&](__m128i uu, __m128i vv) {
            const __m128i sum = _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(vv, 9), row_bits), _mm_srli_epi32(uu, 16));
            return _mm_and_si128(sum, mask);
        };
        for (; to - x >= 8; x += 8) {
            // Each address fits 15 bits, so the pack keeps them all.
            const __m128i t = _mm_packs_epi32(texels(u_low, v_low), texels(u_high, v_high));
            out[x] = texture[_mm_extract_epi16(t, 0)];
            out[x + 1] = texture[_mm_extract_epi16(t, 1)];
            out[x + 2] = texture[_mm_extract_epi16(t, 2)];
            out[x + 3] = texture[_mm_extract_epi16(t, 3)];
            out[x + 4] = texture[_mm_extract_epi16(t, 4)];
            out[x + 5] = texture[_mm_extract_epi16(t, 5)];
            out[x + 6] = texture[_mm_extract_epi16(t, 6)];
            out[x + 7] = texture[_mm_extract_epi16(t, 7)];
            u_low = _mm_add_epi32(u_low, u_step);
            u_high = _mm_add_epi32(u_high, u_step);
            v_low = _mm_add_epi32(v_low, v_step);
            v_high = _mm_add_epi32(v_high, v_step);
        }
        u_bits = static_cast<std::uint32_t>(_mm_cvtsi128_si32(u_low));
        v_bits = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v_low));
    }
#endif
    for (std::uint8_t *p = out + x, *const p_end = out + to; p < p_end; ++p) {
        // (v >> 16) * 128 + (u >> 16), masked: only bits 16..23 of v and 16..30 of u reach the
        // low 15 bits, and an arithmetic and a logical shift agree on those.
        const std::uint32_t texel = ((v_bits >> 9) & 0x7F80u) + (u_bits >> 16);
        *p = texture[texel & texture_mask];
        u_bits += du_bits;
        v_bits += dv_bits;
    }
}

// Columns x..x + width (exclusive) of a row on the screen (width 1..319) from the texture at
// (left_u, left_v) to (right_u, right_v): nothing to clip, and the width has its multiplier.
[[gnu::always_inline]] inline void paint_inside(std::uint8_t* out, const std::uint8_t* texture, std::int32_t x,
                                                std::int32_t width, std::int32_t left_u, std::int32_t left_v,
                                                std::int32_t right_u, std::int32_t right_v)
{
    const std::uint64_t multiplier = reciprocals.multiplier[static_cast<std::size_t>(width)];
    const std::int32_t du = multiplied_step(wrapping_sub(right_u, left_u), multiplier);
    const std::int32_t dv = multiplied_step(wrapping_sub(right_v, left_v), multiplier);
    paint_columns(out, texture, x, x + width, static_cast<std::uint32_t>(shift_left_16(left_u)),
                  static_cast<std::uint32_t>(shift_left_16(left_v)), static_cast<std::uint32_t>(du),
                  static_cast<std::uint32_t>(dv));
}

// The rare row of an on-screen triangle whose ends come the other way round from the rest.
[[gnu::noinline]] void paint_inside_crossed(std::uint8_t* out, const std::uint8_t* texture, const EdgeWalk& left,
                                            const EdgeWalk& right)
{
    const std::int32_t lx = right.x >> 16;
    paint_inside(out, texture, lx, (left.x >> 16) - lx, right.u >> 16, right.v >> 16, left.u >> 16, left.v >> 16);
}

// `rows` rows of an on-screen triangle from `out` on, edge `left` expected left of `right`.
// Ends that meet paint nothing; ends the other way round (a thin triangle, where the truncated
// steps let two nearly equal columns pass each other) are painted from the other one.
[[gnu::always_inline]] inline void paint_inside_rows(std::uint8_t*& out, const std::uint8_t* texture, EdgeWalk& left,
                                                     EdgeWalk& right, std::int32_t rows)
{
    for (; rows > 0; --rows, out += screen_width) {
        const std::int32_t lx = left.x >> 16;
        const std::int32_t width = (right.x >> 16) - lx;
        if (width > 0) {
            paint_inside(out, texture, lx, width, left.u >> 16, left.v >> 16, right.u >> 16, right.v >> 16);
        } else if (width < 0) {
            paint_inside_crossed(out, texture, left, right);
        }
        left.step();
        right.step();
    }
}

// Triangles on the screen whose corners' texture coordinates all lie in 0..128, which is every
// triangle of an object with unit normals. Every edge walk and every span then stays between
// its ends' coordinates, so u and v (16.16) each lie in 0..2^23 and travel together in one
// 64-bit sum, v * 2^32 + u: with a step made the same way (dv * 2^32 + du, du sign-extended), the
// sum is exactly (v + dv) * 2^32 + (u + du) as long as u + du stays in 0..2^32, which it does. An
// edge is then four registers instead of six.
struct PackedEdge {
    std::int32_t x, xs;       // 16.16 column and its step to the next row
    std::uint64_t uv, uvs;    // v * 2^32 + u, and the step the same way
};

constexpr std::uint64_t pack(std::int32_t v, std::int32_t u)
{
    return (static_cast<std::uint64_t>(static_cast<std::int64_t>(v)) << 32) +
           static_cast<std::uint64_t>(static_cast<std::int64_t>(u));
}

// The whole texels of a packed sum: u in bits 16..31, v in bits 48..63.
constexpr std::int32_t whole_u(std::uint64_t uv)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(uv) >> 16);
}

constexpr std::int32_t whole_v(std::uint64_t uv)
{
    return static_cast<std::int32_t>(uv >> 48);
}

// As start_edge, packed.
[[gnu::always_inline]] inline PackedEdge start_packed_edge(const Corner& upper, const Corner& lower, std::int32_t row)
{
    const EdgeWalk e = start_edge(upper, lower, row);
    return {e.x, e.xs, pack(e.v, e.u), pack(e.vs, e.us)};
}

// One row's span for the queue: screen offset of its first column, width (0..319), the whole
// texels at its first column (0..128) and the 16.16 steps to the next column.
struct QueuedSpan {
    std::int32_t offset, width;
    std::uint32_t u, v, du, dv;
};

// Each Lanes type writes the queue's entries for a span from `tail` on and returns the new tail;
// the vector ones write sixteen at a time, the lanes past the width too (inside the queue's
// slack, not counted).
// Column k fetches from (v * 2^16 + k * dv) >> 16 and (u * 2^16 + k * du) >> 16, the same
// wrapped 32-bit sums as the one-by-one walk of paint_columns, whose low 8 and 15 bits make the
// texel offset as there.
//
// Without vector lanes the entries are made one by one, only as many as the span is wide:
// sixteen at a time would cost three times the work for the usual spans of a few pixels.
struct PortableLanes {
    static std::uint32_t* queue(std::uint32_t* tail, const QueuedSpan& span)
    {
        std::uint32_t u = span.u << 16, v = span.v << 16;
        std::uint32_t entry = static_cast<std::uint32_t>(span.offset) << 16;
        for (std::uint32_t* const end = tail + span.width; tail < end; ++tail) {
            *tail = entry | ((((v >> 9) & 0x7F80u) + (u >> 16)) & texture_mask);
            entry += 1u << 16;
            u += span.du;
            v += span.dv;
        }
        return tail;
    }
};

#if defined(__SSE2__)
// With du = high * 2^16 + low (0 <= low < 2^16), (u * 2^16 + k * du) >> 16 is, modulo 2^16,
// u + k * high + floor(k * low / 2^16): the carry out of the low halves is the floor, exact in
// 16-bit lanes as the high half of an unsigned product for every k < 2^16. So eight columns
// take 16-bit lanes and no wider arithmetic.
struct Sse2Lanes {
    static std::uint32_t* queue(std::uint32_t* tail, const QueuedSpan& span)
    {
        const auto broadcast = [](std::uint32_t value) { return _mm_set1_epi16(static_cast<short>(value)); };
        const __m128i u_whole = broadcast(span.u), v_whole = broadcast(span.v);
        const __m128i du_high = broadcast(span.du >> 16), du_low = broadcast(span.du);
        const __m128i dv_high = broadcast(span.dv >> 16), dv_low = broadcast(span.dv);
        const __m128i screen = broadcast(static_cast<std::uint32_t>(span.offset));
        const __m128i row_bits = broadcast(0x7F80), mask = broadcast(texture_mask);
        const auto queue_eight = [&](std::uint32_t* to, __m128i k) {
            const __m128i u =
                _mm_add_epi16(_mm_add_epi16(u_whole, _mm_mullo_epi16(k, du_high)), _mm_mulhi_epu16(k, du_low));
            const __m128i v =
                _mm_add_epi16(_mm_add_epi16(v_whole, _mm_mullo_epi16(k, dv_high)), _mm_mulhi_epu16(k, dv_low));
            // ((v >> 16) & 255) * 128 is (v >> 9) & 0x7F80.
            const __m128i texel = _mm_and_si128(_mm_add_epi16(_mm_and_si128(_mm_slli_epi16(v, 7), row_bits), u), mask);
            const __m128i columns = _mm_add_epi16(screen, k);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi16(texel, columns));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), _mm_unpackhi_epi16(texel, columns));
        };
        std::uint32_t* const end = tail + span.width;
        __m128i k = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        const __m128i eight = broadcast(8);
        for (std::uint32_t* block = tail;; block += 16) {
            queue_eight(block, k);
            k = _mm_add_epi16(k, eight);
            queue_eight(block + 8, k);
            k = _mm_add_epi16(k, eight);
            if (end - block <= 16) {
                return end;
            }
        }
    }
};
using DefaultLanes = Sse2Lanes;
#else
using DefaultLanes = PortableLanes;
#endif


// One row's span from screen offset `offset` (width 0..319) between the ends `left` and `right`.
template <class Lanes>
[[gnu::always_inline]] inline std::uint32_t* queue_span(std::uint32_t* tail, std::int32_t offset, std::int32_t width,
                                                        std::uint64_t left, std::uint64_t right)
{
    const std::uint64_t multiplier = reciprocals.multiplier[static_cast<std::size_t>(width)];
    const auto du = static_cast<std::uint32_t>(multiplied_step(whole_u(right) - whole_u(left), multiplier));
    const auto dv = static_cast<std::uint32_t>(multiplied_step(whole_v(right) - whole_v(left), multiplier));
    return Lanes::queue(tail, {offset, width, static_cast<std::uint32_t>(whole_u(left)),
                               static_cast<std::uint32_t>(whole_v(left)), du, dv});
}

// The rare row whose ends come the other way round (see paint_inside_rows).
template <class Lanes>
[[gnu::noinline]] std::uint32_t* queue_crossed(std::uint32_t* tail, std::int32_t row_offset, const PackedEdge& left,
                                               const PackedEdge& right)
{
    const std::int32_t x = right.x >> 16;
    return queue_span<Lanes>(tail, row_offset + x, (left.x >> 16) - x, right.uv, left.uv);
}

// `rows` rows from screen offset `row_offset` on into the queue, edge `left` expected left of
// `right`; a full queue is painted first.
template <class Lanes>
[[gnu::always_inline]] inline void queue_packed_rows(PixelQueue& queue, Screen& back_buffer, std::int32_t row_offset,
                                                     PackedEdge left, PackedEdge right, std::int32_t rows)
{
    std::uint32_t* tail = queue.pixels.data() + queue.count;
    std::uint32_t* const full = queue.pixels.data() + pixel_queue_capacity;
    for (; rows > 0; --rows, row_offset += screen_width) {
        if (tail > full) {
            queue.count = static_cast<std::uint32_t>(tail - queue.pixels.data());
            paint_queued_pixels(queue, back_buffer);
            tail = queue.pixels.data();
        }
        const std::int32_t x = left.x >> 16;
        const std::int32_t width = (right.x >> 16) - x;
        if (width >= 0) {
            tail = queue_span<Lanes>(tail, row_offset + x, width, left.uv, right.uv);
        } else {
            tail = queue_crossed<Lanes>(tail, row_offset, left, right);
        }
        left.x = wrapping_add(left.x, left.xs);
        left.uv += left.uvs;
        right.x = wrapping_add(right.x, right.xs);
        right.uv += right.uvs;
    }
    queue.count = static_cast<std::uint32_t>(tail - queue.pixels.data());
}

// `rows` rows from row `first` on between the long edge and the edge of one half, the long
// one on the side `long_left` says.
template <class Lanes>
[[gnu::always_inline]] inline void queue_half(PixelQueue& queue, Screen& back_buffer, std::int32_t first,
                                              std::int32_t rows, const PackedEdge& long_edge,
                                              const PackedEdge& half_edge, bool long_left)
{
    const std::int32_t offset = first * screen_width;
    if (long_left) {
        queue_packed_rows<Lanes>(queue, back_buffer, offset, long_edge, half_edge, rows);
    } else {
        queue_packed_rows<Lanes>(queue, back_buffer, offset, half_edge, long_edge, rows);
    }
}

// Rows first..end (exclusive) of such a triangle into the queue: the half above the middle
// corner, then the half below it.
template <class Lanes>
[[gnu::always_inline]] inline void queue_rows_packed(PixelQueue& queue, Screen& back_buffer, const Corner& top,
                                                     const Corner& middle, const Corner& bottom, std::int32_t first,
                                                     std::int32_t end, bool long_left)
{
    const std::int32_t split = std::clamp(middle.y, first, end);
    if (first < split) {
        queue_half<Lanes>(queue, back_buffer, first, split - first, start_packed_edge(top, bottom, first),
                          start_packed_edge(top, middle, first), long_left);
    }
    if (split < end) {
        queue_half<Lanes>(queue, back_buffer, split, end - split, start_packed_edge(top, bottom, split),
                          start_packed_edge(middle, bottom, split), long_left);
    }
}

// The queued rows with the lanes every processor of the build has, inlined (flatten).
[[gnu::flatten]] void queue_rows_default(PixelQueue& queue, Screen& back_buffer, const Corner& top,
                                         const Corner& middle, const Corner& bottom, std::int32_t first,
                                         std::int32_t end, bool long_left)
{
    queue_rows_packed<DefaultLanes>(queue, back_buffer, top, middle, bottom, first, end, long_left);
}

#if defined(EMBERGLASS_AVX512_LANES)
// With AVX-512 a run of triangles is worked out sixteen triangles at a time, one in each lane
// (their corners ordered, whether they go through the queue, their edges' steps), and then each
// triangle's rows sixteen at a time, one row in each lane, before any is queued: where each edge
// crosses the row, the span's ends, its width and its steps. Row r of an edge from `upper` is
// upper * 2^16 + (r - upper.y) * step, the same wrapped sums as the walk adding the step row by
// row, so every row gets the ends the walk gives it.
//
// Every step, of an edge or of a span, is a division of D * 2^16 (D the difference's low 16 bits,
// signed) by a positive count, done in double precision and truncated. That is exact for any
// 32-bit numerator n and count c: the quotient's rounding error is at most |n / c| * 2^-53 <=
// 2^-22 / c, less than 1 / c, the least distance from a quotient that is not whole to a whole
// number, and a whole quotient is represented as it is.
struct alignas(64) RowBlock {
    // The queue entry of each row's first column, without its texel; the width; u and v (16.16)
    // in the first column and their steps to the next.
    std::uint32_t screen_bits[16];
    std::int32_t width[16];
    std::uint32_t u_bits[16], v_bits[16], du[16], dv[16];
};

using Lanes16 = __m512i;

[[gnu::target("avx512f"), gnu::always_inline]] inline Lanes16 all_lanes(std::int32_t value)
{
    return _mm512_set1_epi32(value);
}

// start + rows * step in every lane, wrapping as 32-bit registers do.
[[gnu::target("avx512f"), gnu::always_inline]] inline Lanes16 walked(Lanes16 start, Lanes16 step, Lanes16 rows)
{
    return _mm512_add_epi32(start, _mm512_mullo_epi32(rows, step));
}

// `set` in the lanes of `mask`, `clear` in the others.
[[gnu::target("avx512f"), gnu::always_inline]] inline Lanes16 where(__mmask16 mask, std::int32_t set,
                                                                    std::int32_t clear)
{
    return _mm512_mask_blend_epi32(mask, all_lanes(clear), all_lanes(set));
}

// The queue entries of sixteen columns: screen offset * 2^16 (`screen`) and the texel at u, v.
[[gnu::target("avx512f"), gnu::always_inline]] inline Lanes16 queue_entries(Lanes16 screen, Lanes16 u, Lanes16 v)
{
    const Lanes16 texel = _mm512_add_epi32(_mm512_and_si512(_mm512_srli_epi32(v, 9), all_lanes(0x7F80)),
                                           _mm512_srli_epi32(u, 16));
    return _mm512_or_si512(screen, _mm512_and_si512(texel, all_lanes(static_cast<std::int32_t>(texture_mask))));
}

// Up to sixteen triangles worked out together, one in each lane: their corners ordered by row,
// which of them go through the queue, and for those the rows they cover and the three edges'
// starts and steps (16.16: x, u, v).
struct alignas(64) TriangleBatch {
    std::int32_t top_y[16], middle_y[16], first[16], end[16];
    std::int32_t top_x[16], top_u[16], top_v[16], middle_x[16], middle_u[16], middle_v[16];
    std::int32_t long_xs[16], long_us[16], long_vs[16];
    std::int32_t upper_xs[16], upper_us[16], upper_vs[16];
    std::int32_t lower_xs[16], lower_us[16], lower_vs[16];
    __mmask16 queued;
};

// One corner of sixteen triangles: x, y, u, v in a register each.
struct CornerLanes {
    Lanes16 x, y, u, v;
};

// The corners at `index` (one a lane) of `corners`.
[[gnu::target("avx512f"), gnu::always_inline]] inline CornerLanes gathered(const Corner* corners, Lanes16 index)
{
    const auto* words = reinterpret_cast<const int*>(corners);
    const Lanes16 at = _mm512_slli_epi32(index, 2);
    static_assert(sizeof(Corner) == 4 * sizeof(std::int32_t) && offsetof(Corner, v) == 12);
    return {_mm512_i32gather_epi32(at, words, 4), _mm512_i32gather_epi32(_mm512_add_epi32(at, all_lanes(1)), words, 4),
            _mm512_i32gather_epi32(_mm512_add_epi32(at, all_lanes(2)), words, 4),
            _mm512_i32gather_epi32(_mm512_add_epi32(at, all_lanes(3)), words, 4)};
}

// a and b exchanged in the lanes of `lanes`.
[[gnu::target("avx512f"), gnu::always_inline]] inline void exchange(__mmask16 lanes, Lanes16& a, Lanes16& b)
{
    const Lanes16 first = _mm512_mask_blend_epi32(lanes, a, b);
    b = _mm512_mask_blend_epi32(lanes, b, a);
    a = first;
}

// p and q exchanged in the lanes where q lies on an earlier row: in every lane the exchange
// draw_one makes.
[[gnu::target("avx512f"), gnu::always_inline]] inline void put_in_order(CornerLanes& p, CornerLanes& q)
{
    const __mmask16 swap = _mm512_cmplt_epi32_mask(q.y, p.y);
    exchange(swap, p.x, q.x);
    exchange(swap, p.y, q.y);
    exchange(swap, p.u, q.u);
    exchange(swap, p.v, q.v);
}

// Lanes 0..7 and 8..15 as doubles.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512d low_half(Lanes16 lanes)
{
    return _mm512_cvtepi32_pd(_mm512_castsi512_si256(lanes));
}

[[gnu::target("avx512f"), gnu::always_inline]] inline __m512d high_half(Lanes16 lanes)
{
    return _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(lanes, 1));
}

// The counts (an edge's height, a span's width) that one or more steps are divided by, in
// doubles; a count of 0 as 1, which gives a step that is never used.
struct StepCounts {
    __m512d low, high;
};

[[gnu::target("avx512f"), gnu::always_inline]] inline StepCounts step_counts(Lanes16 counts)
{
    const Lanes16 divisors = _mm512_max_epi32(counts, all_lanes(1));
    return {low_half(divisors), high_half(divisors)};
}

// fixed_step(to - from, count) in every lane: shift_left_16 of the difference divided by the
// count, truncated toward zero.
[[gnu::target("avx512f"), gnu::always_inline]] inline Lanes16 fixed_steps(Lanes16 from, Lanes16 to,
                                                                          const StepCounts& counts)
{
    const Lanes16 numerator = _mm512_slli_epi32(_mm512_sub_epi32(to, from), 16);
    const __m256i low = _mm512_cvttpd_epi32(_mm512_div_pd(low_half(numerator), counts.low));
    const __m256i high = _mm512_cvttpd_epi32(_mm512_div_pd(high_half(numerator), counts.high));
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// The first `count` (1..16) of `triangles` into `batch`; the lanes past them are left unused.
[[gnu::target("avx512f"), gnu::always_inline]] inline void work_out_triangles(TriangleBatch& batch,
                                                                              const Corner* corners,
                                                                              const CornerIndexes* triangles,
                                                                              int count)
{
    alignas(64) std::int32_t index[3][16] = {};
    for (int i = 0; i < count; ++i) {
        index[0][i] = triangles[i].a;
        index[1][i] = triangles[i].b;
        index[2][i] = triangles[i].c;
    }
    CornerLanes top = gathered(corners, _mm512_load_si512(index[0]));
    CornerLanes middle = gathered(corners, _mm512_load_si512(index[1]));
    CornerLanes bottom = gathered(corners, _mm512_load_si512(index[2]));
    const Lanes16 min_x = _mm512_min_epi32(_mm512_min_epi32(top.x, middle.x), bottom.x);
    const Lanes16 max_x = _mm512_max_epi32(_mm512_max_epi32(top.x, middle.x), bottom.x);
    const Lanes16 texels = _mm512_max_epu32(
        _mm512_max_epu32(_mm512_max_epu32(top.u, top.v), _mm512_max_epu32(middle.u, middle.v)),
        _mm512_max_epu32(bottom.u, bottom.v));
    put_in_order(top, middle);
    put_in_order(middle, bottom);
    put_in_order(top, middle);

    const Lanes16 first = _mm512_max_epi32(top.y, all_lanes(clip_rect.min_y));
    const Lanes16 end = _mm512_min_epi32(bottom.y, all_lanes(clip_rect.max_y + 1));
    const Lanes16 height = _mm512_sub_epi32(bottom.y, top.y);
    // As draw_one chooses: every corner on the screen, an edge height that does not wrap and
    // texture coordinates in 0..128. (A queued triangle without rows to paint queues nothing.)
    batch.queued = static_cast<__mmask16>(
        _mm512_cmpge_epi32_mask(min_x, all_lanes(clip_rect.min_x)) &
        _mm512_cmple_epi32_mask(max_x, all_lanes(clip_rect.max_x)) &
        _mm512_cmpgt_epi32_mask(height, _mm512_setzero_si512()) & _mm512_cmple_epu32_mask(texels, all_lanes(128)) &
        ((1u << count) - 1));

    const StepCounts long_rows = step_counts(height);
    const StepCounts upper_rows = step_counts(_mm512_sub_epi32(middle.y, top.y));
    const StepCounts lower_rows = step_counts(_mm512_sub_epi32(bottom.y, middle.y));
    _mm512_store_si512(batch.top_y, top.y);
    _mm512_store_si512(batch.middle_y, middle.y);
    _mm512_store_si512(batch.first, first);
    _mm512_store_si512(batch.end, end);
    _mm512_store_si512(batch.top_x, _mm512_slli_epi32(top.x, 16));
    _mm512_store_si512(batch.top_u, _mm512_slli_epi32(top.u, 16));
    _mm512_store_si512(batch.top_v, _mm512_slli_epi32(top.v, 16));
    _mm512_store_si512(batch.middle_x, _mm512_slli_epi32(middle.x, 16));
    _mm512_store_si512(batch.middle_u, _mm512_slli_epi32(middle.u, 16));
    _mm512_store_si512(batch.middle_v, _mm512_slli_epi32(middle.v, 16));
    _mm512_store_si512(batch.long_xs, fixed_steps(top.x, bottom.x, long_rows));
    _mm512_store_si512(batch.long_us, fixed_steps(top.u, bottom.u, long_rows));
    _mm512_store_si512(batch.long_vs, fixed_steps(top.v, bottom.v, long_rows));
    _mm512_store_si512(batch.upper_xs, fixed_steps(top.x, middle.x, upper_rows));
    _mm512_store_si512(batch.upper_us, fixed_steps(top.u, middle.u, upper_rows));
    _mm512_store_si512(batch.upper_vs, fixed_steps(top.v, middle.v, upper_rows));
    _mm512_store_si512(batch.lower_xs, fixed_steps(middle.x, bottom.x, lower_rows));
    _mm512_store_si512(batch.lower_us, fixed_steps(middle.u, bottom.u, lower_rows));
    _mm512_store_si512(batch.lower_vs, fixed_steps(middle.v, bottom.v, lower_rows));
}

// The spans of rows first..first + rows - 1 (rows 1..16) of triangle t of the batch; returns
// their total width.
[[gnu::target("avx512f"), gnu::always_inline]] inline std::int32_t work_out_rows(RowBlock& block, std::int32_t first,
                                                                                std::int32_t rows,
                                                                                const TriangleBatch& batch, int t)
{
    const Lanes16 row = _mm512_add_epi32(all_lanes(first),
                                         _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    // The long edge runs from the top corner in every row; the other one from the top corner
    // above the middle corner's row and from the middle corner from there on.
    const Lanes16 long_rows = _mm512_sub_epi32(row, all_lanes(batch.top_y[t]));
    const __mmask16 upper = _mm512_cmplt_epi32_mask(row, all_lanes(batch.middle_y[t]));
    const Lanes16 short_rows =
        _mm512_mask_blend_epi32(upper, _mm512_sub_epi32(row, all_lanes(batch.middle_y[t])), long_rows);
    const Lanes16 long_x = walked(all_lanes(batch.top_x[t]), all_lanes(batch.long_xs[t]), long_rows);
    const Lanes16 long_u = walked(all_lanes(batch.top_u[t]), all_lanes(batch.long_us[t]), long_rows);
    const Lanes16 long_v = walked(all_lanes(batch.top_v[t]), all_lanes(batch.long_vs[t]), long_rows);
    const Lanes16 short_x = walked(where(upper, batch.top_x[t], batch.middle_x[t]),
                                   where(upper, batch.upper_xs[t], batch.lower_xs[t]), short_rows);
    const Lanes16 short_u = walked(where(upper, batch.top_u[t], batch.middle_u[t]),
                                   where(upper, batch.upper_us[t], batch.lower_us[t]), short_rows);
    const Lanes16 short_v = walked(where(upper, batch.top_v[t], batch.middle_v[t]),
                                   where(upper, batch.upper_vs[t], batch.lower_vs[t]), short_rows);

    // A span runs from the end further left to the other, its texture from that end's: whichever
    // edge is which, as paint_inside_rows paints a row whose ends come the other way round from
    // the other one. Ends that meet paint nothing.
    const Lanes16 long_column = _mm512_srai_epi32(long_x, 16);
    const Lanes16 short_column = _mm512_srai_epi32(short_x, 16);
    const __mmask16 left_is_long = _mm512_cmplt_epi32_mask(long_column, short_column);
    const Lanes16 left_u = _mm512_srli_epi32(_mm512_mask_blend_epi32(left_is_long, short_u, long_u), 16);
    const Lanes16 left_v = _mm512_srli_epi32(_mm512_mask_blend_epi32(left_is_long, short_v, long_v), 16);
    const Lanes16 right_u = _mm512_srli_epi32(_mm512_mask_blend_epi32(left_is_long, long_u, short_u), 16);
    const Lanes16 right_v = _mm512_srli_epi32(_mm512_mask_blend_epi32(left_is_long, long_v, short_v), 16);
    const Lanes16 left = _mm512_min_epi32(long_column, short_column);
    const Lanes16 width = _mm512_abs_epi32(_mm512_sub_epi32(short_column, long_column));

    // A row of width 0 queues nothing.
    const StepCounts columns = step_counts(width);
    const Lanes16 du = fixed_steps(left_u, right_u, columns);
    const Lanes16 dv = fixed_steps(left_v, right_v, columns);
    const Lanes16 offset = _mm512_add_epi32(_mm512_mullo_epi32(row, all_lanes(screen_width)), left);
    _mm512_store_si512(block.screen_bits, _mm512_slli_epi32(offset, 16));
    _mm512_store_si512(block.width, width);
    _mm512_store_si512(block.u_bits, _mm512_slli_epi32(left_u, 16));
    _mm512_store_si512(block.v_bits, _mm512_slli_epi32(left_v, 16));
    _mm512_store_si512(block.du, du);
    _mm512_store_si512(block.dv, dv);
    return _mm512_mask_reduce_add_epi32(static_cast<__mmask16>((1u << rows) - 1), width);
}
// Row r of the block into the queue from `tail` on: its first sixteen columns in one register, any
// more in a loop of their own.
[[gnu::target("avx512f"), gnu::always_inline]] inline std::uint32_t* queue_block_row(std::uint32_t* tail,
                                                                                     const RowBlock& block,
                                                                                     std::int32_t r)
{
    const Lanes16 columns = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const Lanes16 du = all_lanes(static_cast<std::int32_t>(block.du[r]));
    const Lanes16 dv = all_lanes(static_cast<std::int32_t>(block.dv[r]));
    Lanes16 u =
        _mm512_add_epi32(all_lanes(static_cast<std::int32_t>(block.u_bits[r])), _mm512_mullo_epi32(columns, du));
    Lanes16 v =
        _mm512_add_epi32(all_lanes(static_cast<std::int32_t>(block.v_bits[r])), _mm512_mullo_epi32(columns, dv));
    Lanes16 screen =
        _mm512_add_epi32(all_lanes(static_cast<std::int32_t>(block.screen_bits[r])), _mm512_slli_epi32(columns, 16));
    _mm512_storeu_si512(tail, queue_entries(screen, u, v));
    const std::int32_t width = block.width[r];
    if (width > 16) [[unlikely]] {
        const Lanes16 u_step = _mm512_slli_epi32(du, 4), v_step = _mm512_slli_epi32(dv, 4);
        for (std::int32_t column = 16; column < width; column += 16) {
            u = _mm512_add_epi32(u, u_step);
            v = _mm512_add_epi32(v, v_step);
            screen = _mm512_add_epi32(screen, all_lanes(16 << 16));
            _mm512_storeu_si512(tail + column, queue_entries(screen, u, v));
        }
    }
    return tail + width;
}
[[gnu::target("avx512f"), gnu::flatten]] void draw_triangles_avx512(const Corner* corners,
                                                                    std::span<const CornerIndexes> triangles,
                                                                    const std::uint8_t* texture, Screen& back_buffer,
                                                                    PixelQueue& queue)
{
    if (queue.texture != texture) {
        paint_queued_pixels(queue, back_buffer);
        queue.texture = texture;
    }
    TriangleBatch batch;
    RowBlock block;
    for (std::size_t from = 0; from < triangles.size(); from += 16) {
        const int count = static_cast<int>(std::min<std::size_t>(16, triangles.size() - from));
        work_out_triangles(batch, corners, triangles.data() + from, count);
        for (int t = 0; t < count; ++t) {
            if (((batch.queued >> t) & 1) == 0) {
                const CornerIndexes& k = triangles[from + static_cast<std::size_t>(t)];
                draw_one(corners[k.a], corners[k.b], corners[k.c], texture, back_buffer, queue);
                continue;
            }
            std::uint32_t* tail = queue.pixels.data() + queue.count;
            std::uint32_t* const full = queue.pixels.data() + pixel_queue_capacity;
            for (std::int32_t block_first = batch.first[t]; block_first < batch.end[t]; block_first += 16) {
                const std::int32_t rows = std::min(16, batch.end[t] - block_first);
                const std::int32_t queued = work_out_rows(block, block_first, rows, batch, t);
                if (tail + queued > full) {
                    queue.count = static_cast<std::uint32_t>(tail - queue.pixels.data());
                    paint_queued_pixels(queue, back_buffer);
                    tail = queue.pixels.data();
                }
                for (std::int32_t r = 0; r < rows; ++r) {
                    tail = queue_block_row(tail, block, r);
                }
            }
            queue.count = static_cast<std::uint32_t>(tail - queue.pixels.data());
        }
    }
}
#endif

// Paints one row between the ends of edges a and b, clipped to the screen: from the left end
// (inclusive) to the right one (exclusive), whichever edge each comes from; two equal ends
// paint nothing.
[[gnu::always_inline]] inline void paint_row_clipped(std::uint8_t* out, const std::uint8_t* texture,
                                                     const EdgeWalk& a, const EdgeWalk& b)
{
    const std::int32_t ax = a.x >> 16, bx = b.x >> 16;
    if (ax == bx) {
        return;
    }
    const bool a_left = ax < bx;
    const std::int32_t left_x = a_left ? ax : bx, right_x = a_left ? bx : ax;
    const std::int32_t left_u = (a_left ? a.u : b.u) >> 16, right_u = (a_left ? b.u : a.u) >> 16;
    const std::int32_t left_v = (a_left ? a.v : b.v) >> 16, right_v = (a_left ? b.v : a.v) >> 16;

    // The steps come from the unclipped ends, so clipping does not bend the texture.
    const StepDivisor columns = step_divisor(wrapping_sub(right_x, left_x));
    const std::int32_t du = fixed_step(wrapping_sub(right_u, left_u), columns);
    const std::int32_t dv = fixed_step(wrapping_sub(right_v, left_v), columns);
    std::int32_t u = shift_left_16(left_u);
    std::int32_t v = shift_left_16(left_v);

    std::int32_t from = left_x;
    if (from < clip_rect.min_x) {
        const std::int32_t skipped = shift_left_16(wrapping_sub(clip_rect.min_x, from));
        u = wrapping_add(u, fixmul(du, skipped));
        v = wrapping_add(v, fixmul(dv, skipped));
        from = clip_rect.min_x;
    }
    const std::int32_t to = std::min(right_x, clip_rect.max_x);
    paint_columns(out, texture, from, to, static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(v),
                  static_cast<std::uint32_t>(du), static_cast<std::uint32_t>(dv));
}

// `rows` rows from `out` on between the long edge and one short edge, clipped to the screen.
[[gnu::always_inline]] inline void paint_clipped_rows(std::uint8_t*& out, const std::uint8_t* texture,
                                                      EdgeWalk& long_edge, EdgeWalk& short_edge, std::int32_t rows)
{
    for (; rows > 0; --rows, out += screen_width) {
        paint_row_clipped(out, texture, long_edge, short_edge);
        long_edge.step();
        short_edge.step();
    }
}

// Rows first..end (exclusive): the long edge from top to bottom against the short edge from top
// to middle above the middle corner's row, and from middle to bottom from there on.
[[gnu::always_inline]] inline void paint_rows_clipped(std::uint8_t* back_buffer, const std::uint8_t* texture,
                                                      const Corner& top, const Corner& middle, const Corner& bottom,
                                                      std::int32_t first, std::int32_t end)
{
    std::uint8_t* out = back_buffer + std::ptrdiff_t{first} * screen_width;
    EdgeWalk long_edge = start_edge(top, bottom, first);
    const std::int32_t split = std::clamp(middle.y, first, end);
    if (first < split) {
        EdgeWalk upper = start_edge(top, middle, first);
        paint_clipped_rows(out, texture, long_edge, upper, split - first);
    }
    if (split < end) {
        EdgeWalk lower = start_edge(middle, bottom, split);
        paint_clipped_rows(out, texture, long_edge, lower, end - split);
    }
}

// The long edge lies left of the middle corner when the turn top -> bottom -> middle is
// clockwise on the screen (rows grow downward); exact in 64 bits for on-screen columns and any
// rows that do not wrap.
bool long_edge_left(const Corner& top, const Corner& middle, const Corner& bottom)
{
    const std::int64_t cross = (std::int64_t{bottom.x} - top.x) * (std::int64_t{middle.y} - top.y) -
                               (std::int64_t{middle.x} - top.x) * (std::int64_t{bottom.y} - top.y);
    return cross < 0;
}

// The same as paint_rows_clipped for a triangle with every corner's column on the screen.
[[gnu::always_inline]] inline void paint_rows_inside(std::uint8_t* back_buffer, const std::uint8_t* texture,
                                                     const Corner& top, const Corner& middle, const Corner& bottom,
                                                     std::int32_t first, std::int32_t end)
{
    std::uint8_t* out = back_buffer + std::ptrdiff_t{first} * screen_width;
    const bool long_left = long_edge_left(top, middle, bottom);
    EdgeWalk long_edge = start_edge(top, bottom, first);
    const std::int32_t split = std::clamp(middle.y, first, end);
    if (first < split) {
        EdgeWalk upper = start_edge(top, middle, first);
        if (long_left) {
            paint_inside_rows(out, texture, long_edge, upper, split - first);
        } else {
            paint_inside_rows(out, texture, upper, long_edge, split - first);
        }
    }
    if (split < end) {
        EdgeWalk lower = start_edge(middle, bottom, split);
        if (long_left) {
            paint_inside_rows(out, texture, long_edge, lower, end - split);
        } else {
            paint_inside_rows(out, texture, lower, long_edge, end - split);
        }
    }
}


// One triangle as draw_triangle draws it, and as the processors without AVX-512 draw every
// triangle of a run; those with it draw the triangles of a run that do not go through the queue
// this way.
void draw_one(const Corner& a, const Corner& b, const Corner& c, const std::uint8_t* texture, Screen& back_buffer,
              PixelQueue& queue)
{
    // Ordered by row. Of corners on the same row either may come first: the edge between them
    // then lies flat and walks no row, and the other two both run from that row.
    // Each corner's place is the number of corners before it, counted without a branch: which
    // way round the corners come is anybody's guess from one triangle to the next. Corners on
    // the same row keep their order.
    std::array<const Corner*, 3> ordered;
    ordered[static_cast<std::size_t>((b.y < a.y) + (c.y < a.y))] = &a;
    ordered[static_cast<std::size_t>((a.y <= b.y) + (c.y < b.y))] = &b;
    ordered[static_cast<std::size_t>((a.y <= c.y) + (b.y <= c.y))] = &c;
    const Corner* const top = ordered[0];
    const Corner* const middle = ordered[1];
    const Corner* const bottom = ordered[2];
    // The rows the edges walk: from the top corner's row up to, not including, the bottom one's.
    const std::int32_t first = std::max(top->y, clip_rect.min_y);
    const std::int32_t end = std::min(bottom->y, clip_rect.max_y + 1);
    if (first >= end) {
        return;
    }
    // An edge's columns lie between its corners' columns when its height does not wrap, so with
    // every corner on the screen no span needs clipping: the common case takes a path without
    // the tests. Of those, the triangles whose texture coordinates all lie in 0..128 (every
    // triangle of an object with unit normals) go through the queue.
    const std::int32_t min_x = std::min({a.x, b.x, c.x});
    const std::int32_t max_x = std::max({a.x, b.x, c.x});
    const bool inside = min_x >= clip_rect.min_x && max_x <= clip_rect.max_x && wrapping_sub(bottom->y, top->y) > 0;
    const auto texel_range = [](std::int32_t value) { return static_cast<std::uint32_t>(value) <= 128u; };
    if (inside && texel_range(a.u) && texel_range(a.v) && texel_range(b.u) && texel_range(b.v) && texel_range(c.u) &&
        texel_range(c.v)) {
        if (queue.texture != texture) {
            paint_queued_pixels(queue, back_buffer);
            queue.texture = texture;
        }
        queue_rows_default(queue, back_buffer, *top, *middle, *bottom, first, end,
                           long_edge_left(*top, *middle, *bottom));
        return;
    }
    // Painted at once, after what was queued before.
    paint_queued_pixels(queue, back_buffer);
    if (inside) {
        paint_rows_inside(back_buffer.data(), texture, *top, *middle, *bottom, first, end);
    } else {
        paint_rows_clipped(back_buffer.data(), texture, *top, *middle, *bottom, first, end);
    }
}

bool without_avx512 = false;  // for the tests

bool batches_with_avx512()
{
#if defined(EMBERGLASS_AVX512_LANES)
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    return avx512 && !without_avx512;
#else
    return false;
#endif
}

}  // namespace

void draw_triangles(const ScreenCorner* corners, std::span<const CornerIndexes> triangles, const std::uint8_t* texture,
                    Screen& back_buffer, PixelQueue& queue)
{
#if defined(EMBERGLASS_AVX512_LANES)
    if (batches_with_avx512()) {
        draw_triangles_avx512(corners, triangles, texture, back_buffer, queue);
        return;
    }
#endif
    for (const CornerIndexes& t : triangles) {
        draw_one(corners[t.a], corners[t.b], corners[t.c], texture, back_buffer, queue);
    }
}

void draw_triangle(const ScreenCorner& a, const ScreenCorner& b, const ScreenCorner& c, const std::uint8_t* texture,
                   Screen& back_buffer, PixelQueue& queue)
{
    draw_one(a, b, c, texture, back_buffer, queue);
}

void draw_triangle(const TexTriangle& tri, Screen& back_buffer, PixelQueue& queue)
{
    draw_triangle({tri.x0, tri.y0, tri.tu0, tri.tv0}, {tri.x1, tri.y1, tri.tu1, tri.tv1},
                  {tri.x2, tri.y2, tri.tu2, tri.tv2}, tri.texture, back_buffer, queue);
}

void paint_queued_pixels(PixelQueue& queue, Screen& back_buffer)
{
    const std::uint8_t* const texture = queue.texture;
    std::uint8_t* const out = back_buffer.data();
    // Unrolled: the loop's own count and test cost as much as a pixel.
#pragma GCC unroll 4
    for (const std::uint32_t *entry = queue.pixels.data(), *const end = entry + queue.count; entry < end; ++entry) {
        out[*entry >> 16] = texture[*entry & 0xFFFFu];
    }
    queue.count = 0;
}

void queue_without_avx512(bool always)
{
    without_avx512 = always;
}

void draw_triangle(const TexTriangle& tri, Screen& back_buffer)
{
    PixelQueue queue;
    draw_triangle(tri, back_buffer, queue);
    paint_queued_pixels(queue, back_buffer);
}

}  // namespace emberglass::render
