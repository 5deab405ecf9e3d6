// The text dialogue before the demo: the listing of the objects, the prompt, and every way an
// answer can be refused before graphics mode is entered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/words.h"

namespace emberglass::e2e {
namespace {

using testing_support::words;

// Puts an object together from runs of words: the ten words of triangle_vertices and {1, 3, 0, 1}
// make a file of 14 words that breaks off inside its face.
std::vector<int> join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::size_t count_of(std::string_view text, char c)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

// The naming rule for objects, in any letter case: "alpha.V10" passes, "old.v10.bak" does not. A
// name under four characters has to return early, because size() - 4 would wrap around and substr
// would throw.
bool is_object_name(std::string_view name)
{
    if (name.size() < 4) {
        return false;
    }
    std::string tail(name.substr(name.size() - 4));
    for (char& c : tail) {
        // tolower is undefined for negative values, which a plain char can hold, hence the step
        // through unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return tail == ".v10";
}

TEST(Dialogue, ListsObjectFilesSortedInColumnsThenPrompts)
{
    struct Case {
        std::string what;
        std::vector<std::string> files;  // .v10 names in any case, and others
        std::vector<std::string> directories;
        std::string answer;   // the one file that holds a good object; the other .v10 files are empty
        std::string listing;  // what is printed before the prompt
    };
    // Lengths include the four characters of ".v10": 34 + 4 = 38 here, 35 + 4 = 39 for d39 and 75
    // + 4 = 79 for f79.
    const std::string a38 = std::string(34, 'a') + ".v10";
    const std::string b38 = std::string(34, 'b') + ".v10";
    // The capital tests the order as well: by byte value "C" would come before "a" and "b", but
    // this name is expected last.
    const std::string c38 = "C" + std::string(33, 'c') + ".v10";
    const std::string d39 = std::string(35, 'd') + ".v10";
    const std::string f79 = std::string(75, 'f') + ".v10";
    // The expected columns are as wide as the longest name plus two spaces, with as many to a line
    // as 80 characters hold. Ten characters give 80 / 12 = 6 columns, 38 give 80 / 40 = 2, and 39
    // give one, since two would need 82. A name of 79 still gets its one column. The last name on
    // a line is not padded.
    const std::vector<Case> cases{
        {"letter case is ignored in the order; directories and other files are left out",
         {"ZETA.v10", "delta.v10", "alpha.V10", "Beta.v10", "gamma.v10", "notes.txt", "old.v10.bak", "v10"},
         {"x.v10", "Folder.V10"},
         "Beta.v10",
         "alpha.V10  Beta.v10   delta.v10  gamma.v10  ZETA.v10\n"},
        {"eight names of up to ten characters wrap after six columns of twelve",
         {"shape4.v10", "SHAPE5.v10", "s.v10", "shape7.v10", "Shape3.v10", "shape1.v10", "shape6.v10", "shape2.v10"},
         {},
         "Shape3.v10",
         "s.v10       shape1.v10  shape2.v10  Shape3.v10  shape4.v10  SHAPE5.v10\n"
         "shape6.v10  shape7.v10\n"},
        {"names of 38 characters fit two columns of 40 to a line",
         {c38, b38, a38},
         {},
         c38,
         a38 + "  " + b38 + "\n" + c38 + "\n"},
        {"a name of 39 characters leaves room for one column only",
         {"e.v10", d39},
         {},
         "e.v10",
         d39 + "\n" + "e.v10\n"},
        {"a name of 79 characters is listed and accepted at the prompt", {f79}, {}, f79, f79 + "\n"},
    };

    const std::vector<std::uint8_t> cube = read_bytes(assets_directory / "cube.v10");
    const std::vector<std::uint8_t> text{'h', 'i', '\n'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        // A run without fire2.pal ends with an error and status 1, so even the listing cases need
        // it.
        copy_asset("fire2.pal", directory.path());
        for (const std::string& name : c.files) {
            if (name == c.answer) {
                write_bytes(directory.path() / name, cube);
            } else {
                // Other objects are left empty, which the loader refuses. Status 0 therefore shows
                // that the file named in the answer was the one loaded.
                write_bytes(directory.path() / name, is_object_name(name) ? std::vector<std::uint8_t>{} : text);
            }
        }
        for (const std::string& name : c.directories) {
            // These names end in .v10 too, so it is their being directories that must keep them
            // out of the listing.
            std::filesystem::create_directory(directory.path() / name);
        }

        // The frame limit ends the run by itself; no key is sent.
        const RunResult result = run_program(directory.path(), {"--frames", "1"}, c.answer + "\n");

        EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
        // The whole output is compared, so stray text between the listing, the prompt and the
        // banner fails the case too.
        EXPECT_EQ(result.out, c.listing + piped_prompt(c.answer) + std::string(banner));
    }
}

TEST(Dialogue, RefusedAnswerEndsWithStatusOneBeforeGraphicsMode)
{
    // How strictly the text after the prompt is checked. one_line is for refusals whose wording is
    // left open here: they need some text, on a single line.
    enum class Expect {
        exact,           // `message` is printed as it is
        object_refusal,  // "\n\nCannot load the object: <message>.\n"
        one_line,        // a message of the program's own, on one line
    };
    struct Case {
        std::string what;
        std::string object_name;  // the one file the listing shows
        // No value and an empty list differ: std::nullopt writes the cube, while an empty vector
        // writes a file of zero bytes.
        std::optional<std::vector<int>> object;  // its words; none: the shipped cube
        bool palette;
        std::string input;
        Expect expect;
        std::string message;  // for Expect::exact, or the reason for Expect::object_refusal
    };
    // An object is a run of words: the vertex count, x, y and z of each vertex, the face count,
    // then for each face its corner count, the vertex indices and a closing word. This list stops
    // before the face count, so that a case can go on from there.
    const std::vector<int> triangle_vertices{3, 0, 0, 0, 100, 0, 0, 0, 100, 0};
    // 601 vertices at the origin and no faces: whole, but one vertex too many.
    std::vector<int> too_many_vertices{601};
    // The braces above make one word holding 601, not 601 words. Growing to 1 + 601 * 3 = 1804
    // words adds the zero coordinates, and the last word is the face count.
    too_many_vertices.resize(1 + 601 * 3, 0);
    too_many_vertices.push_back(0);
    std::vector<int> too_many_faces = join({triangle_vertices, {301}});
    for (int j = 0; j < 301; ++j) {
        // Every face is well formed and uses existing vertices, which leaves the count of 301 as
        // the reason to refuse.
        too_many_faces.insert(too_many_faces.end(), {3, 0, 1, 2, 0});
    }
    // One flat face around 21 vertices on a circle.
    std::vector<int> too_many_corners{21};
    for (int k = 0; k < 21; ++k) {
        const double angle = 2 * std::numbers::pi * k / 21;
        too_many_corners.insert(too_many_corners.end(), {static_cast<int>(std::lround(200 * std::cos(angle))),
                                                         static_cast<int>(std::lround(200 * std::sin(angle))), 0});
    }
    // One face with 21 corners; its indices 0 to 20 and the closing word follow.
    too_many_corners.insert(too_many_corners.end(), {1, 21});
    for (int k = 0; k < 21; ++k) {
        too_many_corners.push_back(k);
    }
    too_many_corners.push_back(0);
    const std::string name79 = std::string(75, 'g') + ".v10";

    // Positions in the messages count from 0. Nine words after the count of 3 would be whole;
    // eight leave vertex 2 without its z, hence "vertex 2 of 3". A face of 3 corners with only the
    // indices 0 and 1 ends at corner 2. For the far vertex, 2000 * 2000 = 4000000 exceeds the
    // limit of 1048320.
    const std::vector<Case> cases{
        {"a name that no file has", "object.v10", std::nullopt, true, "missing.v10\n", Expect::exact,
         "\n\nCannot open input file.\n"},
        {"an empty line", "object.v10", std::nullopt, true, "\n", Expect::exact, "\n\nCannot open input file.\n"},
        {"no fire2.pal beside a good object", "object.v10", std::nullopt, false, "object.v10\n", Expect::exact,
         "ERROR: Couldn't load palette data\n"},
        {"an empty object file", "object.v10", std::vector<int>{}, true, "object.v10\n", Expect::object_refusal,
         "the file is empty"},
        {"a file that ends inside the vertices", "object.v10", std::vector<int>{3, 0, 0, 0, 100, 0, 0, 0, 100}, true,
         "object.v10\n", Expect::object_refusal, "the file ends inside vertex 2 of 3"},
        {"a file that ends inside a face", "object.v10", join({triangle_vertices, {1, 3, 0, 1}}), true,
         "object.v10\n", Expect::object_refusal, "the file ends inside face 0 of 1 (corner 2 of 3)"},
        {"a file without the closing word of its last face", "object.v10",
         join({triangle_vertices, {1, 3, 0, 1, 2}}), true, "object.v10\n", Expect::object_refusal,
         "the file ends inside face 0 of 1 (its closing word)"},
        {"601 vertices", "object.v10", too_many_vertices, true, "object.v10\n", Expect::object_refusal,
         "it has 601 vertices; at most 600 are supported"},
        {"301 faces", "object.v10", too_many_faces, true, "object.v10\n", Expect::object_refusal,
         "it has 301 faces; at most 300 are supported"},
        {"a face of 21 corners", "object.v10", too_many_corners, true, "object.v10\n", Expect::object_refusal,
         "face 0 of 1 has 21 corners; at most 20 are supported"},
        {"a corner index one past the last vertex", "object.v10", join({triangle_vertices, {1, 3, 0, 1, 3, 0}}),
         true, "object.v10\n", Expect::object_refusal, "face 0 of 1, corner 2: vertex index 3 is outside 0..2"},
        {"a negative corner index", "object.v10", join({triangle_vertices, {1, 3, 0, -1, 2, 0}}), true,
         "object.v10\n", Expect::object_refusal, "face 0 of 1, corner 1: vertex index -1 is outside 0..2"},
        {"a vertex behind the viewer, farther from the origin than the viewer is", "object.v10",
         std::vector<int>{3, 0, 0, 0, 0, 0, -2000, 100, 0, 0, 1, 3, 0, 1, 2, 0}, true, "object.v10\n",
         Expect::object_refusal,
         "vertex 1 (0, 0, -2000) is too far from the origin: x*x + y*y + z*z is 4000000, at most 1048320 is "
         "supported"},
        {"the end of input at the prompt", "object.v10", std::nullopt, true, "", Expect::one_line, ""},
        // The first 79 characters name a good object: cutting the line short would show it.
        {"a line of 80 characters", name79, std::nullopt, true, name79 + "x\n", Expect::one_line, ""},
    };

    const std::vector<std::uint8_t> cube = read_bytes(assets_directory / "cube.v10");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        if (c.palette) {
            copy_asset("fire2.pal", directory.path());
        }
        // This tests whether a list is given, not whether it has words, so the empty object still
        // gets written as an empty file.
        write_bytes(directory.path() / c.object_name, c.object ? words(*c.object) : cube);

        // The frame dump serves as a witness: a run that got as far as presenting a frame would
        // leave a file in "frames".
        const RunResult result = run_program(directory.path(), {"--frames", "1", "--dump-frames", "frames"}, c.input);

        EXPECT_TRUE(result.exited && result.status == 1) << describe(result);
        // At the end of input no line was read, so none is echoed; a line is echoed as far as it is kept.
        const std::string dialogue =
            c.object_name + "\n" +
            (c.input.empty() ? std::string(prompt) : piped_prompt(c.input.substr(0, c.input.find('\n')).substr(0, 79)));
        // Checked before the cut below, because substr throws when the output is shorter than the
        // dialogue. ADD_FAILURE does not leave the test, so the loop goes on with the next case.
        if (!result.out.starts_with(dialogue)) {
            ADD_FAILURE() << "the listing and the prompt are not printed first\n" << describe(result);
            continue;
        }
        const std::string message = result.out.substr(dialogue.size());
        switch (c.expect) {
        case Expect::exact:
            EXPECT_EQ(message, c.message);
            break;
        case Expect::object_refusal:
            EXPECT_EQ(message, "\n\nCannot load the object: " + c.message + ".\n");
            break;
        case Expect::one_line: {
            // find_first_not_of returns npos for a message that is empty or all newlines, and
            // substr would throw on it. Limiting it to the size gives an empty line instead, which
            // then fails the check for length.
            const std::size_t start = std::min(message.find_first_not_of('\n'), message.size());
            const std::string_view line = std::string_view(message).substr(start);
            // A single newline, standing at the end, means one line; a size above 1 means there is
            // text before it.
            EXPECT_TRUE(line.size() > 1 && line.ends_with('\n') && count_of(line, '\n') == 1)
                << "message: [" << message << "]";
            break;
        }
        }
        // The banner belongs to a run that reached its normal end, so a refusal must not print it.
        EXPECT_EQ(result.out.find("Emberglass"), std::string::npos) << "the banner was printed";
        EXPECT_EQ(entry_names(directory.path() / "frames"), std::vector<std::string>{})
            << "frames were presented: graphics mode was entered";
    }
}

// A name that opens but cannot be read as a file.
TEST(Dialogue, DirectoryGivenAsTheObjectIsRefusedWithTheReason)
{
    TemporaryDirectory directory;
    copy_asset("fire2.pal", directory.path());
    std::filesystem::create_directory(directory.path() / "shapes.v10");
    // Opening a directory for reading can succeed on Linux; it is the read that fails, which is
    // why the message speaks of reading and carries the system's reason.
    const RunResult result = run_program(directory.path(), {"--frames", "1"}, "shapes.v10\n");
    EXPECT_TRUE(result.exited && result.status == 1) << describe(result);
    // The output starts at the prompt, with no listing before it: the directory is the one entry
    // named .v10, and directories are not listed.
    EXPECT_EQ(result.out, piped_prompt("shapes.v10") + "\n\nCannot read input file: Is a directory.\n");
}

// 600 vertices, 300 faces, a face of 20 corners and a corner that names vertex 599: everything
// the object store holds at once.
TEST(Dialogue, LargestObjectTheStoreHoldsIsShown)
{
    constexpr int vertices = 600;
    constexpr int ring = 20;  // the last 20 vertices: a flat regular polygon
    std::vector<int> object{vertices};
    // Vertices 0 to 579 form the spiral, and 580 to 599 are left for the ring.
    for (int i = 0; i < vertices - ring; ++i) {
        // A spiral over a sphere of radius 300.
        const double z = 300.0 * (1.0 - 2.0 * (i + 0.5) / (vertices - ring));
        // The half step in z keeps the spiral off the poles: z runs from about 299.5 down to
        // -299.5, so the root is taken of a positive number and no vertex falls on the axis before
        // rounding.
        const double r = std::sqrt(300.0 * 300.0 - z * z);
        const double angle = i * 2.399963;
        object.insert(object.end(), {static_cast<int>(std::lround(r * std::cos(angle))),
                                    static_cast<int>(std::lround(r * std::sin(angle))),
                                    static_cast<int>(std::lround(z))});
    }
    // With z at 0 the polygon is flat. Its radius of 250, like the sphere's 300, stays far inside
    // the distance limit: 300 * 300 = 90000 against 1048320.
    for (int k = 0; k < ring; ++k) {
        const double angle = 2 * std::numbers::pi * k / ring;
        object.insert(object.end(), {static_cast<int>(std::lround(250 * std::cos(angle))),
                                    static_cast<int>(std::lround(250 * std::sin(angle))), 0});
    }
    // The 300 faces are the ring, 298 triangles from the loop and one last triangle. The number
    // must match what is appended below, since the loader reads as many faces as it announces.
    object.push_back(300);
    object.push_back(ring);
    for (int k = 0; k < ring; ++k) {
        // Corners 580 to 599, so the largest face also names the highest vertex.
        object.push_back(vertices - ring + k);
    }
    object.push_back(0);
    for (int i = 0; i < 298; ++i) {
        // Each triangle takes three vertices in a row along the spiral; the last of them is 297,
        // 298, 299.
        object.insert(object.end(), {3, i, i + 1, i + 2, 0});
    }
    // Vertices 597, 598 and 599 bring the count to 300 and use the highest index once more.
    object.insert(object.end(), {3, vertices - 3, vertices - 2, vertices - 1, 0});

    TemporaryDirectory directory;
    copy_asset("fire2.pal", directory.path());
    write_bytes(directory.path() / "largest.v10", words(object));

    const RunResult result =
        run_program(directory.path(), {"--frames", "2", "--dump-frames", "frames"}, "largest.v10\n");

    EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
    EXPECT_EQ(result.out, "largest.v10\n" + piped_prompt("largest.v10") + std::string(banner));
    // A limit of 2 leaves three files, numbered 0 to 2: one more than the number given to
    // --frames.
    const std::vector<std::string> frames{frame_file_name(0), frame_file_name(1), frame_file_name(2)};
    EXPECT_EQ(entry_names(directory.path() / "frames"), frames);
}

}  // namespace
}  // namespace emberglass::e2e
