#include "render/rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "basics/lane_sets.h"
#include "rasterizer_reference.h"
#include "render/fixed_step.h"
#include "render/lanes.h"
#include "support/support.h"

namespace emberglass::render {
namespace {

constexpr std::uint8_t untouched = 0xEE;

// Where the tests paint.
Screen& back_buffer = testing_support::test_frame.back_buffer;

class Rasterizer : public testing::Test {
protected:
    void SetUp() override
    {
        testing_support::reset_all_state();
        back_buffer.fill(untouched);
        // Texel (u, v) holds u + 2v (mod 256) so that a painted byte tells where it was fetched.
        for (int v = 0; v < 128; ++v) {
            for (int u = 0; u < 128; ++u) {
                texture_[static_cast<std::size_t>(v * 128 + u)] = static_cast<std::uint8_t>(u + 2 * v);
            }
        }
    }

    TexTriangle flat(int x0, int y0, int x1, int y1, int x2, int y2, std::uint8_t colour = 7)
    {
        std::fill(texture_.begin(), texture_.end(), colour);
        return {0, 0, 0, 0, 0, 0, x0, y0, x1, y1, x2, y2, texture_.data()};
    }

    void TearDown() override { use_lane_set(widest_lane_set()); }

    static std::uint8_t pixel(int x, int y) { return back_buffer[static_cast<std::size_t>(y * 320 + x)]; }
    static long painted() { return std::count_if(back_buffer.begin(), back_buffer.end(), [](auto p) { return p != untouched; }); }

    std::array<std::uint8_t, texture_block_bytes> texture_{};
};

TEST_F(Rasterizer, SmallRightTrianglePaintsTopRowsAndLeftEnds)
{
    draw_triangle(flat(0, 0, 10, 0, 0, 10), back_buffer);
    EXPECT_EQ(painted(), 55);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 11; ++x) {
            EXPECT_EQ(pixel(x, y) != untouched, x <= 9 - y) << x << ", " << y;
        }
    }
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(pixel(x, 10), untouched);
    }
}

TEST_F(Rasterizer, CornerOrderAndWindingDoNotChangeThePixels)
{
    const std::array<std::array<int, 2>, 3> corners{{{13, 7}, {90, 40}, {30, 120}}};
    draw_triangle(flat(13, 7, 90, 40, 30, 120), back_buffer);
    const auto reference = back_buffer;
    std::array<int, 3> order{0, 1, 2};
    do {
        back_buffer.fill(untouched);
        const auto& a = corners[static_cast<std::size_t>(order[0])];
        const auto& b = corners[static_cast<std::size_t>(order[1])];
        const auto& c = corners[static_cast<std::size_t>(order[2])];
        draw_triangle(flat(a[0], a[1], b[0], b[1], c[0], c[1]), back_buffer);
        EXPECT_EQ(back_buffer, reference) << order[0] << order[1] << order[2];
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(Rasterizer, DegenerateAndOffScreenTrianglesPaintNothing)
{
    struct Case {
        const char* what;
        int x0, y0, x1, y1, x2, y2;
    };
    constexpr std::array<Case, 7> cases{{
        {"one row", 10, 50, 100, 50, 200, 50},
        {"one column", 40, 10, 40, 100, 40, 150},
        {"above", 10, -100, 100, -50, 50, -1},
        {"below", 10, 200, 100, 260, 50, 300},
        {"left", -100, 10, -50, 100, -1, 150},
        {"right", 319, 10, 400, 100, 500, 150},
        {"a point", 60, 60, 60, 60, 60, 60},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        back_buffer.fill(untouched);
        draw_triangle(flat(c.x0, c.y0, c.x1, c.y1, c.x2, c.y2), back_buffer);
        EXPECT_EQ(painted(), 0);
    }
}

TEST_F(Rasterizer, ScreenEdgesClipWithoutTouchingColumn319)
{
    draw_triangle(flat(-50, -50, 400, -50, 100, 400), back_buffer);
    for (int y = 0; y < 200; ++y) {
        EXPECT_EQ(pixel(319, y), untouched) << y;
    }
    EXPECT_NE(pixel(318, 0), untouched);
    EXPECT_NE(pixel(0, 0), untouched);
    EXPECT_NE(pixel(100, 199), untouched);  // row 199 is painted when the triangle reaches below it
}

TEST_F(Rasterizer, LeftClipKeepsTheTextureWhereItWouldHaveBeen)
{
    // A horizontal texture ramp: u runs from 0 at x = -64 to 128 at x = 64 across each row.
    auto ramp_triangle = [this](int shift) {
        return TexTriangle{0, 0, 128, 0, 0, 100, -64 + shift, 0, 64 + shift, 0, -64 + shift, 100, texture_.data()};
    };
    draw_triangle(ramp_triangle(100), back_buffer);  // wholly on screen
    std::array<std::uint8_t, 30> unclipped{};
    for (int i = 0; i < 30; ++i) {
        unclipped[static_cast<std::size_t>(i)] = pixel(100 + i, 10);
    }
    back_buffer.fill(untouched);
    draw_triangle(ramp_triangle(0), back_buffer);  // its left part off screen
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(pixel(i, 10), unclipped[static_cast<std::size_t>(i)]) << "column " << i;
    }
}

TEST_F(Rasterizer, ARowReachedByOneEdgeOnlyPaintsNothing)
{
    // The apex row gets a single end from the two edges meeting there.
    draw_triangle(flat(50, 10, 80, 60, 20, 60), back_buffer);
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(pixel(x, 10), untouched) << x;
    }
    EXPECT_GT(painted(), 0);
}

// A convex polygon cut into a fan paints every pixel inside it exactly once: spans meet without
// gaps or overlaps along shared edges, whichever way round each triangle names them.
TEST_F(Rasterizer, FanOverConvexPolygonPaintsEachPixelOnce)
{
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> centre(-40.0, 360.0), radius(5.0, 150.0), phase(0.0, 6.283);
    for (int polygon = 0; polygon < 200; ++polygon) {
        const int corners = 3 + polygon % 8;
        const double cx = centre(random), cy = centre(random) * 0.6, r = radius(random), start = phase(random);
        std::vector<std::array<int, 2>> points;
        for (int k = 0; k < corners; ++k) {
            const double angle = start + 6.283185307 * k / corners;
            points.push_back({static_cast<int>(std::lround(cx + r * std::cos(angle))),
                              static_cast<int>(std::lround(cy + r * std::sin(angle)))});
        }
        std::array<int, 320 * 200> hits{};
        for (int k = 1; k + 1 < corners; ++k) {
            back_buffer.fill(0);
            const auto& a = points[0];
            const auto& b = points[static_cast<std::size_t>(k)];
            const auto& c = points[static_cast<std::size_t>(k + 1)];
            draw_triangle(flat(a[0], a[1], b[0], b[1], c[0], c[1], 1), back_buffer);
            for (std::size_t i = 0; i < hits.size(); ++i) {
                hits[i] += back_buffer[i];
            }
        }
        SCOPED_TRACE(testing::Message() << "polygon " << polygon);
        ASSERT_LE(*std::max_element(hits.begin(), hits.end()), 1);
        // No gap: within each row the painted pixels form one run.
        for (int y = 0; y < 200; ++y) {
            int runs = 0;
            for (int x = 0; x < 320; ++x) {
                const bool on = hits[static_cast<std::size_t>(y * 320 + x)] != 0;
                const bool before = x > 0 && hits[static_cast<std::size_t>(y * 320 + x - 1)] != 0;
                runs += on && !before;
            }
            ASSERT_LE(runs, 1) << "row " << y;
        }
    }
}

TEST_F(Rasterizer, ExtremeCoordinatesStayInsideEveryBuffer)
{
    // Far outside what unit normals and the loader's limit produce: must not read or write out
    // of bounds (the sanitizers watch) nor hang.
    constexpr std::array<std::int32_t, 9> values{INT32_MIN, -2000000000, -65536, -32768, -1, 0, 199, 32767, INT32_MAX};
    std::mt19937 random(5);
    std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
    for (int i = 0; i < 2000; ++i) {
        TexTriangle t{};
        std::array<std::int32_t*, 12> fields{&t.tu0, &t.tv0, &t.tu1, &t.tv1, &t.tu2, &t.tv2,
                                             &t.x0,  &t.y0,  &t.x1,  &t.y1,  &t.x2,  &t.y2};
        for (std::int32_t* field : fields) {
            *field = values[pick(random)];
        }
        t.texture = texture_.data();
        draw_triangle(t, back_buffer);
    }
    for (int y = 0; y < 200; ++y) {
        ASSERT_EQ(pixel(319, y), untouched) << y;
    }
}

// What every step must be: the 64-bit division of the shifted difference.
std::int32_t divided_step(std::int32_t difference, std::int32_t count)
{
    return divide_truncating(shift_left_16(difference), count);
}

// fixed_steps, span_steps and edge_steps of `differences` and `counts` (as many of each, a
// multiple of 16) in one lane set. span_steps only where the count is positive, as a span's
// width is: each difference as the texture column's (the row's 0) into span[0], as the row's
// into span[1], and walked from the other end (difference and count negated) into span[2].
// edge_steps as an edge's column, texture column and row (the others 0) into span[3..5], and as
// its column beside a texture column too large for floats into span[6].
template <class L>
[[gnu::always_inline]] inline void steps_in_lanes(const std::int32_t* differences, const std::int32_t* counts,
                                                  std::int32_t* steps, std::int32_t* const* span, std::size_t n)
{
    using Int = typename L::Int;
    for (std::size_t i = 0; i < n; i += L::width) {
        alignas(64) std::int32_t difference[L::width], count[L::width], step[L::width];
        std::copy_n(differences + i, L::width, difference);
        std::copy_n(counts + i, L::width, count);
        L::store(step, fixed_steps<L>(L::load(difference), L::load(count)));
        std::copy_n(step, L::width, steps + i);
        const Int width = L::max(L::load(count), L::all(0)), zero = L::all(0);
        const Int numerator = L::template shift_left<16>(L::load(difference));
        const Int d = L::load(difference), rows = L::load(count), large = L::all(1 << 8);
        Int spans[7] = {span_steps<L>(numerator, zero, width).u, span_steps<L>(zero, numerator, width).v,
                        span_steps<L>(zero - numerator, zero, zero - width).u};
        // edge_steps takes anything but fixed_steps only for differences below 256 in magnitude.
        if (std::any_of(difference, difference + L::width, [](std::int32_t v) { return v > -300 && v < 300; })) {
            spans[3] = edge_steps<L>(d, zero, zero, rows).x;
            spans[4] = edge_steps<L>(zero, d, zero, rows).u;
            spans[5] = edge_steps<L>(zero, zero, d, rows).v;
            spans[6] = edge_steps<L>(d, large, zero, rows).x;
        } else {
            spans[3] = spans[4] = spans[5] = spans[6] = L::load(step);
        }
        for (int k = 0; k < 7; ++k) {
            L::store(step, spans[k]);
            std::copy_n(step, L::width, span[k] + i);
        }
    }
}

using StepsBuild = void (*)(const std::int32_t*, const std::int32_t*, std::int32_t*, std::int32_t* const*,
                            std::size_t);

[[gnu::flatten]] void steps_portable(const std::int32_t* d, const std::int32_t* c, std::int32_t* s,
                                     std::int32_t* const* p, std::size_t n)
{
    steps_in_lanes<lanes::Portable>(d, c, s, p, n);
}
#if defined(EMBERGLASS_X86_LANES)
[[gnu::flatten]] void steps_sse2(const std::int32_t* d, const std::int32_t* c, std::int32_t* s, std::int32_t* const* p,
                                 std::size_t n)
{
    steps_in_lanes<lanes::Sse2>(d, c, s, p, n);
}
[[gnu::target("avx2"), gnu::flatten]] void steps_avx2(const std::int32_t* d, const std::int32_t* c, std::int32_t* s,
                                                      std::int32_t* const* p, std::size_t n)
{
    steps_in_lanes<lanes::Avx2>(d, c, s, p, n);
}
[[gnu::target("avx512f"), gnu::flatten]] void steps_avx512(const std::int32_t* d, const std::int32_t* c,
                                                           std::int32_t* s, std::int32_t* const* p, std::size_t n)
{
    steps_in_lanes<lanes::Avx512>(d, c, s, p, n);
}
#endif

StepsBuild steps_build(LaneSet set)
{
    switch (set) {
#if defined(EMBERGLASS_X86_LANES)
    case LaneSet::sse2:
        return steps_sse2;
    case LaneSet::avx2:
        return steps_avx2;
    case LaneSet::avx512:
        return steps_avx512;
#endif
    default:
        return steps_portable;
    }
}

std::string lane_set_test_name(const testing::TestParamInfo<LaneSet>& set)
{
    return std::string(lane_set_name(set.param));
}

// Every lane set this processor has (the portable one among them), each holding the step of an
// edge and of a span to the division over the same pairs.
class RasterizerSteps : public testing::TestWithParam<LaneSet> {
protected:
    // A block of pairs at a time, so that tens of millions of them need little memory.
    void expect_divided_steps(const std::vector<std::int32_t>& differences, const std::vector<std::int32_t>& counts)
    {
        constexpr std::size_t block = 1 << 16;
        std::vector<std::int32_t> steps(block);
        std::array<std::vector<std::int32_t>, 7> span;
        span.fill(std::vector<std::int32_t>(block));
        std::array<std::int32_t*, 7> spans;
        std::transform(span.begin(), span.end(), spans.begin(), [](auto& v) { return v.data(); });
        constexpr std::array<const char*, 7> ways{"span's column",    "span's row",          "span from its other end",
                                                  "edge's column",    "edge's texture column", "edge's texture row",
                                                  "edge's column beside a large one"};
        for (std::size_t from = 0; from < differences.size(); from += block) {
            const std::size_t n = std::min(block, differences.size() - from);
            steps_build(GetParam())(differences.data() + from, counts.data() + from, steps.data(), spans.data(), n);
            for (std::size_t j = 0; j < n; ++j) {
                const std::int32_t difference = differences[from + j], count = counts[from + j];
                const std::int32_t divided = divided_step(difference, count);
                ASSERT_EQ(steps[j], divided) << difference << " in " << count;
                for (std::size_t k = 0; k < 3 && count > 0; ++k) {
                    ASSERT_EQ(span[k][j], divided) << ways[k] << ": " << difference << " in " << count;
                }
                for (std::size_t k = 3; k < ways.size() && count != 0; ++k) {
                    ASSERT_EQ(span[k][j], divided) << ways[k] << ": " << difference << " in " << count;
                }
            }
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Lanes, RasterizerSteps, testing::ValuesIn(lane_sets_available()), lane_set_test_name);

TEST_P(RasterizerSteps, EveryNumeratorGivesTheDividedStepForSmallCounts)
{
    // The shift keeps 16 bits of the difference, so -32768..32767 gives every numerator there
    // is; counts up to 1100 take in every width a span on the screen has and more.
    std::vector<std::int32_t> differences, counts;
    for (std::int32_t count = 1; count <= 1100; ++count) {
        for (std::int32_t difference = -32768; difference <= 32767; ++difference) {
            differences.push_back(difference);
            counts.push_back(count);
        }
    }
    expect_divided_steps(differences, counts);
}

TEST_P(RasterizerSteps, EveryCountGivesTheDividedStep)
{
    // Every count below 2^16, with the numerators where a rounding slip would show first (the
    // largest magnitudes, those just below a multiple of the count) and random ones.
    std::mt19937 random(77);
    std::uniform_int_distribution<std::int32_t> any_difference(-32768, 32767);
    std::vector<std::int32_t> differences, counts;
    for (std::int32_t count = 1; count < 65536; ++count) {
        std::array<std::int32_t, 16> some{-32768, 32767, -32767, 0, 1, -1, 128, -128, 65535, -65535};
        const std::int32_t below_multiple = static_cast<std::int32_t>((std::int64_t{count} * 3 - 1) >> 16);
        some[10] = below_multiple;
        some[11] = -below_multiple;
        for (std::size_t i = 12; i < some.size(); ++i) {
            some[i] = any_difference(random);
        }
        for (const std::int32_t difference : some) {
            differences.push_back(difference);
            counts.push_back(count);
        }
    }
    expect_divided_steps(differences, counts);
}

TEST_P(RasterizerSteps, SmallDifferencesGiveTheDividedStepForEveryCount)
{
    // A span's step takes floats where every difference of its lanes lies in -256..255: each of
    // them with every count below 2^16, in blocks of one count, so that the floats are taken.
    std::vector<std::int32_t> differences, counts;
    for (std::int32_t count = 1; count < 65536; ++count) {
        for (std::int32_t difference = -256; difference <= 255; ++difference) {
            differences.push_back(difference);
            counts.push_back(count);
        }
    }
    expect_divided_steps(differences, counts);
}

TEST_P(RasterizerSteps, CountsFarBeyondTheScreenGiveTheDividedStep)
{
    // Zero, negative (a wrapped height) and 2^16 and more come only from positions far beyond
    // what the projection makes; they still give the division's answer, -2^31 / -1 wrapped.
    constexpr std::array<std::int32_t, 10> some_counts{0,     -1,    -2,      -65535,    INT32_MIN,
                                                       65536, 65537, 1 << 30, INT32_MAX, 3};
    constexpr std::array<std::int32_t, 8> some_differences{0, 1, -1, 32767, -32768, INT32_MAX, INT32_MIN, 0x18000};
    std::vector<std::int32_t> differences, counts;
    for (const std::int32_t count : some_counts) {
        for (const std::int32_t difference : some_differences) {
            differences.push_back(difference);
            counts.push_back(count);
        }
    }
    differences.resize(96, 0);
    counts.resize(96, 1);
    expect_divided_steps(differences, counts);
}

// Random triangles over the whole range of projected positions, from pixel-sized to far larger
// than the screen, painted by the reference and by the rasterizer over the same picture, in
// every lane set this processor has.
class RasterizerLanes : public Rasterizer, public testing::WithParamInterface<LaneSet> {
protected:
    void SetUp() override
    {
        Rasterizer::SetUp();
        use_lane_set(GetParam());
    }

    // One triangle through draw_triangles, as the painter hands them over.
    static void draw_in_a_run(const TexTriangle& t, PixelQueue& queue)
    {
        const std::array<ScreenCorner, 3> corners{
            {{t.x0, t.y0, t.tu0, t.tv0}, {t.x1, t.y1, t.tu1, t.tv1}, {t.x2, t.y2, t.tu2, t.tv2}}};
        const CornerIndexes triangle{0, 1, 2};
        draw_triangles(corners.data(), {&triangle, 1}, t.texture, back_buffer, queue);
    }

    static void draw_in_a_run(const TexTriangle& t)
    {
        PixelQueue queue;
        draw_in_a_run(t, queue);
        paint_queued_pixels(queue, back_buffer);
    }
};

INSTANTIATE_TEST_SUITE_P(Lanes, RasterizerLanes, testing::ValuesIn(lane_sets_available()), lane_set_test_name);

TEST_P(RasterizerLanes, PaintsExactlyWhatTheReferencePaints)
{
    std::mt19937 random(31337);
    for (std::size_t i = 0; i < texture_.size(); ++i) {
        texture_[i] = static_cast<std::uint8_t>(random());
    }
    std::uniform_int_distribution<std::int32_t> coordinate(0, 128);
    std::uniform_int_distribution<std::int32_t> wild_coordinate(-70000, 70000);
    std::uniform_int_distribution<int> scale_choice(0, 4);
    reference::EdgeTable table{};
    std::array<std::uint8_t, screen_bytes> expected{};
    expected.fill(untouched);
    for (int i = 0; i < 20000; ++i) {
        // Positions around the screen within +-spread: mostly small triangles as objects have.
        constexpr std::array<std::int32_t, 5> spreads{40, 400, 4000, 32767, 32767};
        const std::int32_t spread = spreads[static_cast<std::size_t>(scale_choice(random))];
        std::uniform_int_distribution<std::int32_t> offset(-spread, spread);
        std::uniform_int_distribution<std::int32_t> position(-32768, 32767);
        const std::int32_t cx = std::uniform_int_distribution<std::int32_t>(-50, 370)(random);
        const std::int32_t cy = std::uniform_int_distribution<std::int32_t>(-50, 250)(random);
        const auto place = [&](std::int32_t centre) {
            return spread == 32767 ? position(random) : std::clamp(centre + offset(random), -32768, 32767);
        };
        const bool wild = i % 10 == 9;  // texture coordinates beyond 0..128 now and then
        const auto texel = [&] { return wild ? wild_coordinate(random) : coordinate(random); };
        TexTriangle t{};
        t.tu0 = texel(), t.tv0 = texel(), t.tu1 = texel(), t.tv1 = texel(), t.tu2 = texel(), t.tv2 = texel();
        t.x0 = place(cx), t.y0 = place(cy), t.x1 = place(cx), t.y1 = place(cy), t.x2 = place(cx), t.y2 = place(cy);
        t.texture = texture_.data();
        reference::draw_triangle(table, t, expected.data());
        draw_in_a_run(t);
        if (back_buffer != expected) {
            FAIL() << "triangle " << i << ": (" << t.x0 << ", " << t.y0 << ") (" << t.x1 << ", " << t.y1 << ") ("
                   << t.x2 << ", " << t.y2 << ") texture " << t.tu0 << " " << t.tv0 << " " << t.tu1 << " " << t.tv1
                   << " " << t.tu2 << " " << t.tv2;
        }
    }
}

// Corners at the ends of the 32-bit range: heights and widths that wrap, steps that are divided
// rather than multiplied, triangles on the screen whose other corners lie far beyond it. The
// rasterizer takes a shorter path for triangles wholly on the screen; these must not take it.
TEST_P(RasterizerLanes, PaintsWhatTheReferencePaintsAtTheEndsOfTheRange)
{
    std::mt19937 random(4242);
    for (std::size_t i = 0; i < texture_.size(); ++i) {
        texture_[i] = static_cast<std::uint8_t>(random());
    }
    constexpr std::array<std::int32_t, 16> values{INT32_MIN, INT32_MIN + 1, -2000000000, -1073741824, -65536, -32768,
                                                  -1,        0,             5,           199,         200,    319,
                                                  320,       1073741824,    2000000000,  INT32_MAX};
    std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
    std::uniform_int_distribution<std::int32_t> on_screen_x(0, 319), on_screen_y(0, 199), coordinate(0, 128);
    reference::EdgeTable table{};
    std::array<std::uint8_t, screen_bytes> expected{};
    expected.fill(untouched);
    for (int i = 0; i < 20000; ++i) {
        TexTriangle t{};
        t.tu0 = coordinate(random), t.tv0 = coordinate(random), t.tu1 = coordinate(random);
        t.tv1 = coordinate(random), t.tu2 = coordinate(random), t.tv2 = coordinate(random);
        std::array<std::int32_t*, 3> xs{&t.x0, &t.x1, &t.x2}, ys{&t.y0, &t.y1, &t.y2};
        for (std::size_t k = 0; k < 3; ++k) {
            // Each coordinate on the screen or at one of the ends, at random.
            *xs[k] = random() % 2 ? on_screen_x(random) : values[pick(random)];
            *ys[k] = random() % 2 ? on_screen_y(random) : values[pick(random)];
        }
        t.texture = texture_.data();
        reference::draw_triangle(table, t, expected.data());
        draw_in_a_run(t);
        if (back_buffer != expected) {
            FAIL() << "triangle " << i << ": (" << t.x0 << ", " << t.y0 << ") (" << t.x1 << ", " << t.y1 << ") ("
                   << t.x2 << ", " << t.y2 << ")";
        }
    }
}

// Triangles drawn through one queue, overlapping, in a sequence that fills the queue many times
// over, changes the texture now and then and mixes in triangles off the screen and with texture
// coordinates beyond 0..128: the picture is that of painting each triangle in turn.
TEST_P(RasterizerLanes, QueuedTrianglesPaintInTheOrderTheyWereDrawn)
{
    std::mt19937 random(2718);
    std::array<std::uint8_t, texture_block_bytes> other_texture{};
    for (std::size_t i = 0; i < texture_.size(); ++i) {
        texture_[i] = static_cast<std::uint8_t>(random());
        other_texture[i] = static_cast<std::uint8_t>(random());
    }
    std::uniform_int_distribution<std::int32_t> coordinate(0, 128), x(-20, 339), y(-20, 219), size(1, 120);
    reference::EdgeTable table{};
    std::array<std::uint8_t, screen_bytes> expected{};
    expected.fill(untouched);
    PixelQueue queue;
    long queued = 0;
    for (int i = 0; i < 3000; ++i) {
        TexTriangle t{};
        t.tu0 = coordinate(random), t.tv0 = coordinate(random), t.tu1 = coordinate(random);
        t.tv1 = coordinate(random), t.tu2 = coordinate(random), t.tv2 = coordinate(random);
        if (i % 17 == 0) {
            t.tu1 = 200;  // fetches wrapped into the texture block
        }
        const std::int32_t cx = x(random), cy = y(random), reach = size(random);
        std::uniform_int_distribution<std::int32_t> offset(-reach, reach);
        t.x0 = cx + offset(random), t.y0 = cy + offset(random), t.x1 = cx + offset(random);
        t.y1 = cy + offset(random), t.x2 = cx + offset(random), t.y2 = cy + offset(random);
        t.texture = (i / 7) % 2 ? other_texture.data() : texture_.data();
        reference::draw_triangle(table, t, expected.data());
        const std::uint32_t before = queue.count;
        draw_in_a_run(t, queue);
        queued += queue.count > before ? queue.count - before : 0;
    }
    paint_queued_pixels(queue, back_buffer);
    EXPECT_EQ(queue.count, 0u);
    EXPECT_GT(queued, 20 * static_cast<long>(pixel_queue_capacity));  // the queue filled again and again
    EXPECT_EQ(back_buffer, expected);
}

// Triangles handed over in runs of every length from one up, with shared corners as a painter's
// fans have them: small and large, thin, off the screen, with texture coordinates beyond 0..128
// now and then. The picture is that of painting each triangle in turn, whichever place in a run
// a triangle takes, and also with all of them in one call: more than a run of triangles, and
// more rows than the records hold at once.
TEST_P(RasterizerLanes, TrianglesHandedOverInRunsPaintAsOneByOne)
{
    std::mt19937 random(1618);
    for (std::size_t i = 0; i < texture_.size(); ++i) {
        texture_[i] = static_cast<std::uint8_t>(random());
    }
    std::vector<ScreenCorner> corners(600);
    std::uniform_int_distribution<std::int32_t> coordinate(0, 128), x(-30, 349), y(-30, 229), reach(0, 3);
    for (std::size_t k = 0; k < corners.size(); ++k) {
        constexpr std::array<std::int32_t, 4> spreads{3, 30, 150, 40000};
        const std::int32_t spread = spreads[static_cast<std::size_t>(reach(random))];
        std::uniform_int_distribution<std::int32_t> offset(-spread, spread);
        corners[k] = {160 + offset(random), 100 + offset(random), coordinate(random), coordinate(random)};
        if (k % 23 == 0) {
            corners[k].u = 300;  // fetches wrapped into the texture block
        }
    }
    std::uniform_int_distribution<std::uint16_t> corner(0, static_cast<std::uint16_t>(corners.size() - 1));
    std::vector<CornerIndexes> triangles(4000);
    for (CornerIndexes& t : triangles) {
        // Neighbours now and then, as the corners of a fan are.
        t.a = corner(random);
        t.b = random() % 2 ? static_cast<std::uint16_t>((t.a + 1) % corners.size()) : corner(random);
        t.c = corner(random);
    }
    reference::EdgeTable table{};
    std::array<std::uint8_t, screen_bytes> expected{};
    expected.fill(untouched);
    for (const CornerIndexes& t : triangles) {
        const ScreenCorner &a = corners[t.a], &b = corners[t.b], &c = corners[t.c];
        reference::draw_triangle(table, {a.u, a.v, b.u, b.v, c.u, c.v, a.x, a.y, b.x, b.y, c.x, c.y, texture_.data()},
                                 expected.data());
    }
    PixelQueue queue;
    for (std::size_t from = 0, length = 1; from < triangles.size(); from += length, ++length) {
        length = std::min(length, triangles.size() - from);
        draw_triangles(corners.data(), {triangles.data() + from, length}, texture_.data(), back_buffer, queue);
    }
    paint_queued_pixels(queue, back_buffer);
    EXPECT_EQ(back_buffer, expected);

    back_buffer.fill(untouched);
    draw_triangles(corners.data(), triangles, texture_.data(), back_buffer, queue);
    paint_queued_pixels(queue, back_buffer);
    EXPECT_EQ(back_buffer, expected);
}

}  // namespace
}  // namespace emberglass::render
