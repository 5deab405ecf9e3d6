/*
 * Makes the tool tests' input, runs the programs on it and turns their output back into something
 * that can be compared. A Shape in whole units goes out either as .v10 bytes or, by way of a Model
 * with double coordinates, as OBJ, PLY or STL. An object a program wrote comes back as a Shape
 * through the demo's parser, and is then compared by its canonical faces, normals or volume.
 * Corner indices count from 0 throughout, except in the OBJ text. The functions share no state, so
 * they can be called in any order.
 */
#include "tool_support.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "mesh/object_format.h"

namespace emberglass::tool_tests {
// run_executable takes the directory before the arguments, the other way round from this function.
RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory, std::string_view input)
{
    return e2e::run_executable(program, directory, arguments, input);
}

RunResult run_v10tool(const std::vector<std::string>& arguments, const std::filesystem::path& directory)
{
    return run_program(v10tool_path, arguments, directory);
}

// Splits at '\n' only: "a\n\nb\n" gives "a", "" and "b", with no empty line for the final end, and
// empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Looks at standard output alone and keeps the whole line, prefix included, in the order printed
// and with repeats.
std::vector<std::string> warnings_in(const RunResult& result)
{
    std::vector<std::string> warnings;
    for (const std::string& line : lines_of(result.out)) {
        if (line.starts_with("warning: ")) {
            warnings.push_back(line);
        }
    }
    return warnings;
}

std::string read_text(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = read_bytes(path);
    // The braces still select the string's iterator-range constructor, since iterators are not
    // characters; each byte becomes one char, zeros included.
    return {bytes.begin(), bytes.end()};
}

void write_text(const std::filesystem::path& path, std::string_view text)
{
    write_bytes(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The layout is the vertex count, three coordinates a vertex, the face count, then for each face
// its corner count, its corners and a closing 0. A cube takes 1 + 24 + 1 + 6 * (1 + 4 + 1) = 62
// words.
std::vector<std::uint8_t> v10_bytes(const Shape& shape)
{
    // With braces this is one element holding the count, not that many zeros.
    std::vector<int> object{static_cast<int>(shape.vertices.size())};
    for (const Position& p : shape.vertices) {
        object.insert(object.end(), p.begin(), p.end());
    }
    object.push_back(static_cast<int>(shape.faces.size()));
    for (const auto& face : shape.faces) {
        object.push_back(static_cast<int>(face.size()));
        object.insert(object.end(), face.begin(), face.end());
        object.push_back(0);
    }
    return words(object);
}

Shape read_v10(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = read_bytes(path);
    const auto store = std::make_unique<mesh::MeshStore>();
    const mesh::ParseResult result = mesh::parse_object(bytes, *store);
    // The store is read only after this check, so a refused file never yields a partly filled
    // Shape.
    if (!result.ok) {
        throw std::runtime_error(path.string() + " is refused by the demo: " + result.problem);
    }
    Shape shape;
    for (int i = 0; i < mesh::used(store->vertex_count); ++i) {
        const mesh::Vertex& v = store->vertices[static_cast<std::size_t>(i)];
        // The parsed coordinates have 65536 steps to a unit, so 6553600 comes back as 100. The
        // division drops any fraction, which suits objects made of whole units.
        shape.vertices.push_back({v.x / 65536, v.y / 65536, v.z / 65536});
    }
    for (int j = 0; j < mesh::used(store->face_count); ++j) {
        const mesh::Face& face = store->faces[static_cast<std::size_t>(j)];
        // Only the first corner_count entries of corners belong to the face.
        shape.faces.emplace_back(face.corners.begin(), face.corners.begin() + mesh::used(face.corner_count));
    }
    return shape;
}

// `half` must be positive: a negative one mirrors the cube and turns every face inward, and zero
// puts all corners at one point.
Shape cube(int half)
{
    Shape shape;
    for (int i = 0; i < 8; ++i) {
        // For half = 100, vertex 5 (binary 101) is (100, -100, 100).
        shape.vertices.push_back({i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half});
    }
    // Vertex i has x from bit 0, y from bit 1, z from bit 2; each side counter-clockwise from outside.
    shape.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    return shape;
}

std::vector<std::vector<Position>> canonical_faces(const Shape& shape)
{
    std::vector<std::vector<Position>> faces;
    for (const auto& face : shape.faces) {
        std::vector<Position> corners;
        for (const int c : face) {
            corners.push_back(shape.vertices.at(static_cast<std::size_t>(c)));
        }
        // Turning keeps the cyclic order, so a face wound the other way still compares as
        // different.
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
        faces.push_back(std::move(corners));
    }
    std::sort(faces.begin(), faces.end());
    return faces;
}

// Corner 0 is the common origin of both edges, and a face with fewer than three corners throws
// from at(). For cube(100), face {1, 3, 7, 5} has edges (0, 200, 0) and (0, 200, 200), which give
// (40000, 0, 0), pointing outward along x.
std::array<std::int64_t, 3> demo_normal(const Shape& shape, const std::vector<int>& face)
{
    const auto at = [&](std::size_t k) { return shape.vertices.at(static_cast<std::size_t>(face.at(k))); };
    const Position p0 = at(0), p1 = at(1), p2 = at(2);
    const std::int64_t ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
    const std::int64_t bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
    return {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
}

// Each term is a . (b x c), six times the signed volume of the tetrahedron from the origin to one
// triangle. Over a closed surface the parts outside cancel; cube(100) gives 12 * 4000000 =
// 48000000, and faces wound inward make the sum negative.
std::int64_t volume6(const Shape& shape)
{
    std::int64_t sum = 0;
    for (const auto& face : shape.faces) {
        // Written as k + 1 < size because size - 2 would wrap for a face with fewer than two
        // corners.
        for (std::size_t k = 1; k + 1 < face.size(); ++k) {
            const Position a = shape.vertices.at(static_cast<std::size_t>(face[0]));
            const Position b = shape.vertices.at(static_cast<std::size_t>(face[k]));
            const Position c = shape.vertices.at(static_cast<std::size_t>(face[k + 1]));
            sum += std::int64_t{a[0]} * (std::int64_t{b[1]} * c[2] - std::int64_t{b[2]} * c[1]) +
                   std::int64_t{a[1]} * (std::int64_t{b[2]} * c[0] - std::int64_t{b[0]} * c[2]) +
                   std::int64_t{a[2]} * (std::int64_t{b[0]} * c[1] - std::int64_t{b[1]} * c[0]);
        }
    }
    return sum;
}

std::string obj_text(const Model& model)
{
    std::ostringstream text;
    // Seventeen significant digits bring any double back to the same value when read.
    text.precision(17);
    text << "# written by the tool tests\no model\n";
    for (const Point& p : model.points) {
        text << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    }
    for (const auto& face : model.faces) {
        text << 'f';
        for (const int c : face) {
            // OBJ numbers vertices from 1, so the face {0, 2, 3, 1} is written "f 1 3 4 2".
            text << ' ' << c + 1;
        }
        text << '\n';
    }
    return text.str();
}

std::string ply_text(const Model& model)
{
    std::ostringstream text;
    text.precision(17);
    text << "ply\nformat ascii 1.0\ncomment written by the tool tests\n"
         << "element vertex " << model.points.size() << "\nproperty float x\nproperty float y\nproperty float z\n"
         << "element face " << model.faces.size() << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const Point& p : model.points) {
        text << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    }
    for (const auto& face : model.faces) {
        // A PLY list starts with its length and its indices count from 0: the same face is "4 0 2
        // 3 1".
        text << face.size();
        for (const int c : face) {
            text << ' ' << c;
        }
        text << '\n';
    }
    return text.str();
}

// Every face must be a triangle: all its corners are written, and a fourth would push the
// following records out of step. After the 80-byte header and 4-byte count, each record takes 12
// floats and 2 bytes, 50 in all, so 12 triangles make 684 bytes.
std::vector<std::uint8_t> stl_bytes(const Model& model)
{
    std::vector<std::uint8_t> bytes(80, 0);
    // Low byte first whatever the host's order: 300 becomes 2C 01 00 00.
    const auto put32 = [&](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
        }
    };
    const auto put_float = [&](double value) {
        const auto single = static_cast<float>(value);
        std::uint32_t word = 0;
        std::memcpy(&word, &single, sizeof word);
        put32(word);
    };
    put32(static_cast<std::uint32_t>(model.faces.size()));
    for (const auto& face : model.faces) {
        for (int k = 0; k < 3; ++k) {
            put_float(0);  // the normal: readers work it out from the corners
        }
        for (const int c : face) {
            for (const double coordinate : model.points.at(static_cast<std::size_t>(c))) {
                put_float(coordinate);
            }
        }
        // The two bytes that close each record are the format's attribute count, left at zero.
        bytes.push_back(0);
        bytes.push_back(0);
    }
    return bytes;
}



// Every int is exact as a double. Faces are copied as they are, so a cube's quadrilaterals must be
// split before the model goes to stl_bytes.
Model model_of(const Shape& shape)
{
    Model model;
    for (const Position& p : shape.vertices) {
        model.points.push_back({double(p[0]), double(p[1]), double(p[2])});
    }
    model.faces = shape.faces;
    return model;
}

}  // namespace emberglass::tool_tests
