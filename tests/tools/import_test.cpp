// `v10tool convert` on models that attack the importer or the simplifier: headers that promise
// far more than the file holds or never end, models that need more memory or time than a
// conversion is given, files the importer refuses or crashes on, files a glTF names outside its
// own directory. Each ends quickly, in one line of v10tool's own words with status 1, and stays
// small; the process's peak memory is the kernel's account of it and of the conversion's process.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>

#include "tool_support.h"

namespace emberglass::tool_tests {
namespace {

namespace fs = std::filesystem;

constexpr long most_resident_kib = 512 * 1024;

class Import : public testing::Test {
protected:
    void SetUp() override
    {
        if (!can_convert) {
            GTEST_SKIP() << "this build's v10tool has no model conversion";
        }
    }

    // Converts `model` in `where`, and checks that it fails as it should: status 1, the one line
    // `message` begins with, no object written, within `seconds` and the memory bound. Returns
    // the line.
    std::string expect_refused(const fs::path& where, const std::string& model, const std::string& message,
                               double seconds = 5)
    {
        const auto start = std::chrono::steady_clock::now();
        const RunResult result = run_v10tool({"convert", model, "-o", "out.v10"}, where);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(result.timed_out) << describe(result);
        EXPECT_EQ(result.status, 1) << describe(result);
        const std::vector<std::string> lines = lines_of(result.err);
        EXPECT_EQ(result.out, "");
        EXPECT_LT(took.count(), seconds);
        EXPECT_LT(result.peak_resident_kib, most_resident_kib);
        EXPECT_FALSE(fs::exists(where / "out.v10"));
        EXPECT_EQ(lines.size(), 1u) << describe(result);
        if (lines.empty()) {
            return "";
        }
        EXPECT_TRUE(lines[0].starts_with(message)) << lines[0];
        return lines[0];
    }

    TemporaryDirectory directory;
};

std::vector<std::uint8_t> bytes_of(std::string_view text)
{
    return {text.begin(), text.end()};
}

void put32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void put_float(std::vector<std::uint8_t>& bytes, float value)
{
    std::uint32_t word = 0;
    std::memcpy(&word, &value, sizeof word);
    put32(bytes, word);
}

// A triangle's three corners as little-endian floats: 36 bytes.
std::vector<std::uint8_t> triangle_floats()
{
    std::vector<std::uint8_t> bytes;
    for (const float coordinate : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) {
        put_float(bytes, coordinate);
    }
    return bytes;
}

// A glTF of one triangle whose positions are the 36 bytes of the buffer at `uri` (none: the
// binary chunk of a GLB).
std::string triangle_gltf(const std::string& uri)
{
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"buffers":[{)" +
           (uri.empty() ? std::string() : "\"uri\":\"" + uri + "\",") +
           R"("byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
           R"("min":[0,0,0],"max":[1,1,0]}]})";
}

// The same triangle as binary glTF: a header, a JSON chunk and a binary chunk, each of the
// length it claims.
std::vector<std::uint8_t> triangle_glb()
{
    std::string json = triangle_gltf("");
    json.resize((json.size() + 3) / 4 * 4, ' ');
    const std::vector<std::uint8_t> data = triangle_floats();
    std::vector<std::uint8_t> bytes = bytes_of("glTF");
    put32(bytes, 2);
    put32(bytes, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + data.size()));
    put32(bytes, static_cast<std::uint32_t>(json.size()));
    bytes.insert(bytes.end(), {'J', 'S', 'O', 'N'});
    bytes.insert(bytes.end(), json.begin(), json.end());
    put32(bytes, static_cast<std::uint32_t>(data.size()));
    bytes.insert(bytes.end(), {'B', 'I', 'N', '\0'});
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::string ply_header(const std::string& format, const std::string& elements)
{
    return "ply\nformat " + format + " 1.0\n" + elements + "end_header\n";
}

const std::string vertex_element = "property float x\nproperty float y\nproperty float z\n";
const std::string face_element = "property list uchar int vertex_indices\n";

TEST_F(Import, HeadersThatPromiseMoreThanTheFileHoldsAreRefusedBeforeTheImport)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> content;
        std::string reason;
    };
    // 49 bytes, as its header says, of which the JSON chunk claims almost 4 GiB.
    std::vector<std::uint8_t> glb = bytes_of("glTF");
    put32(glb, 2);
    put32(glb, 49);
    put32(glb, 0xFFFFFFF0);
    glb.insert(glb.end(), {'J', 'S', 'O', 'N'});
    glb.resize(49, ' ');
    glb[20] = '{';
    const std::vector<Case> cases{
        {"lie.ply", bytes_of(ply_header("ascii", "element vertex 1000000000\n" + vertex_element) + "0 0 0\n"),
         "its header claims 1000000000 records of the element 'vertex', more than the 6 bytes left for them"},
        {"vertices.ply",
         bytes_of(ply_header("binary_little_endian", "element vertex 400000000\n" + vertex_element)),
         "its header claims 400000000 records of the element 'vertex'"},
        {"faces.ply",
         bytes_of(ply_header("binary_little_endian",
                             "element vertex 3\n" + vertex_element + "element face 400000000\n" + face_element) +
                  std::string(36, '\0')),
         "its header claims 400000000 records of the element 'face', more than the 0 bytes left for them can hold "
         "(each takes at least 1)"},
        {"lie.glb", glb, "its binary glTF header claims a chunk of 4294967280 bytes at byte 12"},
        {"cut.ply", bytes_of("ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n"),
         "its header does not end: there is no end_header line in the file"},
        {"endless.ply", bytes_of("ply\nformat ascii 1.0\nelement vertex 1\n" + vertex_element + "0 0 0\n"),
         "its header does not end"},
        {"count.ply", bytes_of(ply_header("ascii", "element vertex -1\n" + vertex_element) + "0 0 0\n"),
         "its header gives the element 'vertex' the count '-1', which is not a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.content.size(), 256u);  // a few bytes, whatever they claim
        write_bytes(directory / c.name, c.content);
        expect_refused(directory.path(), c.name, "v10tool: cannot import " + std::string(c.name) + ": " + c.reason);
    }
}

TEST_F(Import, HeadersThatTellTheTruthAreImported)
{
    std::vector<std::uint8_t> ply = bytes_of(ply_header("binary_little_endian", "element vertex 3\n" + vertex_element +
                                                                                    "element face 1\n" + face_element));
    const std::vector<std::uint8_t> corners = triangle_floats();
    ply.insert(ply.end(), corners.begin(), corners.end());
    ply.push_back(3);
    for (const std::uint32_t corner : {0u, 1u, 2u}) {
        put32(ply, corner);
    }
    write_bytes(directory / "triangle.ply", ply);
    write_bytes(directory / "triangle.glb", triangle_glb());
    for (const char* model : {"triangle.ply", "triangle.glb"}) {
        SCOPED_TRACE(model);
        const RunResult result = run_v10tool({"convert", model, "-o", "out.v10"}, directory.path());
        EXPECT_EQ(result.status, 0) << describe(result);
        EXPECT_NE(result.out.find("read " + std::string(model) + ": 3 vertices, 1 face"), std::string::npos)
            << result.out;
    }
}

TEST_F(Import, ModelsTooLargeOrTooSlowToConvertEndAtTheConversionsCeiling)
{
    // Four million faces of one tetrahedron: 32 MB of text, gigabytes in the importer.
    std::string many = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n";
    many.reserve(many.size() + 32'000'000);
    for (int copy = 0; copy < 1'000'000; ++copy) {
        many += "f 1 2 3\nf 1 3 4\nf 1 4 2\nf 2 4 3\n";
    }
    write_text(directory / "many.obj", many);
    expect_refused(directory.path(), "many.obj",
                   "v10tool: cannot import many.obj: the model is too large to import (it needs more than 512 MiB "
                   "of memory); reduce it to fewer faces in a modelling program first");
    // A cut-off SMD, on which the importer never ends: no check of the header knows this format.
    // It ends on its 5 s of processor time, or on the wall-clock deadline where a busy machine
    // gives it less than that in time (15 s); either way with the same beginning. The bound of
    // the check is that deadline and a margin: it tells an ending from a hang, not speed.
    write_text(directory / "cut.smd", "version 1\nnodes\n");
    expect_refused(directory.path(), "cut.smd", "v10tool: cannot import cut.smd: the model took longer than ", 30);
    // 100,000 distinct triangles about one edge, as the pages of a book (3.5 MB): imported in a
    // moment, they take the simplifier minutes, and the same ceiling ends it.
    std::string book = "v 0 0 0\nv 0 0 1\n";
    for (int page = 0; page < 100'000; ++page) {
        const double angle = 2 * std::numbers::pi * page / 100'000;
        book += "v " + std::to_string(std::cos(angle)) + " " + std::to_string(std::sin(angle)) + " 0.5\n";
    }
    for (int page = 0; page < 100'000; ++page) {
        book += "f 1 2 " + std::to_string(page + 3) + "\n";
    }
    write_text(directory / "book.obj", book);
    const std::string line =
        expect_refused(directory.path(), "book.obj", "v10tool: cannot convert book.obj: the model took longer than ", 30);
    EXPECT_NE(line.find(" to simplify; reduce it to fewer faces in a modelling program first"), std::string::npos)
        << line;
}

TEST_F(Import, TheImportersWordsComeAfterTheProgramsOwn)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> content;  // none: the file does not exist
        std::string message;
    };
    std::vector<std::uint8_t> out_of_range = bytes_of(
        ply_header("binary_little_endian", "element vertex 3\n" + vertex_element + "element face 1\n" + face_element));
    const std::vector<std::uint8_t> corners = triangle_floats();
    out_of_range.insert(out_of_range.end(), corners.begin(), corners.end());
    out_of_range.push_back(3);
    for (const std::uint32_t corner : {0u, 1u, 7u}) {
        put32(out_of_range, corner);
    }
    // JSON nested 200,000 deep: the importer's parser recurses until the stack is gone.
    const std::string deep = R"({"asset":{"version":"2.0"},"extras":)" + std::string(200'000, '[') +
                             std::string(200'000, ']') + "}";
    const std::vector<Case> cases{
        {"object.v10", v10_bytes(cube(100)),
         "v10tool: cannot import object.v10: the importer knows no format that fits it: it is not a model, it is "
         "damaged, or its name does not end as its format's names do (.obj, .stl, .ply, .gltf, ...) (the importer "
         "says: No suitable reader found"},
        {"range.ply", out_of_range,
         "v10tool: cannot import range.ply: a face names a vertex the file does not have: the file is damaged or cut "
         "off (the importer says: Validation failed: aiMesh::mFaces[0]::mIndices[2] is out of range)"},
        {"short.obj", bytes_of("v 0 0 0\n"),
         "v10tool: cannot import short.obj: the file is too short to be a model: it is empty or cut off (the importer "
         "says: OBJ-file is too small.)"},
        {"points.obj", bytes_of("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\n"),
         "v10tool: cannot import points.obj: the file has no faces (the importer says: Validation failed: Mesh  "
         "contains no faces)"},
        {"empty.stl", bytes_of("solid empty\nendsolid empty\n"),
         "v10tool: cannot import empty.stl: the file has no vertices (the importer says: Validation failed: The mesh "
         "empty contains no vertices)"},
        {"sceneless.gltf", bytes_of(R"({"asset":{"version":"2.0"}})"),
         "v10tool: cannot import sceneless.gltf: the file has no scene to show (the importer says: GLTF: No scene)"},
        {"deep.gltf", bytes_of(deep),
         "v10tool: cannot import deep.gltf: the file is damaged, or made to break importers (the importer crashed on "
         "it: Segmentation fault)"},
        {"missing.obj", {}, "v10tool: cannot open missing.obj: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.content.empty()) {
            write_bytes(directory / c.name, c.content);
        }
        expect_refused(directory.path(), c.name, c.message);
    }
}

TEST_F(Import, AGltfReadsOnlyFilesBesideItOrBelowIt)
{
    write_bytes(directory / "outside.bin", triangle_floats());
    fs::create_directories(directory / "model" / "parts");
    const fs::path model = directory / "model";
    write_bytes(model / "parts" / "triangle.bin", triangle_floats());
    fs::create_symlink("../outside.bin", model / "link.bin");
    const std::string refused = ", which is outside the model's directory (v10tool reads only files beside the model "
                                "or below it)";
    struct Case {
        const char* name;
        std::string uri;
        std::string message;  // empty: converted
    };
    const std::vector<Case> cases{
        {"passwd.gltf", "/etc/passwd", "v10tool: cannot import passwd.gltf: it names /etc/passwd" + refused},
        {"up.gltf", "../outside.bin", "v10tool: cannot import up.gltf: it names ../outside.bin" + refused},
        {"link.gltf", "link.bin", "v10tool: cannot import link.gltf: it names link.bin" + refused},
        {"below.gltf", "parts/triangle.bin", ""},
        {"data.gltf",
         "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(model / c.name, triangle_gltf(c.uri));
        if (!c.message.empty()) {
            expect_refused(model, c.name, c.message);
            continue;
        }
        const RunResult result = run_v10tool({"convert", c.name, "-o", "out.v10"}, model);
        EXPECT_EQ(result.status, 0) << describe(result);
        EXPECT_NE(result.out.find("3 vertices, 1 face"), std::string::npos) << result.out;
    }
    // From another directory, the model's directory is still where the model is.
    const RunResult result = run_v10tool({"convert", "model/up.gltf", "-o", "out.v10"}, directory.path());
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_EQ(result.err, "v10tool: cannot import model/up.gltf: it names model/../outside.bin" + refused + "\n");
}

}  // namespace
}  // namespace emberglass::tool_tests
