/*
 * Checks the turning and projection of mesh vertices, the screen bounds that come out of it, and
 * the turning of normals. Tests put vertices and a pose into one shared frame, run the transform
 * or the normal rotation on it, and read the results back from the same vertices. Expected values
 * come from small hand-worked cases, from properties that hold at many angles, and from a portable
 * run that the other lane sets must match byte for byte.
 */
#include "geometry/transform.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "basics/lane_sets.h"
#include "support/support.h"

namespace emberglass::geometry {
namespace {

using testing_support::add_vertex;

class Transform : public testing::Test {
protected:
    // The frame is a static object shared by the tests, so vertices, angles or a changed view
    // distance would carry over into the next test without this reset.
    void SetUp() override { testing_support::reset_all_state(); }

    // Angles count 1024 to a full turn, so 256 is a quarter turn.
    static void set_angles(int x, int y, int z)
    {
        frame.pose.angle_x = x;
        frame.pose.angle_y = y;
        frame.pose.angle_z = z;
    }

    // Writes the turned position, screen position and depth into each vertex, sets the frame's
    // bounds and widens its dirty rectangle. Normals are left to rotate().
    static void transform() { transform_vertices(frame.mesh, frame.pose, frame.frame_bounds, frame.dirty_rect); }
    static void rotate() { rotate_normals(frame.mesh, frame.pose); }

    static inline app::FrameState& frame = testing_support::test_frame;

    static const mesh::Vertex& vertex(int i) { return frame.mesh.vertices[static_cast<std::size_t>(i)]; }
};

// At depth -1024, 100 units move a point 25 pixels across but only 20 down or up, so x = 100 lands
// at 160 - 25 = 135 and z = 100 at 100 - 20 = 80.
TEST_F(Transform, ProjectsKnownPointsAtAngleZero)
{
    struct Case {
        int x, y, z;
        int sx, sy, depth;
    };
    constexpr std::array<Case, 6> cases{{
        {0, 0, 0, 160, 100, -1024},
        {100, 0, 0, 135, 100, -1024},   // model x goes left
        {-100, 0, 0, 185, 100, -1024},
        {0, 0, 100, 160, 80, -1024},    // model z goes up
        {0, 0, -100, 160, 120, -1024},
        {0, 100, 0, 160, 100, -924},    // model y comes toward the viewer
    }};
    for (const Case& c : cases) {
        add_vertex(c.x, c.y, c.z);
    }
    transform();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ", " << c.z << ")");
        const mesh::Vertex& v = vertex(static_cast<int>(i));
        EXPECT_EQ(v.sx, c.sx);
        EXPECT_EQ(v.sy, c.sy);
        EXPECT_EQ(v.depth, c.depth);
        // At angle zero the turn only exchanges y and z.
        EXPECT_EQ(v.tx, v.x);
        EXPECT_EQ(v.ty, v.z);
        EXPECT_EQ(v.tz, v.y);
    }
}

TEST_F(Transform, QuarterTurnsMoveDepthAsExpected)
{
    add_vertex(100, 0, 0);
    set_angles(0, 256, 0);
    transform();
    EXPECT_EQ(vertex(0).tz, 100 * 65536);
    EXPECT_EQ(vertex(0).depth, -924);

    // Emptying the mesh makes the next added vertex number 0 again, which is the one the checks
    // below read.
    frame.mesh = {};
    add_vertex(0, 0, 100);
    set_angles(256, 0, 0);
    transform();
    EXPECT_EQ(vertex(0).tz, -100 * 65536);
    EXPECT_EQ(vertex(0).depth, -1124);
}

// Turned coordinates are 16.16 fixed point. Here tz is -8636172 / 65536, about -131.78, and the
// depth is -132 - 1024 = -1156; cutting toward zero would give -1155.
TEST_F(Transform, GeneralTurnMatchesWorkedExample)
{
    add_vertex(200, -150, 300);
    set_angles(40, 60, 80);
    transform();
    const mesh::Vertex& v = vertex(0);
    EXPECT_EQ(v.tx, 7463331);
    EXPECT_EQ(v.ty, 22905468);
    EXPECT_EQ(v.tz, -8636172);
    EXPECT_EQ(v.sx, 134);
    EXPECT_EQ(v.sy, 38);
    EXPECT_EQ(v.depth, -1156);
}

TEST_F(Transform, OriginStaysAtTheCentreAtEveryAngle)
{
    add_vertex(0, 0, 0);
    for (int a = 0; a < 1024; a += 6) {
        set_angles(a, (a * 7) % 1024, (a * 13) % 1024);
        transform();
        ASSERT_EQ(vertex(0).sx, 160);
        ASSERT_EQ(vertex(0).sy, 100);
        ASSERT_EQ(vertex(0).depth, -1024);
    }
}

TEST_F(Transform, NoVerticesLeaveEmptyBoundsAndTheDirtyRectangleAlone)
{
    frame.dirty_rect = {10, 20, 30, 40};
    transform();
    // The order is top, bottom, left, right. With no vertices the bounds stay inside out, top 200
    // above bottom 0 and left 320 beyond right 0, so taking minima and maxima with them changes no
    // rectangle on the screen.
    EXPECT_EQ(frame.frame_bounds, (ScreenRect{200, 0, 320, 0}));
    EXPECT_EQ(frame.dirty_rect, (ScreenRect{10, 20, 30, 40}));
}

TEST_F(Transform, TheDirtyRectangleTakesTheBoundsBeforeTheyAreClipped)
{
    add_vertex(1000, 0, 0);  // far left of the screen
    add_vertex(0, 0, 0);
    frame.dirty_rect = {100, 100, 150, 150};
    transform();
    EXPECT_LT(vertex(0).sx, 0);
    // The far vertex lands near 160 - 250 = -90. The dirty rectangle keeps that negative left
    // edge, while the frame's bounds are cut to 0; both take their right edge, 160, from the
    // vertex at the origin.
    EXPECT_EQ(frame.dirty_rect, (ScreenRect{100, 100, vertex(0).sx, 160}));
    EXPECT_EQ(frame.frame_bounds, (ScreenRect{100, 100, 0, 160}));
}

// Each of the three steps can lose a unit or two to the truncated tables and the rounding.
TEST_F(Transform, TurnedUnitNormalsKeepTheirLength)
{
    const int v = add_vertex(0, 0, 0);
    auto& n = frame.mesh.vertices[static_cast<std::size_t>(v)];
    n.nx = 37837;  // about (1, 1, 1) / sqrt(3)
    n.ny = 37837;
    n.nz = 37837;
    for (int a = 0; a < 1024; a += 4) {
        set_angles(a, (a * 3) % 1024, (a * 5) % 1024);
        rotate();
        // The squares are summed as doubles because a length near 65536 squares to about 2^32, too
        // large for 32-bit integers.
        const double length = std::sqrt(double(n.rnx) * n.rnx + double(n.rny) * n.rny + double(n.rnz) * n.rnz);
        ASSERT_NEAR(length, std::sqrt(3.0) * 37837, 8.0) << "angle " << a;
    }
}


}  // namespace
}  // namespace emberglass::geometry

namespace emberglass::geometry {
namespace {

// Whatever reaches the store (the loader keeps vertices well inside the limit), the projection
// has a defined result and screen positions stay in the ranges the shifts allow.
TEST_F(Transform, ExtremePositionsProjectIntoTheShiftRanges)
{
    // These are raw 16.16 values, written straight into the vertices because add_vertex takes
    // whole units. 67108864 is 1024 units: as y at angle zero it cancels the view distance of 1024
    // and leaves a depth of 0.
    constexpr std::array<std::int32_t, 7> values{INT32_MIN, -2147418112, -65536, 0, 65536, 67108864, INT32_MAX};
    for (const std::int32_t x : values) {
        for (const std::int32_t y : values) {
            for (const std::int32_t z : values) {
                const int i = frame.mesh.vertex_count++;
                auto& v = frame.mesh.vertices[static_cast<std::size_t>(i)];
                v.x = x;
                v.y = y;
                v.z = z;
            }
        }
    }
    for (int a = 0; a < 1024; a += 37) {
        set_angles(a, (a * 5) % 1024, (a * 11) % 1024);
        transform();
        for (int i = 0; i < frame.mesh.vertex_count; ++i) {
            const mesh::Vertex& v = vertex(i);
            // The limits are the screen centre plus a signed 16-bit offset: 160 - 32768 = -32608
            // and 160 + 32767 = 32927 across, 100 - 32768 = -32668 and 100 + 32767 = 32867 down.
            ASSERT_GE(v.sx, -32608);
            ASSERT_LE(v.sx, 32927);
            ASSERT_GE(v.sy, -32668);
            ASSERT_LE(v.sy, 32867);
        }
    }
}


// Every lane set gives every field and the bounds exactly as one by one: objects as the
// loader takes them, positions and normals anywhere in 32 bits (quotients the doubles cannot
// give exactly fall back to one by one), a view distance that makes divisors zero, and counts
// that leave a part block.
TEST_F(Transform, EveryLaneSetTurnsAndProjectsAsOneByOne)
{
    std::mt19937 random(8);
    std::uniform_int_distribution<std::int32_t> near(-600 * 65536, 600 * 65536), any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<std::int32_t> unit(-65536, 65536);
    constexpr std::array<std::int32_t, 7> ends{INT32_MIN, -2147418112, -65536, 0, 65536, 67108864, INT32_MAX};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        testing_support::reset_all_state();
        const bool wild = round % 3 == 2;
        // Every fourth round has only 1 to 13 vertices, such as 4 in round 3; the others stop up
        // to 7 short of a full store, so the last block is filled to different degrees.
        frame.mesh.vertex_count = round % 4 == 3 ? 1 + round % 13 : mesh::max_vertices - round % 8;
        for (int i = 0; i < frame.mesh.vertex_count; ++i) {
            mesh::Vertex& v = frame.mesh.vertices[static_cast<std::size_t>(i)];
            const auto position = [&] { return wild ? (random() % 4 ? any(random) : ends[random() % 7]) : near(random); };
            v.x = position(), v.y = position(), v.z = position();
            v.nx = wild ? any(random) : unit(random), v.ny = wild ? any(random) : unit(random);
            v.nz = wild ? any(random) : unit(random);
        }
        set_angles(static_cast<int>(random() % 1024), static_cast<int>(random() % 1024),
                   static_cast<int>(random() % 1024));
        if (round % 5 == 4) {
            frame.pose.view_z = 0;  // a divisor of zero wherever a turned z is zero: at the origin
            for (int i = 0; i < frame.mesh.vertex_count; i += 11) {
                mesh::Vertex& v = frame.mesh.vertices[static_cast<std::size_t>(i)];
                v.x = v.y = v.z = 0;
            }
        }
        // Taken before any pass, so that every lane set starts from the same bytes as the portable
        // run.
        const auto vertices = frame.mesh.vertices;

        use_lane_set(LaneSet::portable);
        transform();
        rotate();
        const auto expected = frame.mesh.vertices;
        const ScreenRect expected_bounds = frame.frame_bounds;

        for (const LaneSet set : lane_sets_available()) {
            SCOPED_TRACE(lane_set_name(set));
            // This also wipes the previous pass's results; otherwise a field that a lane set
            // failed to write could still hold the right value and pass.
            frame.mesh.vertices = vertices;
            use_lane_set(set);
            transform();
            rotate();
            EXPECT_EQ(frame.frame_bounds, expected_bounds);
            for (int i = 0; i < frame.mesh.vertex_count; ++i) {
                // Comparing whole vertices covers the inputs too, so a lane set that disturbs a
                // position or normal fails as well.
                ASSERT_EQ(std::memcmp(&frame.mesh.vertices[static_cast<std::size_t>(i)],
                                      &expected[static_cast<std::size_t>(i)], sizeof(mesh::Vertex)),
                          0)
                    << "vertex " << i;
            }
        }
    }
    // The chosen lane set stays in force after the loop, so later tests would otherwise run on
    // whichever came last.
    use_lane_set(widest_lane_set());
}

}  // namespace
}  // namespace emberglass::geometry
