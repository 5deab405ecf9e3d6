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

#include "basics/lane_sets.h"
#include "render/lanes.h"

namespace emberglass::render {
namespace {

constexpr int widest = 16;  // lanes of the widest set

// A run's triangles worked out together, one in each lane: the rows they cover, the middle
// corner's row, and each edge where it crosses the first of them (16.16 column, texture column
// and row) with its steps to the next row. The edge above the middle corner and the one below it
// are both placed on the first row, wherever their own rows begin: a wrapping sum reaches the
// same values on every later row.
struct alignas(64) TriangleBatch {
    std::int32_t first[widest], end[widest], middle_y[widest];
    std::int32_t long_x[widest], long_u[widest], long_v[widest], long_xs[widest], long_us[widest], long_vs[widest];
    std::int32_t upper_x[widest], upper_u[widest], upper_v[widest];
    std::int32_t upper_xs[widest], upper_us[widest], upper_vs[widest];
    std::int32_t lower_x[widest], lower_u[widest], lower_v[widest];
    std::int32_t lower_xs[widest], lower_us[widest], lower_vs[widest];
};

// A block of one triangle's rows worked out together, one in each lane: the queue entry of each
// row's first painted column (without its texel), the count of its painted columns, and u and v
// (16.16) there with their steps to the next column.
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
CornerLanes<L> load_corners(const ScreenCorner* corners, const CornerIndexes* triangles, int count,
                            std::uint16_t CornerIndexes::*which)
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
void put_in_order(CornerLanes<L>& p, CornerLanes<L>& q)
{
    const typename L::Mask swap = L::less(q.y, p.y);
    const auto exchange = [&](typename L::Int& a, typename L::Int& b) {
        const typename L::Int first = L::select(swap, b, a);
        b = L::select(swap, a, b);
        a = first;
    };
    exchange(p.x, q.x);
    exchange(p.y, q.y);
    exchange(p.u, q.u);
    exchange(p.v, q.v);
}

// The edge from `upper` to `lower` placed on row `row`: its values there into x, u, v and its
// steps into xs, us, vs.
template <class L>
void place_edge(const CornerLanes<L>& upper, const CornerLanes<L>& lower, typename L::Int row, std::int32_t* x,
                std::int32_t* u, std::int32_t* v, std::int32_t* xs, std::int32_t* us, std::int32_t* vs)
{
    const typename L::Int rows = lower.y - upper.y, walked = row - upper.y;
    const typename L::Int x_step = fixed_steps<L>(lower.x - upper.x, rows);
    const typename L::Int u_step = fixed_steps<L>(lower.u - upper.u, rows);
    const typename L::Int v_step = fixed_steps<L>(lower.v - upper.v, rows);
    L::store(x, L::template shift_left<16>(upper.x) + walked * x_step);
    L::store(u, L::template shift_left<16>(upper.u) + walked * u_step);
    L::store(v, L::template shift_left<16>(upper.v) + walked * v_step);
    L::store(xs, x_step);
    L::store(us, u_step);
    L::store(vs, v_step);
}

// The first `count` (1..L::width) of `triangles` into `batch`.
template <class L>
void work_out_triangles(TriangleBatch& batch, const ScreenCorner* corners, const CornerIndexes* triangles, int count)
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
    place_edge<L>(top, bottom, first, batch.long_x, batch.long_u, batch.long_v, batch.long_xs, batch.long_us,
                  batch.long_vs);
    place_edge<L>(top, middle, first, batch.upper_x, batch.upper_u, batch.upper_v, batch.upper_xs, batch.upper_us,
                  batch.upper_vs);
    place_edge<L>(middle, bottom, first, batch.lower_x, batch.lower_u, batch.lower_v, batch.lower_xs, batch.lower_us,
                  batch.lower_vs);
}

// An edge on a block of rows, one in each lane: 16.16 column, texture column and row.
template <class L>
struct EdgeValues {
    typename L::Int x, u, v;
};

// One edge of one triangle on its current block of rows, and the steps to the next block.
template <class L>
struct EdgeLanes {
    EdgeValues<L> at;
    typename L::Int xs, us, vs;

    EdgeLanes(const std::int32_t* x0, const std::int32_t* u0, const std::int32_t* v0, const std::int32_t* x_step,
              const std::int32_t* u_step, const std::int32_t* v_step, int t)
        : at{L::all(x0[t]) + L::multiples(x_step[t]), L::all(u0[t]) + L::multiples(u_step[t]),
             L::all(v0[t]) + L::multiples(v_step[t])},
          xs(L::all(wrapping_mul(x_step[t], L::width))), us(L::all(wrapping_mul(u_step[t], L::width))),
          vs(L::all(wrapping_mul(v_step[t], L::width)))
    {
    }

    void step()
    {
        at.x = at.x + xs;
        at.u = at.u + us;
        at.v = at.v + vs;
    }
};

// The rows row..row + rows - 1 (rows 1..L::width) between the long edge and the other one into
// `block`; the lanes past them paint nothing. Returns how many pixels the block paints.
template <class L>
std::int32_t work_out_rows(RowBlock& block, std::int32_t first, std::int32_t rows, const EdgeValues<L>& long_edge,
                           const EdgeValues<L>& short_edge)
{
    using Int = typename L::Int;
    const auto all = [](std::int32_t value) { return L::all(value); };

    // The span from the end further left, with its texture, to the other one.
    const Int long_column = L::template shift_right<16>(long_edge.x);
    const Int short_column = L::template shift_right<16>(short_edge.x);
    const typename L::Mask long_left = L::less(long_column, short_column);
    const Int left = L::min(long_column, short_column);
    const Int right = L::max(long_column, short_column);
    const Int width = right - left;
    const Int left_u = L::template shift_right<16>(L::select(long_left, long_edge.u, short_edge.u));
    const Int left_v = L::template shift_right<16>(L::select(long_left, long_edge.v, short_edge.v));
    const Int right_u = L::template shift_right<16>(L::select(long_left, short_edge.u, long_edge.u));
    const Int right_v = L::template shift_right<16>(L::select(long_left, short_edge.v, long_edge.v));
    const Int du = fixed_steps<L>(right_u - left_u, width);
    const Int dv = fixed_steps<L>(right_v - left_v, width);

    // Clipped to the screen: the columns stepped over on the left as a 16.16 product counts them.
    const Int from = L::max(left, all(clip_rect.min_x));
    const Int skipped = L::template shift_right<16>(L::template shift_left<16>(from - left));
    const Int to = L::min(right, all(clip_rect.max_x));
    const Int zero = all(0);
    const Int count = L::select(L::less(L::first_lanes(), all(rows)), L::max(to - from, zero), zero);
    const Int row = all(first) + L::first_lanes();
    const Int offset = L::template shift_left<8>(row) + L::template shift_left<6>(row) + from;  // row * 320
    L::store(block.entry, L::template shift_left<16>(offset));
    L::store(block.count, count);
    L::store(block.u, L::template shift_left<16>(left_u) + du * skipped);
    L::store(block.v, L::template shift_left<16>(left_v) + dv * skipped);
    L::store(block.du, du);
    L::store(block.dv, dv);
    return L::sum(count);
}

// Row r of the block into the queue from `tail` on, L::row_stores registers a turn; the last
// turn writes past the row's end, inside the queue's slack.
template <class L>
std::uint32_t* queue_row(std::uint32_t* tail, const RowBlock& block, int r)
{
    using Int = typename L::Int;
    Int u = L::all(block.u[r]) + L::multiples(block.du[r]);
    Int v = L::all(block.v[r]) + L::multiples(block.dv[r]);
    Int entry = L::all(block.entry[r]) + L::template shift_left<16>(L::first_lanes());
    const Int u_step = L::all(wrapping_mul(block.du[r], L::width));
    const Int v_step = L::all(wrapping_mul(block.dv[r], L::width));
    const Int entry_step = L::all(L::width << 16);
    const std::int32_t count = block.count[r];
    std::int32_t column = 0;
    do {
        for (int store = 0; store < L::row_stores; ++store) {
            L::store(tail + column + store * L::width, entry | texel_offset<L>(u, v));
            u = u + u_step;
            v = v + v_step;
            entry = entry + entry_step;
        }
        column += L::width * L::row_stores;
    } while (column < count);
    return tail + count;
}

template <class L>
void draw_run(const ScreenCorner* corners, std::span<const CornerIndexes> triangles, const std::uint8_t* texture,
              Screen& back_buffer, PixelQueue& queue)
{
    if (queue.texture != texture) {
        paint_queued_pixels(queue, back_buffer);
        queue.texture = texture;
    }
    TriangleBatch batch;
    RowBlock block;
    for (std::size_t from = 0; from < triangles.size(); from += L::width) {
        const int count = static_cast<int>(std::min<std::size_t>(L::width, triangles.size() - from));
        work_out_triangles<L>(batch, corners, triangles.data() + from, count);
        for (int t = 0; t < count; ++t) {
            const TriangleBatch& b = batch;
            EdgeLanes<L> long_edge(b.long_x, b.long_u, b.long_v, b.long_xs, b.long_us, b.long_vs, t);
            EdgeLanes<L> upper(b.upper_x, b.upper_u, b.upper_v, b.upper_xs, b.upper_us, b.upper_vs, t);
            EdgeLanes<L> lower(b.lower_x, b.lower_u, b.lower_v, b.lower_xs, b.lower_us, b.lower_vs, t);
            const typename L::Int middle_y = L::all(b.middle_y[t]);
            for (std::int32_t first = b.first[t]; first < b.end[t]; first += L::width) {
                // Above the middle corner's row the short edge is the upper one, from there on the lower.
                const typename L::Mask above = L::less(L::all(first) + L::first_lanes(), middle_y);
                const EdgeValues<L> short_edge{L::select(above, upper.at.x, lower.at.x),
                                               L::select(above, upper.at.u, lower.at.u),
                                               L::select(above, upper.at.v, lower.at.v)};
                const std::int32_t rows = std::min(L::width, b.end[t] - first);
                const auto painted = static_cast<std::uint32_t>(work_out_rows<L>(block, first, rows, long_edge.at,
                                                                                 short_edge));
                if (queue.count + painted > pixel_queue_capacity) {
                    paint_queued_pixels(queue, back_buffer);
                }
                std::uint32_t* tail = queue.pixels.data() + queue.count;
                for (int r = 0; r < rows; ++r) {
                    tail = queue_row<L>(tail, block, r);
                }
                queue.count = static_cast<std::uint32_t>(tail - queue.pixels.data());
                long_edge.step();
                upper.step();
                lower.step();
            }
        }
    }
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
