// Merging faces in one plane: neighbours within the tolerances become one face, others stay as
// they were; every face made is convex, has at most 20 corners and keeps its members' winding,
// so that the surface covers what it covered, facing the same way.
#include "v10tool/coplanar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <numbers>
#include <set>

namespace emberglass::tools {
namespace {

struct Mesh {
    std::vector<Vector> points;
    std::vector<Corners> faces;
};

Vector area_vector(const std::vector<Vector>& points, const Corners& face)
{
    Vector sum;
    for (std::size_t k = 1; k + 1 < face.size(); ++k) {
        const Vector& o = points[static_cast<std::size_t>(face[0])];
        sum = sum + cross(points[static_cast<std::size_t>(face[k])] - o, points[static_cast<std::size_t>(face[k + 1])] - o);
    }
    return sum;
}

// A face from its least corner on, so that two listings of one cycle compare equal.
Corners from_least(const Corners& face)
{
    const auto least = std::min_element(face.begin(), face.end());
    Corners turned(least, face.end());
    turned.insert(turned.end(), face.begin(), least);
    return turned;
}

std::vector<Corners> canonical(const std::vector<Corners>& faces)
{
    std::vector<Corners> all;
    for (const Corners& face : faces) {
        all.push_back(from_least(face));
    }
    std::sort(all.begin(), all.end());
    return all;
}

// A square of `size` in the z = 0 plane split along a diagonal, its last corner raised by `lift`.
Mesh split_square(double size, double lift)
{
    return {{{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, lift}}, {{0, 1, 2}, {0, 2, 3}}};
}

// Two squares of 100 meeting along x = 100 at `degrees` from flat.
Mesh folded(double degrees)
{
    const double a = degrees * std::numbers::pi / 180;
    const double x = 100 + 100 * std::cos(a), z = 100 * std::sin(a);
    return {{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {x, 0, z}, {x, 100, z}},
            {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}}};
}

// A regular polygon of `sides` in the z = 0 plane as a fan of triangles around its centre (point 0).
Mesh fan(int sides)
{
    Mesh mesh;
    mesh.points.push_back({0, 0, 0});
    for (int k = 0; k < sides; ++k) {
        const double a = 2 * std::numbers::pi * k / sides;
        mesh.points.push_back({100 * std::cos(a), 100 * std::sin(a), 0});
    }
    for (int k = 0; k < sides; ++k) {
        mesh.faces.push_back({0, 1 + k, 1 + (k + 1) % sides});
    }
    return mesh;
}

// A cube of edge 2 * cells with every side a grid of cells x cells squares, wound outward.
Mesh gridded_cube(int cells)
{
    Mesh mesh;
    std::map<std::array<int, 3>, int> index;
    const auto point = [&](std::array<int, 3> p) {
        const auto [where, added] = index.emplace(p, static_cast<int>(mesh.points.size()));
        if (added) {
            mesh.points.push_back({double(p[0]), double(p[1]), double(p[2])});
        }
        return where->second;
    };
    for (int axis = 0; axis < 3; ++axis) {
        for (const int side : {-cells, cells}) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            for (int i = -cells; i < cells; ++i) {
                for (int j = -cells; j < cells; ++j) {
                    const auto at = [&](int a, int b) {
                        std::array<int, 3> p{};
                        p[static_cast<std::size_t>(axis)] = side;
                        p[static_cast<std::size_t>(u)] = a;
                        p[static_cast<std::size_t>(v)] = b;
                        return point(p);
                    };
                    Corners face{at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
                    if (side < 0) {
                        std::reverse(face.begin(), face.end());
                    }
                    mesh.faces.push_back(face);
                }
            }
        }
    }
    return mesh;
}

TEST(CoplanarMerge, NeighboursInOnePlaneBecomeOneConvexFaceAndTheRestStay)
{
    Mesh opposed = split_square(1, 0);
    opposed.faces[1] = {0, 3, 2};  // wound against its neighbour: the shared edge runs one way in both
    Mesh l_shape{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {0, 2, 0}, {1, 2, 0}},
                 {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}, {3, 4, 7}, {3, 7, 6}}};
    struct Case {
        const char* what;
        Mesh mesh;
        std::size_t faces;                // after merging
        std::vector<Corners> expected;    // when the faces are known exactly
        std::size_t vertices_used = 0;    // when known: those left after straight corners are dropped
    };
    const std::vector<Case> cases{
        {"a square split along its diagonal", split_square(1, 0), 1, {{0, 1, 2, 3}}},
        {"a square of 1000 with a corner 3.6 off its plane: 0.9 off the mean", split_square(1000, 3.6), 1,
         {{0, 1, 2, 3}}},
        {"a square of 1000 with a corner 4.4 off its plane: 1.1 off the mean", split_square(1000, 4.4), 2,
         {{0, 1, 2}, {0, 2, 3}}},
        // 0.44 units off the mean plane, and the fold's corners as far off a straight line: kept.
        {"two squares folded by half a degree", folded(0.5), 1, {{0, 1, 4, 5, 2, 3}}},
        {"two squares folded by three degrees: within the angle, 1.3 units off the mean plane", folded(3), 2,
         {{0, 1, 2, 3}, {1, 4, 5, 2}}},
        {"two squares folded by ten degrees", folded(10), 2, {{0, 1, 2, 3}, {1, 4, 5, 2}}},
        {"two triangles wound against each other", opposed, 2, {{0, 1, 2}, {0, 3, 2}}},
        {"an L of three squares: not convex as one", l_shape, 2, {}},
        {"a fan of 16 triangles: one face, the centre left out", fan(16), 1, {}, 16},
        {"a fan of 24 triangles: more corners than a face holds", fan(24), 2, {}},
        {"a cube of 24 squares: one face a side, the grid's corners left out", gridded_cube(1), 6, {}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Corners> merged = merge_coplanar(c.mesh.points, c.mesh.faces);
        EXPECT_EQ(merged.size(), c.faces);
        if (!c.expected.empty()) {
            EXPECT_EQ(canonical(merged), canonical(c.expected));
        }
        std::set<int> used;
        Vector before, after;
        for (const Corners& face : c.mesh.faces) {
            before = before + area_vector(c.mesh.points, face);
        }
        for (const Corners& face : merged) {
            EXPECT_LE(face.size(), 20u);
            EXPECT_EQ(std::set<int>(face.begin(), face.end()).size(), face.size()) << "a corner twice";
            used.insert(face.begin(), face.end());
            const Vector area = area_vector(c.mesh.points, face);
            after = after + area;
            // Convex and wound about its own normal: no corner turns right, seen from it (corners on
            // a straight side turn neither way).
            const Vector normal = normalised(area);
            for (std::size_t k = 0; k < face.size(); ++k) {
                const Vector& a = c.mesh.points[static_cast<std::size_t>(face[(k + face.size() - 1) % face.size()])];
                const Vector& b = c.mesh.points[static_cast<std::size_t>(face[k])];
                const Vector& d = c.mesh.points[static_cast<std::size_t>(face[(k + 1) % face.size()])];
                EXPECT_GE(dot(cross(b - a, d - b), normal), -1e-9) << "corner " << k << " of a face of " << face.size();
            }
        }
        // The same surface, facing the same way: the faces' area vectors add up as before.
        EXPECT_NEAR(after.x, before.x, 1e-6 * length(before) + 1e-9);
        EXPECT_NEAR(after.y, before.y, 1e-6 * length(before) + 1e-9);
        EXPECT_NEAR(after.z, before.z, 1e-6 * length(before) + 1e-9);
        if (c.vertices_used != 0) {
            EXPECT_EQ(used.size(), c.vertices_used);
        }
    }
}

// A closed surface wound outward stays so: each side of a cube of 96 squares becomes one square
// facing out, its corners the cube's own.
TEST(CoplanarMerge, EveryMergedFaceFacesWhereItsMembersFaced)
{
    const Mesh cube = gridded_cube(2);
    const std::vector<Corners> merged = merge_coplanar(cube.points, cube.faces);
    ASSERT_EQ(merged.size(), 6u);
    for (const Corners& face : merged) {
        const Vector normal = normalised(area_vector(cube.points, face));
        Vector centre;
        for (const int c : face) {
            centre = centre + cube.points[static_cast<std::size_t>(c)];
        }
        EXPECT_GT(dot(normal, centre), 0) << "a side of the cube faces inward";
        EXPECT_EQ(face.size(), 4u);
    }
}

}  // namespace
}  // namespace emberglass::tools
