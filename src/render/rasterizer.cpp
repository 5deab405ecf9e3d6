// One way of filling triangles, written once over a lane type (render/lanes.h) and built for
// each lane set: a run of triangles is worked out as many triangles at a time as there are
// lanes, then each triangle's rows as many rows at a time, and each row's pixels go into the
// pixel queue a register at a time. Every lane set gives the same bytes, which are those of
// walking the three edges into a table of row ends and filling the spans between them:
//
// - Rows. A triangle covers rows max(top, 0) .. min(bottom, 200) (exclusive), its corners ordered
//   by row; on each, the edge from the top corner to the bottom one gives one end and the edge
//   above or below the middle corner's row the other (an edge's lower row is not its own).
// - Edges from the upper corner. Row r of an edge from `upper` is upper * 2^16 + (r - upper.y) *
//   step in wrapping 32-bit arithmetic, which is the sum of adding the step row by row; its
//   column is that >> 16 (arithmetic), its texture column and row likewise. So an edge shared by
//   two triangles gives both the same column in every row.
// - The step is fixed_steps (fixed_step.h): the difference << 16 divided by the count of rows
//   or columns, truncated toward zero as the 32-bit division gives it.
// - Crossed rows. A span runs from the end further left, with that end's texture, to the other
//   one (exclusive), whichever edge each comes from; ends that meet paint nothing. Its steps
//   come from the unclipped ends; columns left of the screen are stepped over at once (the count
//   of them taken to its low 16 bits, signed, as a 16.16 product keeps them), and it stops before
//   column 319.
// - The texel. Column k of a span fetches texel_offset (fixed_step.h) of its start + k * step.
#include "render/rasterizer.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "basics/lane_sets.h"
#include "render/lanes.h"

namespace emberglass::render {
namespace {

constexpr int widest = 16;  // lanes of the widest set

// A run's triangles worked out together, one in each lane: the rows they cover, the middle
// corner's row, and each edge (the long one, the one above the middle corner, the one below it)
// where it crosses the first of those rows, 16.16 column, texture column and row, with their
// steps to the next row. The edges above and below the middle corner are both placed on the
// first row, wherever their own rows begin: a wrapping sum reaches the same values on every
// later row. Where the lanes are four, each step also in the four lanes of one triangle as 0, 1,
// 2 and 3 steps.
enum Edge { long_edge, upper_edge, lower_edge };
enum Field { x_field, u_field, v_field };

struct alignas(64) TriangleBatch {
    std::int32_t first[widest], end[widest], middle_y[widest];
    std::int32_t at[3][3][widest];    // [edge][field][triangle]
    std::int32_t step[3][3][widest];  // [edge][field][triangle]
    std::int32_t step_lanes[3][3][widest][4];
};

// A block of one triangle's rows worked out together, one in each lane: the queue entry of each
// row's first painted column (without its texel), the count of its painted columns, and u and v
// (16.16) there with their steps to the next column.
template <class L>
struct RowLanes {
    typename L::Int entry, count, u, v, du, dv;
};

// The same, a lane to each array entry.
struct alignas(64) RowBlock {
    std::int32_t entry[widest], count[widest];
    std::int32_t u[widest], v[widest], du[widest], dv[widest];
};

template <class L>
struct CornerLanes {
    typename L::Int x, y, u, v;
};

// Corner `which` of the first `count` triangles, one in each lane; the lanes past them hold
// corner 0, whose values nothing uses.
template <class L>
[[gnu::always_inline]] inline CornerLanes<L> load_corners(const ScreenCorner* corners, const CornerIndexes* triangles,
                                                          int count, std::uint16_t CornerIndexes::*which)
{
    static_assert(sizeof(ScreenCorner) == 4 * sizeof(std::int32_t) && offsetof(ScreenCorner, v) == 12);
    alignas(64) std::int32_t at[L::width];
    for (int i = 0; i < L::width; ++i) {
        at[i] = i < count ? 4 * triangles[i].*which : 0;
    }
    const auto* words = reinterpret_cast<const std::int32_t*>(corners);
    return {L::gather(words, at), L::gather(words + 1, at), L::gather(words + 2, at), L::gather(words + 3, at)};
}

// p and q exchanged in the lanes where q lies on an earlier row. Three of these order the
// corners by row, those of one row keeping their order.
template <class L>
[[gnu::always_inline]] inline void put_in_order(CornerLanes<L>& p, CornerLanes<L>& q)
{
    const typename L::Mask swap = L::less(q.y, p.y);
    const auto exchange = [&](typename L::Int& a, typename L::Int& b) __attribute__((always_inline)) {
        const typename L::Int first = L::select(swap, b, a);
        b = L::select(swap, a, b);
        a = first;
    };
    exchange(p.x, q.x);
    exchange(p.y, q.y);
    exchange(p.u, q.u);
    exchange(p.v, q.v);
}

// The edge from `upper` to `lower` placed on row `row` into the batch.
template <class L>
[[gnu::always_inline]] inline void place_edge(TriangleBatch& batch, Edge edge, const CornerLanes<L>& upper,
                                              const CornerLanes<L>& lower, typename L::Int row)
{
    using Int = typename L::Int;
    const Int rows = lower.y - upper.y, walked = row - upper.y;
    const Int starts[3] = {upper.x, upper.u, upper.v};
    const Int differences[3] = {lower.x - upper.x, lower.u - upper.u, lower.v - upper.v};
    for (int field = 0; field < 3; ++field) {
        const Int step = fixed_steps<L>(differences[field], rows);
        L::store(batch.at[edge][field], L::template shift_left<16>(starts[field]) + walked * step);
        L::store(batch.step[edge][field], step);
        if constexpr (L::transposes) {
            // 0, 1, 2 and 3 steps in the lanes of each triangle: a transposition of the four.
            Int none = L::all(0), once = step, twice = step + step, thrice = twice + step;
            L::transpose(none, once, twice, thrice);
            L::store(batch.step_lanes[edge][field][0], none);
            L::store(batch.step_lanes[edge][field][1], once);
            L::store(batch.step_lanes[edge][field][2], twice);
            L::store(batch.step_lanes[edge][field][3], thrice);
        }
    }
}

// The first `count` (1..L::width) of `triangles` into `batch`.
template <class L>
[[gnu::always_inline]] inline void work_out_triangles(TriangleBatch& batch, const ScreenCorner* corners,
                                                      const CornerIndexes* triangles, int count)
{
    CornerLanes<L> top = load_corners<L>(corners, triangles, count, &CornerIndexes::a);
    CornerLanes<L> middle = load_corners<L>(corners, triangles, count, &CornerIndexes::b);
    CornerLanes<L> bottom = load_corners<L>(corners, triangles, count, &CornerIndexes::c);
    put_in_order<L>(top, middle);
    put_in_order<L>(middle, bottom);
    put_in_order<L>(top, middle);

    const typename L::Int first = L::max(top.y, L::all(clip_rect.min_y));
    L::store(batch.first, first);
    L::store(batch.end, L::min(bottom.y, L::all(clip_rect.max_y + 1)));
    L::store(batch.middle_y, middle.y);
    place_edge<L>(batch, long_edge, top, bottom, first);
    place_edge<L>(batch, upper_edge, top, middle, first);
    place_edge<L>(batch, lower_edge, middle, bottom, first);
}

// An edge on a block of rows, one row in each lane: 16.16 column, texture column and row.
template <class L>
struct EdgeValues {
    typename L::Int x, u, v;
};

// The block's rows between the long edge and the other one: `row_entries` holds each row's
// screen offset << 16, `live` the rows inside the triangle; the others paint nothing. The span's
// steps are taken from the long edge's end to the other one, which is the quotient from the left
// end to the right one (fixed_step.h), so only the left end's texture is chosen.
template <class L>
[[gnu::always_inline]] inline RowLanes<L> work_out_rows(typename L::Int row_entries, typename L::Mask live,
                                                        const EdgeValues<L>& long_edge, const EdgeValues<L>& short_edge)
{
    using Int = typename L::Int;
    const auto all = [](std::int32_t value) __attribute__((always_inline)) { return L::all(value); };
    static_assert(clip_rect.min_x == 0);

    // The span from the end further left, with its texture, to the other one.
    const Int long_column = L::template shift_right<16>(long_edge.x);
    const Int short_column = L::template shift_right<16>(short_edge.x);
    const typename L::Mask long_left = L::less(long_column, short_column);
    const Int left = L::select(long_left, long_column, short_column);
    const Int right = L::select(long_left, short_column, long_column);
    const Int whole = all(static_cast<std::int32_t>(0xFFFF0000u));
    const Int long_u = long_edge.u & whole, long_v = long_edge.v & whole;
    const Int short_u = short_edge.u & whole, short_v = short_edge.v & whole;
    const SpanSteps<L> steps = span_steps<L>(short_u - long_u, short_v - long_v, short_column - long_column);

    // Clipped to the screen: the columns stepped over on the left as a 16.16 product counts them.
    const Int from = L::non_negative(left);
    const Int count = L::only(live, L::non_negative(L::min(right, all(clip_rect.max_x)) - from));
    Int u = L::select(long_left, long_u, short_u), v = L::select(long_left, long_v, short_v);
    if (L::any(L::less(left, all(0)))) [[unlikely]] {
        const Int skipped = L::template shift_right<16>(L::template shift_left<16>(from - left));
        u = u + steps.u * skipped;
        v = v + steps.v * skipped;
    }
    return {row_entries + L::template shift_left<16>(from), count, u, v, steps.u, steps.v};
}

// One row into the queue from `tail` on: `u`, `v` and `entry` hold its first L::width columns,
// `steps()` gives the steps of u and v across as many columns. L::row_stores registers a turn;
// the last turn writes past the row's end, inside the queue's slack. Most rows take one turn:
// the steps are worked out only where they are needed.
template <class L, class Steps>
[[gnu::always_inline]] inline std::uint32_t* queue_row(std::uint32_t* tail, typename L::Int u, typename L::Int v,
                                                       typename L::Int entry, std::int32_t count, const Steps& steps)
{
    constexpr int turn = L::width * L::row_stores;
    const auto store_turn = [&](std::uint32_t* to, typename L::Int u_step, typename L::Int v_step)
                                __attribute__((always_inline)) {
        for (int store = 0; store < L::row_stores; ++store) {
            L::store(to + store * L::width, entry | texel_offset<L>(u, v));
            if (store + 1 < L::row_stores) {
                u = u + u_step;
                v = v + v_step;
                entry = entry + L::all(L::width << 16);
            }
        }
    };
    if constexpr (L::row_stores == 1) {
        L::store(tail, entry | texel_offset<L>(u, v));
    } else {
        const auto [u_step, v_step] = steps();
        store_turn(tail, u_step, v_step);
    }
    if (count > turn) [[unlikely]] {
        const auto [u_step, v_step] = steps();
        for (std::int32_t column = turn; column < count; column += turn) {
            u = u + u_step;
            v = v + v_step;
            entry = entry + L::all(L::width << 16);
            store_turn(tail + column, u_step, v_step);
        }
    }
    return tail + count;
}

// The block's rows into the queue, in order. Each row's first columns are its start plus 0, 1,
// 2 ... steps: where the lanes are four, they come from the block's lanes by one transposition,
// and all four rows are queued (those past the block with no columns), which costs less than the
// branch that would tell them apart; elsewhere row by row, each row's values taken into every
// lane by a permutation or from memory, as the lane set does it faster.
template <class L>
[[gnu::always_inline]] inline std::uint32_t* queue_rows(std::uint32_t* tail, const RowLanes<L>& block,
                                                        std::int32_t rows)
{
    using Int = typename L::Int;
    const Int columns = L::template shift_left<16>(L::first_lanes());
    if constexpr (L::transposes) {
        static_assert(L::width == 4);
        Int u0 = block.u, u1 = block.u + block.du;
        Int u2 = u0 + L::template shift_left<1>(block.du), u3 = u1 + L::template shift_left<1>(block.du);
        Int v0 = block.v, v1 = block.v + block.dv;
        Int v2 = v0 + L::template shift_left<1>(block.dv), v3 = v1 + L::template shift_left<1>(block.dv);
        L::transpose(u0, u1, u2, u3);
        L::transpose(v0, v1, v2, v3);
        const Int du4 = L::template shift_left<2>(block.du), dv4 = L::template shift_left<2>(block.dv);
        alignas(16) std::int32_t count[4];
        L::store(count, block.count);
        const auto row = [&]<int r>(std::integral_constant<int, r>, Int u, Int v) __attribute__((always_inline)) {
            tail = queue_row<L>(tail, u, v, L::template lane<r>(block.entry) + columns, count[r],
                                [&]() __attribute__((always_inline)) {
                return std::pair{L::template lane<r>(du4), L::template lane<r>(dv4)};
            });
        };
        row(std::integral_constant<int, 0>{}, u0, v0);
        row(std::integral_constant<int, 1>{}, u1, v1);
        row(std::integral_constant<int, 2>{}, u2, v2);
        row(std::integral_constant<int, 3>{}, u3, v3);
    } else {
        // Each row's values in every lane: by permutation, or through memory.
        RowBlock lanes;
        L::store(lanes.count, block.count);
        if constexpr (!L::permutes) {
            L::store(lanes.entry, block.entry);
            L::store(lanes.u, block.u);
            L::store(lanes.v, block.v);
            L::store(lanes.du, block.du);
            L::store(lanes.dv, block.dv);
        }
        for (int r = 0; r < rows; ++r) {
            const auto of_row = [&](Int values, const std::int32_t* stored) __attribute__((always_inline)) {
                if constexpr (L::permutes) {
                    return L::lane_at(values, r);
                } else {
                    return L::all(stored[r]);
                }
            };
            const Int du = of_row(block.du, lanes.du), dv = of_row(block.dv, lanes.dv);
            tail = queue_row<L>(tail, of_row(block.u, lanes.u) + L::first_lanes() * du,
                                of_row(block.v, lanes.v) + L::first_lanes() * dv,
                                of_row(block.entry, lanes.entry) + columns, lanes.count[r],
                                [&]() __attribute__((always_inline)) {
                                    return std::pair{du * L::all(L::width), dv * L::all(L::width)};
                                });
        }
    }
    return tail;
}

// The run's triangles in order: each batch worked out, then each triangle's rows block by block,
// every block queued once the queue has room for it.
template <class L>
[[gnu::always_inline]] inline void draw_run(const ScreenCorner* corners, std::span<const CornerIndexes> triangles,
                                            const std::uint8_t* texture, Screen& back_buffer, PixelQueue& queue)
{
    if (queue.texture != texture) {
        paint_queued_pixels(queue, back_buffer);
        queue.texture = texture;
    }
    TriangleBatch batch;
    std::uint32_t* const start = queue.pixels.data();
    std::uint32_t* tail = start + queue.count;
    using Int = typename L::Int;
    const Int lane_rows = L::first_lanes();
    const Int lane_entries = L::template shift_left<16>(L::template shift_left<8>(lane_rows) +
                                                        L::template shift_left<6>(lane_rows));  // row * 320 << 16
    for (std::size_t from = 0; from < triangles.size(); from += L::width) {
        const int count = static_cast<int>(std::min<std::size_t>(L::width, triangles.size() - from));
        work_out_triangles<L>(batch, corners, triangles.data() + from, count);
        for (int t = 0; t < count; ++t) {
            const TriangleBatch& b = batch;
            const Int middle_y = L::all(b.middle_y[t]), end = L::all(b.end[t]);
            for (std::int32_t first = b.first[t]; first < b.end[t]; first += L::width) {
                // Each edge on the block's rows, from where it crosses the triangle's first row: with
                // four lanes by the steps made at the batch, elsewhere by one product a value.
                const std::int32_t walked = first - b.first[t];
                const auto edge = [&](Edge e) __attribute__((always_inline)) {
                    const auto value = [&](Field f) __attribute__((always_inline)) {
                        if constexpr (L::transposes) {
                            return L::all(wrapping_add(b.at[e][f][t], wrapping_mul(walked, b.step[e][f][t]))) +
                                   L::load(b.step_lanes[e][f][t]);
                        } else {
                            return L::all(b.at[e][f][t]) + (L::all(walked) + lane_rows) * L::all(b.step[e][f][t]);
                        }
                    };
                    return EdgeValues<L>{value(x_field), value(u_field), value(v_field)};
                };
                const EdgeValues<L> long_at = edge(long_edge);
                const EdgeValues<L> upper = edge(upper_edge);
                const EdgeValues<L> lower = edge(lower_edge);
                // Above the middle corner's row the short edge is the upper one, from there on the lower.
                const Int row = L::all(first) + lane_rows;
                const typename L::Mask above = L::less(row, middle_y);
                const EdgeValues<L> short_edge{L::select(above, upper.x, lower.x), L::select(above, upper.u, lower.u),
                                               L::select(above, upper.v, lower.v)};
                const RowLanes<L> block =
                    work_out_rows<L>(L::all(wrapping_mul(first, screen_width << 16)) + lane_entries,
                                     L::less(row, end), long_at, short_edge);
                if (tail - start > std::int32_t{pixel_queue_capacity}) {
                    queue.count = static_cast<std::uint32_t>(tail - start);
                    paint_queued_pixels(queue, back_buffer);
                    tail = start;
                }
                tail = queue_rows<L>(tail, block, std::min(L::width, b.end[t] - first));
            }
        }
    }
    queue.count = static_cast<std::uint32_t>(tail - start);
}

// Each lane set's build, with all of the above inlined into it (flatten) for its instruction set.
[[gnu::flatten]] void draw_run_portable(const ScreenCorner* corners, std::span<const CornerIndexes> triangles,
                                        const std::uint8_t* texture, Screen& back_buffer, PixelQueue& queue)
{
    draw_run<lanes::Portable>(corners, triangles, texture, back_buffer, queue);
}

#if defined(EMBERGLASS_X86_LANES)
[[gnu::flatten]] void draw_run_sse2(const ScreenCorner* corners, std::span<const CornerIndexes> triangles,
                                    const std::uint8_t* texture, Screen& back_buffer, PixelQueue& queue)
{
    draw_run<lanes::Sse2>(corners, triangles, texture, back_buffer, queue);
}

[[gnu::target("avx2"), gnu::flatten]] void draw_run_avx2(const ScreenCorner* corners,
                                                         std::span<const CornerIndexes> triangles,
                                                         const std::uint8_t* texture, Screen& back_buffer,
                                                         PixelQueue& queue)
{
    draw_run<lanes::Avx2>(corners, triangles, texture, back_buffer, queue);
}

[[gnu::target("avx512f"), gnu::flatten]] void draw_run_avx512(const ScreenCorner* corners,
                                                              std::span<const CornerIndexes> triangles,
                                                              const std::uint8_t* texture, Screen& back_buffer,
                                                              PixelQueue& queue)
{
    draw_run<lanes::Avx512>(corners, triangles, texture, back_buffer, queue);
}
#endif

#if defined(EMBERGLASS_WASM_LANES)
[[gnu::flatten]] void draw_run_wasm128(const ScreenCorner* corners, std::span<const CornerIndexes> triangles,
                                       const std::uint8_t* texture, Screen& back_buffer, PixelQueue& queue)
{
    draw_run<lanes::Wasm128>(corners, triangles, texture, back_buffer, queue);
}
#endif

}  // namespace

void draw_triangles(const ScreenCorner* corners, std::span<const CornerIndexes> triangles, const std::uint8_t* texture,
                    Screen& back_buffer, PixelQueue& queue)
{
    switch (lane_set_in_use()) {
#if defined(EMBERGLASS_X86_LANES)
    case LaneSet::avx512:
        return draw_run_avx512(corners, triangles, texture, back_buffer, queue);
    case LaneSet::avx2:
        return draw_run_avx2(corners, triangles, texture, back_buffer, queue);
    case LaneSet::sse2:
        return draw_run_sse2(corners, triangles, texture, back_buffer, queue);
#endif
#if defined(EMBERGLASS_WASM_LANES)
    case LaneSet::wasm128:
        return draw_run_wasm128(corners, triangles, texture, back_buffer, queue);
#endif
    default:
        return draw_run_portable(corners, triangles, texture, back_buffer, queue);
    }
}

void draw_triangle(const ScreenCorner& a, const ScreenCorner& b, const ScreenCorner& c, const std::uint8_t* texture,
                   Screen& back_buffer, PixelQueue& queue)
{
    const std::array<ScreenCorner, 3> corners{a, b, c};
    const CornerIndexes triangle{0, 1, 2};
    draw_triangles(corners.data(), {&triangle, 1}, texture, back_buffer, queue);
}

void draw_triangle(const TexTriangle& tri, Screen& back_buffer, PixelQueue& queue)
{
    draw_triangle({tri.x0, tri.y0, tri.tu0, tri.tv0}, {tri.x1, tri.y1, tri.tu1, tri.tv1},
                  {tri.x2, tri.y2, tri.tu2, tri.tv2}, tri.texture, back_buffer, queue);
}

void draw_triangle(const TexTriangle& tri, Screen& back_buffer)
{
    PixelQueue queue;
    draw_triangle(tri, back_buffer, queue);
    paint_queued_pixels(queue, back_buffer);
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

}  // namespace emberglass::render
