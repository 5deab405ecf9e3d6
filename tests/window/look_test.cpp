// The monitor look in the window, read back from the screen: the 400 beam lines at 1280 x 960
// and none at 640 x 400, the key C switching it over a held frame without touching the frame,
// the dumps the same with it, and the look through OpenGL (Mesa's software rasterizer here)
// against the look painted on the processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e_output.h"
#include "window_support.h"

namespace emberglass::window {
namespace {

constexpr auto match_limit = std::chrono::milliseconds(10'000);
constexpr int held = 3;
constexpr int background_level = 40;  // a grey, 6-bit, where the demo's background is black

// The shipped palette with colour 0, the background's, made grey: a uniform field around the
// object, where the beam lines show, or must not.
std::filesystem::path grey_background_palette(const e2e::TemporaryDirectory& directory)
{
    std::vector<std::uint8_t> palette = e2e::read_bytes(std::filesystem::path(EMBERGLASS_ASSETS) / "fire2.pal");
    std::fill(palette.begin(), palette.begin() + 3, std::uint8_t{background_level});
    const std::filesystem::path path = directory / "grey.pal";
    e2e::write_bytes(path, palette);
    return path;
}

int channel(std::uint32_t rgb, int c)  // 0 red, 1 green, 2 blue
{
    return static_cast<int>(rgb >> (16 - 8 * c) & 0xFF);
}

// One column of the picture, top to bottom, in one channel.
std::vector<int> column_of(const Screenshot& shot, const Rectangle& picture, int x, int c)
{
    std::vector<int> values;
    for (int y = 0; y < picture.height; ++y) {
        values.push_back(channel(shot.at(picture.x + x, picture.y + y), c));
    }
    return values;
}

// The bright runs down a column, a run of equal values higher than both its sides counting once.
int maxima(const std::vector<int>& values)
{
    int found = 0;
    for (std::size_t y = 0; y < values.size();) {
        std::size_t end = y;
        while (end + 1 < values.size() && values[end + 1] == values[y]) {
            ++end;
        }
        found += y > 0 && end + 1 < values.size() && values[y - 1] < values[y] && values[end + 1] < values[y] ? 1 : 0;
        y = end + 1;
    }
    return found;
}

// Whether a shot of the whole window shows the picture where the window's size puts it: black
// around it, and the grey background at its four corners. A window just resized shows what it
// was painted with before until the program has laid it out anew.
bool laid_out_for_its_size(const Screenshot& shot, const Rectangle& picture)
{
    for (int y = 0; y < shot.area.height; ++y) {
        for (int x = 0; x < shot.area.width; ++x) {
            const bool inside = x >= picture.x && x < picture.x + picture.width && y >= picture.y &&
                                y < picture.y + picture.height;
            if (!inside && shot.at(x, y) != 0) {
                return false;
            }
        }
    }
    const int left = picture.x + 1, right = picture.x + picture.width - 2;
    const int top = picture.y + 1, bottom = picture.y + picture.height - 2;
    return shot.at(left, top) != 0 && shot.at(right, top) != 0 && shot.at(left, bottom) != 0 &&
           shot.at(right, bottom) != 0;
}

// The demo holding frame 3 with the look on over a grey background, its window moved to the
// middle of the screen at `width` x `height`, and a shot of the window once it has that size,
// is laid out for it and shows the same twice.
struct LookedAt {
    std::optional<Screenshot> shot;
    Rectangle picture;
};

LookedAt look_at(DemoInWindow& demo, int width, int height)
{
    LookedAt seen;
    if (!demo.wait_for_window() || !demo.wait_for_dump("frames", held)) {
        return seen;
    }
    const std::optional<WindowId> window = demo.window();
    if (!window) {
        return seen;
    }
    demo.x().place(*window, {(VirtualScreen::width - width) / 2, (VirtualScreen::height - height) / 2, width, height});
    const Rectangle picture = picture_area(width, height);
    std::optional<Screenshot> last;
    demo.wait_until(
        [&] {
            const std::optional<Rectangle> area = demo.x().geometry(*window);
            if (!area || area->width != width || area->height != height) {
                return false;
            }
            Screenshot shot = demo.x().capture(*area);
            const bool steady = last && last->pixels == shot.pixels && laid_out_for_its_size(shot, picture);
            last = std::move(shot);
            return steady;
        },
        match_limit);
    if (last && last->area.width == width && last->area.height == height && laid_out_for_its_size(*last, picture)) {
        seen.shot = last;
        seen.picture = picture;
    }
    return seen;
}

std::filesystem::path write_actual(const Screenshot& shot, const std::string& name)
{
    const std::filesystem::path actual = e2e::e2e_output_directory / (name + "-ACTUAL.ppm");
    write_ppm(actual, shot);
    return actual;
}

// The demo's window once it holds frame `held`, and that frame as dumped.
void wait_for_held_frame(DemoInWindow& demo, std::optional<e2e::Png>& frame, std::optional<WindowId>& window)
{
    ASSERT_TRUE(demo.wait_for_window()) << "no window appeared\n" << demo.describe();
    frame = demo.wait_for_dump("frames", held);
    ASSERT_TRUE(frame) << demo.describe();
    window = demo.window();
    ASSERT_TRUE(window) << demo.describe();
}

class Look : public ::testing::TestWithParam<Scaling> {};

TEST_P(Look, ShowsFourHundredBeamLinesAt1280x960)
{
    const e2e::TemporaryDirectory palette_directory;
    DemoInWindow demo({"--look", "crt", "--hold-frame", std::to_string(held), "--dump-frames", "frames", "--palette",
                       grey_background_palette(palette_directory).string()},
                      "torus.v10", {GetParam().environment});
    const LookedAt seen = look_at(demo, 1280, 960);
    ASSERT_TRUE(seen.shot) << "the window did not show frame " << held << " at 1280x960\n" << demo.describe();
    ASSERT_EQ(seen.picture.height, 960);
    // Columns of the grey left of the object, one under each stripe of the grille.
    bool all = true;
    for (const int x : {12, 13, 14}) {
        for (int c = 0; c < 3; ++c) {
            const int found = maxima(column_of(*seen.shot, seen.picture, x, c));
            EXPECT_EQ(found, 400) << "column " << x << ", channel " << c;
            all = all && found == 400;
        }
    }
    if (!all) {
        ADD_FAILURE() << "the window as shown is in "
                      << write_actual(*seen.shot, std::string("look-lines-") + GetParam().name).string();
    }
}

TEST_P(Look, ShowsASoftBeamWithoutLinesAt640x400)
{
    const e2e::TemporaryDirectory palette_directory;
    DemoInWindow demo({"--look", "crt", "--hold-frame", std::to_string(held), "--dump-frames", "frames", "--palette",
                       grey_background_palette(palette_directory).string()},
                      "torus.v10", {GetParam().environment});
    const LookedAt seen = look_at(demo, 640, 400);
    ASSERT_TRUE(seen.shot) << "the window did not show frame " << held << " at 640x400\n" << demo.describe();
    const int sharp_grey = background_level << 2 | background_level >> 4;
    for (const int x : {12, 13, 14}) {
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE("column " + std::to_string(x) + ", channel " + std::to_string(c));
            const std::vector<int> values = column_of(*seen.shot, seen.picture, x, c);
            // Away from the top and bottom edges, where the beam has a neighbour on one side only.
            const auto [least, most] = std::minmax_element(values.begin() + 20, values.end() - 20);
            EXPECT_LE(*most - *least, 1);
            // The tube's gamma and the grille's mean make the grey darker than the sharp one.
            EXPECT_LT(*most, sharp_grey - 20);
            EXPECT_GT(*least, 0);
        }
    }
}

// The key C over a held frame: sharp, the look, sharp again and the look again. The sharp
// pictures show the dumped frame exactly and are the same shot; the two looks are the same
// shot; and the frame stays held throughout.
TEST_P(Look, KeyCSwitchesTheLookOverAHeldFrameWithoutTouchingIt)
{
    DemoInWindow demo({"--hold-frame", std::to_string(held), "--dump-frames", "frames"}, "torus.v10",
                      {GetParam().environment});
    std::optional<e2e::Png> frame;
    std::optional<WindowId> window;
    ASSERT_NO_FATAL_FAILURE(wait_for_held_frame(demo, frame, window));
    const std::optional<Rectangle> area = demo.x().geometry(*window);
    ASSERT_TRUE(area);
    const Rectangle picture = picture_area(area->width, area->height);
    const auto shows_frame = [&](const Screenshot& shot) {
        const std::vector<std::uint32_t> samples = picture_samples(shot, picture);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (samples[i] != palette_colour(*frame, frame->pixels[i])) {
                return false;
            }
        }
        return true;
    };

    std::optional<Screenshot> sharp;
    ASSERT_TRUE(demo.wait_until(
        [&] {
            sharp = demo.x().capture(*area);
            return shows_frame(*sharp);
        },
        match_limit))
        << "the window never showed frame " << held << "\n"
        << demo.describe();

    std::optional<Screenshot> look;
    demo.x().press_key(*window, "c");
    ASSERT_TRUE(demo.wait_until(
        [&] {
            Screenshot shot = demo.x().capture(*area);
            const bool steady = look && look->pixels == shot.pixels && shot.pixels != sharp->pixels;
            look = std::move(shot);
            return steady;
        },
        match_limit))
        << "C did not switch the look on\n"
        << demo.describe();
    EXPECT_FALSE(shows_frame(*look));

    demo.x().press_key(*window, "c");
    std::optional<Screenshot> shot;
    const bool sharp_again = demo.wait_until(
        [&] {
            shot = demo.x().capture(*area);
            return shot->pixels == sharp->pixels;
        },
        match_limit);
    EXPECT_TRUE(sharp_again) << "C again did not bring back the sharp picture as it was: it is in "
                             << write_actual(*shot, std::string("look-off-") + GetParam().name).string();

    demo.x().press_key(*window, "C");
    const bool look_again = demo.wait_until(
        [&] {
            shot = demo.x().capture(*area);
            return shot->pixels == look->pixels;
        },
        match_limit);
    EXPECT_TRUE(look_again) << "C a third time did not bring back the same look: it is in "
                            << write_actual(*shot, std::string("look-on-") + GetParam().name).string();

    // The key never reached the demo (which would have let the frame go), and the frame is held.
    EXPECT_FALSE(std::filesystem::exists(demo.directory() / "frames" / e2e::frame_file_name(held + 1)));
    EXPECT_TRUE(demo.program().running()) << demo.describe();
}

// The look is only shown: a run with it dumps the very frames a run without it does.
TEST_P(Look, LeavesTheDumpedFramesAsTheyAre)
{
    constexpr int frames = 30;
    std::array<std::vector<std::vector<std::uint8_t>>, 2> dumped;
    for (std::size_t run = 0; run < 2; ++run) {
        std::vector<std::string> arguments{"--frames", std::to_string(frames), "--dump-frames", "frames"};
        if (run == 1) {
            arguments.insert(arguments.end(), {"--look", "crt"});
        }
        DemoInWindow demo(arguments, "torus.v10", {GetParam().environment});
        const e2e::RunResult result = demo.wait_for_end();
        ASSERT_TRUE(result.exited && result.status == 0) << e2e::describe(result);
        for (int frame = 0; frame <= frames; ++frame) {
            dumped[run].push_back(e2e::read_bytes(demo.directory() / "frames" / e2e::frame_file_name(frame)));
        }
    }
    for (int frame = 0; frame <= frames; ++frame) {
        EXPECT_EQ(dumped[0][static_cast<std::size_t>(frame)], dumped[1][static_cast<std::size_t>(frame)])
            << "frame " << frame;
    }
}

// F12 with the look on saves the look, the processor's model of the held frame, at the picture's
// size in the window where that is 960 x 720 or more (here 1280 x 960), else at 960 x 720.
TEST_P(Look, F12SavesTheLookAtThePicturesSizeOr960x720)
{
    DemoInWindow demo({"--hold-frame", std::to_string(held), "--dump-frames", "frames", "--look", "crt"}, "torus.v10",
                      {GetParam().environment});
    std::optional<e2e::Png> frame;
    std::optional<WindowId> window;
    ASSERT_NO_FATAL_FAILURE(wait_for_held_frame(demo, frame, window));
    struct Case {
        int window_width, window_height;
        int width, height;  // of the picture saved
    };
    const std::array<Case, 2> cases{{{640, 480, 960, 720}, {1280, 960, 1280, 960}}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(c.window_width) + " x " + std::to_string(c.window_height));
        demo.x().place(*window, {0, 0, c.window_width, c.window_height});
        ASSERT_TRUE(demo.wait_until(
            [&] {
                const std::optional<Rectangle> area = demo.x().geometry(*window);
                return area && area->width == c.window_width && area->height == c.window_height;
            },
            match_limit));
        const std::string name = "emberglass-000" + std::to_string(i) + ".png";
        demo.x().press_key(*window, "F12");
        ASSERT_TRUE(demo.wait_for_error_line(name)) << demo.describe();
        const e2e::RgbPicture saved = e2e::read_rgb_png(demo.directory() / name);
        ASSERT_EQ(saved.width, c.width);
        ASSERT_EQ(saved.height, c.height);
        EXPECT_TRUE(saved.rgb == e2e::look_picture(*frame, c.width, c.height)) << "not the model's picture";
    }
    EXPECT_FALSE(std::filesystem::exists(demo.directory() / "frames" / e2e::frame_file_name(held + 1)))
        << "F12 released the held frame";
}

INSTANTIATE_TEST_SUITE_P(Window, Look, ::testing::ValuesIn(scalings),
                         [](const ::testing::TestParamInfo<Scaling>& test) { return std::string(test.param.name); });

// The look through OpenGL against the processor's, the model's reference: per channel, the
// mean difference over the picture and the largest one.
struct Agreement {
    const char* name;
    int width, height;
};
void PrintTo(const Agreement& agreement, std::ostream* out)
{
    *out << agreement.name;
}

// How far the two may differ, in 8-bit levels: they round in different places (the shader
// keeps its stages' results in 8-bit textures, the processor in its own steps).
constexpr double mean_tolerance = 0.25;
constexpr int largest_tolerance = 3;

class LookThroughOpenGl : public ::testing::TestWithParam<Agreement> {};

TEST_P(LookThroughOpenGl, AgreesWithTheProcessor)
{
    const Agreement size = GetParam();
    std::array<LookedAt, 2> seen;
    std::array<std::string, 2> errors;
    const e2e::TemporaryDirectory palette_directory;
    const std::string palette = grey_background_palette(palette_directory).string();
    for (std::size_t run = 0; run < 2; ++run) {
        DemoInWindow demo({"--look", "crt", "--hold-frame", std::to_string(held), "--dump-frames", "frames",
                           "--palette", palette},
                          "torus.v10", {scalings[1 - run].environment});  // the renderer's first
        seen[run] = look_at(demo, size.width, size.height);
        ASSERT_TRUE(seen[run].shot) << "the window did not show frame " << held << " laid out for its size\n"
                                    << demo.describe();
        errors[run] = demo.describe();
    }
    // Through OpenGL, the look was drawn there: the program says when it has to fall back.
    EXPECT_EQ(errors[0].find("drawn on the processor"), std::string::npos) << errors[0];

    const Screenshot& gl = *seen[0].shot;
    const Screenshot& processor = *seen[1].shot;
    std::array<double, 3> mean{};
    std::array<int, 3> largest{};
    for (std::size_t i = 0; i < gl.pixels.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            const int difference = std::abs(channel(gl.pixels[i], c) - channel(processor.pixels[i], c));
            mean[static_cast<std::size_t>(c)] += difference;
            largest[static_cast<std::size_t>(c)] = std::max(largest[static_cast<std::size_t>(c)], difference);
        }
    }
    bool within = true;
    for (std::size_t c = 0; c < 3; ++c) {
        mean[c] /= static_cast<double>(gl.pixels.size());
        EXPECT_LE(mean[c], mean_tolerance) << "channel " << c;
        EXPECT_LE(largest[c], largest_tolerance) << "channel " << c;
        within = within && mean[c] <= mean_tolerance && largest[c] <= largest_tolerance;
    }
    // The figures, in the test's XML report (--gtest_output=xml).
    ::testing::Test::RecordProperty("mean_difference", std::to_string(mean[0]) + " " + std::to_string(mean[1]) + " " + std::to_string(mean[2]));
    ::testing::Test::RecordProperty("largest_difference", std::to_string(largest[0]) + " " + std::to_string(largest[1]) + " " + std::to_string(largest[2]));
    if (!within) {
        ADD_FAILURE() << "through OpenGL: " << write_actual(gl, std::string("look-gl-") + size.name).string()
                      << ", on the processor: " << write_actual(processor, std::string("look-processor-") + size.name).string();
    }
}

constexpr std::array<Agreement, 3> agreements{{
    {"LinesAndGrille1280x960", 1280, 960},
    {"GrilleOverASoftBeam960x720", 960, 720},
    {"SoftBeam640x400", 640, 400},
}};

INSTANTIATE_TEST_SUITE_P(Window, LookThroughOpenGl, ::testing::ValuesIn(agreements),
                         [](const ::testing::TestParamInfo<Agreement>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace emberglass::window
