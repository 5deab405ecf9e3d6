// v10tool started in a directory that has been removed: every command ends with its status and,
// where it fails, one line of its own, never an uncaught exception.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_support.h"

namespace emberglass::tool_tests {
namespace {

namespace fs = std::filesystem;

// Starts the tool through a shell that first removes its own working directory, then checks the
// exit status and, on failure, the error text. The outer temporary directory survives and holds
// the model and the outputs named by full path, while an inner directory is created again for each
// run.
TEST(RemovedDirectory, EveryCommandEndsWithItsStatusAndAtMostOneLine)
{
    TemporaryDirectory directory;
    const std::string object = (assets_directory / "torus.v10").string();
    write_text(directory / "model.obj", obj_text(model_of(cube(100))));
    const std::string model = (directory / "model.obj").string();
    struct Case {
        std::vector<std::string> arguments;
        int status;
        bool converts = false;
    };
    // Status follows from the names: a relative input or output cannot be resolved and gives 1,
    // full paths give 0, and an unknown option is a usage error, 2.
    const std::vector<Case> cases{
        {{"info", object}, 0},
        {{"info", "torus.v10"}, 1},
        {{"make", "cube", "-o", "cube.v10"}, 1},
        {{"make", "cube", "-o", (directory / "cube.v10").string()}, 0},
        {{"export", object, "-o", "torus.obj"}, 1},
        {{"export", object, "-o", (directory / "torus.obj").string()}, 0},
        {{"convert", "model.obj", "-o", (directory / "model.v10").string()}, 1, true},
        {{"convert", model, "-o", "model.v10"}, 1, true},
        {{"convert", model, "-o", (directory / "model.v10").string()}, 0, true},
        {{"--help"}, 0},
        {{"--version"}, 0},
        {{"--nosuch"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(spaced_words(c.arguments));
        if (c.converts && !can_convert) {
            continue;
        }
        // The tool's path becomes $0 and its arguments become "$@", so no quoting is needed. `&&`
        // keeps the tool from starting if the removal fails, and `exec` puts it in the shell's
        // place, so the status seen is its own.
        std::vector<std::string> arguments{"-c", "rmdir \"$PWD\" && exec \"$0\" \"$@\"", v10tool_path.string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        fs::create_directory(directory / "gone");
        const RunResult result = e2e::run_executable("/bin/sh", directory / "gone", arguments);
        EXPECT_FALSE(fs::exists(directory / "gone")) << "the run was not made in a removed directory";
        // `exited` tells a normal end from death by a signal, which is how an uncaught exception
        // would end the process.
        EXPECT_TRUE(result.exited && result.status == c.status) << describe(result);
        if (c.status != 0) {
            EXPECT_TRUE(result.err.starts_with("v10tool: ") && result.err.ends_with('\n') &&
                        std::count(result.err.begin(), result.err.end(), '\n') == 1)
                << describe(result);
        }
    }
}

}  // namespace
}  // namespace emberglass::tool_tests
