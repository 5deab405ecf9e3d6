#include "render/rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "support.h"

namespace emberglass::render {
namespace {

constexpr std::uint8_t untouched = 0xEE;

class Rasterizer : public testing::Test {
protected:
    void SetUp() override
    {
        testing_support::reset_all_state();
        state.BackBuffer.fill(untouched);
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

    static std::uint8_t pixel(int x, int y) { return state.BackBuffer[static_cast<std::size_t>(y * 320 + x)]; }
    static long painted() { return std::count_if(state.BackBuffer.begin(), state.BackBuffer.end(), [](auto p) { return p != untouched; }); }

    std::array<std::uint8_t, texture_block_bytes> texture_{};
};

TEST_F(Rasterizer, SmallRightTrianglePaintsTopRowsAndLeftEnds)
{
    draw_triangle(flat(0, 0, 10, 0, 0, 10));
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
    draw_triangle(flat(13, 7, 90, 40, 30, 120));
    const auto reference = state.BackBuffer;
    std::array<int, 3> order{0, 1, 2};
    do {
        state.BackBuffer.fill(untouched);
        const auto& a = corners[static_cast<std::size_t>(order[0])];
        const auto& b = corners[static_cast<std::size_t>(order[1])];
        const auto& c = corners[static_cast<std::size_t>(order[2])];
        draw_triangle(flat(a[0], a[1], b[0], b[1], c[0], c[1]));
        EXPECT_EQ(state.BackBuffer, reference) << order[0] << order[1] << order[2];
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
        state.BackBuffer.fill(untouched);
        draw_triangle(flat(c.x0, c.y0, c.x1, c.y1, c.x2, c.y2));
        EXPECT_EQ(painted(), 0);
    }
}

TEST_F(Rasterizer, ScreenEdgesClipWithoutTouchingColumn319)
{
    draw_triangle(flat(-50, -50, 400, -50, 100, 400));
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
    draw_triangle(ramp_triangle(100));  // wholly on screen
    std::array<std::uint8_t, 30> unclipped{};
    for (int i = 0; i < 30; ++i) {
        unclipped[static_cast<std::size_t>(i)] = pixel(100 + i, 10);
    }
    state.BackBuffer.fill(untouched);
    draw_triangle(ramp_triangle(0));  // its left part off screen
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(pixel(i, 10), unclipped[static_cast<std::size_t>(i)]) << "column " << i;
    }
}

TEST_F(Rasterizer, ARowReachedByOneEdgeOnlyPaintsNothing)
{
    // The apex row gets a single end from the two edges meeting there.
    draw_triangle(flat(50, 10, 80, 60, 20, 60));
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
            state.BackBuffer.fill(0);
            const auto& a = points[0];
            const auto& b = points[static_cast<std::size_t>(k)];
            const auto& c = points[static_cast<std::size_t>(k + 1)];
            draw_triangle(flat(a[0], a[1], b[0], b[1], c[0], c[1], 1));
            for (std::size_t i = 0; i < hits.size(); ++i) {
                hits[i] += state.BackBuffer[i];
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
        draw_triangle(t);
    }
    for (int y = 0; y < 200; ++y) {
        ASSERT_EQ(pixel(319, y), untouched) << y;
    }
}

}  // namespace
}  // namespace emberglass::render
