// The display going away under a recording run, the X server ended or the client killed by the
// window manager: the run takes the program's own way out, says why in one line, ends with
// status 1 and leaves no partial clip behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "window_support.h"

namespace emberglass::window {
namespace {

constexpr const char* lost_line = "emberglass: the display went away\n";

// The clip is being written once the program writes a file in the directory with no name there.
template <typename Pump>
bool clip_begun(pid_t program, const std::filesystem::path& directory, Pump pump)
{
    const auto deadline = std::chrono::steady_clock::now() + DemoInWindow::frame_limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (e2e::unfinished_file_bytes(program, directory).value_or(0) > 0) {
            return true;
        }
        if (!pump()) {
            return false;
        }
    }
    return false;
}

void expect_left_cleanly(const e2e::RunResult& result, const std::filesystem::path& directory,
                         const std::vector<std::string>& objects)
{
    EXPECT_TRUE(result.exited && result.status == 1) << e2e::describe(result);
    EXPECT_NE(result.err.find(lost_line), std::string::npos) << e2e::describe(result);
    EXPECT_EQ(result.out.find("Emberglass\n"), std::string::npos) << "the banner was printed";
    EXPECT_EQ(e2e::entry_names(directory), objects) << "a partial clip was left";
}

TEST(LostDisplay, TheServerEndingUnderARecordingLeavesNoPartialClip)
{
    e2e::TemporaryDirectory directory;
    for (const char* asset : {"torus.v10", "fire2.pal"}) {
        e2e::copy_asset(asset, directory.path());
    }
    VirtualScreen screen;
    e2e::RunningProgram program(directory.path(), {"--display", "sdl", "--record", "w.gif"}, "torus.v10\n",
                                window_environment(screen.display_name()));
    ASSERT_TRUE(clip_begun(program.id(), directory.path(), [&] {
        program.pump(std::chrono::milliseconds(20));
        return program.running();
    })) << "no clip was begun\n" << program.err();

    screen.stop();
    expect_left_cleanly(program.wait(DemoInWindow::end_limit), directory.path(), {"fire2.pal", "torus.v10"});
}

TEST(LostDisplay, TheWindowManagerKillingTheClientLeavesNoPartialClip)
{
    DemoInWindow demo({"--record", "w.gif"});
    ASSERT_TRUE(demo.wait_for_window()) << "no window appeared\n" << demo.describe();
    ASSERT_TRUE(clip_begun(demo.program().id(), demo.directory(), [&] {
        demo.program().pump(std::chrono::milliseconds(20));
        return demo.program().running();
    })) << "no clip was begun\n" << demo.describe();
    const std::optional<WindowId> window = demo.window();
    ASSERT_TRUE(window) << demo.describe();

    demo.x().kill_client(*window);
    expect_left_cleanly(demo.wait_for_end(), demo.directory(), {"cube.v10", "fire2.pal", "torus.v10"});
}

}  // namespace
}  // namespace emberglass::window
