// The window's keys and its close button, typed and sent from outside as a user and a window
// manager would: what ends the run, what does not, the F12 screenshot and the fullscreen keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "window_support.h"

namespace emberglass::window {
namespace {

// The run ended as Escape ends it: the banner after the prompt, nothing on standard error.
void expect_ended_as_by_escape(const e2e::RunResult& result)
{
    EXPECT_TRUE(result.exited && result.status == 0) << e2e::describe(result);
    EXPECT_TRUE(result.out.ends_with(e2e::piped_prompt("torus.v10") + std::string(e2e::banner))) << e2e::describe(result);
    EXPECT_EQ(result.err, "");
}

// The number of frames dumped so far into DIR of --dump-frames DIR.
int frames_dumped(const DemoInWindow& demo)
{
    return static_cast<int>(e2e::entry_names(demo.directory() / "frames").size());
}

TEST(Keys, EscapeEndsTheRunWithTheBanner)
{
    DemoInWindow demo({"--dump-frames", "frames"});
    ASSERT_TRUE(demo.wait_for_window()) << "no window appeared\n" << demo.describe();
    ASSERT_TRUE(demo.wait_for_dump("frames", 2)) << "the animation did not start\n" << demo.describe();
    const std::optional<WindowId> window = demo.window();
    ASSERT_TRUE(window) << demo.describe();

    demo.x().press_key(*window, "Escape");
    expect_ended_as_by_escape(demo.wait_for_end());
}

TEST(Keys, CloseButtonEndsTheRunAsEscapeDoes)
{
    DemoInWindow demo({"--dump-frames", "frames"});
    ASSERT_TRUE(demo.wait_for_window()) << "no window appeared\n" << demo.describe();
    ASSERT_TRUE(demo.wait_for_dump("frames", 2)) << "the animation did not start\n" << demo.describe();
    const std::optional<WindowId> window = demo.window();
    ASSERT_TRUE(window) << demo.describe();

    // A window manager sends the message only to a window that asks for it.
    EXPECT_TRUE(demo.x().takes_close_requests(*window));
    demo.x().request_close(*window);
    expect_ended_as_by_escape(demo.wait_for_end());
}

TEST(Keys, ArrowKeysReleaseAHeldFrameButNeverEndTheRun)
{
    constexpr int held = 2;
    DemoInWindow demo({"--hold-frame", std::to_string(held), "--dump-frames", "frames"});
    ASSERT_TRUE(demo.wait_for_window()) << "no window appeared\n" << demo.describe();
    ASSERT_TRUE(demo.wait_for_dump("frames", held)) << demo.describe();
    const std::optional<WindowId> window = demo.window();
    ASSERT_TRUE(window) << demo.describe();
    ASSERT_EQ(frames_dumped(demo), held + 1) << "the frame was not held";

    // An arrow reaches the demo as two codes, 0 and its scan code, read on two frames: the
    // first releases the hold, and the run must go on for many frames after both are read.
    constexpr int frames_after_a_key = 20;
    const std::array<std::string_view, 4> arrows{"Up", "Down", "Left", "Right"};
    for (const std::string_view arrow : arrows) {
        SCOPED_TRACE(arrow);
        const int before = frames_dumped(demo);
        demo.x().press_key(*window, arrow);
        EXPECT_TRUE(demo.wait_until([&] { return frames_dumped(demo) >= before + frames_after_a_key; },
                                    DemoInWindow::frame_limit))
            << "the animation stopped after the key\n"
            << demo.describe();
        ASSERT_TRUE(demo.program().running()) << demo.describe();
    }

    demo.x().press_key(*window, "Escape");
    expect_ended_as_by_escape(demo.wait_for_end());
}

// With --shape=vga, F12 saves exactly the VGA's pixels, as the dump holds them.
TEST(Keys, F12SavesTheHeldFrameAsNumberedIndexedPicturesWithoutReleasingIt)
{
    constexpr int held = 3;
    DemoInWindow demo({"--hold-frame", std::to_string(held), "--dump-frames", "frames", "--shape", "vga"});
    ASSERT_TRUE(demo.wait_for_window()) << "no window appeared\n" << demo.describe();
    const std::optional<e2e::Png> frame = demo.wait_for_dump("frames", held);
    ASSERT_TRUE(frame) << demo.describe();
    const std::optional<WindowId> window = demo.window();
    ASSERT_TRUE(window) << demo.describe();

    // Pressed twice, F12 takes the first free number each time; the window's own key never
    // reaches the demo, so the frame stays held and both pictures are of it.
    for (const std::string name : {"emberglass-0000.png", "emberglass-0001.png"}) {
        SCOPED_TRACE(name);
        demo.x().press_key(*window, "F12");
        ASSERT_TRUE(demo.wait_for_error_line(name)) << "no line on standard error names " << name << "\n"
                                                    << demo.describe();
        const e2e::Png saved = e2e::read_png(demo.directory() / name);
        EXPECT_EQ(saved.width, frame->width);
        EXPECT_EQ(saved.height, frame->height);
        EXPECT_EQ(saved.bit_depth, 8);
        EXPECT_EQ(saved.colour_type, 3) << "not indexed";
        EXPECT_TRUE(saved.palette == frame->palette) << "the PLTE is not the dumped frame's";
        EXPECT_TRUE(saved.pixels == frame->pixels) << "the pixels are not the dumped frame's";
    }
    EXPECT_EQ(frames_dumped(demo), held + 1) << "F12 released the held frame";
    const std::vector<std::string> expected_entries{"cube.v10",  "emberglass-0000.png", "emberglass-0001.png",
                                                    "fire2.pal", "frames",              "torus.v10"};
    EXPECT_EQ(e2e::entry_names(demo.directory()), expected_entries);

    demo.x().press_key(*window, "Escape");
    const e2e::RunResult result = demo.wait_for_end();
    EXPECT_TRUE(result.exited && result.status == 0) << e2e::describe(result);
    EXPECT_TRUE(result.out.ends_with(e2e::piped_prompt("torus.v10") + std::string(e2e::banner))) << e2e::describe(result);
}

// By default (and with --screenshot-stretch, which says the same) F12 saves the 4:3 the window shows.
TEST(Keys, F12SavesTheHeldFrameAtFourToThreeByRepeatedRows)
{
    constexpr int held = 2;
    DemoInWindow demo({"--hold-frame", std::to_string(held), "--dump-frames", "frames"});
    ASSERT_TRUE(demo.wait_for_window()) << "no window appeared\n" << demo.describe();
    const std::optional<e2e::Png> frame = demo.wait_for_dump("frames", held);
    ASSERT_TRUE(frame) << demo.describe();
    const std::optional<WindowId> window = demo.window();
    ASSERT_TRUE(window) << demo.describe();
    demo.x().press_key(*window, "F12");
    ASSERT_TRUE(demo.wait_for_error_line("emberglass-0000.png")) << demo.describe();
    const e2e::Png saved = e2e::read_png(demo.directory() / "emberglass-0000.png");
    ASSERT_EQ(saved.width, 320);
    ASSERT_EQ(saved.height, 240);
    EXPECT_EQ(saved.colour_type, 3) << "not indexed";
    EXPECT_TRUE(saved.palette == frame->palette) << "the PLTE is not the dumped frame's";
    // Row r shows VGA row r * 5 / 6: every fifth VGA row twice, no pixel blended.
    for (int row = 0; row < 240; ++row) {
        const auto shown = saved.pixels.begin() + row * 320;
        const auto vga_row = frame->pixels.begin() + (row * 5 / 6) * 320;
        ASSERT_TRUE(std::equal(shown, shown + 320, vga_row)) << "picture row " << row;
    }
    demo.x().press_key(*window, "Escape");
    const e2e::RunResult result = demo.wait_for_end();
    EXPECT_TRUE(result.exited && result.status == 0) << e2e::describe(result);
}

TEST(Keys, F11AndAltEnterAskForFullscreenAndBackWithoutReleasingAHeldFrame)
{
    constexpr int held = 2;
    DemoInWindow demo({"--hold-frame", std::to_string(held), "--dump-frames", "frames"});
    ASSERT_TRUE(demo.wait_for_window()) << "no window appeared\n" << demo.describe();
    ASSERT_TRUE(demo.wait_for_dump("frames", held)) << demo.describe();
    const std::optional<WindowId> window = demo.window();
    ASSERT_TRUE(window) << demo.describe();

    // There is no window manager on the virtual screen to carry the requests out, so the test
    // receives them as one would: add fullscreen, then remove it, for each key pressed twice.
    demo.x().watch_state_requests();
    const auto fullscreen_actions = [&] {
        std::vector<long> actions;
        for (const StateRequest& request : demo.x().state_requests()) {
            const bool fullscreen = std::find(request.states.begin(), request.states.end(),
                                              "_NET_WM_STATE_FULLSCREEN") != request.states.end();
            if (request.window == *window && fullscreen) {
                actions.push_back(request.action);
            }
        }
        return actions;
    };
    constexpr long add = 1;
    constexpr long remove = 0;
    const std::array<std::string_view, 1> alt{"Alt_L"};
    struct Press {
        std::string_view key;
        std::span<const std::string_view> modifiers;
    };
    const std::array<Press, 4> presses{{{"F11", {}}, {"F11", {}}, {"Return", alt}, {"Return", alt}}};
    std::vector<long> expected;
    for (const Press& press : presses) {
        SCOPED_TRACE(std::string(press.modifiers.empty() ? "" : "Alt+") + std::string(press.key));
        expected.push_back(expected.size() % 2 == 0 ? add : remove);
        demo.x().press_key(*window, press.key, press.modifiers);
        EXPECT_TRUE(demo.wait_until([&] { return fullscreen_actions().size() >= expected.size(); },
                                    DemoInWindow::frame_limit))
            << "no fullscreen request came\n"
            << demo.describe();
    }
    EXPECT_EQ(fullscreen_actions(), expected);
    EXPECT_EQ(frames_dumped(demo), held + 1) << "a window key released the held frame";
    EXPECT_TRUE(demo.program().running()) << demo.describe();
}

// P holds the picture where it is: nothing more is made (no dump appears, the window shows the
// same pixels a second later), while the window still takes its keys and events; the right
// arrow and the period each let exactly one frame through; P again lets the animation go on;
// the close button ends a held run as Escape does.
TEST(Keys, PHoldsThePictureArrowAndPeriodStepOneFrameEachAndPGoesOn)
{
    DemoInWindow demo({"--dump-frames", "frames"});
    ASSERT_TRUE(demo.wait_for_window()) << "no window appeared\n" << demo.describe();
    ASSERT_TRUE(demo.wait_for_dump("frames", 5)) << "the animation did not start\n" << demo.describe();
    const std::optional<WindowId> window = demo.window();
    ASSERT_TRUE(window) << demo.describe();

    // The hold begins at the next keyboard test: wait until the dumps stand still.
    const auto settled_count = [&] {
        int count = frames_dumped(demo);
        for (int still = 0; still < 10;) {
            demo.program().pump(std::chrono::milliseconds(30));
            const int now = frames_dumped(demo);
            still = now == count ? still + 1 : 0;
            count = now;
        }
        return count;
    };
    const auto shot = [&] {
        const std::optional<Rectangle> area = demo.x().geometry(*window);
        return area ? demo.x().capture(*area).pixels : std::vector<std::uint32_t>{};
    };

    demo.x().press_key(*window, "p");
    const int held = settled_count();
    const std::vector<std::uint32_t> first = shot();
    demo.wait_until([] { return false; }, std::chrono::milliseconds(1000));
    EXPECT_EQ(frames_dumped(demo), held) << "frames were made while held";
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(shot() == first) << "the held picture changed";
    ASSERT_TRUE(demo.program().running()) << demo.describe();

    int expected = held;
    for (const std::string_view step : {"Right", "period", "Right"}) {
        SCOPED_TRACE(step);
        demo.x().press_key(*window, step);
        ++expected;
        EXPECT_TRUE(demo.wait_until([&] { return frames_dumped(demo) >= expected; }, DemoInWindow::frame_limit))
            << "no frame came for the step\n" << demo.describe();
        EXPECT_EQ(settled_count(), expected) << "a step let more than one frame through";
    }

    demo.x().press_key(*window, "p");
    EXPECT_TRUE(demo.wait_until([&] { return frames_dumped(demo) >= expected + 20; }, DemoInWindow::frame_limit))
        << "P did not let the animation go on\n" << demo.describe();

    demo.x().press_key(*window, "Pause");
    settled_count();
    demo.x().request_close(*window);
    expect_ended_as_by_escape(demo.wait_for_end());
}

// There is no window manager on the virtual screen, so fullscreen cannot be had: F11 and
// --fullscreen say so on standard error, once for each request, and the run goes on.
TEST(Keys, FullscreenThatCannotBeHadIsSaidOnStandardError)
{
    constexpr std::string_view refusal = "emberglass: fullscreen is not available here";
    for (const bool at_start : {true, false}) {
        SCOPED_TRACE(at_start ? "--fullscreen" : "F11");
        DemoInWindow demo(at_start ? std::vector<std::string>{"--fullscreen", "--dump-frames", "frames"}
                                   : std::vector<std::string>{"--dump-frames", "frames"});
        ASSERT_TRUE(demo.wait_for_window()) << "no window appeared\n" << demo.describe();
        ASSERT_TRUE(demo.wait_for_dump("frames", 2)) << demo.describe();
        const std::optional<WindowId> window = demo.window();
        ASSERT_TRUE(window) << demo.describe();
        if (!at_start) {
            demo.x().press_key(*window, "F11");
        }
        EXPECT_TRUE(demo.wait_for_error_line(refusal)) << demo.describe();
        EXPECT_TRUE(demo.program().running()) << demo.describe();
        demo.x().press_key(*window, "Escape");
        const e2e::RunResult result = demo.wait_for_end();
        EXPECT_TRUE(result.exited && result.status == 0) << e2e::describe(result);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

}  // namespace
}  // namespace emberglass::window
