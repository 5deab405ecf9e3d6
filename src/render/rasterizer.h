// Paints one affine-textured triangle into the back buffer, clipped to the screen. Spans are
// half-open: a triangle's top row and each span's left end are painted, the bottom row and
// right ends are not, so triangles sharing an edge meet without gap or overlap. Knows nothing
// of meshes or where its texture comes from.
#pragma once

#include <array>
#include <cstdint>

#include "basics/screen.h"

namespace emberglass::render {

inline constexpr int texture_width = 128;
// The texture block behind `TexTriangle::texture`: the 128x128 texels and the bytes after
// them that fetches on the bottom and right edges reach. Every fetch is wrapped into it.
inline constexpr int texture_block_bytes = 32768;

struct TexTriangle {
    std::int32_t tu0, tv0, tu1, tv1, tu2, tv2;  // texture column and row of each corner, 0..128
    std::int32_t x0, y0, x1, y1, x2, y2;        // screen column and row, may lie off screen
    const std::uint8_t* texture;                // texture_block_bytes bytes, rows 128 apart
};

// Per-row span ends recorded by the edges of the current triangle.
struct EdgeTable {
    std::array<std::int32_t, screen_height> left_x{}, left_u{}, left_v{};
    std::array<std::int32_t, screen_height> right_x{}, right_u{}, right_v{};
};

inline constinit EdgeTable edge_table{};
inline constinit TexTriangle triangle{};  // the one triangle that the face painter fills

void scan_edge(std::int32_t xa, std::int32_t ya, std::int32_t xb, std::int32_t yb, std::int32_t ua,
               std::int32_t va, std::int32_t ub, std::int32_t vb);
void draw_triangle(const TexTriangle& tri);

}  // namespace emberglass::render
