#include "render/rasterizer.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/tables.h"
#include "render/frame.h"

namespace emberglass::render {

namespace {

// Inlined into draw_triangle: its three walks then share the set-up of the triangle.
[[gnu::always_inline]] inline void walk_edge(std::int32_t xa, std::int32_t ya, std::int32_t xb, std::int32_t yb,
                                             std::int32_t ua, std::int32_t va, std::int32_t ub, std::int32_t vb,
                                             std::array<RowEnd, screen_height>& ends)
{
    // Every edge is walked from its upper end, so two triangles sharing it get the same x in
    // every row whichever way round they name it. (Selections rather than a swap: either way
    // round is as likely, and the compiler keeps selections free of branches.)
    const bool upward = ya > yb;
    const std::int32_t x0 = upward ? xb : xa, y0 = upward ? yb : ya, u0 = upward ? ub : ua, v0 = upward ? vb : va;
    const std::int32_t x1 = upward ? xa : xb, y1 = upward ? ya : yb, u1 = upward ? ua : ub, v1 = upward ? va : vb;
    const std::int32_t dy = wrapping_sub(y1, y0);
    if (dy == 0) {
        return;
    }
    const StepDivisor rows = step_divisor(dy);
    const std::int32_t xs = fixed_step(wrapping_sub(x1, x0), rows);
    const std::int32_t us = fixed_step(wrapping_sub(u1, u0), rows);
    const std::int32_t vs = fixed_step(wrapping_sub(v1, v0), rows);

    std::int32_t x_acc = shift_left_16(x0);  // 16.16
    std::int32_t u_acc = shift_left_16(u0);
    std::int32_t v_acc = shift_left_16(v0);

    // Rows above the screen are walked without being recorded; stepping over them at once
    // gives the same wrapped accumulators as adding the steps row by row.
    const std::int32_t first = std::max(y0, clip_rect.min_y);
    const std::int32_t end = std::min(y1, clip_rect.max_y + 1);  // the lower end's row is not walked
    if (first > y0) {
        const std::int32_t skipped = static_cast<std::int32_t>(std::int64_t{first} - y0);
        x_acc = wrapping_add(x_acc, wrapping_mul(xs, skipped));
        u_acc = wrapping_add(u_acc, wrapping_mul(us, skipped));
        v_acc = wrapping_add(v_acc, wrapping_mul(vs, skipped));
    }

    for (std::int32_t y = first; y < end; ++y) {
        ends[static_cast<std::size_t>(y)] = {x_acc >> 16, u_acc >> 16, v_acc >> 16};
        x_acc = wrapping_add(x_acc, xs);
        u_acc = wrapping_add(u_acc, us);
        v_acc = wrapping_add(v_acc, vs);
    }
}

// Paints columns left.x (inclusive) to right.x (exclusive) of one row, clipped to the screen.
// Needs left.x < right.x.
inline void paint_span(std::uint8_t* out, const std::uint8_t* texture, const RowEnd& left, const RowEnd& right)
{
    // The steps come from the unclipped ends, so clipping does not bend the texture.
    const StepDivisor columns = step_divisor(wrapping_sub(right.x, left.x));
    const std::int32_t du = fixed_step(wrapping_sub(right.u, left.u), columns);
    const std::int32_t dv = fixed_step(wrapping_sub(right.v, left.v), columns);
    std::int32_t u = shift_left_16(left.u);  // 16.16
    std::int32_t v = shift_left_16(left.v);

    std::int32_t from = left.x;
    if (from < clip_rect.min_x) {
        const std::int32_t skipped = shift_left_16(wrapping_sub(clip_rect.min_x, from));
        u = wrapping_add(u, fixmul(du, skipped));
        v = wrapping_add(v, fixmul(dv, skipped));
        from = clip_rect.min_x;
    }
    const std::int32_t to = std::min(right.x, clip_rect.max_x);

    // Texture coordinates beyond 0..128 (never produced by unit normals) must still fetch
    // inside the block; the block size is a power of two, so a mask keeps them there and
    // leaves every in-range fetch as it is.
    constexpr std::uint32_t texture_mask = texture_block_bytes - 1;
    static_assert((texture_block_bytes & texture_mask) == 0);
    // The sums wrap as 32-bit registers do; unsigned arithmetic gives that without a helper.
    auto u_bits = static_cast<std::uint32_t>(u);
    auto v_bits = static_cast<std::uint32_t>(v);
    const auto du_bits = static_cast<std::uint32_t>(du);
    const auto dv_bits = static_cast<std::uint32_t>(dv);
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
    for (; x < to; ++x) {
        // (v >> 16) * 128 + (u >> 16), masked: only bits 16..23 of v and 16..30 of u reach the
        // low 15 bits, and an arithmetic and a logical shift agree on those.
        const std::uint32_t texel = ((v_bits >> 9) & 0x7F80u) + (u_bits >> 16);
        out[x] = texture[texel & texture_mask];
        u_bits += du_bits;
        v_bits += dv_bits;
    }
}

}  // namespace

void scan_edge(std::int32_t xa, std::int32_t ya, std::int32_t xb, std::int32_t yb, std::int32_t ua,
               std::int32_t va, std::int32_t ub, std::int32_t vb, std::array<RowEnd, screen_height>& ends)
{
    walk_edge(xa, ya, xb, yb, ua, va, ub, vb, ends);
}

void draw_triangle(const TexTriangle& tri)
{
    // The rows the edges walk: from the top corner's row up to, not including, the bottom one's.
    const std::int32_t first = std::max(std::min({tri.y0, tri.y1, tri.y2}), clip_rect.min_y);
    const std::int32_t end = std::min(std::max({tri.y0, tri.y1, tri.y2}), clip_rect.max_y + 1);
    if (first >= end) {
        return;
    }
    // The long edge joins the top and bottom corners, so its height is the largest; the other
    // two meet at the middle corner and cross the rows above and below it. Of two edges of the
    // same height (the third then lies flat) either may be taken as the long one.
    const std::int64_t height01 = std::abs(std::int64_t{tri.y1} - tri.y0);
    const std::int64_t height12 = std::abs(std::int64_t{tri.y2} - tri.y1);
    const std::int64_t height20 = std::abs(std::int64_t{tri.y0} - tri.y2);
    const bool long01 = height01 >= height12 && height01 >= height20;
    const bool long12 = !long01 && height12 >= height20;
    const bool long20 = !long01 && !long12;
    walk_edge(tri.x0, tri.y0, tri.x1, tri.y1, tri.tu0, tri.tv0, tri.tu1, tri.tv1,
              long01 ? edge_table.long_edge : edge_table.short_edges);
    walk_edge(tri.x1, tri.y1, tri.x2, tri.y2, tri.tu1, tri.tv1, tri.tu2, tri.tv2,
              long12 ? edge_table.long_edge : edge_table.short_edges);
    walk_edge(tri.x2, tri.y2, tri.x0, tri.y0, tri.tu2, tri.tv2, tri.tu0, tri.tv0,
              long20 ? edge_table.long_edge : edge_table.short_edges);

    std::uint8_t* const back = state.BackBuffer.data();
    for (std::int32_t r = first; r < end; ++r) {
        const auto row = static_cast<std::size_t>(r);
        const RowEnd& a = edge_table.long_edge[row];
        const RowEnd& b = edge_table.short_edges[row];
        // Two equal ends paint nothing; otherwise the left one starts the span, whichever edge
        // it comes from.
        if (a.x == b.x) {
            continue;
        }
        const bool a_left = a.x < b.x;
        paint_span(back + geometry::tables.RowOffset[row], tri.texture, a_left ? a : b, a_left ? b : a);
    }
}

}  // namespace emberglass::render
