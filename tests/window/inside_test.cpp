// The inside view in the window: I opens it beside the held picture and the window grows to make
// room; the picture stays the dumped frame pixel for pixel, with the view open and after it
// closes; none of the view's keys reaches the demo (the held frame stays held).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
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

// Where a window this large shows the picture with the panels to its right (a wide window):
// the largest such pair of one height, centred.
Placed beside_placing(int window_width, int window_height)
{
    const std::int64_t height = std::min<std::int64_t>(
        window_height, std::int64_t{window_width} * 240 * panels_height / (320 * panels_height + panels_width * 240));
    const auto picture_width = static_cast<int>(height * 4 / 3);
    const auto beside_width = static_cast<int>(height * panels_width / panels_height);
    const int x = (window_width - picture_width - beside_width) / 2;
    const int y = (window_height - static_cast<int>(height)) / 2;
    return {{x, y, picture_width, static_cast<int>(height)}, {x + picture_width, y, beside_width, static_cast<int>(height)}};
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
            return differing == 0 && (!panels || panel_colours > 20);
        },
        std::chrono::milliseconds(10'000));
    if (!matched) {
        const auto actual = e2e::e2e_output_directory / ("inside-" + name + "-ACTUAL.ppm");
        if (shot) {
            write_ppm(actual, *shot);
        }
        ADD_FAILURE() << name << ": " << differing << " of the 64000 VGA pixels differ from the dumped frame's, the "
                      << "panels show " << panel_colours << " colours; the window as shown is in " << actual.string()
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

    // The window grows to the right by the panels' width at the picture's height.
    demo.x().press_key(*window, "i");
    const int grown = (opened->height * (320 * panels_height + panels_width * 240) + 240 * panels_height - 1) /
                      (240 * panels_height);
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
    ASSERT_TRUE(wait_for_size(demo, *window, 1836, 720)) << demo.describe();
    expect_frame_shown(demo, *window, *frame, true, std::string("option-") + GetParam().name);
    // Resized, the window lays the pair out anew at the new size.
    demo.x().place(*window, {100, 100, 2000, 800});
    ASSERT_TRUE(wait_for_size(demo, *window, 2000, 800)) << demo.describe();
    expect_frame_shown(demo, *window, *frame, true, std::string("resized-") + GetParam().name);
    EXPECT_EQ(frames_dumped(demo), held + 1);
}

INSTANTIATE_TEST_SUITE_P(Window, InsideView, ::testing::ValuesIn(scalings),
                         [](const ::testing::TestParamInfo<Scaling>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace emberglass::window
