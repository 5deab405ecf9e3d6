/*
 * Checks compute_normals on small meshes built by hand: a test adds vertices and faces to one
 * shared store, runs the computation and reads the results back as Normal values. Components are
 * fixed point, with 65536 standing for a length of one. Vertices and faces are named by number,
 * counted from 0 in the order they were added, so the fixture resets the shared state before a
 * test, and a test that builds several meshes empties the store between them.
 */
#include "mesh/normals.h"

#include <gtest/gtest.h>

#include <array>

#include "support/support.h"

namespace emberglass::mesh {
namespace {

using testing_support::add_face;
using testing_support::add_vertex;

// Holding the three components as one comparable value lets a single EXPECT_EQ cover them all; the
// stream operator is what GoogleTest prints when they differ.
struct Normal {
    std::int32_t x, y, z;
    friend bool operator==(const Normal&, const Normal&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Normal& n)
    {
        return out << "(" << n.x << ", " << n.y << ", " << n.z << ")";
    }
};

// The store the tests fill (the one testing_support's builders add to).
MeshStore& mesh = testing_support::test_frame.mesh;

Normal face_normal(int f)
{
    const Face& face = mesh.faces[static_cast<std::size_t>(f)];
    return {face.nx, face.ny, face.nz};
}

Normal vertex_normal(int v)
{
    const Vertex& vertex = mesh.vertices[static_cast<std::size_t>(v)];
    return {vertex.nx, vertex.ny, vertex.nz};
}

class Normals : public testing::Test {
protected:
    void SetUp() override { testing_support::reset_all_state(); }
};

TEST_F(Normals, FaceNormalsFollowTheWindingAndIgnoreScale)
{
    struct Case {
        std::array<std::array<int, 3>, 3> corners;
        Normal expected;
    };
    // The fourth case has edges (0, 1, 0) and (1, 0, 1) from its first corner, whose cross product
    // is (1, 0, -1). 65536 / sqrt(2) is 46340.95, hence 46340 and -46340; rounding down would give
    // -46341.
    constexpr std::array<Case, 5> cases{{
        {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {0, 0, 65536}},
        {{{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}}, {0, 0, -65536}},
        {{{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}}, {0, 0, 65536}},
        {{{{0, 0, 0}, {0, 1, 0}, {1, 0, 1}}}, {46340, 0, -46340}},  // both truncated toward zero
        {{{{0, 0, 0}, {0, 0, 100}, {100, 0, 0}}}, {0, 65536, 0}},
    }};
    for (const Case& c : cases) {
        // Empties the shared store, so that this case's triangle is face 0 again.
        mesh = {};
        const int a = add_vertex(c.corners[0][0], c.corners[0][1], c.corners[0][2]);
        const int b = add_vertex(c.corners[1][0], c.corners[1][1], c.corners[1][2]);
        const int d = add_vertex(c.corners[2][0], c.corners[2][1], c.corners[2][2]);
        add_face({a, b, d});
        compute_normals(mesh);
        EXPECT_EQ(face_normal(0), c.expected);
    }
}

TEST_F(Normals, VertexNormalsAverageEveryListingSlot)
{
    // Vertex 0 is shared: listed by a face along +z and one along +x.
    add_vertex(0, 0, 0);
    add_vertex(1, 0, 0);
    add_vertex(0, 1, 0);
    add_vertex(0, 0, 1);
    add_face({0, 1, 2});  // +z
    add_face({0, 2, 3});  // +x
    compute_normals(mesh);
    EXPECT_EQ(face_normal(0), (Normal{0, 0, 65536}));
    EXPECT_EQ(face_normal(1), (Normal{65536, 0, 0}));
    // The two unit normals sum to a direction halfway between +z and +x, so both parts are 65536 /
    // sqrt(2), truncated.
    EXPECT_EQ(vertex_normal(0), (Normal{46340, 0, 46340}));
    EXPECT_EQ(vertex_normal(1), (Normal{0, 0, 65536}));

    // Listed twice by the +z face and once by the +x face: (1, 0, 2) / 3, normalised.
    mesh = {};
    add_vertex(0, 0, 0);
    add_vertex(1, 0, 0);
    add_vertex(0, 1, 0);
    add_vertex(0, 0, 1);
    // Corner 0 fills two slots, which gives +z its double weight. (1, 0, 2) has length sqrt(5), so
    // the parts are 29308.6 and 58617.2 before truncation.
    add_face({0, 1, 2, 0});
    add_face({0, 2, 3});
    compute_normals(mesh);
    EXPECT_EQ(vertex_normal(0), (Normal{29308, 0, 58617}));
}

TEST_F(Normals, ASingleFaceNormalIsRenormalisedAndTruncatedAgain)
{
    add_vertex(0, 0, 0);
    add_vertex(0, 1, 0);
    add_vertex(1, 0, 1);
    add_face({0, 1, 2});
    compute_normals(mesh);
    // The truncated face normal is slightly shorter than 65536; scaling it to full length gives
    // 46340.95 again, so the second truncation loses nothing more.
    EXPECT_EQ(vertex_normal(0), (Normal{46340, 0, -46340}));
}

TEST_F(Normals, TheFourthCornerTakesTheNormalOfTheFirstThree)
{
    add_vertex(0, 0, 0);
    add_vertex(1, 0, 0);
    add_vertex(1, 1, 0);
    add_vertex(0, 1, 5);  // off the plane
    add_face({0, 1, 2, 3});
    compute_normals(mesh);
    EXPECT_EQ(face_normal(0), (Normal{0, 0, 65536}));
    EXPECT_EQ(vertex_normal(3), (Normal{0, 0, 65536}));
}

TEST_F(Normals, DirectionlessNormalsAreStoredAsZero)
{
    add_vertex(0, 0, 0);
    add_vertex(1, 1, 1);
    add_vertex(2, 2, 2);  // collinear with the first two
    add_vertex(5, 5, 5);  // listed by no face
    // Edges (1, 1, 1) and (2, 2, 2) have a zero cross product, which leaves no length to divide
    // by.
    add_face({0, 1, 2});
    add_face({});  // no corners: its three slots name vertex 0
    compute_normals(mesh);
    EXPECT_EQ(face_normal(0), (Normal{0, 0, 0}));
    EXPECT_EQ(face_normal(1), (Normal{0, 0, 0}));
    EXPECT_EQ(vertex_normal(0), (Normal{0, 0, 0}));
    EXPECT_EQ(vertex_normal(3), (Normal{0, 0, 0}));
}

}  // namespace
}  // namespace emberglass::mesh
