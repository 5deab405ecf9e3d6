// `v10tool make`: every shape, with its defaults and with other options, is an object the demo
// loads and shows well; the defaults of the shipped shapes are the shipped files; the geodesic
// sphere is what its construction promises.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "tool_support.h"

namespace emberglass::tool_tests {
namespace {

// Makes shapes with `v10tool make`, then judges the files by what `v10tool info` says of them and
// by reading their vertices and faces back. One helper runs both commands in the caller's
// directory and gathers the results, which the tests check for capacities, winding and geometry.
// The shipped assets are compared with freshly made files byte by byte.
struct Made {
    RunResult make;
    RunResult info;
    Shape shape;
};

// The output option is added here, so `words` holds only the shape and its own options. If make
// fails, `info` and `shape` keep their default values, so a caller must assert `make.status`
// before it relies on either. The directory belongs to the caller and must outlive the call.
Made make_shape(const TemporaryDirectory& directory, const std::vector<std::string>& words)
{
    std::vector<std::string> arguments{"make"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    arguments.insert(arguments.end(), {"-o", "made.v10"});
    Made made;
    made.make = run_v10tool(arguments, directory.path());
    if (made.make.status == 0) {
        made.info = run_v10tool({"info", "made.v10"}, directory.path());
        made.shape = read_v10(directory / "made.v10");
    }
    return made;
}

TEST(Make, EveryShapeIsClosedWoundOutwardAndWithinTheCapacities)
{
    struct Case {
        std::vector<std::string> words;
        bool convex;  // every face's plane keeps the origin on its inner side
        // The one warning `info` gives, if any: made as asked, but what it says of the screen.
        std::string warning = "";
    };
    const std::vector<Case> cases{
        {{"cube"}, true},
        // Made, as asked; a quarter of a pixel across, it is too small to show.
        {{"cube", "--edge", "1"}, true,
         "faces 0, 1, 2, 3, 4 and 5 are less than a pixel wide on the screen even facing the viewer: they paint"},
        {{"cube", "--edge", "1182"}, true},
        {{"torus"}, false},
        {{"torus", "--ring", "300", "--tube", "40", "--segments", "30", "--sides", "10"}, false},
        {{"torus", "--segments", "3", "--sides", "3"}, false},
        {{"sphere"}, true},
        {{"sphere", "--frequency", "1"}, true},
        {{"sphere", "--frequency", "2", "--radius", "1000"}, true},
        {{"cylinder"}, true},
        {{"cylinder", "--sides", "3"}, true},
        {{"cylinder", "--sides", "7", "--radius", "100", "--height", "700"}, true},
        {{"cone"}, true},
        {{"cone", "--sides", "3", "--height", "100"}, true},
        {{"torus-knot"}, false},
        {{"torus-knot", "--around", "3", "--through", "2", "--tube", "40"}, false},
        {{"torus-knot", "--around", "2", "--through", "5", "--segments", "60", "--sides", "5", "--tube", "30"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(spaced_words(c.words));
        TemporaryDirectory directory;
        const Made made = make_shape(directory, c.words);
        ASSERT_EQ(made.make.status, 0) << describe(made.make);
        EXPECT_EQ(made.info.status, 0) << describe(made.info);
        if (c.warning.empty()) {
            EXPECT_TRUE(made.info.out.ends_with("\nno warnings\n")) << made.info.out;
        } else {
            EXPECT_EQ(warnings_in(made.info).size(), 1u) << made.info.out;
            EXPECT_NE(made.info.out.find("warning: " + c.warning), std::string::npos) << made.info.out;
        }
        EXPECT_NE(made.info.out.find("surface: closed, every face wound outward"), std::string::npos) << made.info.out;
        EXPECT_LE(made.shape.vertices.size(), 600u);
        EXPECT_LE(made.shape.faces.size(), 300u);
        for (std::size_t f = 0; f < made.shape.faces.size(); ++f) {
            const auto& face = made.shape.faces[f];
            ASSERT_GE(face.size(), 3u);
            ASSERT_LE(face.size(), 20u);
            if (c.convex) {
                // Outward: the demo's normal points away from the origin, which is inside.
                const auto normal = demo_normal(made.shape, face);
                const Position p = made.shape.vertices[static_cast<std::size_t>(face[0])];
                EXPECT_GT(normal[0] * p[0] + normal[1] * p[1] + normal[2] * p[2], 0) << "face " << f;
            }
        }
    }
}

// Ties the tool's defaults to the asset files: changing a default size or the order in which
// vertices or faces are written fails here until the asset changes with it.
TEST(Make, TheShippedObjectsAreTheDefaultShapes)
{
    for (const char* shape : {"cube", "torus", "sphere"}) {
        SCOPED_TRACE(shape);
        TemporaryDirectory directory;
        const RunResult result = run_v10tool({"make", shape, "-o", "made.v10"}, directory.path());
        ASSERT_EQ(result.status, 0) << describe(result);
        EXPECT_TRUE(read_bytes(directory / "made.v10") == read_bytes(assets_directory / (std::string(shape) + ".v10")));
    }
}

TEST(Make, GeodesicSphereHasTheIcosahedronsCountsAndRoundVertices)
{
    // Frequency 3 gives 180 faces and 92 vertices. Frequency 4 would need 320 faces, past the 300
    // an object may hold.
    for (const int frequency : {1, 2, 3}) {
        SCOPED_TRACE(frequency);
        TemporaryDirectory directory;
        const Made made =
            make_shape(directory, {"sphere", "--radius", "400", "--frequency", std::to_string(frequency)});
        ASSERT_EQ(made.make.status, 0) << describe(made.make);
        const Shape& sphere = made.shape;
        EXPECT_EQ(sphere.vertices.size(), std::size_t(10 * frequency * frequency + 2));
        EXPECT_EQ(sphere.faces.size(), std::size_t(20 * frequency * frequency));
        for (const Position& p : sphere.vertices) {
            const double distance = std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
            // Rounding moves each coordinate by at most 0.5, so a vertex moves by at most half the
            // square root of 3, about 0.866.
            EXPECT_NEAR(distance, 400, 0.87);  // on the sphere up to the rounding to whole units
        }
        // Twelve corners of the icosahedron meet five triangles, every other vertex six.
        std::map<int, int> faces_at;
        for (const auto& face : sphere.faces) {
            for (const int c : face) {
                ++faces_at[c];
            }
        }
        std::map<int, int> vertices_by_count;
        for (const auto& [vertex, count] : faces_at) {
            ++vertices_by_count[count];
        }
        // At frequency 1 all 12 vertices are icosahedron corners, and an entry of 6 with count 0
        // would make the maps differ, so it is added only above that. Frequency 2 expects 30 such
        // vertices and frequency 3 expects 80. A vertex used by no face would be absent from the
        // tally and leave it short.
        std::map<int, int> expected{{5, 12}};
        if (frequency > 1) {
            expected[6] = 10 * frequency * frequency + 2 - 12;
        }
        EXPECT_EQ(vertices_by_count, expected);
    }
}

}  // namespace
}  // namespace emberglass::tool_tests
