// Ear clipping: the triangles cover the polygon exactly once, are wound as it is and use only its
// corners; a polygon with no area gives none, one that crosses itself still gives triangles.
#include "v10tool/triangulate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace emberglass::tools {
namespace {

// Twice the signed area of a triangle or polygon in the z = 0 plane: positive when counter-clockwise.
double twice_area(const std::vector<Vector>& points, const Corners& corners)
{
    // Shoelace formula, with the last corner joined back to the first. The triangle (0,0), (10,0),
    // (0,10) gives 0 + 100 + 0 = 100, and the same corners in the opposite order give -100.
    double sum = 0;
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const Vector& a = points[static_cast<std::size_t>(corners[k])];
        const Vector& b = points[static_cast<std::size_t>(corners[(k + 1) % corners.size()])];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

bool strictly_inside_triangle(const std::vector<Vector>& points, const Corners& t, double x, double y)
{
    // The sign of `side` tells on which side of an edge the point lies. Inside means the same side
    // of all three, whichever way the triangle is wound; a point on an edge gives 0 and counts as
    // outside.
    int positive = 0, negative = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const Vector& a = points[static_cast<std::size_t>(t[k])];
        const Vector& b = points[static_cast<std::size_t>(t[(k + 1) % 3])];
        const double side = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        positive += side > 0 ? 1 : 0;
        negative += side < 0 ? 1 : 0;
    }
    return positive == 3 || negative == 3;
}

// Even-odd rule: a ray to the right crosses the outline an odd number of times.
bool inside_polygon(const std::vector<Vector>& points, const Corners& polygon, double x, double y)
{
    bool inside = false;
    for (std::size_t k = 0; k < polygon.size(); ++k) {
        const Vector& a = points[static_cast<std::size_t>(polygon[k])];
        const Vector& b = points[static_cast<std::size_t>(polygon[(k + 1) % polygon.size()])];
        // The first test is true only when one end is above y and the other is not. Level edges
        // are thus skipped before the division by b.y - a.y, and a corner at the ray's own height
        // is not counted twice where the outline passes through it.
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) {
            inside = !inside;
        }
    }
    return inside;
}

std::vector<Vector> flat(std::initializer_list<std::pair<double, double>> xy)
{
    // Everything lies in the plane z = 0, which is what lets the helpers above ignore z.
    std::vector<Vector> points;
    for (const auto& [x, y] : xy) {
        points.push_back({x, y, 0});
    }
    return points;
}

Corners in_order(std::size_t count)
{
    // Numbers the corners 0, 1, 2 and so on, so that a polygon uses its points in the order in
    // which they are listed.
    Corners corners(count);
    for (std::size_t k = 0; k < count; ++k) {
        corners[k] = static_cast<int>(k);
    }
    return corners;
}

TEST(Triangulation, SimplePolygonsAreCoveredOnceByTrianglesWoundAsTheyAre)
{
    struct Case {
        const char* what;
        std::vector<Vector> points;
    };
    const std::vector<Case> cases{
        {"a triangle", flat({{0, 0}, {10, 0}, {0, 10}})},
        {"a square", flat({{0, 0}, {10, 0}, {10, 10}, {0, 10}})},
        {"a square wound clockwise", flat({{0, 0}, {0, 10}, {10, 10}, {10, 0}})},
        {"a square with a corner in the middle of a side", flat({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}})},
        {"a dart, concave at its last corner", flat({{0, 0}, {10, 5}, {0, 10}, {3, 5}})},
        {"an L, concave at one corner", flat({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}})},
        {"a U, concave at two corners", flat({{0, 0}, {9, 0}, {9, 9}, {6, 9}, {6, 3}, {3, 3}, {3, 9}, {0, 9}})},
        {"a star of five points", flat({{0, 10}, {2.4, 3.3}, {9.5, 3.1}, {3.8, -1.2}, {5.9, -8.1}, {0, -4},
                                        {-5.9, -8.1}, {-3.8, -1.2}, {-9.5, 3.1}, {-2.4, 3.3}})},
        {"a regular 20-gon", [] {
             // The function is called on the spot to give the row its points, 18 degrees apart and
             // counter-clockwise.
             std::vector<Vector> points;
             for (int k = 0; k < 20; ++k) {
                 const double angle = 2 * 3.141592653589793 * k / 20;
                 points.push_back({10 * std::cos(angle), 10 * std::sin(angle), 0});
             }
             return points;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Corners polygon = in_order(c.points.size());
        const std::vector<Corners> triangles = triangulate(c.points, polygon);
        // A simple polygon of n corners splits into n - 2 triangles. A corner in the middle of a
        // side counts too, so that square of five corners must give 3.
        ASSERT_EQ(triangles.size(), polygon.size() - 2);
        const double polygon_area = twice_area(c.points, polygon);
        double sum = 0;
        for (const Corners& triangle : triangles) {
            ASSERT_EQ(triangle.size(), 3u);
            for (const int corner : triangle) {
                // A triangle may use only the polygon's own corners, so no index can lie outside
                // the list.
                EXPECT_TRUE(corner >= 0 && corner < int(polygon.size())) << corner;
            }
            const double area = twice_area(c.points, triangle);
            // The product is positive when both areas have the same sign, so one check serves
            // polygons wound either way. It is 0 for a flat triangle, which fails.
            EXPECT_GT(area * polygon_area, 0) << "a triangle wound against the polygon, or of no area";
            sum += area;
        }
        // Equal areas alone do not prove a proper cover, since an overlap could make up for a gap.
        // The grid of points below tells the two apart.
        EXPECT_NEAR(sum, polygon_area, 1e-9);
        // Points off every edge: inside the polygon exactly one triangle holds each, outside none.
        for (double x = -10.63; x < 11; x += 0.71) {
            for (double y = -10.37; y < 11; y += 0.67) {
                const auto holding = std::count_if(triangles.begin(), triangles.end(), [&](const Corners& t) {
                    return strictly_inside_triangle(c.points, t, x, y);
                });
                // A count of 2 means an overlap and 0 inside the polygon means a gap; 1 outside it
                // means a triangle that reaches across a concave corner.
                ASSERT_EQ(holding, inside_polygon(c.points, polygon, x, y) ? 1 : 0) << "at " << x << ", " << y;
            }
        }
    }
}

TEST(Triangulation, ATriangleComesBackAsItIs)
{
    const std::vector<Vector> points = flat({{0, 0}, {10, 0}, {0, 10}});
    // The list starts at corner 2 to show that the result keeps the given starting corner as well
    // as the winding.
    EXPECT_EQ(triangulate(points, {2, 0, 1}), (std::vector<Corners>{{2, 0, 1}}));
}

TEST(Triangulation, APolygonInATiltedPlaneIsClippedInThatPlane)
{
    // The L of the table above, stood up in the plane x = y and wound the other way round.
    const std::vector<Vector> points{{0, 0, 0}, {0, 0, 10}, {4, 4, 10}, {4, 4, 4}, {10, 10, 4}, {10, 10, 0}};
    const std::vector<Corners> triangles = triangulate(points, in_order(points.size()));
    ASSERT_EQ(triangles.size(), 4u);
    Vector normal;
    for (std::size_t k = 1; k + 1 < points.size(); ++k) {
        // The fan's cross products add up to a vector along the plane's normal whose length is
        // twice the polygon's area, about 181. Triangles of the fan that fall outside a concave
        // outline point the other way and cancel.
        normal = normal + cross(points[k] - points[0], points[k + 1] - points[0]);
    }
    double sum = 0;
    for (const Corners& t : triangles) {
        const Vector p0 = points[static_cast<std::size_t>(t[0])];
        // The cross product projected on the unit normal is twice the triangle's area, positive
        // only if the triangle is wound as the polygon is.
        const double along = dot(cross(points[static_cast<std::size_t>(t[1])] - p0, points[static_cast<std::size_t>(t[2])] - p0),
                                 normalised(normal));
        EXPECT_GT(along, 0);
        sum += along;
    }
    // With every share positive, their sum must come to twice the area of the whole L.
    EXPECT_NEAR(sum, length(normal), 1e-9);
}

TEST(Triangulation, DegeneratePolygonsGiveNoTrianglesOrAFan)
{
    const std::vector<Vector> line = flat({{0, 0}, {5, 0}, {10, 0}, {20, 0}});
    // Four corners would normally give two triangles, but both would be flat, so the list must be
    // empty.
    EXPECT_TRUE(triangulate(line, in_order(4)).empty()) << "corners on one line enclose no area";

    // A bow tie crosses itself: it has no proper triangulation, but every corner still ends up in
    // one of n - 2 triangles of its corners, so the demo draws something of every part of it.
    const std::vector<Vector> bow_tie = flat({{0, 0}, {10, 10}, {10, 0}, {0, 10}, {-1, 5}});
    const std::vector<Corners> triangles = triangulate(bow_tie, in_order(5));
    // The count is still n - 2 = 3, although the crossing outline has no inside for the triangles
    // to cover.
    ASSERT_EQ(triangles.size(), 3u);
    std::vector<bool> used(5, false);
    for (const Corners& t : triangles) {
        ASSERT_EQ(t.size(), 3u);
        for (const int corner : t) {
            ASSERT_TRUE(corner >= 0 && corner < 5) << corner;
            // The flags catch a result with the right number of triangles that leaves some corner
            // out.
            used[static_cast<std::size_t>(corner)] = true;
        }
    }
    EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool u) { return u; }));
}

TEST(Triangulation, DemoFacesSplitOnlyWhatTheDemoCannotHoldUnlessAskedForAll)
{
    Model model;
    for (int k = 0; k < 24; ++k) {
        const double angle = 2 * 3.141592653589793 * k / 24;
        model.points.push_back({100 * std::cos(angle), 100 * std::sin(angle), 0});
    }
    // One face has 20 corners, one has 21 and one has 4. They overlap on the same circle, which
    // does not matter, as only the split is examined.
    model.faces = {in_order(20), in_order(21), {0, 1, 2, 3}};
    const std::vector<Corners> kept = demo_faces(model, false);
    // The face of 20 stays whole, the one of 21 becomes 19 triangles and the quadrilateral stays
    // whole: 21 faces in all. The checks on the first and last show that the order of the model is
    // kept.
    ASSERT_EQ(kept.size(), 1 + 19 + 1u);
    EXPECT_EQ(kept.front(), in_order(20));
    EXPECT_EQ(kept.back(), (Corners{0, 1, 2, 3}));
    // When all are to be split, each face of n corners gives n - 2 triangles: 18, 19 and 2,
    // together 39.
    EXPECT_EQ(demo_faces(model, true).size(), 18 + 19 + 2u);
}

}  // namespace
}  // namespace emberglass::tools
