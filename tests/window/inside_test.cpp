// The inside view in the window: I opens it beside the held picture and the window grows to make
// room; the picture stays the dumped frame pixel for pixel, with the view open and after it
// closes; none of the view's keys reaches the demo (the held frame stays held).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <chrono>
#include <ostream>
#include <string>
#include <string_view>

#include "e2e_output.h"
#include "window_support.h"

namespace emberglass::window {
namespace {

// The panels' image, in its own pixels: shown beside the picture at the picture's height.
constexpr int panels_width = 584;
constexpr int panels_height = 480;

struct Placed {
    Rectangle picture;
    Rectangle panels;
};

// Where a window this large shows the picture with the panels to its right (a wide window): the
// panels at the whole scale (at least 1) that sharing one height with the picture would allow, the
// picture the largest 4:3 rectangle in the rest; each centred up and down, the pair across.
Placed beside_placing(int window_width, int window_height)
{
    const std::int64_t height = std::min<std::int64_t>(
        window_height, std::int64_t{window_width} * 240 * panels_height / (320 * panels_height + panels_width * 240));
    const int scale = std::max(1, static_cast<int>(height / panels_height));
    const int beside_width = scale * panels_width;
    const int beside_height = scale * panels_height;
    const Rectangle picture = picture_area(window_width - beside_width, window_height);
    const int x = (window_width - picture.width - beside_width) / 2;
    return {{x, picture.y, picture.width, picture.height},
            {x + picture.width, (window_height - beside_height) / 2, beside_width, beside_height}};
}

// The window's size once the panels open beside a picture `height` tall: the panels at the whole
// scale that height holds.
int grown_width(int height)
{
    return (height * 4 + 2) / 3 + std::max(1, height / panels_height) * panels_width;
}

// The lowest text of the numbers panel (the first 320 of the panels' columns) in a shot of the
// window, the label under the time graph once there are times: a whole glyph tall (5 cells of 2
// pixels, at the panels' scale) with the panel's background below it. Empty when it is so; else
// what is wrong.
std::string graph_label_fault(const Screenshot& shot, const Rectangle& panels)
{
    constexpr std::uint32_t label = 0xB0B0B0;
    const int scale = panels.width / panels_width;
    if (scale < 1 || panels.width != scale * panels_width || panels.height != scale * panels_height) {
        return "the panels are not at a whole scale: " + std::to_string(panels.width) + "x" +
               std::to_string(panels.height);
    }
    int lowest = -1;
    int highest = -1;
    for (int y = panels.y + panels.height - 1; y >= panels.y; --y) {
        bool lit = false;
        for (int x = panels.x; x < panels.x + 320 * scale && !lit; ++x) {
            lit = shot.at(x, y) == label;
        }
        if (lit && lowest < 0) {
            lowest = y;
        }
        if (lit) {
            highest = y;
        } else if (lowest >= 0) {
            break;  // the rows above the lowest text
        }
    }
    if (lowest < 0) {
        return "no label under the graph";
    }
    if (lowest - highest + 1 != 10 * scale) {
        return "the label is " + std::to_string(lowest - highest + 1) + " pixels tall, not " + std::to_string(10 * scale);
    }
    if (lowest >= panels.y + panels.height - 1) {
        return "the label reaches the panels' bottom edge";
    }
    return "";
}
// VGA pixels of the shot's picture that differ from the frame's.
int differing_pixels(const Screenshot& shot, const Rectangle& picture, const e2e::Png& frame)
{
    const std::vector<std::uint32_t> samples = picture_samples(shot, picture);
    int differing = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        differing += samples[i] != palette_colour(frame, frame.pixels[i]) ? 1 : 0;
    }
    return differing;
}

int frames_dumped(const DemoInWindow& demo)
{
    return static_cast<int>(e2e::entry_names(demo.directory() / "frames").size());
}

// The window's inside now, once it has `width` x `height` (false after the limit).
bool wait_for_size(DemoInWindow& demo, WindowId window, int width, int height)
{
    return demo.wait_until(
        [&] {
            const std::optional<Rectangle> area = demo.x().geometry(window);
            return area && area->width == width && area->height == height;
        },
        std::chrono::milliseconds(10'000));
}

// Looks until the window shows the frame at `picture` (a window is laid out anew at its next
// refresh); writes the shot beside the test's output when it never does.
void expect_frame_shown(DemoInWindow& demo, WindowId window, const e2e::Png& frame, bool panels, const std::string& name)
{
    std::optional<Screenshot> shot;
    int differing = -1;
    int panel_colours = 0;
    std::string label_fault;
    const bool matched = demo.wait_until(
        [&] {
            const std::optional<Rectangle> area = demo.x().geometry(window);
            if (!area) {
                return false;
            }
            shot = demo.x().capture(*area);
            const Placed placed = panels ? beside_placing(area->width, area->height)
                                         : Placed{picture_area(area->width, area->height), {}};
            differing = differing_pixels(*shot, placed.picture, frame);
            if (panels) {
                // The panels show something of their own: many colours, not the black of a bar.
                std::vector<std::uint32_t> seen;
                for (int y = placed.panels.y; y < placed.panels.y + placed.panels.height; y += 7) {
                    for (int x = placed.panels.x; x < placed.panels.x + placed.panels.width; x += 7) {
                        seen.push_back(shot->at(x, y));
                    }
                }
                std::sort(seen.begin(), seen.end());
                panel_colours = static_cast<int>(std::unique(seen.begin(), seen.end()) - seen.begin());
            }
            label_fault = panels ? graph_label_fault(*shot, placed.panels) : "";
            return differing == 0 && (!panels || (panel_colours > 20 && label_fault.empty()));
        },
        std::chrono::milliseconds(10'000));
    if (!matched) {
        const auto actual = e2e::e2e_output_directory / ("inside-" + name + "-ACTUAL.ppm");
        if (shot) {
            write_ppm(actual, *shot);
        }
        ADD_FAILURE() << name << ": " << differing << " of the 64000 VGA pixels differ from the dumped frame's, the "
                      << "panels show " << panel_colours << " colours" << (label_fault.empty() ? "" : ", " + label_fault)
                      << "; the window as shown is in " << actual.string()
                      << "\n" << demo.describe();
    }
}

// The window shown, frame `held` dumped and held in it.
void wait_for_held_frame(DemoInWindow& demo, int held, std::optional<e2e::Png>& frame, std::optional<WindowId>& window)
{
    ASSERT_TRUE(demo.wait_for_window()) << "no window appeared\n" << demo.describe();
    frame = demo.wait_for_dump("frames", held);
    ASSERT_TRUE(frame) << demo.describe();
    window = demo.window();
    ASSERT_TRUE(window) << demo.describe();
}

class InsideView : public ::testing::TestWithParam<Scaling> {};

TEST_P(InsideView, OpensBesideTheHeldFrameWhichStaysPixelForPixelAndItsKeysNeverReachTheDemo)
{
    constexpr int held = 3;
    DemoInWindow demo({"--hold-frame", std::to_string(held), "--dump-frames", "frames"}, "torus.v10",
                      {GetParam().environment});
    std::optional<e2e::Png> frame;
    std::optional<WindowId> window;
    ASSERT_NO_FATAL_FAILURE(wait_for_held_frame(demo, held, frame, window));
    const std::optional<Rectangle> opened = demo.x().geometry(*window);
    ASSERT_TRUE(opened);

    // The window grows to the right by the panels' width at the whole scale the picture's height holds.
    demo.x().press_key(*window, "i");
    const int grown = grown_width(opened->height);
    ASSERT_TRUE(wait_for_size(demo, *window, grown, opened->height))
        << "the window did not grow to " << grown << "x" << opened->height << "\n" << demo.describe();
    expect_frame_shown(demo, *window, *frame, true, std::string("open-") + GetParam().name);

    // The painter's keys, then I again: none of them is the demo's, so the frame stays held.
    for (const std::string_view key : {"bracketleft", "bracketleft", "Home", "bracketright", "End", "i"}) {
        demo.x().press_key(*window, key);
    }
    ASSERT_TRUE(wait_for_size(demo, *window, opened->width, opened->height))
        << "the window did not go back to its size\n" << demo.describe();
    expect_frame_shown(demo, *window, *frame, false, std::string("closed-") + GetParam().name);
    EXPECT_EQ(frames_dumped(demo), held + 1) << "a key of the view reached the demo and released the frame";

    demo.x().press_key(*window, "Escape");
    const e2e::RunResult result = demo.wait_for_end();
    EXPECT_TRUE(result.exited && result.status == 0) << e2e::describe(result);
    EXPECT_EQ(result.err, "");
}

TEST_P(InsideView, InsideOptionOpensTheWindowWithTheViewBesideThePicture)
{
    constexpr int held = 2;
    DemoInWindow demo({"--inside", "--hold-frame", std::to_string(held), "--dump-frames", "frames"}, "torus.v10",
                      {GetParam().environment});
    std::optional<e2e::Png> frame;
    std::optional<WindowId> window;
    ASSERT_NO_FATAL_FAILURE(wait_for_held_frame(demo, held, frame, window));
    ASSERT_TRUE(wait_for_size(demo, *window, grown_width(720), 720)) << demo.describe();
    expect_frame_shown(demo, *window, *frame, true, std::string("option-") + GetParam().name);
    // Resized, the window lays the pair out anew at the new size, the panels twice as large once
    // the picture's height holds them so.
    demo.x().place(*window, {100, 0, 2000, 800});
    ASSERT_TRUE(wait_for_size(demo, *window, 2000, 800)) << demo.describe();
    expect_frame_shown(demo, *window, *frame, true, std::string("resized-") + GetParam().name);
    demo.x().place(*window, {0, 0, 2448, 1000});
    ASSERT_TRUE(wait_for_size(demo, *window, 2448, 1000)) << demo.describe();
    expect_frame_shown(demo, *window, *frame, true, std::string("twice-") + GetParam().name);
    EXPECT_EQ(frames_dumped(demo), held + 1);
}

INSTANTIATE_TEST_SUITE_P(Window, InsideView, ::testing::ValuesIn(scalings),
                         [](const ::testing::TestParamInfo<Scaling>& test) { return std::string(test.param.name); });

// Screens of laptops and desktops, bare or with a window manager whose frame the grown window
// must keep inside the screen too.
struct Desk {
    const char* name;
    ScreenSize screen;
    bool window_manager;
};
constexpr std::array<Desk, 4> desks{{
    {"Laptop", {1366, 768}, false},
    {"LaptopFramed", {1366, 768}, true},
    {"DesktopFramed", {1920, 1080}, true},
    {"Desktop", {1920, 1080}, false},
}};

void PrintTo(const Desk& desk, std::ostream* out)
{
    *out << desk.name;
}

class InsideViewOnAScreen : public ::testing::TestWithParam<Desk> {};

TEST_P(InsideViewOnAScreen, TheGrownWindowStaysInsideTheScreenFrameIncludedWithThePanelsWhole)
{
    const Desk& desk = GetParam();
    if (desk.window_manager && !on_path("openbox")) {
        GTEST_SKIP() << "openbox is not installed (apt-get install openbox): no window manager to frame the window";
    }
    e2e::TemporaryDirectory directory;
    for (const char* asset : {"torus.v10", "fire2.pal"}) {
        e2e::copy_asset(asset, directory.path());
    }
    VirtualScreen screen(desk.screen);
    std::optional<WindowManager> window_manager;
    if (desk.window_manager) {
        window_manager.emplace(screen.display_name());
    }
    XClient x(screen.display_name());
    e2e::RunningProgram program(directory.path(), {"--display", "sdl", "--hold-frame", "40"}, "torus.v10\n",
                                window_environment(screen.display_name()));
    const auto until = [&](auto ready) {
        const auto deadline = std::chrono::steady_clock::now() + DemoInWindow::window_limit;
        while (!ready() && program.running() && std::chrono::steady_clock::now() < deadline) {
            program.pump(std::chrono::milliseconds(20));
        }
        return ready();
    };
    std::optional<WindowId> window;
    ASSERT_TRUE(until([&] { return (window = x.find_window(window_title)).has_value(); }))
        << "no window appeared\n" << program.err();
    std::optional<Rectangle> before;
    ASSERT_TRUE(until([&] { return (before = x.geometry(*window)).has_value() && before->width > 0; }));

    x.press_key(*window, "i");
    // Grown and placed: the size and the place stay the same over a few looks.
    std::optional<Rectangle> grown;
    int same = 0;
    ASSERT_TRUE(until([&] {
        const std::optional<Rectangle> now = x.geometry(*window);
        same = now && grown && now->width > before->width && now->x == grown->x && now->y == grown->y &&
                       now->width == grown->width && now->height == grown->height
                   ? same + 1
                   : 0;
        grown = now;
        return same >= 10;
    })) << "the window did not grow and settle\n" << program.err();

    const auto [left, right, top, bottom] = x.frame_extents(*window);
    EXPECT_EQ(left > 0, desk.window_manager) << "the window manager's frame, as the window is told of it";
    EXPECT_GE(grown->x - left, 0);
    EXPECT_GE(grown->y - top, 0);
    EXPECT_LE(grown->x + grown->width + right, desk.screen.width)
        << "the window, " << grown->width << " wide at " << grown->x << " with a frame of " << left << " and "
        << right << ", passes the screen's right edge";
    EXPECT_LE(grown->y + grown->height + bottom, desk.screen.height);

    // Inside it the panels at a whole scale, the graph's label whole.
    std::string fault;
    const bool whole = until([&] {
        const std::optional<Rectangle> area = x.geometry(*window);
        if (!area) {
            return false;
        }
        const Screenshot shot = x.capture(*area);
        fault = graph_label_fault(shot, beside_placing(area->width, area->height).panels);
        return fault.empty();
    });
    EXPECT_TRUE(whole) << fault;

    x.press_key(*window, "Escape");
    const e2e::RunResult result = program.wait(DemoInWindow::end_limit);
    EXPECT_TRUE(result.exited && result.status == 0) << e2e::describe(result);
}

INSTANTIATE_TEST_SUITE_P(Window, InsideViewOnAScreen, ::testing::ValuesIn(desks),
                         [](const ::testing::TestParamInfo<Desk>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace emberglass::window
