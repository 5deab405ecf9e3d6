// The terminal a window run was started from, while the window has the keyboard: what is typed
// into it is neither echoed there nor left for the shell after the run, and its settings after
// the run are those it had before, however the run ends. The program runs in a real tmux pane
// (tests/terminal's wrapper, which records `stty -g` before and after it) with its window on a
// virtual X screen of the test's own.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "tmux_support.h"
#include "window_support.h"

namespace emberglass::window {
namespace {

using terminal::DemoInPane;

struct Ending {
    const char* name;
    int status;
    std::function<void(XClient&, WindowId, pid_t)> end;
};
const std::array<Ending, 6> endings{{
    {"Escape", 0, [](XClient& x, WindowId window, pid_t) { x.press_key(window, "Escape"); }},
    {"CloseButton", 0, [](XClient& x, WindowId window, pid_t) { x.request_close(window); }},
    {"DisplayLost", 1, [](XClient& x, WindowId window, pid_t) { x.kill_client(window); }},
    {"Sigint", 128 + SIGINT, [](XClient&, WindowId, pid_t program) { kill(program, SIGINT); }},
    {"Sigterm", 128 + SIGTERM, [](XClient&, WindowId, pid_t program) { kill(program, SIGTERM); }},
    {"Sighup", 128 + SIGHUP, [](XClient&, WindowId, pid_t program) { kill(program, SIGHUP); }},
}};

// The pane's terminal as `stty` reads it from outside, while the program runs there.
bool echo_is_off(DemoInPane& pane)
{
    const terminal::CommandResult settings = terminal::run_command({"stty", "-a", "-F", pane.query("#{pane_tty}")});
    std::istringstream words(settings.out);
    for (std::string word; words >> word;) {
        if (word == "-echo") {
            return true;
        }
    }
    return false;
}

void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.name;
}

class QuietTerminal : public ::testing::TestWithParam<Ending> {};

TEST_P(QuietTerminal, KeysTypedIntoTheTerminalWhileTheWindowRunsAreNeitherEchoedNorLeftForTheShell)
{
    VirtualScreen screen;
    XClient x(screen.display_name());
    DemoInPane::Start start;
    start.arguments = {"--display", "sdl"};
    start.environment = window_environment(screen.display_name());
    start.read_left_input = true;
    DemoInPane pane(start);

    // The dialogue is the terminal's as usual: the typed answer is echoed at the prompt.
    ASSERT_TRUE(terminal::eventually([&] { return pane.text().find("(filename.v10):") != std::string::npos; }))
        << pane.describe();
    pane.send_keys({"torus.v10"}, true);
    pane.send_keys({"Enter"});
    std::optional<WindowId> window;
    ASSERT_TRUE(terminal::eventually([&] { return (window = x.find_window(window_title)).has_value(); }))
        << "no window appeared\n" << pane.describe();
    EXPECT_NE(pane.text().find("(filename.v10): torus.v10"), std::string::npos) << pane.describe();
    EXPECT_TRUE(echo_is_off(pane)) << "the window has the keyboard, the terminal still echoes";

    // A line and the start of another, typed into the terminal while the window shows the picture.
    pane.send_keys({"pxEmberglass"}, true);
    pane.send_keys({"Enter"});
    pane.send_keys({"typed on"}, true);
    // An echo would be on the pane within milliseconds; a fifth of a second is far beyond that.
    EXPECT_FALSE(terminal::eventually([&] { return pane.text().find("Emberglass") != std::string::npos; },
                                      std::chrono::milliseconds(200)))
        << "the keys were echoed while the window ran\n" << pane.describe();

    const std::optional<pid_t> program = pane.program_id();
    ASSERT_TRUE(program) << pane.describe();
    GetParam().end(x, *window, *program);
    ASSERT_TRUE(pane.wait_for_exit()) << pane.describe();
    EXPECT_EQ(pane.exit_status(), GetParam().status) << pane.describe();
    EXPECT_EQ(pane.settings_after(), pane.settings_before()) << pane.describe();
    EXPECT_EQ(pane.left_for_the_shell(), "") << "typed while the window ran, read by the shell after it";
    const std::string shown = pane.text();
    EXPECT_EQ(shown.find("pxEmberglass"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("typed on"), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(Window, QuietTerminal, ::testing::ValuesIn(endings),
                         [](const ::testing::TestParamInfo<Ending>& test) { return std::string(test.param.name); });

TEST(QuietTerminal, CtrlZGivesTheShellItsSettingsAndTheWindowTakesTheQuietBackAfterFg)
{
    VirtualScreen screen;
    XClient x(screen.display_name());
    DemoInPane::Start start;
    start.arguments = {"--display", "sdl", "torus.v10"};
    start.environment = window_environment(screen.display_name());
    start.job_control = true;
    start.read_left_input = true;
    DemoInPane pane(start);
    std::optional<WindowId> window;
    ASSERT_TRUE(terminal::eventually([&] { return (window = x.find_window(window_title)).has_value(); }))
        << "no window appeared\n" << pane.describe();

    pane.send_keys({"C-z"});
    ASSERT_TRUE(terminal::eventually([&] { return pane.stopped(); })) << pane.describe();
    EXPECT_EQ(pane.settings_while_stopped(), pane.settings_before()) << pane.describe();
    pane.resume();
    ASSERT_TRUE(terminal::eventually([&] { return !pane.stopped(); })) << pane.describe();

    // Running again in the foreground, the program turns the echo off again as it goes on.
    ASSERT_TRUE(terminal::eventually([&] { return echo_is_off(pane); })) << pane.describe();
    pane.send_keys({"pxEmberglass"}, true);
    pane.send_keys({"Enter"});
    EXPECT_FALSE(terminal::eventually([&] { return pane.text().find("pxEmberglass") != std::string::npos; },
                                      std::chrono::milliseconds(200)))
        << "the keys were echoed after the run went on\n" << pane.describe();

    const std::optional<WindowId> shown = x.find_window(window_title);
    ASSERT_TRUE(shown) << pane.describe();
    x.press_key(*shown, "Escape");
    ASSERT_TRUE(pane.wait_for_exit()) << pane.describe();
    EXPECT_EQ(pane.exit_status(), 0) << pane.describe();
    EXPECT_EQ(pane.settings_after(), pane.settings_before()) << pane.describe();
    EXPECT_EQ(pane.left_for_the_shell(), "");
}

}  // namespace
}  // namespace emberglass::window
