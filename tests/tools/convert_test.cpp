// `v10tool convert` on models the tests write themselves (OBJ, PLY, binary STL, glTF): round
// trips through `export`, winding put right, dense meshes simplified to fit, faces that repeat
// another or have no area dropped, faces the format cannot hold split, models that cannot be made
// to fit refused; and converted objects shown by the demo.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <sstream>

#include "tool_support.h"

namespace emberglass::tool_tests {
namespace {

// Models are built in memory, written to a temporary directory, passed through v10tool as a child
// process, and the object that comes out is read back and compared with what geometry says it must
// be. The builders (sphere, sponge, prism, grid cube) have face and vertex counts that can be
// worked out by hand, which is where the numbers in the tests come from. Most conversions go
// through convert_model, which gathers the tool's report, its info on the result and the parsed
// shape in one value. The tests on the fixture are skipped where the build cannot convert, and the
// last ones also run the demo on the converted object.
struct Converted {
    RunResult convert;
    // Filled in, like the shape, only after a conversion that succeeded; assert that
    // convert.status is 0 before reading either.
    RunResult info;
    Shape shape;
};

// Runs the tool inside the directory, so the model is named relative to it. The output name is
// fixed: a second call in the same directory writes converted.v10 again, but the earlier Converted
// stays good because its shape was already read into memory.
Converted convert_model(const TemporaryDirectory& directory, const std::string& model,
                        const std::vector<std::string>& options = {})
{
    std::vector<std::string> arguments{"convert", model, "-o", "converted.v10"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    Converted converted;
    converted.convert = run_v10tool(arguments, directory.path());
    // A refused conversion may leave no converted.v10, so there would be nothing to inspect; tests
    // of refusals look at convert alone.
    if (converted.convert.status == 0) {
        converted.info = run_v10tool({"info", "converted.v10"}, directory.path());
        converted.shape = read_v10(directory / "converted.v10");
    }
    return converted;
}

// Copies byte for byte, zero bytes included, so that a binary STL can stand in the same
// std::string field of a test case as the text formats.
std::string text_of(const std::vector<std::uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// The last line must be exactly "no warnings"; the newline in front keeps a longer line that
// merely ends in those words from passing.
bool is_clean(const RunResult& info)
{
    return info.status == 0 && info.out.ends_with("\nno warnings\n");
}

// Every face of an object that holds the origin inside it faces away from the origin.
void expect_every_face_outward_from_the_origin(const Shape& shape)
{
    for (std::size_t f = 0; f < shape.faces.size(); ++f) {
        const auto normal = demo_normal(shape, shape.faces[f]);
        // One corner is enough: for a flat face the product of the normal with any point of its
        // plane is the same, positive when the origin lies behind the face. A plane through the
        // origin gives 0 and fails.
        const Position p = shape.vertices[static_cast<std::size_t>(shape.faces[f][0])];
        EXPECT_GT(normal[0] * p[0] + normal[1] * p[1] + normal[2] * p[2], 0) << "face " << f;
    }
}

// A unit sphere of 20 * 4^levels triangles: an icosahedron whose triangles are cut in four
// again and again, every new point pushed out to the sphere.
Model subdivided_sphere(int levels, double radius)
{
    const double golden = std::numbers::phi;
    Model model;
    // The corners of an icosahedron of edge 2. They lie sqrt(1 + golden^2), about 1.902, from the
    // origin, and are brought to the asked radius before the first cut.
    for (const Point& p : std::vector<Point>{{-1, golden, 0}, {1, golden, 0}, {-1, -golden, 0}, {1, -golden, 0},
                                              {0, -1, golden}, {0, 1, golden}, {0, -1, -golden}, {0, 1, -golden},
                                              {golden, 0, -1}, {golden, 0, 1}, {-golden, 0, -1}, {-golden, 0, 1}}) {
        model.points.push_back(p);
    }
    model.faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                   {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                   {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    // Divides by the point's length, so the origin must not be passed in. The middle of an edge
    // never is the origin here, since no edge joins two opposite points of the sphere.
    const auto on_sphere = [&](Point p) {
        const double size = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        return Point{p[0] / size * radius, p[1] / size * radius, p[2] / size * radius};
    };
    for (Point& p : model.points) {
        p = on_sphere(p);
    }
    for (int level = 0; level < levels; ++level) {
        // The new point of each edge cut at this level, so that the two triangles sharing the edge
        // share the point too. Without it the surface would come apart along its edges; with it a
        // sphere has 10 * 4^levels + 2 points, 642 at three levels and 10242 at five.
        std::map<std::pair<int, int>, int> middles;
        const auto middle = [&](int a, int b) {
            // Neighbouring triangles walk their common edge in opposite directions, (5, 9) in one
            // and (9, 5) in the other; ordering the ends gives both the same key. The pair holds
            // references to a and b, which live until the lambda returns.
            const auto key = std::minmax(a, b);
            const auto found = middles.find(key);
            if (found != middles.end()) {
                return found->second;
            }
            const Point& p = model.points[static_cast<std::size_t>(a)];
            const Point& q = model.points[static_cast<std::size_t>(b)];
            // The sum is not halved because on_sphere sets the length anyway. The new point is
            // computed before the vector grows, which matters because p and q refer into that
            // vector and must not be used after this line.
            model.points.push_back(on_sphere({p[0] + q[0], p[1] + q[1], p[2] + q[2]}));
            const int index = static_cast<int>(model.points.size()) - 1;
            middles.emplace(key, index);
            return index;
        };
        std::vector<std::vector<int>> finer;
        for (const auto& f : model.faces) {
            const int ab = middle(f[0], f[1]), bc = middle(f[1], f[2]), ca = middle(f[2], f[0]);
            // Three triangles at the old corners and one in the middle, each going round the same
            // way as the face it replaces, so the winding of the first 20 carries through to the
            // finest level.
            finer.insert(finer.end(), {{f[0], ab, ca}, {f[1], bc, ab}, {f[2], ca, bc}, {ab, bc, ca}});
        }
        // Replaced only after the loop, which is still walking the old faces by reference.
        model.faces = std::move(finer);
    }
    return model;
}

// The first step of the classic sponge: a 3 x 3 x 3 block of unit cubes without the centre and
// the middle of each side, as the squares where a cube meets the outside, on a grid of points
// (i - 1.5, j - 1.5, k - 1.5) for i, j, k in 0..3, all listed whether used or not.
Model sponge()
{
    // Counts the axes on which a cube sits in the middle: the centre has three, the middle of a
    // side two, and both are left out, which leaves 27 - 7 = 20 cubes. Positions outside the block
    // count as absent, so that the outer squares appear as well as those lining the holes.
    const auto present = [](int x, int y, int z) {
        const bool inside = x >= 0 && x < 3 && y >= 0 && y < 3 && z >= 0 && z < 3;
        return inside && (x == 1) + (y == 1) + (z == 1) < 2;
    };
    Model model;
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 4; ++i) {
                model.points.push_back({i - 1.5, j - 1.5, k - 1.5});
            }
        }
    }
    // Must match the order in which the loops above add the points, i running fastest: corner (3,
    // 3, 3) is 3 + 12 + 48 = 63, the last of 64.
    const auto grid = [](std::array<int, 3> c) { return c[0] + 4 * c[1] + 16 * c[2]; };
    for (int z = 0; z < 3; ++z) {
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) {
                if (!present(x, y, z)) {
                    continue;
                }
                for (int axis = 0; axis < 3; ++axis) {
                    for (const int side : {-1, 1}) {
                        std::array<int, 3> next{x, y, z};
                        next[static_cast<std::size_t>(axis)] += side;
                        // A square between two cubes that are both present is inside the solid and
                        // is left out. What remains is 8 squares on each of the 6 sides and 4
                        // walls in each of the 6 holes, 72 in all.
                        if (present(next[0], next[1], next[2])) {
                            continue;
                        }
                        // The square across `axis`, counter-clockwise about the outward direction.
                        const auto b = static_cast<std::size_t>((axis + 1) % 3);
                        // The three axes stay in cyclic order, so turning from b toward e is
                        // counter-clockwise about the positive axis: for axis 1 (y), b is z and e
                        // is x.
                        const auto e = static_cast<std::size_t>((axis + 2) % 3);
                        std::vector<int> square;
                        for (const auto& [db, de] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
                            std::array<int, 3> corner{x, y, z};
                            // A cube at x spans the grid planes x and x + 1, so the square toward
                            // the positive side lies one plane further than the cube's own index.
                            corner[static_cast<std::size_t>(axis)] += side > 0 ? 1 : 0;
                            corner[b] += db;
                            corner[e] += de;
                            square.push_back(grid(corner));
                        }
                        if (side < 0) {
                            // Toward the negative side the outward direction is the opposite one.
                            // Keeping the first corner and reversing the others turns corners 0,
                            // 1, 2, 3 into 0, 3, 2, 1.
                            std::reverse(square.begin() + 1, square.end());
                        }
                        model.faces.push_back(square);
                    }
                }
            }
        }
    }
    return model;
}

// A prism about the z axis with caps of `sides` corners.
Model prism(int sides, double radius, double height)
{
    Model model;
    // The lower ring is added first, so corner k is point k below and point sides + k above; the
    // faces rely on this.
    for (const double z : {-height / 2, height / 2}) {
        for (int k = 0; k < sides; ++k) {
            const double angle = 2 * std::numbers::pi * k / sides;
            model.points.push_back({radius * std::cos(angle), radius * std::sin(angle), z});
        }
    }
    std::vector<int> bottom, top;
    for (int k = 0; k < sides; ++k) {
        const int next = (k + 1) % sides;
        // Along the lower edge in the counter-clockwise direction, then up and back, which makes
        // the side face away from the axis. The remainder in next joins the last side to the
        // first.
        model.faces.push_back({k, next, sides + next, sides + k});
        // Inserting at the front lists the lower cap from the highest corner down, clockwise seen
        // from above, so it faces down while the upper cap faces up.
        bottom.insert(bottom.begin(), k);
        top.push_back(sides + k);
    }
    model.faces.push_back(bottom);
    model.faces.push_back(top);
    return model;
}

// Counts the faces with exactly this many corners, so that a test can tell kept quadrilaterals
// from triangles made by splitting.
std::size_t count_faces_of(const Shape& shape, std::size_t corners)
{
    return static_cast<std::size_t>(std::count_if(shape.faces.begin(), shape.faces.end(),
                                                  [&](const std::vector<int>& f) { return f.size() == corners; }));
}

TEST(Export, WritesEveryVertexAndEveryDrawableFaceInOrder)
{
    TemporaryDirectory directory;
    // The expected result at the end is a second cube(100) without the added face, so exactly that
    // face has to disappear and nothing else may move.
    Shape shape = cube(100);
    shape.faces.push_back({0, 1});  // never drawn by the demo, and no face in OBJ
    write_bytes(directory / "object.v10", v10_bytes(shape));
    const RunResult exported = run_v10tool({"export", "object.v10", "-o", "object.obj"}, directory.path());
    ASSERT_EQ(exported.status, 0) << describe(exported);
    EXPECT_NE(exported.out.find("1 with fewer than three corners left out"), std::string::npos) << exported.out;
    std::size_t vertices = 0;
    std::vector<std::vector<int>> faces;
    for (const std::string& line : lines_of(read_text(directory / "object.obj"))) {
        if (line.starts_with("v ")) {
            ++vertices;
        } else if (line.starts_with("f ")) {
            std::istringstream words(line.substr(2));
            std::vector<int> face;
            // Reads numbers until the line ends or something else turns up. OBJ counts vertices
            // from 1 and Shape from 0, hence the 1 taken off.
            for (int index = 0; words >> index;) {
                face.push_back(index - 1);
            }
            faces.push_back(face);
        }
    }
    EXPECT_EQ(vertices, 8u);
    // Compares whole vectors, so the order of the faces, the order of their corners and the corner
    // each starts from must all survive the export.
    EXPECT_EQ(faces, cube(100).faces);
}

// GoogleTest builds a new fixture for each test, so each starts with an empty directory that its
// own conversions then share. A skip in SetUp keeps the body of the test from running at all.
class Convert : public testing::Test {
protected:
    void SetUp() override
    {
        if (!can_convert) {
            GTEST_SKIP() << "this build's v10tool has no model conversion";
        }
    }
    TemporaryDirectory directory;
};

// Takes each shape the other way round: made by the tool, exported to OBJ, converted back, then
// compared with the object it began as.
TEST_F(Convert, MadeObjectsComeBackFromExportUnchanged)
{
    for (const char* shape : {"cube", "torus", "sphere", "cylinder", "cone", "torus-knot"}) {
        SCOPED_TRACE(shape);
        const RunResult made = run_v10tool({"make", shape, "-o", "made.v10"}, directory.path());
        ASSERT_EQ(made.status, 0) << describe(made);
        const RunResult exported = run_v10tool({"export", "made.v10", "-o", "made.obj"}, directory.path());
        ASSERT_EQ(exported.status, 0) << describe(exported);
        // A plain conversion scales the model to the default radius. The scale of 1 and the kept
        // origin leave the coordinates as exported, so that the faces can be compared exactly.
        const Converted back = convert_model(directory, "made.obj", {"--scale", "1", "--keep-origin"});
        ASSERT_EQ(back.convert.status, 0) << describe(back.convert);
        EXPECT_TRUE(is_clean(back.info)) << back.info.out;
        const Shape original = read_v10(directory / "made.v10");
        EXPECT_EQ(canonical_faces(back.shape), canonical_faces(original));
        EXPECT_EQ(back.shape.vertices.size(), original.vertices.size());
    }
}

TEST_F(Convert, FacesWoundInwardAreTurnedOutward)
{
    struct Case {
        const char* what;
        // Indices into the cube's six faces. With all six reversed, neighbours still agree with
        // each other, so that row passes only if the converter also finds which side is out.
        std::vector<std::size_t> reversed;
    };
    const std::vector<Case> cases{{"one face", {2}}, {"two faces", {1, 4}}, {"every face", {0, 1, 2, 3, 4, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shape shape = cube(1);
        for (const std::size_t f : c.reversed) {
            // Reversing all but the first corner turns the face over and leaves its starting
            // corner in place.
            std::reverse(shape.faces[f].begin() + 1, shape.faces[f].end());
        }
        write_bytes(directory / "flipped.v10", v10_bytes(shape));
        const RunResult before = run_v10tool({"info", "flipped.v10"}, directory.path());
        // Shows that info does notice the wrong winding; otherwise its silence about the converted
        // object would prove nothing.
        EXPECT_NE(before.out.find("wound inward"), std::string::npos) << before.out;

        write_text(directory / "flipped.obj", obj_text(model_of(shape)));
        const Converted converted = convert_model(directory, "flipped.obj");
        ASSERT_EQ(converted.convert.status, 0) << describe(converted.convert);
        const std::size_t count = c.reversed.size();
        // The report's grammar is part of the check: "1 face reversed", but "2 faces reversed".
        const std::string reversed = std::to_string(count) + (count == 1 ? " face" : " faces") + " reversed";
        EXPECT_NE(converted.convert.out.find(reversed), std::string::npos) << converted.convert.out;
        EXPECT_TRUE(is_clean(converted.info)) << converted.info.out;
        expect_every_face_outward_from_the_origin(converted.shape);
    }
}

TEST_F(Convert, DenseSphereIsSimplifiedToFitAndKeepsItsShape)
{
    const Model dense = subdivided_sphere(5, 2.5);
    ASSERT_EQ(dense.faces.size(), 20480u);
    // Binary STL stores three corners for each triangle and shares none, so the 20480 triangles
    // (20 * 4^5) are read as 61440 vertices, and merging has to find the 10242 points of the
    // sphere again.
    write_bytes(directory / "dense.stl", stl_bytes(dense));
    const Converted converted = convert_model(directory, "dense.stl");
    ASSERT_EQ(converted.convert.status, 0) << describe(converted.convert);
    const std::string& report = converted.convert.out;
    EXPECT_NE(report.find("read dense.stl: 61440 vertices, 20480 faces (20480 triangles)"), std::string::npos)
        << report;
    EXPECT_NE(report.find("merged coincident vertices: 10242 vertices"), std::string::npos) << report;
    EXPECT_NE(report.find("simplified: 20480 faces"), std::string::npos) << report;

    const Shape& sphere = converted.shape;
    EXPECT_LE(sphere.faces.size(), 300u);
    EXPECT_GE(sphere.faces.size(), 200u);  // simplified to the budget, not far below it
    EXPECT_LE(sphere.vertices.size(), 600u);
    EXPECT_TRUE(is_clean(converted.info)) << converted.info.out;
    expect_every_face_outward_from_the_origin(sphere);
    // Scaled to the default radius; the simplification keeps vertices of the surface.
    for (const Position& p : sphere.vertices) {
        // Rounding to whole coordinates moves a point by at most sqrt(3) / 2, about 0.87, so 1.0
        // allows for rounding and little more.
        EXPECT_NEAR(std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]), 350, 1.0);
    }
    // The silhouette is kept: what is left of the ball still holds most of its volume.
    const double ball = 4.0 / 3.0 * std::numbers::pi * 350 * 350 * 350;
    // volume6 is six times the volume, hence the division. The full ball holds about 179.6
    // million, so at least some 161.6 million must be left.
    EXPECT_GT(double(volume6(sphere)) / 6, 0.9 * ball);
}

// The conversion's ceiling of processor time holds for the simplification too, and the
// simplifier's time grows with the square of a face's repeats: 100,000 copies of one triangle
// took it nearly two minutes. Dropped first, repeats leave what the model without them gives.
TEST_F(Convert, RepeatedAndDegenerateFacesAreDroppedAndLeaveTheModelWithoutThem)
{
    const std::string triangle_points = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // Joins the copies into one string; 100,000 copies of one face must be reported as 99999
    // repeats, since one of them is kept.
    const auto repeated = [](const std::string& text, int times) {
        std::string all;
        for (int copy = 0; copy < times; ++copy) {
            all += text;
        }
        return all;
    };
    // 50,000 primitives of one mesh, each naming the same three positions: 1.5 MB, which took
    // half a minute to simplify.
    std::string primitives;
    for (int copy = 0; copy < 50'000; ++copy) {
        // JSON allows no comma before the first element or after the last, so one is put in front
        // of each primitive but the first.
        primitives += std::string(copy == 0 ? "" : ",") + R"({"attributes":{"POSITION":0}})";
    }
    // Raw string literals wrapped around the generated primitives. The buffer's 36 bytes are three
    // positions of three four-byte components, and all the primitives refer to the one accessor
    // that reads them.
    const std::string gltf =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],"meshes":[{"primitives":[)" +
        primitives +
        R"(]}],"buffers":[{"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA",)"
        R"("byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],"accessors":[{"bufferView":0,)"
        R"("componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}]})";
    // A sphere more than the demo holds, each triangle three times from each of its corners in
    // turn, as a binary STL stores it: the repeats meet only once coincident vertices are merged.
    const Model sphere = subdivided_sphere(3, 1);
    Model sphere_thrice = sphere;
    for (const auto& face : sphere.faces) {
        // The loop walks the plain sphere and adds to the copy, because growing the vector being
        // walked would invalidate the loop. The 1280 triangles become 3840, of which 2560 must be
        // reported as repeats.
        sphere_thrice.faces.push_back({face[1], face[2], face[0]});
        sphere_thrice.faces.push_back({face[2], face[0], face[1]});
    }
    // A cube and two triangles along its edges: (0, 0, 0) to (1, 0, 0) through a point between.
    const Model cube_model = model_of(cube(1));
    Model slivers = cube_model;
    // A ninth point halfway along the edge between corners 0 and 1. The two triangles through it
    // have three distinct corners and yet no area, so a check for repeated corners alone would let
    // them pass.
    slivers.points.push_back({0, -1, -1});
    const int between = static_cast<int>(slivers.points.size()) - 1;
    slivers.faces.push_back({0, between, 1});
    slivers.faces.push_back({between, 0, 1});

    // Each case is converted twice, once with the surplus faces and once from a plain model
    // without them, and the two results are compared.
    struct Case {
        const char* what;
        std::string name;
        std::string content;
        std::string plain_name;
        std::string plain;    // the same model without the dropped faces
        std::string dropped;  // what the report says of them
    };
    const std::vector<Case> cases{
        {"one triangle 100,000 times", "repeated.obj", triangle_points + repeated("f 1 2 3\n", 100'000), "plain.obj",
         obj_text({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}}),
         "dropped duplicate and degenerate faces: 3 vertices, 1 face (1 triangle); 99999 that repeat another "
         "face's corners"},
        // The converter winds every face itself, so the other winding names the same face.
        {"one triangle from every corner in both windings", "windings.obj",
         triangle_points + repeated("f 1 2 3\nf 2 3 1\nf 3 1 2\nf 3 2 1\nf 2 1 3\nf 1 3 2\n", 10'000), "plain.obj",
         obj_text({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}}),
         "dropped duplicate and degenerate faces: 3 vertices, 1 face (1 triangle); 59999 that repeat another "
         "face's corners"},
        {"a glTF whose 50,000 primitives name one triangle", "primitives.gltf", gltf, "plain.obj",
         obj_text({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}}),
         "dropped duplicate and degenerate faces: 3 vertices, 1 face (1 triangle); 49999 that repeat another "
         "face's corners"},
        {"a dense sphere, every triangle three times", "sphere.stl", text_of(stl_bytes(sphere_thrice)), "plain.stl",
         text_of(stl_bytes(sphere)),
         "dropped duplicate and degenerate faces: 642 vertices, 1280 faces (1280 triangles); 2560 that repeat "
         "another face's corners"},
        {"a cube with triangles along its edges", "slivers.obj", obj_text(slivers), "plain.obj",
         obj_text(cube_model),
         "dropped duplicate and degenerate faces: 9 vertices, 6 faces (6 quadrilaterals); 2 whose corners lie on "
         "one line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(directory / c.name, c.content);
        const RunResult converted = run_v10tool({"convert", c.name, "-o", "converted.v10"}, directory.path());
        // Checked before the status, so that a conversion that ran too long is reported as that
        // and not as some failing exit status.
        ASSERT_FALSE(converted.timed_out) << describe(converted);
        ASSERT_EQ(converted.status, 0) << describe(converted);
        // The newlines on both sides demand the whole line, so a further count of dropped faces at
        // its end would fail the case.
        EXPECT_NE(converted.out.find("\n" + c.dropped + "\n"), std::string::npos) << converted.out;

        write_text(directory / c.plain_name, c.plain);
        const RunResult plain = run_v10tool({"convert", c.plain_name, "-o", "plain.v10"}, directory.path());
        ASSERT_EQ(plain.status, 0) << describe(plain);
        // The plain model must lose nothing, or the comparison below would set one dropping pass
        // against another.
        EXPECT_EQ(plain.out.find("dropped duplicate"), std::string::npos) << plain.out;
        // Equal to the byte, so the order of vertices and faces must match as well. In the cube's
        // case it also means that the ninth point, left without a face, does not reach the object.
        EXPECT_EQ(read_bytes(directory / "converted.v10"), read_bytes(directory / "plain.v10"));
    }
}

TEST_F(Convert, SpongeKeepsItsSquaresAndFillsTheRadius)
{
    write_text(directory / "sponge.ply", ply_text(sponge()));
    const Converted converted = convert_model(directory, "sponge.ply");
    ASSERT_EQ(converted.convert.status, 0) << describe(converted.convert);
    EXPECT_TRUE(is_clean(converted.info)) << converted.info.out;

    // The grid scaled so that the corners lie 350 out, rounded: every square where it was.
    const double unit = 350 / (1.5 * std::sqrt(3.0));
    const Model expected_model = sponge();
    Shape expected;
    for (const Point& p : expected_model.points) {
        expected.vertices.push_back({int(std::lround(p[0] * unit)), int(std::lround(p[1] * unit)),
                                     int(std::lround(p[2] * unit))});
    }
    expected.faces = expected_model.faces;
    EXPECT_EQ(canonical_faces(converted.shape), canonical_faces(expected));
    // No square may have been split: the sponge's 72 faces are few enough to be kept as they are.
    EXPECT_EQ(count_faces_of(converted.shape, 4), converted.shape.faces.size());

    const Converted triangles = convert_model(directory, "sponge.ply", {"--triangulate"});
    ASSERT_EQ(triangles.convert.status, 0) << describe(triangles.convert);
    EXPECT_TRUE(is_clean(triangles.info)) << triangles.info.out;
    // Each square gives two triangles, 144 in all. The squares stay flat after rounding, so
    // cutting them must leave the volume exactly equal.
    EXPECT_EQ(count_faces_of(triangles.shape, 3), 2 * converted.shape.faces.size());
    EXPECT_EQ(volume6(triangles.shape), volume6(converted.shape));
}

TEST_F(Convert, FacesOfMoreThanTwentyCornersAreSplitAndTheRestKept)
{
    // Caps of 24 corners are over the limit of 20, while the 24 sides are quadrilaterals and must
    // be left alone. A cap of n corners splits into n - 2 triangles, so two caps give 44 and the
    // whole object 68 faces.
    write_text(directory / "prism.obj", obj_text(prism(24, 3, 4)));
    const Converted converted = convert_model(directory, "prism.obj");
    ASSERT_EQ(converted.convert.status, 0) << describe(converted.convert);
    EXPECT_TRUE(is_clean(converted.info)) << converted.info.out;
    EXPECT_EQ(count_faces_of(converted.shape, 4), 24u);   // the sides
    EXPECT_EQ(count_faces_of(converted.shape, 3), 44u);   // each cap in 22 triangles
    EXPECT_EQ(converted.shape.faces.size(), 68u);
    expect_every_face_outward_from_the_origin(converted.shape);
}

TEST_F(Convert, OpenSurfaceIsWoundAlikeAndSaysItIsOpen)
{
    // A dome of quadrilaterals and a fan of triangles at the top, every third face reversed.
    Model dome;
    constexpr int around = 12, rings = 4;
    dome.points.push_back({0, 0, 1});
    for (int ring = 1; ring <= rings; ++ring) {
        // The rings stand at 22.5, 45, 67.5 and 90 degrees from the top. The last one is the rim,
        // and its 12 edges belong to one face each, which is the number of open edges the report
        // must give.
        const double polar = std::numbers::pi / 2 * ring / rings;
        for (int k = 0; k < around; ++k) {
            const double azimuth = 2 * std::numbers::pi * k / around;
            dome.points.push_back({std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth),
                                   std::cos(polar)});
        }
    }
    // Point 0 is the top, and ring 1 starts at point 1. The remainder closes each ring, so at(1,
    // 12) is again point 1; the last point, at(4, 11), is 48.
    const auto at = [&](int ring, int k) { return 1 + (ring - 1) * around + k % around; };
    for (int k = 0; k < around; ++k) {
        dome.faces.push_back({0, at(1, k), at(1, k + 1)});
    }
    for (int ring = 1; ring < rings; ++ring) {
        for (int k = 0; k < around; ++k) {
            dome.faces.push_back({at(ring, k), at(ring + 1, k), at(ring + 1, k + 1), at(ring, k + 1)});
        }
    }
    // Turns over 16 of the 48 faces, in the fan and in the rings, so the converter has to make
    // neighbours agree across both kinds of face.
    for (std::size_t f = 0; f < dome.faces.size(); f += 3) {
        std::reverse(dome.faces[f].begin() + 1, dome.faces[f].end());
    }
    write_text(directory / "dome.obj", obj_text(dome));
    const Converted converted = convert_model(directory, "dome.obj");
    ASSERT_EQ(converted.convert.status, 0) << describe(converted.convert);
    EXPECT_NE(converted.convert.out.find("not closed (12 open edges)"), std::string::npos) << converted.convert.out;
    EXPECT_TRUE(is_clean(converted.info)) << converted.info.out;
    // Faces away from the middle of its bounds, which lies below the dome's top.
    EXPECT_GT(volume6(converted.shape), 0);
}

// These command lines are well formed and the fault is in the files or what they hold, so the
// status is 1 and not the 2 given for mistakes in the words. One line must name the reason, and no
// object may be left, even where the fault is only in the preview's palette.
TEST_F(Convert, ModelsThatCannotBeMadeToFitAreRefusedWithTheReason)
{
    struct Case {
        const char* what;
        std::string file_name;
        std::string content;  // none: the file does not exist
        std::vector<std::string> options;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"a model that does not exist", "missing.obj", "", {}, "v10tool: cannot open missing.obj: No such file or directory"},
        {"lines only", "lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\n", {}, "has no faces"},
        {"faces that repeat their corners", "repeats.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 2\nf 3 3 3\n", {},
         "v10tool: cannot convert repeats.obj: every face of the model has fewer than three distinct corners"},
        {"faces whose corners lie on one line", "line.obj", "v 0 0 0\nv 1 1 1\nv 3 3 3\nf 1 2 3\nf 3 1 2 \n", {},
         "v10tool: cannot convert line.obj: every face of the model has its corners on one line, so none has an area "
         "to draw"},
        {"a model rounded to nothing", "tiny.obj", obj_text(model_of(cube(1))), {"--scale", "0.1"},
         "nothing of tiny.obj is left after rounding"},
        // Refused before any pass, naming the point: merging, placing and rounding would
        // otherwise carry it on as if it were a place.
        {"a coordinate that is not a number", "nan.obj", "v 0 0 0\nv 1 nan 0\nv 0 1 0\nf 1 2 3\n", {},
         "v10tool: nan.obj: vertex 1 (in the importer's order, from 0) is at (1, nan, 0): its y is not a finite "
         "number"},
        {"a coordinate too large to be a double", "huge.obj", "v 0 0 0\nv 1 0 0\nv 0 1 1e999\nf 1 2 3\n", {},
         "v10tool: huge.obj: vertex 2 (in the importer's order, from 0) is at (0, 1, inf): its z is not a finite "
         "number"},
        {"a palette for the preview that does not exist", "cube.obj", obj_text(model_of(cube(1))),
         {"--preview", "sheet.png", "--palette", "missing.pal"},
         "v10tool: cannot open missing.pal: No such file or directory"},
        {"an infinite coordinate in a binary STL", "infinite.stl",
         text_of(stl_bytes({{{0, 0, 0}, {-INFINITY, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}})), {},
         "v10tool: infinite.stl: vertex 1 (in the importer's order, from 0) is at (-inf, 0, 0): its x is not a "
         "finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empty content stands for a file that must not exist, so nothing is written and the tool
        // meets a missing name.
        if (!c.content.empty()) {
            write_text(directory / c.file_name, c.content);
        }
        const Converted converted = convert_model(directory, c.file_name, c.options);
        EXPECT_EQ(converted.convert.status, 1) << describe(converted.convert);
        const std::vector<std::string> lines = lines_of(converted.convert.err);
        ASSERT_EQ(lines.size(), 1u) << describe(converted.convert);
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        // The rows share the fixture's directory, so an object wrongly written by one row also
        // fails the rows after it.
        EXPECT_FALSE(std::filesystem::exists(directory / "converted.v10"));
    }
}

// The cube of edge 2 with each side cut into `cells` x `cells` squares, each split in two
// triangles: 12 * cells^2 faces, wound as the cube's sides are.
Model triangulated_grid_cube(int cells)
{
    const Shape unit = cube(1);
    Model model;
    // Looks points up by exact coordinates, which works only because the same place always comes
    // out as the same doubles; at() below takes care of that.
    std::map<Point, int> index;
    const auto point = [&](const Point& p) {
        // The number offered is the index the point would get if it were new. When the point is
        // already known, emplace changes nothing and the index stored earlier is returned.
        const auto [where, added] = index.emplace(p, static_cast<int>(model.points.size()));
        if (added) {
            model.points.push_back(p);
        }
        return where->second;
    };
    for (const std::vector<int>& side : unit.faces) {
        const auto corner = [&](std::size_t k) { return unit.vertices[static_cast<std::size_t>(side[k])]; };
        // Point (i, j) of the side's grid, from corner 0 toward corners 1 and 3, in whole steps
        // of 2 / cells kept as integers over `cells` so that shared edges give equal points.
        const auto at = [&](int i, int j) {
            Point p{};
            for (std::size_t a = 0; a < 3; ++a) {
                const int start = corner(0)[a] * cells;
                // Whole numbers until the one division at the end. With 10 cells, three steps up
                // from -1 give (-10 + 6) / 10 and seven steps down from 1 give (10 - 14) / 10,
                // both the same -0.4, so two sides meeting at an edge share its points.
                p[a] = double(start + (corner(1)[a] - corner(0)[a]) * i + (corner(3)[a] - corner(0)[a]) * j) / cells;
            }
            return point(p);
        };
        for (int i = 0; i < cells; ++i) {
            for (int j = 0; j < cells; ++j) {
                // Both triangles run from (i, j) to (i + 1, j + 1) along the same diagonal and go
                // round as the side does.
                model.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                model.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        }
    }
    return model;
}

TEST_F(Convert, FlatSidesOfADenseModelCostOneFaceEach)
{
    // 1200 triangles and 602 vertices: more than the demo holds, but six squares in all.
    write_text(directory / "grid.obj", obj_text(triangulated_grid_cube(10)));
    const Converted merged = convert_model(directory, "grid.obj");
    ASSERT_EQ(merged.convert.status, 0) << describe(merged.convert);
    // Ten cells give 12 * 100 = 1200 triangles, 200 to a side, and each side must come back as one
    // square.
    EXPECT_NE(merged.convert.out.find("\nmerged faces in one plane: 1200 faces became 6 faces of up to 20 corners"),
              std::string::npos) << merged.convert.out;
    EXPECT_NE(merged.convert.out.find("so nothing is simplified"), std::string::npos) << merged.convert.out;
    // Searched with its colon, because the report's own "so nothing is simplified" holds the word
    // as well.
    EXPECT_EQ(merged.convert.out.find("simplified:"), std::string::npos) << merged.convert.out;
    EXPECT_TRUE(is_clean(merged.info)) << merged.info.out;
    EXPECT_EQ(count_faces_of(merged.shape, 4), 6u);
    EXPECT_EQ(merged.shape.faces.size(), 6u);
    // Just the cube's corners: the points inside the sides and along the edges must go once no
    // face uses them.
    EXPECT_EQ(merged.shape.vertices.size(), 8u);
    expect_every_face_outward_from_the_origin(merged.shape);

    // Without merging, the same model is simplified to triangles.
    const Converted triangles = convert_model(directory, "grid.obj", {"--triangulate"});
    ASSERT_EQ(triangles.convert.status, 0) << describe(triangles.convert);
    EXPECT_NE(triangles.convert.out.find("\nsimplified: 1200 faces"), std::string::npos) << triangles.convert.out;
    EXPECT_EQ(triangles.convert.out.find("merged faces"), std::string::npos) << triangles.convert.out;
    EXPECT_EQ(count_faces_of(triangles.shape, 3), triangles.shape.faces.size());
    // On flat sides simplification can take triangles away without moving the surface, so the
    // volume must be exactly that of the merged cube.
    EXPECT_EQ(volume6(triangles.shape), volume6(merged.shape));
}

// The sheet's cells are the demo's own frames, as --dump-frames writes them, at 4:3 by whole rows.
TEST_F(Convert, PreviewSheetHoldsTheDemosOwnFramesAtFourToThree)
{
    write_text(directory / "prism.obj", obj_text(prism(24, 3, 4)));
    const std::filesystem::path palette = assets_directory / "fire2.pal";
    const Converted converted =
        convert_model(directory, "prism.obj", {"--preview", "sheet.png", "--palette", palette.string()});
    ASSERT_EQ(converted.convert.status, 0) << describe(converted.convert);
    EXPECT_NE(converted.convert.out.find("\nwrote sheet.png: the demo's frames 100 to 315 in 6 steps"),
              std::string::npos) << converted.convert.out;
    const e2e::Png sheet = e2e::read_png(directory / "sheet.png");
    // Three cells across and two down, each 320 x 240: the demo's 320 x 200 picture stretched in
    // height to 4:3.
    ASSERT_EQ(sheet.width, 960u);
    ASSERT_EQ(sheet.height, 480u);
    ASSERT_EQ(sheet.pixels.size(), 960u * 480u);  // only an 8-bit indexed picture gives its pixels

    // A second directory holding just the object and the palette, so the demo's own frames come
    // from the converted file and land apart from the sheet.
    TemporaryDirectory stage;
    std::filesystem::copy_file(directory / "converted.v10", stage / "object.v10");
    std::filesystem::copy_file(palette, stage / "fire2.pal");
    const RunResult shown = run_program(
        demo_path, {"--display", "headless", "--frames", "315", "--dump-frames", "frames", "object.v10"}, stage.path(), "");
    ASSERT_EQ(shown.status, 0) << describe(shown);
    // Steps of 43 from 100 to 315. The demo is run for 315 frames so that the last of these is
    // dumped too.
    constexpr std::array<int, 6> frames{100, 143, 186, 229, 272, 315};
    for (std::size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(frames[k]));
        const e2e::Png dumped = e2e::read_png(stage / "frames" / e2e::frame_file_name(frames[k]));
        ASSERT_EQ(dumped.pixels.size(), 320u * 200u);
        EXPECT_EQ(sheet.palette, dumped.palette);
        // Cells fill row by row: k = 4 is the middle of the lower row, at left 320 and top 240.
        const std::size_t left = (k % 3) * 320, top = (k / 3) * 240;
        std::size_t differing = 0;
        for (std::size_t row = 0; row < 240; ++row) {
            for (std::size_t x = 0; x < 320; ++x) {
                // Whole-number division spreads 200 rows over 240: sheet rows 0 and 1 both show
                // frame row 0, row 2 shows row 1, row 6 shows row 5 and row 239 shows row 199. In
                // every group of six the first source row appears twice, and no colours are
                // blended.
                differing += sheet.pixels[(top + row) * 960 + left + x] != dumped.pixels[(row * 5 / 6) * 320 + x];
            }
        }
        EXPECT_EQ(differing, 0u);
        // Two blank pictures would also agree pixel for pixel; this makes sure there is something
        // to compare.
        EXPECT_GT(std::count_if(dumped.pixels.begin(), dumped.pixels.end(), [](std::uint8_t p) { return p != 0; }),
                  1000);
    }

    // Mistakes in the words themselves, hence status 2. Two of them would have one output land on
    // the other or on the model being read.
    struct Refusal {
        const char* what;
        std::vector<std::string> options;
        std::string reason;
    };
    const std::vector<Refusal> refusals{
        {"a palette with no sheet", {"--palette", palette.string()}, "--palette gives the preview's colours"},
        {"the sheet over the object", {"--preview", "converted.v10"}, "cannot both be written to converted.v10"},
        {"the sheet over the model", {"--preview", "prism.obj"}, "cannot be written over the model prism.obj"},
    };
    // The conversion at the top of the test left its object here, and the check that a refusal
    // writes nothing would otherwise find that one.
    std::filesystem::remove(directory / "converted.v10");
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        const Converted refused = convert_model(directory, "prism.obj", refusal.options);
        EXPECT_EQ(refused.convert.status, 2) << describe(refused.convert);
        ASSERT_EQ(lines_of(refused.convert.err).size(), 1u) << describe(refused.convert);
        EXPECT_NE(refused.convert.err.find(refusal.reason), std::string::npos) << refused.convert.err;
        EXPECT_FALSE(std::filesystem::exists(directory / "converted.v10"));
    }
}

TEST_F(Convert, ConvertedObjectsLoadAndTurnInTheDemo)
{
    // The three models reach the demo in different ways: 5120 triangles that have to be reduced,
    // squares kept as they are, and caps that have to be split.
    write_bytes(directory / "dense.stl", stl_bytes(subdivided_sphere(4, 1)));
    write_text(directory / "sponge.ply", ply_text(sponge()));
    write_text(directory / "prism.obj", obj_text(prism(24, 3, 4)));
    for (const char* model : {"dense.stl", "sponge.ply", "prism.obj"}) {
        SCOPED_TRACE(model);
        const Converted converted = convert_model(directory, model);
        ASSERT_EQ(converted.convert.status, 0) << describe(converted.convert);

        TemporaryDirectory stage;
        std::filesystem::copy_file(directory / "converted.v10", stage / "object.v10");
        std::filesystem::copy_file(assets_directory / "fire2.pal", stage / "fire2.pal");
        const std::vector<std::string> options{"--display", "headless", "--frames", "5", "--dump-frames", "frames"};
        // Here the object's name is given on standard input, as an answer to the demo, whereas the
        // preview test passes it as an argument and leaves the input empty.
        const RunResult shown = run_program(demo_path, options, stage.path(), "object.v10\n");
        ASSERT_EQ(shown.status, 0) << describe(shown);
        // Both ends count: --frames 5 must leave six pictures, frame 0 included.
        for (int frame = 0; frame <= 5; ++frame) {
            const std::string name = e2e::frame_file_name(frame);
            SCOPED_TRACE(name);
            const std::vector<std::uint8_t> pixels = e2e::read_png(stage / "frames" / name).pixels;
            ASSERT_EQ(pixels.size(), 320u * 200u);  // only an 8-bit indexed picture gives its pixels
            // Counts the pixels whose palette index is not 0. Frame 5 has to show more than 300 of
            // them, the frames before it more than 50.
            const auto lit = std::count_if(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p != 0; });
            // The fire is still young after five frames: only its first flames reach the object.
            EXPECT_GT(lit, frame == 5 ? 300 : 50);
        }
    }
}

}  // namespace
}  // namespace emberglass::tool_tests
