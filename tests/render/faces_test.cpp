/*
 * Checks the way faces go from the mesh to the back buffer: the visible ones are chosen by
 * winding, sorted by depth and painted with a texture whose coordinates come from the normals.
 * Vertices are placed directly in screen coordinates, so no transform runs. The tests call one
 * stage at a time on a shared frame and fill in by hand what an earlier stage would have left. The
 * sort is also compared with a plain stable insertion sort, and the texture coordinate with a
 * separate formula.
 */
#include "render/faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <vector>

#include "support/support.h"

namespace emberglass::render {
namespace {

using testing_support::add_face;

// The frame the tests fill and draw.
app::FrameState& frame = testing_support::test_frame;

class Faces : public testing::Test {
protected:
    // The tests share one frame and name vertices and faces by index, so counting must start at 0
    // again for each of them.
    void SetUp() override { testing_support::reset_all_state(); }

    // A vertex placed directly on the screen.
    static int screen_vertex(int sx, int sy, int depth = -1000, int rnx = 0, int rny = 0)
    {
        // The old count becomes the index, so vertices are numbered in the order of the calls.
        const int index = frame.mesh.vertex_count++;
        auto& v = frame.mesh.vertices[static_cast<std::size_t>(index)];
        v.sx = sx;
        v.sy = sy;
        v.depth = depth;
        v.rnx = rnx;
        v.rny = rny;
        return index;
    }

    static std::vector<std::int32_t> visible()
    {
        // Entries past visible_count are not part of the list and must stay out of the
        // comparisons.
        return {frame.face_order.visible_faces.begin(), frame.face_order.visible_faces.begin() + frame.face_order.visible_count};
    }
};

TEST_F(Faces, OnlyCounterClockwiseFacesAreVisible)
{
    // Rows grow downward: from a, b lies 20 up and c 25 to the left. The turn a, b, c has the
    // cross product 0 * 0 - (-20) * (-25) = -500, and a, c, b has +500.
    const int a = screen_vertex(160, 100), b = screen_vertex(160, 80), c = screen_vertex(135, 100);
    const int d = screen_vertex(100, 100);
    add_face({a, b, c});     // counter-clockwise on the screen
    add_face({a, c, b});     // clockwise
    add_face({a, c, d});     // on one line: seen edge-on
    add_face({a, b, c, d});  // only the first three corners decide
    // Vertex 0 is a, so this face is tested as the triangle a, b, a, which has no area.
    add_face({a, b});        // two corners: its third slot names vertex 0
    select_visible_faces(frame.mesh, frame.face_order);
    EXPECT_EQ(visible(), (std::vector<std::int32_t>{0, 3}));
}

TEST_F(Faces, FarCornersDoNotOverflowTheVisibilityTest)
{
    // Products of about 4e18: beyond 32 bits, inside 64.
    const int a = screen_vertex(-1000000000, 1000000000), b = screen_vertex(1000000000, 1000000000);
    const int c = screen_vertex(0, -1000000000);
    add_face({a, b, c});  // counter-clockwise on the screen: visible
    add_face({a, c, b});
    // Beyond even 64 bits the test still has a defined answer (the sanitizers watch).
    const int d = screen_vertex(INT32_MIN, INT32_MAX), e = screen_vertex(INT32_MAX, INT32_MAX);
    const int f = screen_vertex(INT32_MIN, INT32_MIN);
    // Differences here reach 2^32 - 1, and a product of two is about 1.8e19, so the checks below
    // leave open whether face 2 is visible.
    add_face({d, e, f});
    select_visible_faces(frame.mesh, frame.face_order);
    const std::vector<std::int32_t> seen = visible();
    ASSERT_GE(seen.size(), 1u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 0);
}

TEST_F(Faces, SortedFarthestFirstWithTiesInFaceOrder)
{
    const int top = screen_vertex(100, 10), left = screen_vertex(50, 90), right = screen_vertex(150, 90);
    frame.mesh.vertices[static_cast<std::size_t>(top)].depth = -900;
    frame.mesh.vertices[static_cast<std::size_t>(left)].depth = -1100;
    frame.mesh.vertices[static_cast<std::size_t>(right)].depth = -1000;
    // Keys use every corner: 2 * (min + max) over the listed corners.
    add_face({top, left, right});         // 2 * (-1100 - 900) = -4000
    add_face({right, top, left});         // the same corners, the same key
    const int near = screen_vertex(100, 50, -500);
    add_face({near, left, right});        // 2 * (-1100 - 500) = -3200
    const int far = screen_vertex(100, 50, -1500);
    add_face({far, left, right});         // 2 * (-1500 - 1000) = -5000
    add_face({top, left, right, far});    // 2 * (-1500 - 900) = -4800
    // The list is filled by hand, so winding plays no part, and faces 0 and 1 must keep this order
    // when their keys tie.
    frame.face_order.visible_count = 5;
    frame.face_order.visible_faces = {0, 1, 2, 3, 4};
    sort_faces(frame.mesh, frame.face_order);
    EXPECT_EQ(frame.mesh.faces[0].depth_key, -4000);
    EXPECT_EQ(frame.mesh.faces[2].depth_key, -3200);
    EXPECT_EQ(visible(), (std::vector<std::int32_t>{3, 4, 0, 1, 2}));
    EXPECT_EQ(compare_faces(frame.mesh, frame.face_order.visible_faces[0], frame.face_order.visible_faces[1]), -1);
    EXPECT_EQ(compare_faces(frame.mesh, frame.face_order.visible_faces[2], frame.face_order.visible_faces[3]), 0);
    EXPECT_EQ(compare_faces(frame.mesh, frame.face_order.visible_faces[4], frame.face_order.visible_faces[0]), 1);
}

// The order of a stable insertion sort by compare_faces: what the painter must get.
std::vector<std::int32_t> insertion_sorted(std::vector<std::int32_t> list)
{
    for (std::size_t i = 1; i < list.size(); ++i) {
        const std::int32_t entry = list[i];
        std::size_t j = i;
        // Strictly greater, so an entry stops behind an equal one and ties keep their order; with
        // >= they would come out reversed.
        while (j > 0 && compare_faces(frame.mesh, list[j - 1], entry) > 0) {
            list[j] = list[j - 1];
            --j;
        }
        list[j] = entry;
    }
    return list;
}

TEST_F(Faces, SortGivesTheInsertionSortOrderTiesIncluded)
{
    // Full and partial lists, keys from a handful of values (many ties) to any 32-bit key (the
    // wrapped sums of depths far outside the loader's range), in face order, reversed, shuffled.
    std::mt19937 random(99);
    for (int trial = 0; trial < 300; ++trial) {
        testing_support::reset_all_state();
        const int faces = 1 + trial % mesh::max_faces;
        const std::int32_t spread = std::array<std::int32_t, 4>{2, 30, 5000, INT32_MAX}[static_cast<std::size_t>(trial % 4)];
        std::uniform_int_distribution<std::int32_t> depth(-spread, spread);
        for (int f = 0; f < faces; ++f) {
            const int a = screen_vertex(0, 0, depth(random)), b = screen_vertex(0, 0, depth(random));
            // Repeating a leaves two depths to decide the key, 2 * (a + b). With spread 2 that is
            // one of nine values from -8 to 8, so a list of ten or more faces must contain ties.
            add_face({a, b, a});
        }
        std::vector<std::int32_t> list(static_cast<std::size_t>(faces));
        std::iota(list.begin(), list.end(), 0);
        if (trial % 3 == 1) {
            std::reverse(list.begin(), list.end());
        } else if (trial % 3 == 2) {
            std::shuffle(list.begin(), list.end(), random);
            // Cutting after the shuffle leaves a random half of the faces, so the list has gaps in
            // its indices; five entries become two.
            list.resize(list.size() / 2);
        }
        std::copy(list.begin(), list.end(), frame.face_order.visible_faces.begin());
        frame.face_order.visible_count = static_cast<std::int32_t>(list.size());
        sort_faces(frame.mesh, frame.face_order);
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        // sort_faces reorders visible_faces in place, so the reference starts from the untouched
        // copy in list.
        ASSERT_EQ(visible(), insertion_sorted(list));
    }
}

TEST_F(Faces, EnvironmentCoordinatesSpanTheTexture)
{
    struct Case {
        std::int32_t component, coordinate;
    };
    // The coordinate falls as the component grows and rounds down: 1 gives -1 + 64 = 63, but -1
    // gives 0 + 64 = 64. Both ends, 0 and 128, can occur.
    constexpr std::array<Case, 7> cases{{{65536, 0}, {0, 64}, {-65536, 128}, {1, 63}, {-1, 64}, {1024, 63}, {-1024, 65}}};
    for (const Case& c : cases) {
        EXPECT_EQ(environment_coordinate(c.component), c.coordinate) << c.component;
    }
    // Integer division truncates toward zero, so a positive n is rounded up before it is negated:
    // 1025 gives -(2048 / 1024) + 64 = 62. For the other values plain division already rounds
    // down.
    for (std::int32_t n = -65536; n <= 65536; ++n) {
        // floor(-n / 1024) + 64
        const std::int32_t expected = (-n >= 0 ? -n / 1024 : -((n + 1023) / 1024)) + 64;
        ASSERT_EQ(environment_coordinate(n), expected) << n;
    }
}

TEST_F(Faces, AQuadrilateralIsPaintedAsAFanFromItsFirstCorner)
{
    frame.back_buffer.fill(0xEE);
    // With a uniform block the painted value is 9 whichever texel is picked, and it differs from
    // the 0xEE of untouched pixels.
    std::fill(frame.fire.block.begin(), frame.fire.block.end(), std::uint8_t{9});
    const int a = screen_vertex(20, 20), b = screen_vertex(20, 80), c = screen_vertex(120, 80);
    const int d = screen_vertex(120, 20);
    add_face({a, b, c, d});
    frame.face_order.visible_faces[0] = 0;
    frame.face_order.visible_count = 1;
    draw_faces(frame.mesh, frame.face_order, frame.fire.block.data(), frame.paint_list, frame.back_buffer);
    // (0, 1, 2) and (0, 2, 3) cover the rectangle's columns 20..119 of rows 20..79 once.
    long painted = 0;
    // Column 120 and row 80 hold corners but stay unpainted. A gap along the diagonal shared by
    // the two triangles would fail at its pixel.
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= 20 && x < 120 && y >= 20 && y < 80;
            const bool on = frame.back_buffer[static_cast<std::size_t>(y * 320 + x)] == 9;
            painted += on;
            ASSERT_EQ(on, inside) << x << ", " << y;
        }
    }
    EXPECT_EQ(painted, 100 * 60);
}

}  // namespace
}  // namespace emberglass::render
