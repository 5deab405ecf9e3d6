// What the window shows, read back from the screen: a held frame pixel for pixel against the
// frame the demo dumped, the black bars around it, and the fade-in from black.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "e2e_output.h"
#include "window_support.h"

namespace emberglass::window {
namespace {

constexpr std::size_t vga_pixels = std::size_t{vga_width} * vga_height;
constexpr auto match_limit = std::chrono::milliseconds(10'000);

// On the 2560x1024 screen, the largest multiple of 320x240 that fits 90% of it is 3 times.
constexpr int default_window_width = 960;
constexpr int default_window_height = 720;

std::string hex_colour(std::uint32_t rgb)
{
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%06x", static_cast<unsigned>(rgb));
    return text.data();
}

// How a shot of the whole window differs from a dumped frame: the block centres against the
// PLTE colours of the frame's pixels, and every pixel outside the picture against black.
struct Differences {
    int pixels = 0;
    int bar_pixels = 0;
    std::string examples;  // the first few, for the failure message
};

Differences compare_with_frame(const Screenshot& window_shot, const e2e::Png& frame)
{
    const Rectangle picture = picture_area(window_shot.area.width, window_shot.area.height);
    const std::vector<std::uint32_t> samples = picture_samples(window_shot, picture);
    Differences found;
    for (std::size_t i = 0; i < vga_pixels; ++i) {
        const std::uint32_t expected = palette_colour(frame, frame.pixels[i]);
        if (samples[i] != expected && ++found.pixels <= 8) {
            found.examples += "  VGA pixel (" + std::to_string(i % vga_width) + ", " + std::to_string(i / vga_width) +
                              ") of colour " + std::to_string(frame.pixels[i]) + ": expected " +
                              hex_colour(expected) + ", shown " + hex_colour(samples[i]) + "\n";
        }
    }
    for (int y = 0; y < window_shot.area.height; ++y) {
        for (int x = 0; x < window_shot.area.width; ++x) {
            const bool inside = x >= picture.x && x < picture.x + picture.width && y >= picture.y &&
                                y < picture.y + picture.height;
            if (!inside && window_shot.at(x, y) != 0 && ++found.bar_pixels <= 4) {
                found.examples += "  bar pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                  ") of the window is " + hex_colour(window_shot.at(x, y)) + ", not black\n";
            }
        }
    }
    return found;
}

struct WindowShape {
    const char* name;
    int width;  // 0: the window as the program opens it
    int height;
};

// A 4:3 window the picture fills, windows with bars at the sides and above and below, one
// where the blocks are no whole number of screen pixels (3.125 by 3.75), and the whole screen
// as a window manager makes a fullscreen window (blocks of 4 by 4.8).
constexpr std::array<WindowShape, 5> window_shapes{{
    {"AsOpened", 0, 0},
    {"WiderThanFourToThree", 1200, 720},
    {"TallerThanFourToThree", 960, 900},
    {"BlocksOfFractionalSize", 1000, 800},
    {"WholeScreen", VirtualScreen::width, VirtualScreen::height},
}};

void PrintTo(const WindowShape& shape, std::ostream* out)
{
    *out << shape.name;
}

class HeldFrame : public ::testing::TestWithParam<std::tuple<WindowShape, Scaling>> {};

TEST_P(HeldFrame, IsShownPixelForPixelBetweenBlackBars)
{
    const auto [shape, scaling] = GetParam();
    constexpr int held = 3;
    DemoInWindow demo({"--hold-frame", std::to_string(held), "--dump-frames", "frames"}, "torus.v10",
                      {scaling.environment});
    ASSERT_TRUE(demo.wait_for_window()) << "no window appeared\n" << demo.describe();
    const std::optional<e2e::Png> frame = demo.wait_for_dump("frames", held);
    ASSERT_TRUE(frame) << "frame " << held << " was not dumped\n" << demo.describe();

    const std::optional<WindowId> window = demo.window();
    ASSERT_TRUE(window) << demo.describe();
    if (shape.width == 0) {
        const std::optional<Rectangle> opened = demo.x().geometry(*window);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->width, default_window_width);
        EXPECT_EQ(opened->height, default_window_height);
    } else {
        // Resized while the frame is held, over what the window showed at its first size.
        demo.x().place(*window, {(VirtualScreen::width - shape.width) / 2, (VirtualScreen::height - shape.height) / 2,
                                 shape.width, shape.height});
    }

    // The dump is written just before the frame is shown, and a resized window is laid out anew
    // at its next refresh: look until the window shows the frame.
    std::optional<Screenshot> shot;
    Differences differences;
    const bool matched = demo.wait_until(
        [&] {
            const std::optional<Rectangle> area = demo.x().geometry(*window);
            if (!area || (shape.width != 0 && (area->width != shape.width || area->height != shape.height))) {
                return false;
            }
            shot = demo.x().capture(*area);
            differences = compare_with_frame(*shot, *frame);
            return differences.pixels == 0 && differences.bar_pixels == 0;
        },
        match_limit);
    ASSERT_TRUE(shot) << "the window never had the size it was given\n" << demo.describe();
    if (!matched) {
        const std::filesystem::path actual = e2e::e2e_output_directory / ("held-frame-" + std::string(shape.name) +
                                                                           "-" + scaling.name + "-ACTUAL.ppm");
        write_ppm(actual, *shot);
        ADD_FAILURE() << "the " << shot->area.width << "x" << shot->area.height << " window shows "
                      << differences.pixels << " of the 64000 VGA pixels in a colour other than frame " << held
                      << "'s, and " << differences.bar_pixels << " pixels outside the picture are not black:\n"
                      << differences.examples << "the window as shown is in " << actual.string();
    }
    // Nothing but a key ends the hold.
    EXPECT_FALSE(std::filesystem::exists(demo.directory() / "frames" / e2e::frame_file_name(held + 1)));
    EXPECT_TRUE(demo.program().running()) << demo.describe();
}

INSTANTIATE_TEST_SUITE_P(Window, HeldFrame, ::testing::Combine(::testing::ValuesIn(window_shapes), ::testing::ValuesIn(scalings)),
                         [](const ::testing::TestParamInfo<std::tuple<WindowShape, Scaling>>& test) {
                             return std::string(std::get<0>(test.param).name) + std::get<1>(test.param).name;
                         });

// The fade step a shot of the still first frame shows: the k of 0..64 for which every block
// shows its final 6-bit component c as floor(c * k / 64), expanded to 8 bits; empty when no k
// explains the shot (another picture, a mixture of steps, or a window not yet drawn).
std::optional<int> fade_step(const std::vector<std::uint32_t>& samples, const e2e::Png& still)
{
    const auto final_component = [&](std::size_t pixel, int shift) {
        return static_cast<int>(palette_colour(still, still.pixels[pixel]) >> shift & 0xFF) >> 2;
    };
    const auto shown_at = [](int component, int step) {
        const int faded = component * step / 64;
        return static_cast<std::uint32_t>(faded << 2 | faded >> 4);
    };
    for (int step = 0; step <= 64; ++step) {
        bool explained = true;
        for (std::size_t pixel = 0; pixel < vga_pixels && explained; ++pixel) {
            const std::uint32_t expected = shown_at(final_component(pixel, 16), step) << 16 |
                                           shown_at(final_component(pixel, 8), step) << 8 |
                                           shown_at(final_component(pixel, 0), step);
            explained = samples[pixel] == expected;
        }
        if (explained) {
            return step;
        }
    }
    return std::nullopt;
}

double mean_brightness(const std::vector<std::uint32_t>& samples)
{
    double sum = 0;
    for (const std::uint32_t rgb : samples) {
        sum += (rgb >> 16) + (rgb >> 8 & 0xFF) + (rgb & 0xFF);
    }
    return sum / (3.0 * static_cast<double>(samples.size()));
}

TEST(FadeIn, BrightensTheStillFirstFrameFromBlackStepByStep)
{
    DemoInWindow demo({"--hold-frame", "1", "--dump-frames", "frames"});
    ASSERT_TRUE(demo.wait_for_window()) << "no window appeared\n" << demo.describe();

    // Shots from the window's appearance until the fade has ended (frame 1 is dumped after it).
    const std::filesystem::path first_animated = demo.directory() / "frames" / e2e::frame_file_name(1);
    std::vector<std::vector<std::uint32_t>> shots;
    const auto shoot = [&]() -> std::optional<std::vector<std::uint32_t>> {
        const std::optional<WindowId> window = demo.window();
        const std::optional<Rectangle> area = window ? demo.x().geometry(*window) : std::nullopt;
        if (!area) {
            return std::nullopt;
        }
        return picture_samples(demo.x().capture(*area), picture_area(area->width, area->height));
    };
    demo.wait_until(
        [&] {
            if (std::filesystem::exists(first_animated)) {
                return true;
            }
            if (std::optional<std::vector<std::uint32_t>> samples = shoot()) {
                shots.push_back(std::move(*samples));
            }
            return false;
        },
        DemoInWindow::frame_limit);

    const std::optional<e2e::Png> still = demo.wait_for_dump("frames", 0);
    ASSERT_TRUE(still) << "frame 0 was not dumped\n" << demo.describe();
    ASSERT_TRUE(demo.wait_for_dump("frames", 1)) << "frame 1 was not dumped\n" << demo.describe();
    const std::optional<std::vector<std::uint32_t>> faded_in = shoot();
    ASSERT_TRUE(faded_in) << "the window is gone\n" << demo.describe();

    // Until the window is first drawn it may show what was on the screen before; from then on
    // every shot is the still frame at one step of the fade, and the steps never go back.
    struct Seen {
        std::size_t shot;
        int step;
    };
    std::vector<Seen> seen;
    std::string steps;  // in the order of the shots; "?" for a shot no step explains
    int unexplained = 0;
    int backwards = 0;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const std::optional<int> step = fade_step(shots[i], *still);
        if (!step) {
            unexplained += seen.empty() ? 0 : 1;
            steps += " ?";
            continue;
        }
        backwards += !seen.empty() && *step < seen.back().step ? 1 : 0;
        seen.push_back({i, *step});
        steps += " " + std::to_string(*step);
    }
    EXPECT_EQ(unexplained, 0) << "shots after the first drawn one that are not the still frame at one step of the "
                                 "fade; steps seen:"
                              << steps;
    EXPECT_EQ(backwards, 0) << "times the fade went back; steps seen:" << steps;
    const auto partly = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.step > 0 && s.step < 64; });
    ASSERT_NE(partly, seen.end()) << "no shot of " << shots.size()
                                  << " caught the picture partly faded in; steps seen:" << steps;
    EXPECT_LT(mean_brightness(shots[partly->shot]), mean_brightness(*faded_in))
        << "at fade step " << partly->step << " of 64; steps seen:" << steps;
}

// --from N --hold-frame N, as a link to frame N gives it: the window stays black while the fade
// and the frames before N are made (with every one dumped, which takes long enough for the shots
// to see the fade were it shown), then holds frame N exactly as it was dumped.
TEST(FromFrame, TheFadeIsNeverShownAndTheHeldFrameIsTheDumpedOne)
{
    constexpr int first = 1000;
    DemoInWindow demo({"--from", std::to_string(first), "--hold-frame", std::to_string(first), "--dump-frames", "frames"});
    ASSERT_TRUE(demo.wait_for_window()) << "no window appeared\n" << demo.describe();

    const std::filesystem::path held_dump = demo.directory() / "frames" / e2e::frame_file_name(first);
    std::vector<std::vector<std::uint32_t>> shots;
    demo.wait_until(
        [&] {
            if (std::filesystem::exists(held_dump)) {
                return true;
            }
            const std::optional<WindowId> window = demo.window();
            const std::optional<Rectangle> area = window ? demo.x().geometry(*window) : std::nullopt;
            if (area) {
                shots.push_back(picture_samples(demo.x().capture(*area), picture_area(area->width, area->height)));
            }
            return false;
        },
        DemoInWindow::frame_limit);
    const std::optional<e2e::Png> still = demo.wait_for_dump("frames", 0);
    const std::optional<e2e::Png> frame = demo.wait_for_dump("frames", first);
    ASSERT_TRUE(still && frame) << "frames 0 and " << first << " were not dumped\n" << demo.describe();
    ASSERT_FALSE(shots.empty()) << "no shot was taken while the frames before " << first << " were made";
    int faded = 0;
    for (const std::vector<std::uint32_t>& samples : shots) {
        const std::optional<int> step = fade_step(samples, *still);
        faded += step && *step > 0 ? 1 : 0;
    }
    EXPECT_EQ(faded, 0) << "of " << shots.size() << " shots before frame " << first << ", " << faded
                        << " show the fade";

    const std::optional<WindowId> window = demo.window();
    ASSERT_TRUE(window) << demo.describe();
    Differences differences;
    const bool matched = demo.wait_until(
        [&] {
            const std::optional<Rectangle> area = demo.x().geometry(*window);
            differences = area ? compare_with_frame(demo.x().capture(*area), *frame) : Differences{64000, 0, ""};
            return differences.pixels == 0 && differences.bar_pixels == 0;
        },
        match_limit);
    EXPECT_TRUE(matched) << "the window shows " << differences.pixels << " VGA pixels other than frame " << first
                         << "'s:\n" << differences.examples;
    EXPECT_FALSE(std::filesystem::exists(demo.directory() / "frames" / e2e::frame_file_name(first + 1)));
    EXPECT_TRUE(demo.program().running()) << demo.describe();
}

}  // namespace
}  // namespace emberglass::window
