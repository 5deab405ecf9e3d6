#include "render/rasterizer.h"

#include <algorithm>
#include <utility>

#include "geometry/tables.h"
#include "render/frame.h"

namespace emberglass::render {

void scan_edge(std::int32_t xa, std::int32_t ya, std::int32_t xb, std::int32_t yb, std::int32_t ua,
               std::int32_t va, std::int32_t ub, std::int32_t vb, std::array<RowEnd, screen_height>& ends)
{
    // Every edge is walked from its upper end, so two triangles sharing it get the same x in
    // every row whichever way round they name it.
    if (ya > yb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
        std::swap(ua, ub);
        std::swap(va, vb);
    }
    const std::int32_t dy = wrapping_sub(yb, ya);
    if (dy == 0) {
        return;
    }
    const StepDivisor rows = step_divisor(dy);
    const std::int32_t xs = fixed_step(wrapping_sub(xb, xa), rows);
    const std::int32_t us = fixed_step(wrapping_sub(ub, ua), rows);
    const std::int32_t vs = fixed_step(wrapping_sub(vb, va), rows);

    std::int32_t x_acc = shift_left_16(xa);  // 16.16
    std::int32_t u_acc = shift_left_16(ua);
    std::int32_t v_acc = shift_left_16(va);

    // Rows above the screen are walked without being recorded; stepping over them at once
    // gives the same wrapped accumulators as adding the steps row by row.
    const std::int32_t first = std::max(ya, clip_rect.min_y);
    const std::int32_t end = std::min(yb, clip_rect.max_y + 1);  // the lower end's row is not walked
    if (first > ya) {
        const std::int32_t skipped = static_cast<std::int32_t>(std::int64_t{first} - ya);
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

namespace {

struct Corner {
    std::int32_t x, y, u, v;
};

void scan_edge(const Corner& a, const Corner& b, std::array<RowEnd, screen_height>& ends)
{
    scan_edge(a.x, a.y, b.x, b.y, a.u, a.v, b.u, b.v, ends);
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
    for (std::int32_t x = from; x < to; ++x) {
        // (v >> 16) * 128 + (u >> 16), masked: only bits 16..23 of v and 16..30 of u reach the
        // low 15 bits, and an arithmetic and a logical shift agree on those.
        const std::uint32_t texel = ((v_bits >> 9) & 0x7F80u) + (u_bits >> 16);
        out[x] = texture[texel & texture_mask];
        u_bits += du_bits;
        v_bits += dv_bits;
    }
}

}  // namespace

void draw_triangle(const TexTriangle& tri)
{
    std::array<Corner, 3> corners{{{tri.x0, tri.y0, tri.tu0, tri.tv0},
                                   {tri.x1, tri.y1, tri.tu1, tri.tv1},
                                   {tri.x2, tri.y2, tri.tu2, tri.tv2}}};
    // Top, middle and bottom corner by row; which of two corners on the same row comes first
    // does not matter, as the same two edges then cross each row either way.
    if (corners[1].y < corners[0].y) {
        std::swap(corners[0], corners[1]);
    }
    if (corners[2].y < corners[1].y) {
        std::swap(corners[1], corners[2]);
    }
    if (corners[1].y < corners[0].y) {
        std::swap(corners[0], corners[1]);
    }
    const Corner& top = corners[0];
    const Corner& middle = corners[1];
    const Corner& bottom = corners[2];

    // The rows the edges walk: from the top corner's row up to, not including, the bottom one's.
    const std::int32_t first = std::max(top.y, clip_rect.min_y);
    const std::int32_t end = std::min(bottom.y, clip_rect.max_y + 1);
    if (first >= end) {
        return;
    }
    scan_edge(top, bottom, edge_table.long_edge);
    scan_edge(top, middle, edge_table.short_edges);
    scan_edge(middle, bottom, edge_table.short_edges);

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
        std::uint8_t* const out = back + geometry::tables.RowOffset[row];
        if (a.x < b.x) {
            paint_span(out, tri.texture, a, b);
        } else {
            paint_span(out, tri.texture, b, a);
        }
    }
}

}  // namespace emberglass::render
