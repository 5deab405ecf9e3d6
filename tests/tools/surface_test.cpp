// Surface analysis and orientation: shared edges, open and crowded edges, parts, which faces to
// reverse so that every face is wound like its neighbours and outward; and convert's orientation
// step, after which every face of a closed surface faces away from the inside.
#include "v10tool/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "v10tool/faces.h"
#include "v10tool/orientation.h"

namespace emberglass::tools {
namespace {

// A cube of edge 20 about the origin, every face counter-clockwise seen from outside.
Object cube()
{
    Object object;
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the signs, x from bit 0, y from bit 1 and z from bit 2: vertex 6,
        // binary 110, is (-10, 10, 10).
        object.vertices.push_back({i & 1 ? 10 : -10, i & 2 ? 10 : -10, i & 4 ? 10 : -10});
    }
    // The sides come in the order z = -10, z = 10, y = -10, y = 10, x = -10, x = 10. The tests
    // below name faces by these indices, so changing the order changes what they expect.
    object.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    return object;
}

// The object is taken by value, so the caller's stays where it was. Moving it changes neither its
// winding nor the volume it encloses.
Object shifted(Object object, std::int32_t dx)
{
    for (Position& p : object.vertices) {
        p.x += dx;
    }
    return object;
}

// The faces of `b` follow those of `a`: face f of `b` becomes face a.faces.size() + f, which is
// why the second of two cubes has faces 6 to 11.
Object joined(const Object& a, const Object& b)
{
    Object both = a;
    // Corners are indices into the vertex list, so those of `b` must move up by the vertices
    // already there: corner 0 of a second cube becomes 8.
    const auto offset = static_cast<int>(a.vertices.size());
    both.vertices.insert(both.vertices.end(), b.vertices.begin(), b.vertices.end());
    for (Corners face : b.faces) {
        for (int& c : face) {
            c += offset;
        }
        both.faces.push_back(face);
    }
    return both;
}

Object all_reversed(Object object)
{
    for (Corners& face : object.faces) {
        face = reversed(face);
    }
    return object;
}

// A band of three quadrilaterals whose last one joins its ends with a half twist.
Object mobius_band()
{
    Object band;
    // Vertices come in pairs, even ones at z = -10 and odd ones at z = 10. The last face joins 5
    // to 0 and 1 to 4, upper to lower, which is the half twist; it runs along 0 to 1 in the same
    // direction as the first face does.
    band.vertices = {{100, 0, -10}, {100, 0, 10}, {-50, 87, -10}, {-50, 87, 10}, {-50, -87, -10}, {-50, -87, 10}};
    band.faces = {{0, 1, 3, 2}, {2, 3, 5, 4}, {4, 5, 0, 1}};
    return band;
}

// Each face's demo normal points away from `inside`, as seen from the middle of the face.
bool faces_point_away_from(const Object& object, const Vector& inside)
{
    for (const Corners& face : object.faces) {
        Vector middle;
        for (const int c : face) {
            middle = middle + to_vector(object.vertices[static_cast<std::size_t>(c)]);
        }
        middle = middle * (1.0 / double(face.size()));
        // A face with no area has a zero normal and fails here too. The test suits a convex object
        // with `inside` within it, where outward means away from that point.
        if (dot(demo_normal(object, face), middle - inside) <= 0) {
            return false;
        }
    }
    return true;
}

TEST(Surface, TheCubeEnclosesItsVolumeWoundOutward)
{
    const Object object = cube();
    std::vector<int> all{0, 1, 2, 3, 4, 5};
    // The value is six times the volume, so 6 * 8000 = 48000 here. The flags say which faces to
    // count as reversed; setting them all changes the sign of every term and gives -48000.
    EXPECT_EQ(enclosed_volume6(object, all, std::vector<bool>(6, false)), 6 * 20 * 20 * 20);
    EXPECT_EQ(enclosed_volume6(object, all, std::vector<bool>(6, true)), -6 * 20 * 20 * 20);
    EXPECT_TRUE(faces_point_away_from(object, {0, 0, 0}));
}

TEST(Surface, EdgesPartsAndTheFacesToReverse)
{
    // The object is a function so that a row can build its variant in place. The four edge counts
    // are in the order of the fields.
    struct Case {
        const char* what;
        std::function<Object()> object;
        bool closed;
        int boundary_edges, crowded_edges, same_direction_edges, one_sided_conflicts;
        std::size_t parts;
        std::optional<std::vector<int>> flipped;  // none where no choice is right
    };
    using Faces = std::vector<int>;
    const std::vector<Case> cases{
        {"a closed cube", cube, true, 0, 0, 0, 0, 1, Faces{}},
        {"a cube with one face wound the other way",
         [] {
             Object object = cube();
             // Each of the four edges of face 3 is shared with one neighbour. Reversing the face
             // makes both faces run along each edge in the same direction, hence 4, and turning
             // face 3 alone mends them all.
             object.faces[3] = reversed(object.faces[3]);
             return object;
         },
         true, 0, 0, 4, 0, 1, Faces{3}},
        {"a cube inside out", [] { return all_reversed(cube()); }, true, 0, 0, 0, 0, 1, Faces{0, 1, 2, 3, 4, 5}},
        {"an open box", [] {
             Object object = cube();
             // Without the side at x = 10 its four edges belong to one face each: 4 boundary
             // edges, and the surface is no longer closed.
             object.faces.pop_back();
             return object;
         },
         false, 4, 0, 0, 0, 1, Faces{}},
        {"an open box inside out, turned away from the origin",
         [] {
             // The neighbours agree with each other, so no edge runs the same way twice. All five
             // remaining faces are still expected to turn, although the part is open.
             Object object = all_reversed(cube());
             object.faces.pop_back();
             return object;
         },
         false, 4, 0, 0, 0, 1, Faces{0, 1, 2, 3, 4}},
        {"two cubes apart", [] { return joined(cube(), shifted(cube(), 50)); }, true, 0, 0, 0, 0, 2, Faces{}},
        {"two cubes, the second inside out",
         [] { return joined(cube(), all_reversed(shifted(cube(), 50))); }, true, 0, 0, 0, 0, 2, Faces{6, 7, 8, 9, 10, 11}},
        {"a face of two corners takes no part",
         [] {
             Object object = cube();
             // Corners 0 and 7 are opposite ends of the cube's diagonal. If this face counted, it
             // would add an open edge; it still has its own entry in `flip`.
             object.faces.push_back({0, 7});
             return object;
         },
         true, 0, 0, 0, 0, 1, Faces{}},
        {"a fin on one edge crowds it",
         [] {
             Object object = cube();
             object.vertices.push_back({0, 30, 30});
             // Edge 6-7 already belongs to faces 1 and 3, so the fin makes it a crowded edge with
             // three faces. The fin's other two edges are open, and a crowded edge joins no parts:
             // the fin is a second part.
             object.faces.push_back({6, 7, 8});
             return object;
         },
         false, 2, 1, 0, 0, 2, Faces{}},
        {"a band with a half twist is one-sided", mobius_band, false, 6, 0, 1, 1, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Object object = c.object();
        const Surface surface = analyse_surface(object);
        EXPECT_EQ(surface.closed(), c.closed);
        EXPECT_EQ(surface.boundary_edges, c.boundary_edges);
        EXPECT_EQ(surface.crowded_edges, c.crowded_edges);
        EXPECT_EQ(surface.same_direction_edges, c.same_direction_edges);
        EXPECT_EQ(surface.one_sided_conflicts, c.one_sided_conflicts);
        EXPECT_EQ(surface.parts.size(), c.parts);
        ASSERT_EQ(surface.flip.size(), object.faces.size());
        std::vector<int> flipped;
        for (std::size_t f = 0; f < surface.flip.size(); ++f) {
            if (surface.flip[f]) {
                // Indices are gathered in rising order, so the lists in the table must be sorted.
                flipped.push_back(static_cast<int>(f));
            }
        }
        // The one-sided band is skipped: whichever of its faces are turned, some edge still
        // disagrees.
        if (c.flipped) {
            EXPECT_EQ(flipped, *c.flipped);
        }
        for (const Part& part : surface.parts) {
            if (part.closed) {
                // The volume is the one after the flips. The cube inside out, taken as wound,
                // would give -48000.
                EXPECT_GT(part.volume6, 0) << "a closed part is turned to enclose a positive volume";
            }
        }
    }
}

TEST(Orientation, EveryFaceOfAClosedSurfaceEndsUpFacingOutward)
{
    struct Case {
        const char* what;
        Object object;
        std::size_t reversed;
    };
    Object one_flipped = cube();
    one_flipped.faces[1] = reversed(one_flipped.faces[1]);
    // This starts from `one_flipped`, so faces 1 and 4 are both reversed. They share edge 4-6,
    // which therefore looks consistent; only their other edges show that the two are wrong.
    Object two_flipped = one_flipped;
    two_flipped.faces[4] = reversed(two_flipped.faces[4]);
    const std::vector<Case> cases{
        {"wound outward already", cube(), 0},
        {"one face reversed", one_flipped, 1},
        {"two faces reversed", two_flipped, 2},
        {"inside out", all_reversed(cube()), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // orient_outward works in place, so the row keeps the original for the comparison of
        // corners below.
        Object object = c.object;
        const Orientation orientation = orient_outward(object);
        EXPECT_EQ(orientation.reversed, c.reversed);
        EXPECT_TRUE(orientation.surface.closed());
        EXPECT_TRUE(faces_point_away_from(object, {0, 0, 0}));
        // A second analysis must find nothing left to do: no edge run twice in one direction and
        // no face to turn.
        const Surface after = analyse_surface(object);
        EXPECT_EQ(after.same_direction_edges, 0);
        EXPECT_TRUE(std::none_of(after.flip.begin(), after.flip.end(), [](bool f) { return f; }));
        for (std::size_t f = 0; f < object.faces.size(); ++f) {
            // Reversing changes only the order of a face's corners, so the sorted lists must match
            // at the same index. This also catches faces that swap places.
            Corners sorted_after = object.faces[f];
            Corners sorted_before = c.object.faces[f];
            std::sort(sorted_after.begin(), sorted_after.end());
            std::sort(sorted_before.begin(), sorted_before.end());
            EXPECT_EQ(sorted_after, sorted_before) << "face " << f << " keeps its corners";
        }
    }
}

}  // namespace
}  // namespace emberglass::tools
