// convert's first passes on a model as read: a point with a coordinate that is not a finite
// number is named (which vertex, which coordinate) before any pass can take it for a place;
// points at one place become one, numbered as they first come; faces that repeat another, in
// either winding and from any corner, or whose corners lie on one line, are dropped, and the rest
// keep their order.
#include "v10tool/model.h"

#include <gtest/gtest.h>

#include <limits>

#include "v10tool/errors.h"

namespace emberglass::tools {
namespace {

TEST(Model, TheFirstPointThatIsNotAPlaceIsNamed)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr double largest = std::numeric_limits<double>::max();
    struct Case {
        const char* what;
        std::vector<Vector> points;
        std::string problem;
    };
    const std::vector<Case> cases{
        {"finite points, the largest among them", {{0, 0, 0}, {largest, -largest, 1e-300}}, ""},
        {"no points", {}, ""},
        {"not a number", {{0, 0, 0}, {1, nan, 0}},
         "vertex 1 (in the importer's order, from 0) is at (1, nan, 0): its y is not a finite number"},
        {"infinite", {{infinity, 0, 0}},
         "vertex 0 (in the importer's order, from 0) is at (inf, 0, 0): its x is not a finite number"},
        {"below every number", {{0.5, 2, 3}, {4, 5, -infinity}},
         "vertex 1 (in the importer's order, from 0) is at (4, 5, -inf): its z is not a finite number"},
        {"the first of several, and of its coordinates", {{1, 2, 3}, {4, infinity, nan}, {nan, 0, 0}},
         "vertex 1 (in the importer's order, from 0) is at (4, inf, nan): its y is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model model;
        model.points = c.points;
        EXPECT_EQ(non_finite_problem(model), c.problem);
    }
}

TEST(Model, PointsAtOnePlaceBecomeTheFirstOfThemInTheOrderTheyCome)
{
    struct Case {
        const char* what;
        std::vector<Vector> points;
        std::vector<Corners> faces;
        std::vector<Vector> merged;
        std::vector<Corners> renumbered;
    };
    const std::vector<Case> cases{
        {"distinct points stay as they are", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}},
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}},
        // As a binary STL stores two triangles of a square: each with its own corners, and the
        // later points sorting before the earlier ones.
        {"repeats take the number of their first",
         {{1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
         {{0, 1, 2}, {3, 4, 5}},
         {{1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}},
         {{0, 1, 2}, {2, 3, 0}}},
        {"minus zero is zero", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-0.0, 1, -0.0}}, {{0, 1, 3}, {1, 2, 0}},
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {1, 2, 0}}},
        {"a face left with two corners is dropped", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}},
         {{0, 1, 2}, {0, 1, 3}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model model{c.points, c.faces};
        merge_coincident(model);
        ASSERT_EQ(model.points.size(), c.merged.size());
        for (std::size_t i = 0; i < c.merged.size(); ++i) {
            EXPECT_EQ(model.points[i].x, c.merged[i].x) << i;
            EXPECT_EQ(model.points[i].y, c.merged[i].y) << i;
            EXPECT_EQ(model.points[i].z, c.merged[i].z) << i;
        }
        EXPECT_EQ(model.faces, c.renumbered);
    }
}

TEST(Model, FacesThatRepeatAnotherOrLieOnALineAreDroppedAndTheRestKeepTheirOrder)
{
    // A square's corners 0..3, a point 4 far above it, 5 on the line from 0 to 1 and 6 a
    // ten-millionth of their distance off that line, 7 a hundred-thousandth off it.
    const std::vector<Vector> points{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                                     {5, 5, 10}, {3, 0, 0}, {7, 1e-6, 0}, {7, 1e-4, 0}};
    struct Case {
        const char* what;
        std::vector<Corners> faces;
        std::vector<Corners> kept;
        std::size_t duplicates;
        std::size_t on_a_line;
    };
    const std::vector<Case> cases{
        {"no two alike", {{0, 1, 4}, {1, 2, 4}, {0, 1, 2, 3}}, {{0, 1, 4}, {1, 2, 4}, {0, 1, 2, 3}}, 0, 0},
        {"the same corners from each corner", {{0, 1, 4}, {1, 4, 0}, {4, 0, 1}}, {{0, 1, 4}}, 2, 0},
        {"the opposite winding", {{0, 1, 4}, {4, 1, 0}, {1, 0, 4}}, {{0, 1, 4}}, 2, 0},
        {"a quadrilateral, turned and reversed", {{0, 1, 2, 3}, {2, 3, 0, 1}, {3, 2, 1, 0}}, {{0, 1, 2, 3}}, 2, 0},
        // The same corners in another order are another polygon (here one that crosses itself).
        {"the same corners in another cycle", {{0, 1, 2, 3}, {0, 2, 1, 3}}, {{0, 1, 2, 3}, {0, 2, 1, 3}}, 0, 0},
        // Corner 0 twice: which of its places the cycle starts from decides nothing.
        {"a corner met twice", {{0, 1, 2, 0, 4, 3}, {0, 4, 3, 0, 1, 2}, {0, 1, 2, 0, 3, 4}},
         {{0, 1, 2, 0, 4, 3}, {0, 1, 2, 0, 3, 4}}, 1, 0},
        {"the first copy is kept where it stands", {{1, 2, 4}, {0, 1, 4}, {2, 4, 1}, {3, 0, 4}},
         {{1, 2, 4}, {0, 1, 4}, {3, 0, 4}}, 1, 0},
        {"corners on one line", {{0, 5, 1}, {0, 1, 4}, {5, 1, 0}}, {{0, 1, 4}}, 0, 2},
        {"only some corners on one line", {{0, 1, 5, 4}, {0, 1, 5}}, {{0, 1, 5, 4}}, 0, 1},
        {"within a millionth of the length of a line", {{0, 6, 1}, {0, 7, 1}}, {{0, 7, 1}}, 0, 1},
        {"both at once", {{0, 1, 4}, {0, 5, 1}, {1, 4, 0}}, {{0, 1, 4}}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model model{points, c.faces};
        const DroppedFaces dropped = drop_duplicate_and_degenerate(model);
        EXPECT_EQ(model.faces, c.kept);
        EXPECT_EQ(dropped.duplicates, c.duplicates);
        EXPECT_EQ(dropped.on_a_line, c.on_a_line);
        EXPECT_EQ(model.points.size(), points.size());  // vertices are another pass's
    }
    Model flat{points, {{0, 5, 1}, {1, 5, 0}}};
    EXPECT_THROW(drop_duplicate_and_degenerate(flat), Failure);
}

}  // namespace
}  // namespace emberglass::tools
