// The window's title as other X clients read it: xprop shows the title's own words in WM_NAME,
// read in the encoding the property declares, and in _NET_WM_NAME where there is one; alone on
// the screen and with a window manager (openbox) framing the window. Needs xprop and xwininfo
// (Debian's x11-utils), and openbox for the second case; without them the tests say so and skip.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "window_support.h"

namespace emberglass::window {
namespace {

using namespace std::chrono_literals;

// One of x11-utils' programs run against the virtual screen; its standard output.
std::string x11_utility(const std::string& program, const std::string& display_name, std::vector<std::string> words)
{
    test_process::Launch launch;
    launch.program = program;
    words.insert(words.begin(), {"-display", display_name});
    launch.arguments = words;
    return test_process::run(launch, 10s).out;
}

// The shown window whose name xwininfo shows as the title, framed or not: its id, or "". Only a
// viewable one counts: SDL may replace the hidden window it made first, and a window gone
// between the two utilities has no properties to read.
std::string titled_window(const std::string& display_name)
{
    std::istringstream tree(x11_utility("xwininfo", display_name, {"-root", "-tree"}));
    for (std::string line; std::getline(tree, line);) {
        if (line.find("\"" + std::string(window_title) + "\"") != std::string::npos) {
            std::istringstream words(line);
            std::string id;
            words >> id;
            if (x11_utility("xwininfo", display_name, {"-id", id}).find("IsViewable") != std::string::npos) {
                return id;
            }
        }
    }
    return "";
}

// The demo on `screen`, its window found, then its title properties as xprop prints them.
void expect_the_title_reads_right(const VirtualScreen& screen)
{
    e2e::TemporaryDirectory directory;
    for (const char* asset : {"torus.v10", "fire2.pal"}) {
        e2e::copy_asset(asset, directory.path());
    }
    e2e::RunningProgram program(directory.path(), {"--display", "sdl"}, "torus.v10\n",
                                window_environment(screen.display_name()));
    std::string window;
    const auto deadline = std::chrono::steady_clock::now() + DemoInWindow::window_limit;
    while ((window = titled_window(screen.display_name())).empty() && program.running() &&
           std::chrono::steady_clock::now() < deadline) {
        program.pump(50ms);
    }
    ASSERT_FALSE(window.empty()) << "no window titled '" << window_title << "'\n" << program.err();

    const std::string properties = x11_utility("xprop", screen.display_name(), {"-id", window, "WM_NAME", "_NET_WM_NAME"});
    const std::string quoted = " = \"" + std::string(window_title) + "\"";
    std::istringstream lines(properties);
    std::string wm_name, net_wm_name;
    std::getline(lines, wm_name);
    std::getline(lines, net_wm_name);
    EXPECT_TRUE(wm_name.starts_with("WM_NAME(") && wm_name.ends_with(quoted)) << properties;
    EXPECT_TRUE(net_wm_name == "_NET_WM_NAME:  not found." ||
                net_wm_name == "_NET_WM_NAME(UTF8_STRING)" + quoted)
        << properties;
}

void skip_without(const std::vector<std::string>& programs)
{
    for (const std::string& program : programs) {
        if (!on_path(program)) {
            GTEST_SKIP() << program << " is not installed (apt-get install "
                         << (program == "openbox" ? "openbox" : "x11-utils") << "): the title is not checked";
        }
    }
}

TEST(Title, XpropReadsTheTitleInEveryTitleProperty)
{
    skip_without({"xprop", "xwininfo"});
    if (testing::Test::IsSkipped()) {
        return;
    }
    VirtualScreen screen;
    expect_the_title_reads_right(screen);
}

TEST(Title, XpropReadsTheTitleUnderAWindowManager)
{
    skip_without({"xprop", "xwininfo", "openbox"});
    if (testing::Test::IsSkipped()) {
        return;
    }
    VirtualScreen screen;
    const WindowManager window_manager(screen.display_name());
    expect_the_title_reads_right(screen);
}

}  // namespace
}  // namespace emberglass::window
