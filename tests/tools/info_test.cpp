// `v10tool info` on small objects made by hand: the demo's own refusals word for word, the
// figures it reports, and one warning for each way an accepted object shows badly; clean
// objects get none.
#include <gtest/gtest.h>

#include <memory>

#include "mesh/object_format.h"
#include "tool_support.h"

namespace emberglass::tool_tests {
namespace {

// Each call gets its own directory and the fixed name object.v10. The tool runs inside that
// directory, so its output begins with the bare file name and the tests can compare whole lines.
// The directory object lives until the run's result has been built, so the file exists for as long
// as the tool needs it.
RunResult info_of(std::span<const std::uint8_t> bytes)
{
    TemporaryDirectory directory;
    write_bytes(directory / "object.v10", bytes);
    return run_v10tool({"info", "object.v10"}, directory.path());
}

// The expected wording isn't written out here. The same bytes go through mesh::parse_object in
// this process, and the tool must print that parser's own problem text after its prefix, on
// standard output, with status 1. A reworded refusal in the parser therefore needs no change here.
TEST(Info, RefusesWhatTheDemoRefusesInTheDemosWords)
{
    // Ten words: the vertex count, then x, y, z for each of three vertices. It stops before the
    // face count, so it isn't a whole object until `with` adds a tail. The tail {1, 3, 0, 1, 3, 0}
    // reads as one face of three corners, 0, 1 and 3, then the closing word; corner 3 is refused
    // because the last vertex is 2.
    const std::vector<int> triangle{3, 0, 0, 0, 100, 0, 0, 0, 100, 0};
    const auto with = [&](std::vector<int> tail) {
        std::vector<int> all = triangle;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    struct Case {
        const char* what;
        std::vector<int> words;
    };
    // The counts are each one past a capacity: 601 for 600 vertices, 301 for 300 faces, 21 for 20
    // corners. The distance case has 3 * 600^2 = 1080000, above the 1048320 allowed, though each
    // coordinate alone would fit.
    const std::vector<Case> cases{
        {"an empty file", {}},
        {"a file that ends inside a vertex", {3, 0, 0, 0, 100, 0}},
        {"601 vertices", {601}},
        {"301 faces", {0, 301}},
        {"a face of 21 corners", with({1, 21})},
        {"a corner past the last vertex", with({1, 3, 0, 1, 3, 0})},
        {"a negative corner", with({1, 3, 0, -1, 2, 0})},
        {"a vertex past the distance limit", {1, 600, 600, 600, 0}},
        {"a face without its closing word", with({1, 3, 0, 1, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> bytes = words(c.words);
        const auto store = std::make_unique<mesh::MeshStore>();
        const mesh::ParseResult demo = mesh::parse_object(bytes, *store);
        // An accepted object has no refusal to compare with, so a case the parser takes ends the
        // whole test here.
        ASSERT_FALSE(demo.ok);
        const RunResult result = info_of(bytes);
        EXPECT_EQ(result.status, 1) << describe(result);
        EXPECT_EQ(result.out, "object.v10\nerror: the demo refuses this file: " + demo.problem + "\n");
    }
}

TEST(Info, ReportsTheCapacitiesBoundsDistanceAndVolume)
{
    Shape shape = cube(100);
    // The radius line follows from this vertex: the sum is 1020000, its root 1010.0, and 1020000
    // of 1048320 is 97%.
    shape.vertices[7] = {100, 100, 1000};  // stretched toward the limit: 1000^2 + 2 * 100^2
    const RunResult result = info_of(v10_bytes(shape));
    ASSERT_EQ(result.status, 0) << describe(result);
    const std::vector<std::string> lines = lines_of(result.out);
    const std::vector<std::string> expected{
        "object.v10: 8 vertices, 6 faces (6 quadrilaterals)",
        "  capacity: vertices 8 of 600 (1%), faces 6 of 300 (2%), corners at most 4 of 20 (20%) per face",
        "  bounds: x -100..100, y -100..100, z -100..1000",
        "  radius: 1010.0 units from the origin at most, of 1023.9 allowed (x*x + y*y + z*z 1020000 of 1048320, 97%)",
    };
    // Guards the indexing below. Only the leading lines are compared, so info may print more after
    // them, as it does with the warning checked last.
    ASSERT_GE(lines.size(), expected.size()) << result.out;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lines[i], expected[i]);
    }
    // The corner stretched along z bends the one side across z it belongs to.
    EXPECT_NE(result.out.find("warning: face 1 is not flat"), std::string::npos) << result.out;
}

// The share of the outline in the fire's cold rows comes from the demo's own frames over a turn;
// what info says of the shipped torus, every other object's is set against.
TEST(Info, SaysHowMuchOfTheOutlineShowsTheFiresColdRows)
{
    const RunResult torus = run_v10tool({"info", (assets_directory / "torus.v10").string()}, ".");
    ASSERT_EQ(torus.status, 0) << describe(torus);
    // The line break and indent tie the match to the start of a report line. The measured share
    // and the quoted reference must both say 15%, since here the object is the torus itself.
    EXPECT_NE(torus.out.find("\n  over a turn: 15% of the outline shows the fire's cold rows"), std::string::npos)
        << torus.out;
    EXPECT_NE(torus.out.find("the shipped torus shows 15%"), std::string::npos) << torus.out;
}

// Warnings are counted as well as searched for, so a case fails on an extra warning as much as on
// a missing one. An open surface alone earns none.
TEST(Info, WarnsOnceForEachWayTheDemoShowsAnObjectBadly)
{
    const Shape triangle{{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {{0, 1, 2}}};
    const auto plus_face = [](Shape shape, std::vector<int> face) {
        shape.faces.push_back(std::move(face));
        return shape;
    };
    // The first corner stays in place and the others turn round: {a, b, c, d} becomes {a, d, c,
    // b}. That flips the winding without moving the face's start, which matters because some
    // warnings depend on the first three corners. The face must have at least one corner.
    const auto reversed_face = [](Shape shape, std::size_t f) {
        std::reverse(shape.faces[f].begin() + 1, shape.faces[f].end());
        return shape;
    };
    // With all six faces reversed, neighbours still agree with each other, so one warning about
    // every face is expected instead of six.
    Shape inside_out = cube(100);
    for (std::size_t f = 0; f < inside_out.faces.size(); ++f) {
        inside_out = reversed_face(inside_out, f);
    }
    Shape open_box = cube(100);
    open_box.faces.pop_back();
    // A corner 1/223 of a unit inside the line through its neighbours: rounding, where it is
    // corner 3; where it is corner 1 the demo's normal points the wrong way.
    const std::vector<Position> slight_dent{{0, 0, 0}, {101, 50, 0}, {200, 99, 0}, {0, 300, 0}};
    struct Case {
        const char* what;
        Shape shape;
        std::vector<std::string> warnings;  // a part of each expected warning; none: clean
        std::string surface;                // a part of the surface line
    };
    // Several shapes appear twice, with only the starting corner changed. For the slight dent
    // started at vertex 0, the first three corners give 101 * 99 - 50 * 200 = -1, a normal
    // opposite to the outline's turn; started at vertex 2, they form a wide angle and the dent
    // passes as rounding. The two bent quadrilaterals bracket the flatness tolerance: 1 unit
    // passes, 30 doesn't.
    const std::vector<Case> cases{
        {"one triangle", triangle, {}, "surface: open"},
        {"a closed cube", cube(100), {}, "surface: closed, every face wound outward"},
        {"an open box", open_box, {}, "surface: open"},
        {"a face of two corners", plus_face(triangle, {0, 1}), {"face 1 has fewer than three corners"}, ""},
        {"a face of no corners", plus_face(triangle, {}), {"face 1 has fewer than three corners"}, ""},
        {"a straight triangle", {{{0, 0, 0}, {100, 0, 0}, {200, 0, 0}}, {{0, 1, 2}}},
         {"face 0 has collinear first three corners"}, ""},
        {"a square that starts at a straight corner",
         {{{0, 0, 0}, {50, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}, {{0, 1, 2, 3, 4}}},
         {"face 0 has collinear first three corners"}, ""},
        {"the same square started elsewhere",
         {{{0, 0, 0}, {50, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}, {{2, 3, 4, 0, 1}}}, {}, ""},
        {"a bent quadrilateral", {{{0, 0, 0}, {100, 0, 0}, {100, 100, 30}, {0, 100, 0}}, {{0, 1, 2, 3}}},
         {"face 0 is not flat"}, ""},
        {"a quadrilateral bent by rounding", {{{0, 0, 0}, {100, 0, 0}, {100, 100, 1}, {0, 100, 0}}, {{0, 1, 2, 3}}},
         {}, ""},
        {"a dart", {{{0, 0, 0}, {100, 0, 0}, {30, 30, 0}, {0, 100, 0}}, {{0, 1, 2, 3}}}, {"face 0 is not convex"}, ""},
        {"a bow tie", {{{0, 0, 0}, {100, 100, 0}, {100, 0, 0}, {0, 100, 0}}, {{0, 1, 2, 3}}},
         {"face 0 is not convex"}, ""},
        {"a slight dent at corner 1", {slight_dent, {{0, 1, 2, 3}}}, {"face 0 is not convex"}, ""},
        {"a slight dent at corner 3", {slight_dent, {{2, 3, 0, 1}}}, {}, ""},
        // 1 unit across at most 300 out: a third of a pixel even facing the viewer; 6 units, two pixels.
        {"a sliver", {{{0, 0, 0}, {300, 0, 0}, {300, 1, 0}}, {{0, 1, 2}}},
         {"face 0 is less than a pixel wide on the screen even facing the viewer: it paints a speck"}, ""},
        {"a narrow triangle", {{{0, 0, 0}, {300, 0, 0}, {300, 6, 0}}, {{0, 1, 2}}}, {}, ""},
        {"a vertex in no face", {{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {5, 5, 5}}, {{0, 1, 2}}},
         {"vertex 3 is in no face"}, ""},
        {"a cube with one face wound inward", reversed_face(cube(100), 2),
         {"face 2 is wound inward, against the rest of the surface"}, "surface: closed"},
        {"a cube inside out", inside_out, {"every face is wound inward"}, "surface: closed"},
        {"an open box with one face wound against the rest", reversed_face(open_box, 0),
         {"face 0 is wound against the rest of the surface"}, "surface: open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult result = info_of(v10_bytes(c.shape));
        // Warnings don't make info fail: a badly shown object still ends with status 0.
        EXPECT_EQ(result.status, 0) << describe(result);
        const std::vector<std::string> warnings = warnings_in(result);
        EXPECT_EQ(warnings.size(), c.warnings.size()) << result.out;
        for (const std::string& expected : c.warnings) {
            EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                                    [&](const std::string& w) { return w.find(expected) != std::string::npos; }))
                << "no warning says \"" << expected << "\"\n" << result.out;
        }
        // Checks the closing line too, so a clean case can't pass merely because warnings_in found
        // nothing it recognised.
        if (c.warnings.empty()) {
            EXPECT_TRUE(result.out.ends_with("\nno warnings\n")) << result.out;
        }
        // Where a case gives just "surface: closed", as for the cubes with reversed faces, the
        // rest of that line is left unchecked.
        EXPECT_NE(result.out.find(c.surface), std::string::npos) << result.out;
    }
}

}  // namespace
}  // namespace emberglass::tool_tests
