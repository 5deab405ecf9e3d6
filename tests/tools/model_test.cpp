// convert's first check of a model as read: a point with a coordinate that is not a finite
// number is named (which vertex, which coordinate) before any pass can take it for a place.
#include "v10tool/model.h"

#include <gtest/gtest.h>

#include <limits>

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

}  // namespace
}  // namespace emberglass::tools
