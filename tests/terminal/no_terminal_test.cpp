// The terminal display where there is no terminal to take over: refused in one line before the
// dialogue. And the automatic choice, which then falls back to the headless display.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "tmux_support.h"

namespace emberglass::terminal {
namespace {

bool is_one_line(std::string_view text)
{
    return text.size() > 1 && text.ends_with('\n') && std::count(text.begin(), text.end(), '\n') == 1;
}

TEST(NoTerminal, TheTerminalDisplayIsRefusedInOneLineBeforeTheDialogue)
{
    struct Case {
        const char* what;
        const char* redirections;  // empty: run with pipes for all three streams, outside any terminal
    };
    // Standard input alone not a terminal is no reason to refuse: keys then come from the
    // controlling terminal (see DemoInTerminal's test of the object on the command line).
    constexpr std::array<Case, 2> cases{{
        {"pipes only", ""},
        {"standard output not a terminal", "> program-out 2> program-err"},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> arguments{"--display", "terminal"};
        if (std::string_view(c.redirections).empty()) {
            e2e::TemporaryDirectory directory;
            e2e::copy_asset("torus.v10", directory.path());
            e2e::copy_asset("fire2.pal", directory.path());
            const e2e::RunResult result = e2e::run_program(directory.path(), arguments, "torus.v10\n");
            EXPECT_TRUE(result.exited && result.status == 1) << e2e::describe(result);
            EXPECT_EQ(result.out, "") << "the dialogue was started";
            EXPECT_TRUE(result.err.starts_with("emberglass: ") && is_one_line(result.err)) << result.err;
            continue;
        }
        DemoInPane::Start start;
        start.arguments = arguments;
        start.colorterm = "truecolor";
        start.redirections = c.redirections;
        DemoInPane pane(start);
        ASSERT_TRUE(pane.wait_for_exit()) << pane.describe();
        EXPECT_EQ(pane.exit_status(), 1) << pane.describe();
        const std::string error = pane.read_file("program-err");
        EXPECT_TRUE(error.starts_with("emberglass: ") && is_one_line(error)) << error;
        EXPECT_EQ(pane.read_file("program-out"), "");
        EXPECT_EQ(pane.text().find("Enter the filename"), std::string::npos) << pane.describe();
        EXPECT_EQ(pane.query("#{alternate_on}"), "0");
        EXPECT_EQ(pane.settings_after(), pane.settings_before());
    }
}

TEST(NoTerminal, TheAutomaticChoiceWithPipesAndNoDisplayRunsHeadless)
{
    const std::vector<std::vector<std::string>> command_lines{{"--display", "auto", "--frames", "3"},
                                                              {"--frames", "3"}};
    for (const std::vector<std::string>& arguments : command_lines) {
        SCOPED_TRACE(arguments.size() == 4 ? "--display auto" : "no --display");
        e2e::TemporaryDirectory directory;
        for (const char* asset : {"torus.v10", "cube.v10", "fire2.pal"}) {
            e2e::copy_asset(asset, directory.path());
        }
        const e2e::RunResult result = e2e::run_program(directory.path(), arguments, "torus.v10\n");
        EXPECT_TRUE(result.exited && result.status == 0) << e2e::describe(result);
        EXPECT_EQ(result.out, "cube.v10   torus.v10\n" + e2e::piped_prompt("torus.v10") + std::string(e2e::banner));
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
}  // namespace emberglass::terminal
