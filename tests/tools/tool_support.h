// Helpers of the tool tests: v10tool and the demo run as programs in a directory of our choosing,
// objects written by hand (as .v10 words, OBJ, PLY and binary STL) and read back through the
// demo's own parser, and the dumped frames' pixels.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "e2e_support.h"
#include "support/words.h"

namespace emberglass::tool_tests {

// Set by tests/tools/CMakeLists.txt.
inline const std::filesystem::path v10tool_path{V10TOOL_BINARY};
inline const std::filesystem::path demo_path = e2e::program_path;
using e2e::assets_directory;
inline constexpr bool can_convert = V10TOOL_CAN_CONVERT != 0;

using e2e::describe;
using e2e::read_bytes;
using e2e::RunResult;
using e2e::TemporaryDirectory;
using e2e::write_bytes;

// Runs `program` in `directory` with standard input `input`, as the end-to-end tests run the
// demo: headless whatever the desktop, and killed if it hangs.
RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory, std::string_view input = {});

RunResult run_v10tool(const std::vector<std::string>& arguments, const std::filesystem::path& directory);

// The words of a command line, each followed by a space: a test case's name in its trace.
inline std::string spaced_words(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words) {
        text += word + " ";
    }
    return text;
}

// The lines of `text`, without their ends.
std::vector<std::string> lines_of(const std::string& text);
// The "warning: " lines of a command's standard output.
std::vector<std::string> warnings_in(const RunResult& result);

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, std::string_view text);

using Point = std::array<double, 3>;
using Position = std::array<int, 3>;

// An object as the tests build and read it: whole-unit vertices, faces as corner lists.
struct Shape {
    std::vector<Position> vertices;
    std::vector<std::vector<int>> faces;
};

using testing_support::words;

// The .v10 words of `shape`, written here word by word (not with the encoder under test).
std::vector<std::uint8_t> v10_bytes(const Shape& shape);
// Reads a .v10 file through the demo's parser; throws std::runtime_error with its reason if refused.
Shape read_v10(const std::filesystem::path& path);

// A cube of corners (+-half, +-half, +-half), every face counter-clockwise seen from outside.
Shape cube(int half);

// Each face as its corners' positions, turned to start at the smallest; all of them sorted. Two
// shapes with equal canonical faces are the same object up to the order of vertices and faces.
std::vector<std::vector<Position>> canonical_faces(const Shape& shape);

// Six times the volume the faces enclose, fan by fan from corner 0 (exact in 64 bits).
std::int64_t volume6(const Shape& shape);

// (P1 - P0) x (P2 - P0) of a face's first three corners, the normal the demo culls by.
std::array<std::int64_t, 3> demo_normal(const Shape& shape, const std::vector<int>& face);

// Model files, as other programs write them. Points are in the model's own units.
struct Model {
    std::vector<Point> points;
    std::vector<std::vector<int>> faces;
};
std::string obj_text(const Model& model);
std::string ply_text(const Model& model);
// Binary STL: every triangle with its own three corners, as that format stores them.
std::vector<std::uint8_t> stl_bytes(const Model& model);
// The same object as a model file would hold it.
Model model_of(const Shape& shape);

}  // namespace emberglass::tool_tests
