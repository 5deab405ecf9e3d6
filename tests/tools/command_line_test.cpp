// v10tool's command line: every mistake is one line on standard error and exit status 2, with
// nothing written; every command explains itself with --help.
#include <gtest/gtest.h>

#include "tool_support.h"

namespace emberglass::tool_tests {
namespace {

// Each row of a table is run as a v10tool command line in a temporary directory of its own and
// judged by what can be seen from outside: exit status, standard output, standard error and, for
// the mistakes, the files left behind. The first test feeds wrong command lines and expects status
// 2 with one line of explanation; the second asks for help and expects status 0 with a usage text.
// The rows share nothing, so they can be added, removed or reordered freely.
TEST(CommandLine, EveryMistakeIsOneLineAndStatusTwoAndWritesNothing)
{
    struct Case {
        const char* what;
        std::vector<std::string> words;
    };
    // Nothing puts cube.v10 or cube.obj in the directory, so the rows naming them hold only if the
    // mistake in the words is reported instead of the missing file, which convert answers with
    // status 1. In the knot that retraces itself, 2 and 4 share the factor 2, so the curve closes
    // halfway and runs over itself.
    const std::vector<Case> cases{
        {"no command", {}},
        {"an unknown command", {"frobnicate"}},
        {"info without a file", {"info"}},
        {"info with two files", {"info", "cube.v10", "cube.v10"}},
        {"info with an unknown option", {"info", "--verbose", "cube.v10"}},
        {"make without a shape", {"make", "-o", "out.v10"}},
        {"an unknown shape", {"make", "blob", "-o", "out.v10"}},
        {"make without an output", {"make", "cube"}},
        {"an option without its value", {"make", "cube", "-o", "out.v10", "--edge"}},
        {"an option given twice", {"make", "cube", "--edge", "100", "--edge", "200", "-o", "out.v10"}},
        {"an option of another shape", {"make", "cube", "--sides", "4", "-o", "out.v10"}},
        {"a value that is no number", {"make", "cube", "--edge", "wide", "-o", "out.v10"}},
        {"a number with trailing letters", {"make", "cube", "--edge", "100mm", "-o", "out.v10"}},
        {"a size of zero", {"make", "cube", "--edge", "0", "-o", "out.v10"}},
        {"a count that is not whole", {"make", "sphere", "--frequency", "2.5", "-o", "out.v10"}},
        {"a cap of more than 20 corners", {"make", "cylinder", "--sides", "21", "-o", "out.v10"}},
        {"a sphere of more than 300 faces", {"make", "sphere", "--frequency", "4", "-o", "out.v10"}},
        {"a torus of more than 300 faces", {"make", "torus", "--segments", "21", "-o", "out.v10"}},
        {"a cube past the distance limit", {"make", "cube", "--edge", "1200", "-o", "out.v10"}},
        {"a torus whose tube crosses the axis", {"make", "torus", "--tube", "250", "-o", "out.v10"}},
        {"a knot whose tube runs into itself", {"make", "torus-knot", "--tube", "90", "-o", "out.v10"}},
        {"a knot that retraces itself", {"make", "torus-knot", "--around", "2", "--through", "4", "-o", "out.v10"}},
        {"a sphere too small to keep its faces", {"make", "sphere", "--radius", "1", "-o", "out.v10"}},
        {"export without an output", {"export", "cube.v10"}},
        {"convert without a model", {"convert", "-o", "out.v10"}},
        {"convert from standard input", {"convert", "-", "-o", "out.v10"}},
        {"convert with a radius past the limit", {"convert", "cube.obj", "--radius", "1024", "-o", "out.v10"}},
        {"convert with both a radius and a scale", {"convert", "cube.obj", "--radius", "300", "--scale", "2", "-o",
                                                    "out.v10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The size is tested first because the row "no command" has no words, and words[0] would
        // then read past the end.
        if (c.words.size() > 0 && c.words[0] == "convert" && !can_convert) {
            continue;  // this build's v10tool refuses every conversion with status 1
        }
        // Made anew in each round, so an out.v10 written by one row cannot be blamed on the next.
        TemporaryDirectory directory;
        const RunResult result = run_v10tool(c.words, directory.path());
        EXPECT_EQ(result.status, 2) << describe(result);
        EXPECT_EQ(result.out, "");
        const std::vector<std::string> lines = lines_of(result.err);
        // An ASSERT, since lines[0] is read next; when it fails the remaining rows are not run.
        ASSERT_EQ(lines.size(), 1u) << describe(result);
        EXPECT_TRUE(lines[0].starts_with("v10tool")) << lines[0];
        EXPECT_FALSE(std::filesystem::exists(directory / "out.v10"));
    }
}

TEST(CommandLine, EveryCommandExplainsItself)
{
    const std::vector<std::vector<std::string>> cases{
        {"--help"}, {"info", "--help"}, {"make", "--help"}, {"convert", "--help"}, {"export", "--help"}};
    for (const auto& words : cases) {
        SCOPED_TRACE(words.front());
        TemporaryDirectory directory;
        const RunResult result = run_v10tool(words, directory.path());
        EXPECT_EQ(result.status, 0) << describe(result);
        EXPECT_EQ(result.err, "");
        // One word means the bare --help, which describes the whole tool; otherwise the first word
        // is the command, so {"make", "--help"} must begin "Usage: v10tool make".
        const std::string expected = words.size() == 1 ? "Usage: v10tool COMMAND" : "Usage: v10tool " + words[0];
        EXPECT_TRUE(result.out.starts_with(expected)) << result.out;
    }
}

}  // namespace
}  // namespace emberglass::tool_tests
