// Rounding to whole units: halves away from zero, pulled in toward the origin past the distance
// limit; and the clean-up after it: merged vertices, dropped degenerate and repeated faces, bent
// and concave faces split, every face started where its first three corners make a normal.
#include "v10tool/rounding.h"

#include <gtest/gtest.h>

#include "v10tool/faces.h"

namespace emberglass::tools {
namespace {

// Checks rounding at two levels: single points through whole_units, then whole models through
// round_to_whole_units, which returns the cleaned object with counts of what it changed. The faces
// that remain are examined with the same face checks the tools use, so the counts and the geometry
// have to agree.
TEST(Rounding, CoordinatesRoundToTheNearestWholeUnitHalvesAwayFromZero)
{
    struct Case {
        Vector in;
        Position out;
        std::size_t pulled_in;
    };
    constexpr Case cases[]{
        {{0.5, -0.5, 1.5}, {1, -1, 2}, 0},
        {{2.5, -2.5, 0.49999}, {3, -3, 0}, 0},
        {{-0.4, 0.4, -1.6}, {0, 0, -2}, 0},
        {{1023.4, 0, 0}, {1023, 0, 0}, 0},
        // Rounded to 1024 the vertex would be refused (1024^2 > 1048320): toward zero instead.
        {{1023.6, 0, 0}, {1023, 0, 0}, 1},
        {{-1023.5, 0, 0}, {-1023, 0, 0}, 1},
        // 724^2 + 724^2 = 1048352 is past the limit too; 723^2 + 723^2 is not.
        {{723.6, -723.6, 0.4}, {723, -723, 0}, 1},
        {{723.4, -723.4, 0.6}, {723, -723, 1}, 0},
    };
    // The counter is passed by reference and starts from 0 for each case, so it shows whether this
    // one point was pulled in.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << ", " << c.in.y << ", " << c.in.z);
        std::size_t pulled_in = 0;
        EXPECT_EQ(whole_units(c.in, pulled_in), c.out);
        EXPECT_EQ(pulled_in, c.pulled_in);
    }
}

TEST(Rounding, WhatRoundingBreaksIsCleanedUp)
{
    struct Case {
        const char* what;
        Model model;
        std::size_t faces, vertices, collapsed, flattened, split;
    };
    // The last numbers are faces, vertices, collapsed, flattened and split. In the collapsed case
    // points 3 and 4 both round to the origin, so face {0, 3, 4} has no three distinct corners
    // left. In the repeated case point 3 becomes (0, 10, 0), which is vertex 2, and {2, 0, 1} is
    // {0, 1, 2} started elsewhere; it counts as flattened. A split counts once for the face, not
    // once per piece.
    const std::vector<Case> cases{
        {"a flat square stays one face", {{{0.2, 0, 0}, {10.3, 0, 0}, {10, 9.8, 0}, {0, 10, 0.4}}, {{0, 1, 2, 3}}},
         1, 4, 0, 0, 0},
        {"points that round together become one vertex",
         {{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10.2, 0.1, 0}, {0, 0, 10}}, {{0, 1, 2}, {0, 3, 4}}}, 2, 4, 0, 0, 0},
        {"a triangle that rounds onto two points is dropped",
         {{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0.3, 0.2, 0}, {0.1, 0.4, 0}}, {{0, 1, 2}, {0, 3, 4}}}, 1, 3, 1, 0, 0},
        {"a triangle whose corners round onto one line is dropped",
         {{{0, 0, 0}, {5, 0.3, 0}, {10, -0.2, 0}, {0, 10, 0}}, {{0, 1, 2}, {0, 2, 3}}}, 1, 4, 0, 1, 0},
        {"a face that rounds onto another is dropped",
         {{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0.1, 10.2, 0}}, {{0, 1, 2}, {3, 0, 1}}}, 1, 3, 0, 1, 0},
        {"a bent quadrilateral is split in two",
         {{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 30}}, {{0, 1, 2, 3}}}, 2, 4, 0, 0, 1},
        {"a concave quadrilateral is split in two",
         {{{0, 0, 0}, {100, 50, 0}, {0, 100, 0}, {30, 50, 0}}, {{0, 1, 2, 3}}}, 2, 4, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rounded rounded = round_to_whole_units(c.model, c.model.faces);
        EXPECT_EQ(rounded.object.faces.size(), c.faces);
        EXPECT_EQ(rounded.object.vertices.size(), c.vertices);
        EXPECT_EQ(rounded.collapsed, c.collapsed);
        EXPECT_EQ(rounded.flattened, c.flattened);
        EXPECT_EQ(rounded.split, c.split);
        EXPECT_EQ(rounded.pulled_in, 0u);
        // Holds for every face that is left, whichever path it took: splitting or dropping must
        // not leave a face the demo would show badly.
        for (const Corners& face : rounded.object.faces) {
            const FaceShape shape = examine_face(rounded.object, face);
            EXPECT_FALSE(shape.collinear_start || shape.not_flat || shape.concave);
        }
    }
}

TEST(Rounding, AFaceStartsWhereItsFirstThreeCornersMakeANormal)
{
    // Corners 0, 1 and 2 lie on one side: as given, the demo would find the normal (0, 0, 0).
    const Model model{{{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {{0, 1, 2, 3, 4}}};
    const Rounded rounded = round_to_whole_units(model, model.faces);
    ASSERT_EQ(rounded.object.faces.size(), 1u);
    const Corners& face = rounded.object.faces[0];
    // All five corners must remain, the straight one at (5, 0, 0) included: the face is started
    // elsewhere, not simplified.
    ASSERT_EQ(face.size(), 5u);
    EXPECT_EQ(rounded.split, 0u);
    const Vector normal = demo_normal(rounded.object, face);
    EXPECT_GT(normal.z, 0) << "the winding is kept and the normal is not (0, 0, 0)";
    // Starting at (5, 0, 0) would also give a usable normal, but its cross product is only 5 * 10
    // = 50, against 10 * 10 = 100 from (10, 0, 0), so a normal that is merely not zero does not
    // satisfy this.
    EXPECT_EQ(rounded.object.vertices[static_cast<std::size_t>(face[0])], (Position{10, 0, 0}))
        << "a corner with a square turn leads";
}

TEST(Rounding, VerticesPastTheLimitAreCounted)
{
    // The first two points would round to 1024 and are pulled in to 1023; 1023.2 rounds to 1023 by
    // itself and is not counted.
    const Model model{{{1023.7, 0, 0}, {0, 1023.6, 0}, {0, 0, 1023.2}}, {{0, 1, 2}}};
    const Rounded rounded = round_to_whole_units(model, model.faces);
    EXPECT_EQ(rounded.pulled_in, 2u);
    for (const Position& p : rounded.object.vertices) {
        EXPECT_LE(squared_radius(p), 1048320);
    }
}

}  // namespace
}  // namespace emberglass::tools
