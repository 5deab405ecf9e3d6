// Paints one affine-textured triangle into the back buffer, clipped to the screen. Spans are
// half-open: a triangle's top row and each span's left end are painted, the bottom row and
// right ends are not, so triangles sharing an edge meet without gap or overlap. Knows nothing
// of meshes or where its texture comes from.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "basics/fixed_point.h"
#include "basics/screen.h"
#include "render/fixed_step.h"

namespace emberglass::render {

inline constexpr int texture_width = 128;

struct TexTriangle {
    std::int32_t tu0, tv0, tu1, tv1, tu2, tv2;  // texture column and row of each corner, 0..128
    std::int32_t x0, y0, x1, y1, x2, y2;        // screen column and row, may lie off screen
    const std::uint8_t* texture;                // texture_block_bytes bytes, rows 128 apart
};

// Every edge is walked from its upper end, so two triangles sharing it get the same column in
// every row whichever way round they name it. The edge joining the top and bottom corners gives
// one end of each row, the edge above or below the middle corner the other.
void draw_triangle(const TexTriangle& tri, Screen& back_buffer);

// Pixels of triangles waiting to be painted, in the order they were drawn. A span painted pixel
// by pixel ends on a branch the processor cannot foresee, one for every row; so each row's
// screen and texel offsets are written into the queue a register at a time, and the queue is
// painted in one loop when it fills, when the texture changes, and when asked.
inline constexpr std::uint32_t pixel_queue_capacity = 4096;

// One row of a triangle worked out, waiting for the queue: its first painted column's entry
// (without the texel), its count of painted columns, the steps of u and v, and u and v there.
// Where the lanes are four, the steps are across four columns and u and v those of the first
// four columns, the u's first. Rows are worked out in whatever order the lanes take them, and
// queued from their records in the triangles' order.
struct alignas(16) RowRecord {
    std::int32_t entry, count, du, dv;
    std::int32_t uv[8];
};
inline constexpr std::uint32_t record_capacity = 4096;

struct PixelQueue {
    const std::uint8_t* texture = nullptr;  // that of every queued pixel
    std::uint32_t count = 0;
    // Screen offset * 2^16 + texel offset (0..63999 and 0..32767). A row (at most 319 wide) is
    // queued while at most pixel_queue_capacity wait, and its last stores may write up to 15
    // entries past its end.
    std::array<std::uint32_t, pixel_queue_capacity + screen_width + 16> pixels;
    // The rows of triangles being drawn (record_capacity at most: a triangle has at most 200),
    // and one more that lanes without a row write to.
    std::array<RowRecord, record_capacity + 1> rows;
};

// As draw_triangle, leaving pixels in `queue` for paint_queued_pixels.
void draw_triangle(const TexTriangle& tri, Screen& back_buffer, PixelQueue& queue);

// One corner of a triangle: screen column and row, texture column and row.
struct ScreenCorner {
    std::int32_t x, y, u, v;
};

// The same with the corners given apart, as a painter that shares them between faces holds them.
void draw_triangle(const ScreenCorner& a, const ScreenCorner& b, const ScreenCorner& c, const std::uint8_t* texture,
                   Screen& back_buffer, PixelQueue& queue);

// A triangle by its corners' places in an array of corners.
struct CornerIndexes {
    std::uint16_t a, b, c;
};

// The triangles in their order, each as draw_triangle would paint it, with one texture, in the
// lanes of the lane set in use (basics/lane_sets.h). They are worked out triangles_per_run at a
// time: a caller that hands over as many at once wastes nothing.
inline constexpr int triangles_per_run = 256;
void draw_triangles(const ScreenCorner* corners, std::span<const CornerIndexes> triangles, const std::uint8_t* texture,
                    Screen& back_buffer, PixelQueue& queue);
void paint_queued_pixels(PixelQueue& queue, Screen& back_buffer);

}  // namespace emberglass::render
