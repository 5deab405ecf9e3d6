// The rasterizer written plainly, as its design states it: each edge walked row by row into one
// table of both ends of every row, a division for every edge and every span. The reference that
// the tests hold every lane set of the real one to, pixel for pixel.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "basics/fixed_point.h"
#include "render/frame.h"
#include "render/rasterizer.h"

namespace emberglass::render::reference {

// Draws a textured triangle in two passes that share one table of row ends. The edge walks first
// widen each row's span, carrying texture coordinates along in 16.16 and storing their whole
// parts; the second pass then interpolates between the two ends and writes texels. Each triangle
// resets the x ends but not u and v. A pixel is painted only where the same call has written both
// ends, so leftover values never reach the picture.
struct EdgeTable {
    std::array<std::int32_t, screen_height> left_x{}, left_u{}, left_v{};
    std::array<std::int32_t, screen_height> right_x{}, right_u{}, right_v{};
};

inline void scan_edge(EdgeTable& table, std::int32_t xa, std::int32_t ya, std::int32_t xb, std::int32_t yb,
                      std::int32_t ua, std::int32_t va, std::int32_t ub, std::int32_t vb)
{
    // Walking top to bottom whichever way the edge is named makes two triangles sharing it
    // truncate alike and get identical ends.
    if (ya > yb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
        std::swap(ua, ub);
        std::swap(va, vb);
    }
    const std::int32_t dy = wrapping_sub(yb, ya);
    // A horizontal edge adds no ends; the edges meeting it supply them, and the divisions below
    // need a nonzero height.
    if (dy == 0) {
        return;
    }
    const std::int32_t xs = divide_truncating(shift_left_16(wrapping_sub(xb, xa)), dy);
    const std::int32_t us = divide_truncating(shift_left_16(wrapping_sub(ub, ua)), dy);
    const std::int32_t vs = divide_truncating(shift_left_16(wrapping_sub(vb, va)), dy);
    std::int32_t x_acc = shift_left_16(xa);
    std::int32_t u_acc = shift_left_16(ua);
    std::int32_t v_acc = shift_left_16(va);
    const std::int32_t first = std::max(ya, clip_rect.min_y);
    // The lower corner's own row is left out, so an edge from y 0 to 10 fills rows 0 to 9.
    const std::int32_t end = std::min(yb, clip_rect.max_y + 1);
    if (first > ya) {
        // Taken in 64 bits because the distance can exceed the 32-bit range; the wrapped product
        // still equals adding the step once per skipped row.
        const std::int32_t skipped = static_cast<std::int32_t>(std::int64_t{first} - ya);
        x_acc = wrapping_add(x_acc, wrapping_mul(xs, skipped));
        u_acc = wrapping_add(u_acc, wrapping_mul(us, skipped));
        v_acc = wrapping_add(v_acc, wrapping_mul(vs, skipped));
    }
    for (std::int32_t y = first; y < end; ++y) {
        const auto row = static_cast<std::size_t>(y);
        const std::int32_t x = x_acc >> 16;
        // Both tests run for every edge, since the first edge to reach a row may set both ends. On
        // equal x the edge scanned earlier keeps its texture coordinates.
        if (x < table.left_x[row]) {
            table.left_x[row] = x;
            table.left_u[row] = u_acc >> 16;
            table.left_v[row] = v_acc >> 16;
        }
        if (x > table.right_x[row]) {
            table.right_x[row] = x;
            table.right_u[row] = u_acc >> 16;
            table.right_v[row] = v_acc >> 16;
        }
        x_acc = wrapping_add(x_acc, xs);
        u_acc = wrapping_add(u_acc, us);
        v_acc = wrapping_add(v_acc, vs);
    }
}

// Paints into `back` (320 x 200); `table` carries its stale texture ends from call to call as
// the one global table did.
inline void draw_triangle(EdgeTable& table, const TexTriangle& tri, std::uint8_t* back)
{
    // Crossed starting ends make a row that no edge reaches fail the left < right test.
    table.left_x.fill(clip_rect.max_x);
    table.right_x.fill(clip_rect.min_x);
    scan_edge(table, tri.x0, tri.y0, tri.x1, tri.y1, tri.tu0, tri.tv0, tri.tu1, tri.tv1);
    scan_edge(table, tri.x1, tri.y1, tri.x2, tri.y2, tri.tu1, tri.tv1, tri.tu2, tri.tv2);
    scan_edge(table, tri.x2, tri.y2, tri.x0, tri.y0, tri.tu2, tri.tv2, tri.tu0, tri.tv0);
    const std::int32_t first = std::max(clip_rect.min_y, std::min({clip_rect.max_y, tri.y0, tri.y1, tri.y2}));
    const std::int32_t last = std::min(clip_rect.max_y, std::max({clip_rect.min_y, tri.y0, tri.y1, tri.y2}));
    constexpr std::uint32_t texture_mask = texture_block_bytes - 1;
    for (std::int32_t r = first; r <= last; ++r) {
        const auto row = static_cast<std::size_t>(r);
        std::int32_t left = table.left_x[row];
        std::int32_t right = table.right_x[row];
        // Equal ends, as at an apex, would also give a zero width to divide by.
        if (left >= right) {
            continue;
        }
        const std::int32_t width = wrapping_sub(right, left);
        const std::int32_t du = divide_truncating(shift_left_16(wrapping_sub(table.right_u[row], table.left_u[row])), width);
        const std::int32_t dv = divide_truncating(shift_left_16(wrapping_sub(table.right_v[row], table.left_v[row])), width);
        std::int32_t u = shift_left_16(table.left_u[row]);
        std::int32_t v = shift_left_16(table.left_v[row]);
        if (left < clip_rect.min_x) {
            // The step comes from the unclipped width, so u and v advance by the hidden columns: 4
            // columns at 1.5 texels each move u by 6.
            const std::int32_t columns = shift_left_16(wrapping_sub(clip_rect.min_x, left));
            u = wrapping_add(u, fixmul(du, columns));
            v = wrapping_add(v, fixmul(dv, columns));
            left = clip_rect.min_x;
        }
        right = std::min(right, clip_rect.max_x);
        std::uint8_t* out = back + r * screen_width;
        for (std::int32_t x = left; x < right; ++x) {
            const std::int32_t texel = (v >> 16) * texture_width + (u >> 16);
            out[x] = tri.texture[static_cast<std::uint32_t>(texel) & texture_mask];
            u = wrapping_add(u, du);
            v = wrapping_add(v, dv);
        }
    }
}

}  // namespace emberglass::render::reference
