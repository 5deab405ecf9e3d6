// --record: the GIF read back with giflib's reader and held against the frames the same run
// dumped, and against the emulated clock.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "video_support.h"

namespace emberglass::e2e {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

struct GifClip {
    int width = 0, height = 0;
    std::vector<std::vector<Rgb>> canvases;  // the whole picture after each frame
    std::vector<int> delays;                 // 1/100 s
};

// Plays the file as a viewer would: each frame drawn over the last (frames are cropped to what
// changed and keep what they cover).
GifClip play(const std::filesystem::path& path)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "giflib cannot read " << path;
        return {};
    }
    GifClip clip;
    clip.width = gif->SWidth;
    clip.height = gif->SHeight;
    std::vector<Rgb> canvas(static_cast<std::size_t>(clip.width * clip.height), Rgb{0, 0, 0});
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
        EXPECT_NE(map, nullptr) << "frame " << i << " has no colours";
        if (map == nullptr) {
            break;
        }
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const GifColorType c = map->Colors[image.RasterBits[y * d.Width + x]];
                canvas[static_cast<std::size_t>((d.Top + y) * clip.width + d.Left + x)] = {c.Red, c.Green, c.Blue};
            }
        }
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        clip.canvases.push_back(canvas);
        clip.delays.push_back(control.DelayTime);
    }
    DGifCloseFile(gif, &error);
    return clip;
}

std::vector<Rgb> colours_of(const Png& frame)
{
    std::vector<Rgb> pixels;
    for (const std::uint8_t index : frame.pixels) {
        const std::size_t at = std::size_t{index} * 3;
        pixels.push_back({frame.palette[at], frame.palette[at + 1], frame.palette[at + 2]});
    }
    return pixels;
}

double brightness(const std::vector<Rgb>& picture)
{
    double sum = 0;
    for (const Rgb& p : picture) {
        sum += p[0] + p[1] + p[2];
    }
    return sum / static_cast<double>(picture.size());
}

TEST(Recording, ClipShowsTheFadeThenEveryDumpedFrameInOrderAtTheEmulatedPace)
{
    constexpr int frames = 60;  // many times the frames the dumper's threads hold at once
    constexpr int fps = 35;     // slower than the clip's 50 samples a second: no frame may be missing
    TemporaryDirectory directory;
    copy_asset("torus.v10", directory.path());
    copy_asset("fire2.pal", directory.path());
    const RunResult result = run_program(directory.path(),
                                         {"--display", "headless", "--frames", std::to_string(frames), "--fps",
                                          std::to_string(fps), "--record", "clip.gif", "--shape", "vga",
                                          "--dump-frames", "frames"},
                                         "torus.v10\n");
    ASSERT_TRUE(result.exited && result.status == 0) << describe(result);

    const GifClip clip = play(directory.path() / "clip.gif");
    ASSERT_EQ(clip.width, 320);
    ASSERT_EQ(clip.height, 200);
    ASSERT_FALSE(clip.canvases.empty());

    std::vector<std::vector<Rgb>> dumped;
    for (int k = 0; k <= frames; ++k) {
        dumped.push_back(colours_of(read_png(directory.path() / "frames" / frame_file_name(k))));
    }

    // The animated frames 1..N, each once, in order, at the end of the clip.
    ASSERT_GE(clip.canvases.size(), static_cast<std::size_t>(frames));
    const std::size_t first_animated = clip.canvases.size() - frames;
    for (int k = 1; k <= frames; ++k) {
        EXPECT_TRUE(clip.canvases[first_animated + static_cast<std::size_t>(k - 1)] == dumped[static_cast<std::size_t>(k)])
            << "clip frame " << first_animated + static_cast<std::size_t>(k - 1) << " is not dumped frame " << k;
    }

    // Before them the fade: black, then the still frame ever lighter, never the animated ones.
    ASSERT_GE(first_animated, 10u);
    EXPECT_EQ(brightness(clip.canvases.front()), 0.0);
    for (std::size_t i = 1; i < first_animated; ++i) {
        EXPECT_GT(brightness(clip.canvases[i]), brightness(clip.canvases[i - 1])) << "fade frame " << i;
    }
    EXPECT_LE(brightness(clip.canvases[first_animated - 1]), brightness(dumped[0]));

    // The delays add up to the emulated time: 128 refreshes of fade at 70 Hz, then N frames.
    int total = 0;
    for (const int delay : clip.delays) {
        EXPECT_GE(delay, 2) << "browsers would slow a shorter delay down";
        total += delay;
    }
    const double emulated = (128.0 / 70.0 + double(frames) / fps) * 100.0;
    EXPECT_NEAR(total, emulated, 2.0);
}

TEST(Recording, ScaleAndMonitorAspectEnlargeEveryPixelExactly)
{
    struct Case {
        std::vector<std::string> options;
        int across, down;
    };
    const std::vector<Case> cases{{{"--record-scale", "2", "--shape", "vga"}, 2, 2}, {{"--record-aspect"}, 5, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front());
        TemporaryDirectory directory;
        copy_asset("cube.v10", directory.path());
        copy_asset("fire2.pal", directory.path());
        std::vector<std::string> arguments{"--display", "headless", "--frames", "3", "--record", "clip.gif",
                                           "--dump-frames", "frames"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult result = run_program(directory.path(), arguments, "cube.v10\n");
        ASSERT_TRUE(result.exited && result.status == 0) << describe(result);

        const GifClip clip = play(directory.path() / "clip.gif");
        ASSERT_EQ(clip.width, 320 * c.across);
        ASSERT_EQ(clip.height, 200 * c.down);
        ASSERT_FALSE(clip.canvases.empty());
        const std::vector<Rgb> last = colours_of(read_png(directory.path() / "frames" / frame_file_name(3)));
        const std::vector<Rgb>& shown = clip.canvases.back();
        for (int y = 0; y < clip.height; ++y) {
            for (int x = 0; x < clip.width; ++x) {
                ASSERT_EQ(shown[static_cast<std::size_t>(y * clip.width + x)],
                          last[static_cast<std::size_t>((y / c.down) * 320 + x / c.across)])
                    << x << ", " << y;
            }
        }
    }
}

// --record-from N: the clip's first picture is animated frame N, nothing of the fade before it;
// at --fps 50 (and 25) every later frame follows once, each as long as the pace says, where a
// clip sampled by the clock (70 frames a second on a 50-sample clip) must drop frames. At every
// pace the clip lasts as long as its frames did (20 a second, 5/100 s each, is sampled: a frame
// delay of 4/100 s would play a quarter too fast).
TEST(Recording, FromFrameNTheClipStartsOnItAndAnEvenPaceHoldsEveryFrameAlike)
{
    constexpr int frames = 30;
    constexpr int first = 12;
    struct Case {
        int fps;
        int delay;  // of every GIF frame, 1/100 s; 0: not all alike
        bool drops;  // frames must be dropped
    };
    for (const Case c : {Case{50, 2, false}, Case{25, 4, false}, Case{20, 0, false}, Case{70, 0, true}}) {
        SCOPED_TRACE("--fps " + std::to_string(c.fps));
        TemporaryDirectory directory;
        copy_asset("torus.v10", directory.path());
        copy_asset("fire2.pal", directory.path());
        const RunResult result = run_program(
            directory.path(),
            {"--display", "headless", "--frames", std::to_string(frames), "--fps", std::to_string(c.fps), "--record",
             "clip.gif", "--shape", "vga", "--record-from", std::to_string(first), "--dump-frames", "frames"},
            "torus.v10\n");
        ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
        EXPECT_EQ(result.err, "");

        const GifClip clip = play(directory.path() / "clip.gif");
        ASSERT_FALSE(clip.canvases.empty());
        const auto dumped = [&](int k) { return colours_of(read_png(directory.path() / "frames" / frame_file_name(k))); };
        EXPECT_TRUE(clip.canvases.front() == dumped(first)) << "the clip does not start on frame " << first;
        EXPECT_FALSE(clip.canvases.front() == dumped(first - 1));
        int total = 0;
        for (const int delay : clip.delays) {
            total += delay;
        }
        EXPECT_NEAR(total, (frames - first + 1) * 100.0 / c.fps, 2.0) << "hundredths of a second in all";
        if (c.drops) {
            EXPECT_LT(clip.canvases.size(), static_cast<std::size_t>(frames - first + 1)) << "no frame was dropped";
        }
        if (c.delay == 0) {
            continue;
        }
        ASSERT_EQ(clip.canvases.size(), static_cast<std::size_t>(frames - first + 1));
        for (int k = first; k <= frames; ++k) {
            const std::size_t at = static_cast<std::size_t>(k - first);
            EXPECT_TRUE(clip.canvases[at] == dumped(k)) << "clip frame " << at << " is not dumped frame " << k;
            EXPECT_EQ(clip.delays[at], c.delay) << "clip frame " << at;
        }
    }
}

// With --look crt a GIF is 960 x 720 unless told, each picture the monitor look of its frame as
// the processor's model paints it, in 256 colours of its own (median cut). Measured on these
// frames: a mean error of 0.14 to 0.31 of a level per channel, 48.8 to 49.8 dB, and 0.3 to 0.4 %
// of the pixels, colours far from the rest of their picture's, off by more than 8 (up to 38).
TEST(Recording, WithTheLookEachPictureIsTheModelOfItsFrameIn256ColoursOfItsOwn)
{
    constexpr int first = 12, frames = 15;
    TemporaryDirectory directory;
    for (const char* file : {"torus.v10", "fire2.pal"}) {
        copy_asset(file, directory.path());
    }
    const std::vector<std::string> arguments{"--display", "headless", "--look", "crt", "--frames",
                                             std::to_string(frames), "--fps", "50", "--record", "clip.gif",
                                             "--record-from", std::to_string(first), "--dump-frames", "frames"};
    const RunResult result = run_program(directory.path(), arguments, "torus.v10\n");
    ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
    const GifClip clip = play(directory.path() / "clip.gif");
    EXPECT_EQ(clip.width, 960);
    EXPECT_EQ(clip.height, 720);
    ASSERT_EQ(clip.canvases.size(), static_cast<std::size_t>(frames - first + 1));
    for (int k = first; k <= frames; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const std::vector<std::uint8_t> expected =
            look_picture(read_png(directory.path() / "frames" / frame_file_name(k)), clip.width, clip.height);
        const std::vector<Rgb>& shown = clip.canvases[static_cast<std::size_t>(k - first)];
        std::array<double, 3> sums{};
        double squares = 0;
        std::size_t far = 0;  // pixels off by more than 8 levels in a channel
        for (std::size_t i = 0; i < shown.size(); ++i) {
            for (std::size_t c = 0; c < 3; ++c) {
                const int difference = std::abs(int{shown[i][c]} - int{expected[i * 3 + c]});
                sums[c] += difference;
                squares += double(difference) * difference;
            }
            const auto off = [&](std::size_t c) -> bool { return std::abs(int{shown[i][c]} - int{expected[i * 3 + c]}) > 8; };
            far += off(0) || off(1) || off(2) ? 1u : 0u;
        }
        for (const double sum : sums) {
            EXPECT_LE(sum / double(shown.size()), 0.5) << "mean error per channel";
        }
        EXPECT_GE(10 * std::log10(255.0 * 255.0 * 3 * double(shown.size()) / squares), 46.0) << "PSNR";
        EXPECT_LE(far, shown.size() / 200) << "pixels off by more than 8 levels";
    }
}

TEST(Recording, FromAFrameTheRunNeverReachesRecordsNothingAndSaysSo)
{
    TemporaryDirectory directory;
    copy_asset("cube.v10", directory.path());
    copy_asset("fire2.pal", directory.path());
    const RunResult result = run_program(
        directory.path(), {"--display", "headless", "--frames", "5", "--record", "clip.gif", "--record-from", "6"},
        "cube.v10\n");
    EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
    EXPECT_EQ(result.err, "emberglass: the run ended before frame 6, where the clip was to start: nothing was recorded\n");
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "clip.gif"));
    const std::vector<std::string> left{"cube.v10", "fire2.pal"};
    EXPECT_EQ(entry_names(directory.path()), left) << "a temporary file was left";
}

// 4:3 from whole rows, by default as with --record-stretch. GIF row r shows VGA row r * 5 / (6 N),
// so every VGA row appears, in order, once or twice at N = 1 (two or three times at N = 2), each
// column N times.
TEST(Recording, StretchedRowsGiveFourToThreeWithEveryRowRepeatedAsEvenlyAsWholeRowsAllow)
{
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("--record-scale " + std::to_string(scale));
        TemporaryDirectory directory;
        copy_asset("cube.v10", directory.path());
        copy_asset("fire2.pal", directory.path());
        const std::vector<std::string> common{"--display", "headless", "--frames", "3", "--record-scale",
                                              std::to_string(scale), "--dump-frames", "frames"};
        for (const auto& [name, shape] : {std::pair{"stretched.gif", "--record-stretch"}, std::pair{"clip.gif", ""}}) {
            std::vector<std::string> arguments = common;
            arguments.insert(arguments.end(), {"--record", name});
            if (*shape != '\0') {
                arguments.push_back(shape);
            }
            const RunResult result = run_program(directory.path(), arguments, "cube.v10\n");
            ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
        }
        EXPECT_EQ(read_bytes(directory.path() / "clip.gif"), read_bytes(directory.path() / "stretched.gif"))
            << "the default shape is not --record-stretch's";
        const GifClip clip = play(directory.path() / "clip.gif");
        ASSERT_EQ(clip.width, 320 * scale);
        ASSERT_EQ(clip.height, 240 * scale);
        ASSERT_FALSE(clip.canvases.empty());
        const std::vector<Rgb> last = colours_of(read_png(directory.path() / "frames" / frame_file_name(3)));
        std::vector<int> repeats(200, 0);
        for (int y = 0; y < clip.height; ++y) {
            const int source = y * 5 / (6 * scale);
            ++repeats[static_cast<std::size_t>(source)];
            for (int x = 0; x < clip.width; ++x) {
                ASSERT_EQ(clip.canvases.back()[static_cast<std::size_t>(y * clip.width + x)],
                          last[static_cast<std::size_t>(source * 320 + x / scale)])
                    << x << ", " << y;
            }
        }
        for (const int count : repeats) {
            ASSERT_TRUE(count == scale || count == scale + 1) << "a row shown " << count << " times";
        }
    }
}

// Every frame of a clip as giflib reads it: its rectangle, delay, colours and pixel indexes, all
// in one FNV-1a 64 hash (in hexadecimal), with the number of frames.
std::string clip_checksum(const std::filesystem::path& path)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "giflib cannot read " << path;
        return {};
    }
    std::vector<std::uint8_t> content;
    const auto add_number = [&](int value) {
        for (int shift = 0; shift < 32; shift += 8) {
            content.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(value) >> shift));
        }
    };
    add_number(gif->SWidth);
    add_number(gif->SHeight);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        for (const int value : {d.Left, d.Top, d.Width, d.Height, control.DelayTime}) {
            add_number(value);
        }
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
        for (int c = 0; map != nullptr && c < map->ColorCount; ++c) {
            content.insert(content.end(), {map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue});
        }
        content.insert(content.end(), image.RasterBits, image.RasterBits + std::size_t(d.Width) * std::size_t(d.Height));
    }
    std::array<char, 17> hex{};
    std::snprintf(hex.data(), hex.size(), "%016llx", static_cast<unsigned long long>(fnv1a_64(content)));
    const std::string checksum = std::to_string(gif->ImageCount) + " " + hex.data();
    DGifCloseFile(gif, &error);
    return checksum;
}

// Clips of the torus in each shape and pace against their golden checksums: any change to a
// frame's rectangle, pixels, palette or delay, or to which pictures become frames, shows.
TEST(Recording, ClipsDecodeToTheirCheckedFramesPalettesAndDelays)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string checksum;  // frames, then the hash
    };
    const std::vector<Case> cases{
        {{"--fps", "0", "--frames", "60", "--shape", "vga"}, "124 c0c750deba7567ad"},
        {{"--fps", "50", "--frames", "30", "--shape", "vga"}, "93 a484c38c8ab26b6e"},
        {{"--fps", "35", "--frames", "20", "--record-aspect"}, "83 dacc6e736dc0edd1"},
        {{"--fps", "0", "--frames", "12", "--record-scale", "2", "--record-stretch"}, "76 5bf29067678c85d8"},
        {{"--fps", "0", "--frames", "40", "--record-from", "25", "--shape", "vga"}, "16 7fc571fae570be9e"},
        // What is not shown is not recorded: the clip starts at the first frame shown.
        {{"--fps", "0", "--frames", "40", "--from", "25", "--shape", "vga"}, "16 7fc571fae570be9e"},
        {{"--frames", "40", "--from", "25", "--shape", "vga"}, "12 d0d6e56160e5466f"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) {
            shown += " " + argument;
        }
        SCOPED_TRACE(shown);
        TemporaryDirectory directory;
        copy_asset("torus.v10", directory.path());
        copy_asset("fire2.pal", directory.path());
        std::vector<std::string> arguments{"--display", "headless", "--record", "clip.gif"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult result = run_program(directory.path(), arguments, "torus.v10\n");
        ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
        EXPECT_EQ(clip_checksum(directory.path() / "clip.gif"), c.checksum);
    }
}

TEST(Recording, AnUnwritableFileIsRefusedBeforeTheDialogue)
{
    TemporaryDirectory directory;
    const RunResult result =
        run_program(directory.path(), {"--display", "headless", "--record", "no/such/dir/clip.gif"}, "");
    EXPECT_TRUE(result.exited && result.status == 1) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
}

}  // namespace
}  // namespace emberglass::e2e
