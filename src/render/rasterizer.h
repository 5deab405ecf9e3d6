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

// Every edge is walked from its upper end, so two triangles sharing it get the same column in
// every row whichever way round they name it. The edge joining the top and bottom corners gives
// one end of each row, the edge above or below the middle corner the other.
void draw_triangle(const TexTriangle& tri, Screen& back_buffer);

// Pixels of triangles waiting to be painted, in the order they were drawn. A span painted pixel
// by pixel ends on a branch the processor cannot foresee, one for every row; a triangle drawn
// through the queue writes each row's screen and texel offsets sixteen at a time, and the queue
// is painted in one loop when it fills, when the texture changes, before a triangle that is
// painted at once, and when asked.
inline constexpr std::uint32_t pixel_queue_capacity = 4096;

struct PixelQueue {
    const std::uint8_t* texture = nullptr;  // that of every queued pixel
    std::uint32_t count = 0;
    // Screen offset * 2^16 + texel offset (0..63999 and 0..32767). Rows are queued while at most
    // pixel_queue_capacity wait, one at a time or sixteen together, and the last block of sixteen
    // entries may reach 15 past them.
    std::array<std::uint32_t, pixel_queue_capacity + 16 * screen_width + 16> pixels;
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

// The triangles in their order, each as draw_triangle would paint it, with one texture. Where the
// processor has AVX-512 they are worked out sixteen at a time (draw_triangle alone does not use
// it: one triangle does not fill the lanes).
void draw_triangles(const ScreenCorner* corners, std::span<const CornerIndexes> triangles, const std::uint8_t* texture,
                    Screen& back_buffer, PixelQueue& queue);
void paint_queued_pixels(PixelQueue& queue, Screen& back_buffer);

// Where the processor has AVX-512, draw_triangles works out sixteen triangles and sixteen rows
// at a time, with the same pixels. For the tests: true makes it draw them one by one with the
// lanes every processor has.
void queue_without_avx512(bool always);

// The 16.16 step that crosses `difference` whole units in `count` steps, truncated toward zero:
// exactly divide_truncating(shift_left_16(difference), count), the low 32 bits of the shift
// included. One StepDivisor serves all the steps of an edge or a span, and for counts below
// 2^16 the steps take a multiplication instead of a division:
//   the numerator is +-A * 2^16 with 0 <= A <= 2^15, and m = ceil(2^47 / count) = (2^47 + e) / count
//   with 0 <= e < count. Writing A * 2^16 = q * count + r (0 <= r < count),
//   A * m / 2^31 = q + (r + A * e / 2^31) / count, and A * e < 2^15 * 2^16 = 2^31, so the floor is
//   q; A * m <= 2^62 cannot overflow.
struct StepDivisor {
    std::int32_t count;
    std::uint64_t multiplier;  // ceil(2^47 / count), or 0 where the division is done as it is
};

inline constexpr std::int32_t reciprocal_table_size = 512;  // every on-screen width and height

struct ReciprocalTable {
    std::array<std::uint64_t, reciprocal_table_size> multiplier{};
};

constexpr std::uint64_t step_multiplier(std::int32_t count)
{
    constexpr std::uint64_t two_to_47 = std::uint64_t{1} << 47;
    const auto divisor = static_cast<std::uint64_t>(count);
    return (two_to_47 + divisor - 1) / divisor;
}

inline constexpr ReciprocalTable reciprocals = [] {
    ReciprocalTable table{};
    for (std::int32_t count = 1; count < reciprocal_table_size; ++count) {
        table.multiplier[static_cast<std::size_t>(count)] = step_multiplier(count);
    }
    return table;
}();

[[gnu::always_inline]] constexpr StepDivisor step_divisor(std::int32_t count)
{
    if (count > 0 && count < reciprocal_table_size) {
        return {count, reciprocals.multiplier[static_cast<std::size_t>(count)]};
    }
    if (count > 0 && count < 65536) {
        return {count, step_multiplier(count)};
    }
    return {count, 0};  // zero, negative (a wrapped difference) or 2^16 and more: divide
}

// fixed_step for a nonzero multiplier. The shift keeps the low 16 bits of the difference: the
// numerator is D * 2^16 with D those bits taken as signed. The signed product D * m
// (|D * m| <= 2^62) divided by 2^31 truncating gives floor(A * m / 2^31) = q for D = A >= 0 and
// ceil(-A * m / 2^31) = -q for D = -A: the truncated quotient either way, with no branch.
[[gnu::always_inline]] constexpr std::int32_t multiplied_step(std::int32_t difference, std::uint64_t multiplier)
{
    const auto d = static_cast<std::int16_t>(difference);
    const std::int64_t product = std::int64_t{d} * static_cast<std::int64_t>(multiplier);
    // Truncating: a negative product is raised by 2^31 - 1 before the arithmetic shift, which
    // floors. Written out, as the compiler may otherwise keep a division here.
    const std::int64_t bias = (product >> 63) & ((std::int64_t{1} << 31) - 1);
    return static_cast<std::int32_t>((product + bias) >> 31);
}

[[gnu::always_inline]] constexpr std::int32_t fixed_step(std::int32_t difference, const StepDivisor& divisor)
{
    if (divisor.multiplier == 0) {
        return divide_truncating(shift_left_16(difference), divisor.count);
    }
    return multiplied_step(difference, divisor.multiplier);
}

}  // namespace emberglass::render
