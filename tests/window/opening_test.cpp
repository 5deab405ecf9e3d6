// Choosing the window where no graphical display can be reached: the run must stop at once with
// one line, before the dialogue, rather than run a demo nobody can see or stop.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "window_support.h"

namespace emberglass::window {
namespace {

TEST(NoDisplay, ChoosingTheWindowFailsBeforeThePrompt)
{
    e2e::TemporaryDirectory directory;
    for (const char* asset : {"torus.v10", "fire2.pal"}) {
        e2e::copy_asset(asset, directory.path());
    }
    // No X display is named (the runner leaves DISPLAY out), and no Wayland socket can be found
    // where a desktop session would keep one.
    e2e::TemporaryDirectory empty_runtime_directory;
    e2e::RunningProgram program(directory.path(), {"--display", "sdl"}, "torus.v10\n",
                                {"XDG_RUNTIME_DIR=" + empty_runtime_directory.path().string()});
    const e2e::RunResult result = program.wait(DemoInWindow::end_limit);

    EXPECT_TRUE(result.exited && result.status == 1) << e2e::describe(result);
    EXPECT_EQ(result.out, "") << "the dialogue began without a display";
    EXPECT_NE(result.err.find("emberglass: "), std::string::npos) << e2e::describe(result);
}

}  // namespace
}  // namespace emberglass::window
