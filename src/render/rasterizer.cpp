// One way of filling triangles, written once over a lane type (render/lanes.h) and built for
// each lane set. A run of triangles is worked out as many triangles at a time as there are
// lanes, and each triangle is cut at its middle corner's row into two jobs, whose rows each have
// one end on the long edge and the other on one short edge. The jobs are then taken as many at
// a time as there are lanes, those of about as many rows together, and row by row each lane
// works out its job's next row into that row's record; the records lie in the triangles' order,
// and from them each row's pixels go into the pixel queue a register or two at a time (with one
// lane, the jobs are taken in their order and each row goes into the queue at once). Every
// lane set gives the same bytes, which are those of walking the three edges into a table of row
// ends and filling the spans between them:
//
// - Rows. A triangle covers rows max(top, 0) .. min(bottom, 200) (exclusive), its corners ordered
//   by row; on each, the edge from the top corner to the bottom one gives one end and the edge
//   above or below the middle corner's row the other (an edge's lower row is not its own).
// - Edges from the upper corner. Row r of an edge from `upper` is upper * 2^16 + (r - upper.y) *
//   step in wrapping 32-bit arithmetic, which is the sum of adding the step row by row; its
//   column is that >> 16 (arithmetic), its texture column and row likewise. So an edge shared by
//   two triangles gives both the same column in every row, and a job may start from any row.
// - The step is fixed_steps (fixed_step.h): the difference << 16 divided by the count of rows
//   or columns, truncated toward zero as the 32-bit division gives it.
// - Crossed rows. A span runs from the end further left, with that end's texture, to the other
//   one (exclusive), whichever edge each comes from; ends that meet paint nothing. Its steps
//   come from the unclipped ends; columns left of the screen are stepped over at once (the count
//   of them taken to its low 16 bits, signed, as a 16.16 product keeps them), and it stops before
//   column 319.
// - The texel. Column k of a span fetches texel_offset (fixed_step.h) of its start + k * step.
// - Order. Triangles are painted in their order; the rows of one triangle never overlap, so
//   they may be worked out in any order as long as they are queued in theirs.
#include "render/rasterizer.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "basics/lane_sets.h"
#include "render/lanes.h"

namespace emberglass::render {
namespace {

constexpr int widest = 16;  // lanes of the widest set

// A run's triangles are cut at their middle corner's row into jobs: the rows above it (job t of
// triangle t) and the rows from it on (job run_triangles + t). A job has one long edge end and
// one short edge end in every row, so it needs no choice between the short edges.
constexpr int run_triangles = triangles_per_run;
constexpr int run_jobs = 2 * run_triangles;
constexpr int job_slots = run_jobs + widest + 1;  // lanes past a batch's triangles write past its jobs
constexpr int no_job = job_slots - 1;              // a job of no rows, for lanes past a batch's jobs

static_assert(record_capacity >= screen_height, "a triangle's rows fit in the records");

// A job: its first row, its count of rows, the place of its first row's record, and both ends
// (16.16 column, texture column and row of the long edge, then of the short one) where they
// cross its first row, with their steps to the next row. Sixteen words, so that the lanes take
// a batch of jobs by transposition.
enum JobWord { first_word, rows_word, record_word, unused_word, long_at, short_at = 7, long_step = 10, short_step = 13 };
struct alignas(64) Job {
    std::int32_t words[16];
};
using RunJobs = std::array<Job, job_slots>;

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

// The edge from `upper` to `lower` on row `row` into words `at` and `step` of each lane's job.
template <class L>
[[gnu::always_inline]] inline void place_edge(typename L::Int (&job)[16], int at, int step,
                                              const CornerLanes<L>& upper, const CornerLanes<L>& lower,
                                              typename L::Int row)
{
    using Int = typename L::Int;
    const Int rows = lower.y - upper.y, walked = row - upper.y;
    const Int starts[3] = {upper.x, upper.u, upper.v};
    const Int differences[3] = {lower.x - upper.x, lower.u - upper.u, lower.v - upper.v};
    const EdgeValues<L> steps = edge_steps<L>(differences[0], differences[1], differences[2], rows);
    const Int by_field[3] = {steps.x, steps.u, steps.v};
    for (int field = 0; field < 3; ++field) {
        job[step + field] = by_field[field];
        job[at + field] = L::template shift_left<16>(starts[field]) + walked * by_field[field];
    }
}

// The lanes' jobs into jobs from `first` on, one a lane.
template <class L>
[[gnu::always_inline]] inline void store_jobs(RunJobs& jobs, int first, const typename L::Int (&job)[16])
{
    std::int32_t* low[L::width];
    std::int32_t* high[L::width];
    for (int k = 0; k < L::width; ++k) {
        low[k] = jobs[static_cast<std::size_t>(first + k)].words;
        high[k] = low[k] + 8;
    }
    L::store_lanes(low, {job[0], job[1], job[2], job[3], job[4], job[5], job[6], job[7]});
    L::store_lanes(high, {job[8], job[9], job[10], job[11], job[12], job[13], job[14], job[15]});
}

// The first `count` (1..L::width) of `triangles`, from triangle `t` of the run on, into `jobs`.
template <class L>
[[gnu::always_inline]] inline void work_out_jobs(RunJobs& jobs, int t, const ScreenCorner* corners,
                                                 const CornerIndexes* triangles, int count)
{
    CornerLanes<L> top = load_corners<L>(corners, triangles, count, &CornerIndexes::a);
    CornerLanes<L> middle = load_corners<L>(corners, triangles, count, &CornerIndexes::b);
    CornerLanes<L> bottom = load_corners<L>(corners, triangles, count, &CornerIndexes::c);
    put_in_order<L>(top, middle);
    put_in_order<L>(middle, bottom);
    put_in_order<L>(top, middle);

    using Int = typename L::Int;
    const Int first = L::max(top.y, L::all(clip_rect.min_y));
    const Int end = L::min(bottom.y, L::all(clip_rect.max_y + 1));
    const Int split = L::max(middle.y, first);
    Int above[16], below[16];
    above[first_word] = first;
    above[rows_word] = L::non_negative(L::min(middle.y, end) - first);
    below[first_word] = split;
    below[rows_word] = L::non_negative(end - split);
    // The records are placed later, once the run's rows are counted.
    above[record_word] = below[record_word] = above[unused_word] = below[unused_word] = L::all(0);
    place_edge<L>(above, long_at, long_step, top, bottom, first);
    place_edge<L>(below, long_at, long_step, top, bottom, split);
    place_edge<L>(above, short_at, short_step, top, middle, first);
    place_edge<L>(below, short_at, short_step, middle, bottom, split);
    store_jobs<L>(jobs, t, above);
    store_jobs<L>(jobs, run_triangles + t, below);
}

// Rows worked out together, one in each lane: the queue entry of each row's first painted
// column (without its texel), the count of its painted columns, and u and v (16.16) there with
// their steps to the next column.
template <class L>
struct RowLanes {
    typename L::Int entry, count, u, v, du, dv;
};

// The lanes' rows between the long edge and the other one: `row_entries` holds each row's
// screen offset << 16, `live` the lanes with a row of their job; the others paint nothing. The span's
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

// The lanes' rows into their records at `place`: a job's first row's record and one more a row,
// or, for lanes past their job's rows, the scratch record that no queue reads.
template <class L>
[[gnu::always_inline]] inline void write_records(RowRecord* records, const RowLanes<L>& block,
                                                 typename L::Int place)
{
    alignas(64) std::int32_t at[L::width];
    L::store(at, place);
    if constexpr (L::transposes) {
        // Each row's first four columns, and its entry, count and four-column steps, by one
        // transposition each.
        using Int = typename L::Int;
        static_assert(L::width == 4);
        const Int du2 = L::template shift_left<1>(block.du), dv2 = L::template shift_left<1>(block.dv);
        Int u0 = block.u, u1 = block.u + block.du, u2 = u0 + du2, u3 = u1 + du2;
        Int v0 = block.v, v1 = block.v + block.dv, v2 = v0 + dv2, v3 = v1 + dv2;
        Int e0 = block.entry, e1 = block.count;
        Int e2 = L::template shift_left<2>(block.du), e3 = L::template shift_left<2>(block.dv);
        L::transpose(u0, u1, u2, u3);
        L::transpose(v0, v1, v2, v3);
        L::transpose(e0, e1, e2, e3);
        const auto write = [&](RowRecord& record, Int u, Int v, Int rest) __attribute__((always_inline)) {
            L::store(&record.entry, rest);
            L::store(record.uv, u);
            L::store(record.uv + 4, v);
        };
        write(records[at[0]], u0, v0, e0);
        write(records[at[1]], u1, v1, e1);
        write(records[at[2]], u2, v2, e2);
        write(records[at[3]], u3, v3, e3);
    } else {
        std::int32_t* to[L::width];
        for (int k = 0; k < L::width; ++k) {
            to[k] = &records[at[k]].entry;
        }
        const typename L::Int zero = L::all(0);
        L::store_lanes(to, {block.entry, block.count, block.du, block.dv, block.u, block.v, zero, zero});
    }
}

// A batch of L::width jobs (named by `ids`, padded with no_job), one in each lane, row by row:
// each lane's row worked out and written into its record, `rows` times.
template <class L>
[[gnu::always_inline]] inline void record_rows(PixelQueue& queue, Screen& back_buffer, const RunJobs& jobs,
                                               const std::int32_t* ids, std::int32_t rows)
{
    using Int = typename L::Int;
    const std::int32_t* low[L::width];
    const std::int32_t* high[L::width];
    for (int k = 0; k < L::width; ++k) {
        low[k] = jobs[static_cast<std::size_t>(ids[k])].words;
        high[k] = low[k] + 8;
    }
    Int job[16];
    L::load_lanes(low, job);
    L::load_lanes(high, job + 8);
    const auto edge = [&](int word) __attribute__((always_inline)) {
        return EdgeValues<L>{job[word], job[word + 1], job[word + 2]};
    };
    EdgeValues<L> long_at_row = edge(long_at), short_at_row = edge(short_at);
    const EdgeValues<L> long_steps = edge(long_step), short_steps = edge(short_step);
    const Int job_rows = job[rows_word], first_record = job[record_word];
    const Int first = job[first_word];
    Int entry = L::template shift_left<16>(L::template shift_left<8>(first) + L::template shift_left<6>(first));
    const Int next_row = L::all(screen_width << 16), scratch = L::all(record_capacity);
    const auto step = [](EdgeValues<L>& at, const EdgeValues<L>& by) __attribute__((always_inline)) {
        at = {at.x + by.x, at.u + by.u, at.v + by.v};
    };
    for (std::int32_t row = 0; row < rows; ++row) {
        const Int walked = L::all(row);
        const typename L::Mask live = L::less(walked, job_rows);
        if constexpr (L::width == 1) {
            // One lane takes the jobs in their order: each row straight into the queue.
            if (queue.count > pixel_queue_capacity) [[unlikely]] {
                paint_queued_pixels(queue, back_buffer);
            }
            const RowLanes<L> lane = work_out_rows<L>(entry, live, long_at_row, short_at_row);
            std::uint32_t* const start = queue.pixels.data();
            queue.count = static_cast<std::uint32_t>(
                queue_row<L>(start + queue.count, lane.u, lane.v, lane.entry, lane.count.value,
                             [&]() __attribute__((always_inline)) { return std::pair{lane.du, lane.dv}; }) -
                start);
        } else {
            write_records<L>(queue.rows.data(), work_out_rows<L>(entry, live, long_at_row, short_at_row),
                             L::select(live, first_record + walked, scratch));
        }
        entry = entry + next_row;
        step(long_at_row, long_steps);
        step(short_at_row, short_steps);
    }
}

// The records' rows into the queue, in order, each once the queue has room for it.
template <class L>
[[gnu::always_inline]] inline std::uint32_t* queue_records(std::uint32_t* tail, const RowRecord* records, int count,
                                                           PixelQueue& queue, Screen& back_buffer)
{
    using Int = typename L::Int;
    std::uint32_t* const start = queue.pixels.data();
    const Int columns = L::template shift_left<16>(L::first_lanes());
    for (const RowRecord *row = records, *const end = records + count; row < end; ++row) {
        if (tail - start > std::int32_t{pixel_queue_capacity}) [[unlikely]] {
            queue.count = static_cast<std::uint32_t>(tail - start);
            paint_queued_pixels(queue, back_buffer);
            tail = start;
        }
        if constexpr (L::transposes) {
            const Int rest = L::load(&row->entry);
            tail = queue_row<L>(tail, L::load(row->uv), L::load(row->uv + 4), L::template lane<0>(rest) + columns,
                                row->count, [&]() __attribute__((always_inline)) {
                                    return std::pair{L::template lane<2>(rest), L::template lane<3>(rest)};
                                });
        } else {
            const Int du = L::all(row->du), dv = L::all(row->dv);
            tail = queue_row<L>(tail, L::all(row->uv[0]) + L::first_lanes() * du,
                                L::all(row->uv[1]) + L::first_lanes() * dv, L::all(row->entry) + columns, row->count,
                                [&]() __attribute__((always_inline)) {
                                    return std::pair{du * L::all(L::width), dv * L::all(L::width)};
                                });
        }
    }
    return tail;
}

// The jobs of triangles [from, to) of the run, whose rows' records fill `count` places: the jobs
// taken in order of their counts of rows, so that a batch's lanes end together, L::width at a
// time; then the records, which lie in the triangles' order, into the queue.
template <class L>
[[gnu::always_inline]] inline void draw_jobs(const RunJobs& jobs, int from, int to, int count, PixelQueue& queue,
                                             Screen& back_buffer)
{
    if constexpr (L::width == 1) {
        // One lane: nothing to keep together, so the jobs in their order.
        for (int t = from; t < to; ++t) {
            for (const std::int32_t job : {t, run_triangles + t}) {
                record_rows<L>(queue, back_buffer, jobs, &job, jobs[static_cast<std::size_t>(job)].words[rows_word]);
            }
        }
        return;
    }
    // Jobs of 1 to 31 rows by their count, the longer ones together.
    constexpr int classes = 33;
    const auto rows_of = [&](int job) { return jobs[static_cast<std::size_t>(job)].words[rows_word]; };
    const auto row_class = [](std::int32_t rows) { return std::min(rows, classes - 1); };
    std::array<std::int32_t, classes> places{};
    for (int t = from; t < to; ++t) {
        ++places[static_cast<std::size_t>(row_class(rows_of(t)))];
        ++places[static_cast<std::size_t>(row_class(rows_of(run_triangles + t)))];
    }
    int placed = 0;
    for (std::int32_t& place : std::span(places).subspan(1)) {
        placed += std::exchange(place, placed);
    }
    // Jobs of no rows go to a place past the batches, written over and never read: whether a
    // job has rows is no branch.
    alignas(64) std::array<std::int32_t, run_jobs + widest + 1> order;
    places[0] = static_cast<std::int32_t>(order.size()) - 1;
    const auto put = [&](int job) __attribute__((always_inline)) {
        const std::int32_t rows_class = row_class(rows_of(job));
        order[static_cast<std::size_t>(places[static_cast<std::size_t>(rows_class)])] = job;
        places[static_cast<std::size_t>(rows_class)] += rows_class > 0 ? 1 : 0;
    };
    for (int t = from; t < to; ++t) {
        put(t);
        put(run_triangles + t);
    }
    std::fill_n(order.begin() + placed, L::width, no_job);

    for (int batch = 0; batch < placed; batch += L::width) {
        const std::int32_t* ids = order.data() + batch;
        std::int32_t rows = 0;
        for (int k = 0; k < L::width; ++k) {
            rows = std::max(rows, rows_of(ids[k]));
        }
        record_rows<L>(queue, back_buffer, jobs, ids, rows);
    }
    std::uint32_t* const tail = queue_records<L>(queue.pixels.data() + queue.count, queue.rows.data(), count, queue,
                                                 back_buffer);
    queue.count = static_cast<std::uint32_t>(tail - queue.pixels.data());
}

// The triangles in order, a run at a time: each run's jobs worked out L::width triangles at a
// time, then drawn as many triangles at a time as their rows' records fit.
template <class L>
[[gnu::always_inline]] inline void draw_run(const ScreenCorner* corners, std::span<const CornerIndexes> triangles,
                                            const std::uint8_t* texture, Screen& back_buffer, PixelQueue& queue)
{
    if (queue.texture != texture) {
        paint_queued_pixels(queue, back_buffer);
        queue.texture = texture;
    }
    RunJobs jobs;
    jobs[no_job] = {};
    jobs[no_job].words[record_word] = record_capacity;
    for (std::size_t run = 0; run < triangles.size(); run += run_triangles) {
        const int count = static_cast<int>(std::min<std::size_t>(run_triangles, triangles.size() - run));
        for (int t = 0; t < count; t += L::width) {
            work_out_jobs<L>(jobs, t, corners, triangles.data() + run + t, std::min(L::width, count - t));
        }
        int from = 0, records = 0;
        for (int t = 0; t < count; ++t) {
            std::int32_t* const above = jobs[static_cast<std::size_t>(t)].words;
            std::int32_t* const below = jobs[static_cast<std::size_t>(run_triangles + t)].words;
            const std::int32_t rows = above[rows_word] + below[rows_word];
            if (records + rows > std::int32_t{record_capacity}) {
                draw_jobs<L>(jobs, from, t, records, queue, back_buffer);
                from = t;
                records = 0;
            }
            above[record_word] = records;
            below[record_word] = records + above[rows_word];
            records += rows;
        }
        draw_jobs<L>(jobs, from, count, records, queue, back_buffer);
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
