// --record NAME.mp4, .webm, .mkv: the clip read back by ffprobe and decoded by ffmpeg, and held
// against the frames the same run dumped, expanded and enlarged by the clip's rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "video_support.h"

namespace emberglass::e2e {
namespace {

// One recording and what its clip must hold. pictures counts the whole stream and animated its
// tail; the difference is the fade at the start, for example 131 - 3 = 128.
struct ClipCase {
    const char* what;
    std::string name;                  // --record
    std::vector<std::string> options;  // besides --display headless --dump-frames frames
    int frames;                        // --frames
    std::string codec, pixels;
    int width, height;
    int rate;                          // pictures a second
    int pictures;                      // in the stream
    int animated;                      // the last pictures, dumped frames frames - animated + 1 .. frames
    bool starts_black;                 // the first picture is the screen before the fade
    double least_psnr;                 // of each animated picture, in dB; infinity: equal to the dump
};

// Marks the lossless cases. Infinity equals itself, so the == in the test finds them, and they are
// compared byte for byte instead of by psnr.
constexpr double exact = INFINITY;
// Measured with the defaults (CRF 23 and 31) on these frames of the torus: H.264 34.4 to 40.6 dB,
// VP9 36.8 to 39.2 dB. 4:2:0 itself allows no more than 39.2 dB here (H.264 at CRF 0 reaches
// that): the fire's fine colour edges lose their chroma.
constexpr double h264_least_psnr = 33.5;
constexpr double vp9_least_psnr = 36.0;

TEST(VideoRecording, ClipsCarryEveryRefreshOnceAtTheirRateAndDecodeToTheDumpedFrames)
{
    SKIP_WITHOUT_VIDEO();
    const std::vector<std::string> from_20{"--record-from", "20"};
    const std::vector<ClipCase> cases{
        {"lossless, from frame 20", "clip.mkv", from_20, 25, "ffv1", "bgr0", 960, 720, 70, 6, 6, false, exact},
        {"H.264", "clip.mp4", from_20, 25, "h264", "yuv420p", 960, 720, 70, 6, 6, false, h264_least_psnr},
        {"VP9", "clip.webm", from_20, 25, "vp9", "yuv420p", 960, 720, 70, 6, 6, false, vp9_least_psnr},
        {"lossless at scale 1", "clip.mkv", {"--record-from", "20", "--record-scale", "1"}, 25, "ffv1", "bgr0", 320,
         240, 70, 6, 6, false, exact},
        {"exact 4:3 blocks", "clip.mkv", {"--record-from", "20", "--record-aspect"}, 22, "ffv1", "bgr0", 1600, 1200,
         70, 3, 3, false, exact},
        {"the VGA's own shape, lossless", "clip.mkv", {"--record-from", "20", "--shape", "vga"}, 21, "ffv1", "bgr0",
         960, 600, 70, 2, 2, false, exact},
        {"an ending in capitals", "CLIP.MKV", {"--record-from", "20", "--record-scale", "1"}, 21, "ffv1", "bgr0", 320,
         240, 70, 2, 2, false, exact},
        // The largest picture a clip may have (139,264 macroblocks), one picture of it.
        {"the largest picture", "clip.mp4", {"--record-from", "20", "--record-aspect", "--record-scale", "4"}, 20,
         "h264", "yuv420p", 6400, 4800, 70, 1, 1, false, h264_least_psnr},
        {"paced at 50 frames a second", "clip.mp4", {"--record-from", "20", "--fps", "50"}, 25, "h264", "yuv420p",
         960, 720, 50, 6, 6, false, h264_least_psnr},
        {"paced at 35, lossless", "clip.mkv", {"--record-from", "20", "--fps", "35"}, 25, "ffv1", "bgr0", 960, 720,
         35, 6, 6, false, exact},
        // The fade: 128 refreshes of the 70 Hz display, then each frame for one refresh.
        // (Smaller pictures where there are many.)
        {"from the fade-in, lossless", "clip.mkv", {"--record-scale", "1"}, 3, "ffv1", "bgr0", 320, 240, 70, 131, 3,
         true, exact},
        {"from the fade-in, H.264", "clip.mp4", {"--record-scale", "2"}, 10, "h264", "yuv420p", 640, 480, 70, 138, 10,
         true, h264_least_psnr},
        // Unpaced the clock stands still: each of the fade's 65 pictures once, then each frame.
        {"unpaced", "clip.mkv", {"--fps", "0", "--record-scale", "1"}, 5, "ffv1", "bgr0", 320, 240, 70, 70, 5, true,
         exact},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        copy_asset("torus.v10", directory.path());
        copy_asset("fire2.pal", directory.path());
        std::vector<std::string> arguments{"--display", "headless", "--frames", std::to_string(c.frames),
                                           "--record", c.name, "--dump-frames", "frames"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult result = run_program(directory.path(), arguments, "torus.v10\n");
        ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
        EXPECT_EQ(result.err, "");

        const std::filesystem::path clip = directory / c.name;
        const auto stream = probe_clip(clip);
        EXPECT_EQ(stream.at("codec_name"), c.codec);
        EXPECT_EQ(stream.at("pix_fmt"), c.pixels);
        EXPECT_EQ(stream.at("width"), std::to_string(c.width));
        EXPECT_EQ(stream.at("height"), std::to_string(c.height));
        EXPECT_EQ(stream.at("r_frame_rate"), std::to_string(c.rate) + "/1");
        EXPECT_EQ(stream.at("nb_read_frames"), std::to_string(c.pictures));
        // Matroska keeps times in milliseconds.
        EXPECT_NEAR(std::stod(stream.at("duration")), double(c.pictures) / c.rate, 0.0015);
        if (c.name.ends_with(".mp4")) {
            const std::vector<std::string> boxes = mp4_boxes(read_bytes(clip));
            const auto at = [&](const char* box) { return std::find(boxes.begin(), boxes.end(), box) - boxes.begin(); };
            EXPECT_LT(at("moov"), at("mdat")) << "the index is not before the pictures (faststart)";
        }

        const std::vector<std::uint8_t> decoded = decode_clip(clip);
        const std::size_t picture_bytes = std::size_t(c.width) * std::size_t(c.height) * 3;
        ASSERT_EQ(decoded.size(), picture_bytes * std::size_t(c.pictures));
        if (c.starts_black) {
            EXPECT_TRUE(std::all_of(decoded.begin(), decoded.begin() + std::ptrdiff_t(picture_bytes),
                                    [](std::uint8_t byte) { return byte <= 1; }))
                << "the first picture is not the black screen";
        }
        for (int k = 0; k < c.animated; ++k) {
            const int frame = c.frames - c.animated + 1 + k;
            const std::size_t picture = std::size_t(c.pictures - c.animated + k);
            const std::vector<std::uint8_t> expected =
                clip_picture(read_png(directory / "frames" / frame_file_name(frame)), c.width, c.height);
            const std::uint8_t* shown = decoded.data() + picture * picture_bytes;
            if (c.least_psnr == exact) {
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), shown))
                    << "picture " << picture << " is not dumped frame " << frame;
            } else {
                const double measured = psnr(shown, expected.data(), picture_bytes);
                EXPECT_GE(measured, c.least_psnr) << "picture " << picture << " against dumped frame " << frame;
            }
        }
    }
}

// With --look crt each picture is the monitor look of its frame at the clip's size, as the
// processor's model paints it: exactly in the lossless clip, at both of the look's layouts (the
// grille over the soft beam at 960 x 720, the beam lines too at 1280 x 960); the dumps stay the
// VGA's own pixels.
TEST(VideoRecording, WithTheLookEachPictureIsTheModelOfItsDumpedFrame)
{
    SKIP_WITHOUT_VIDEO();
    struct Case {
        const char* what;
        std::string name;
        std::vector<std::string> options;
        int width, height;
        double least_psnr;
    };
    // Measured: H.264 at its default quality keeps 36.1 to 37.1 dB of the look of these frames; the
    // grille's stripes, colour one pixel wide, are finer than 4:2:0's chroma.
    const std::vector<Case> cases{
        {"lossless, the grille over the soft beam", "clip.mkv", {}, 960, 720, exact},
        {"lossless, the beam lines", "clip.mkv", {"--record-scale", "4"}, 1280, 960, exact},
        {"H.264", "clip.mp4", {}, 960, 720, 35.0},
    };
    constexpr int first = 20, last = 23;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        copy_asset("torus.v10", directory.path());
        copy_asset("fire2.pal", directory.path());
        std::vector<std::string> arguments{"--display", "headless", "--look", "crt", "--frames", std::to_string(last),
                                           "--record-from", std::to_string(first), "--record", c.name,
                                           "--dump-frames", "frames"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult result = run_program(directory.path(), arguments, "torus.v10\n");
        ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
        EXPECT_EQ(result.err, "");
        const auto stream = probe_clip(directory / c.name);
        EXPECT_EQ(stream.at("width"), std::to_string(c.width));
        EXPECT_EQ(stream.at("height"), std::to_string(c.height));

        const std::vector<std::uint8_t> decoded = decode_clip(directory / c.name);
        const std::size_t picture_bytes = std::size_t(c.width) * std::size_t(c.height) * 3;
        ASSERT_EQ(decoded.size(), picture_bytes * std::size_t(last - first + 1));
        for (int frame = first; frame <= last; ++frame) {
            const Png dumped = read_png(directory / "frames" / frame_file_name(frame));
            EXPECT_EQ(dumped.colour_type, 3) << "the dump is not the VGA's indexed pixels";
            const std::vector<std::uint8_t> expected = look_picture(dumped, c.width, c.height);
            const std::uint8_t* shown = decoded.data() + std::size_t(frame - first) * picture_bytes;
            if (c.least_psnr == exact) {
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), shown)) << "frame " << frame;
            } else {
                EXPECT_GE(psnr(shown, expected.data(), picture_bytes), c.least_psnr) << "frame " << frame;
            }
        }
    }
}

// A lower CRF asks for better quality and costs more bytes. The same frames are recorded at two
// settings and both effects are checked, so an option without effect would fail.
TEST(VideoRecording, TheQualityOptionTradesSizeForFidelity)
{
    SKIP_WITHOUT_VIDEO();
    struct Case {
        std::string name;
        std::string better, worse;  // --record-crf
    };
    // H.264 and VP9 have CRF scales of their own, up to 51 and 63, so each format has its own
    // pair.
    for (const Case& c : {Case{"clip.mp4", "12", "40"}, Case{"clip.webm", "15", "55"}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> sizes;
        std::vector<double> fidelity;
        // The better setting runs first: index 0 of sizes and fidelity belongs to it, index 1 to
        // the worse one.
        for (const std::string& crf : {c.better, c.worse}) {
            TemporaryDirectory directory;
            copy_asset("torus.v10", directory.path());
            copy_asset("fire2.pal", directory.path());
            const RunResult result = run_program(directory.path(),
                                                 {"--display", "headless", "--frames", "24", "--record-from", "20",
                                                  "--record", c.name, "--record-crf", crf, "--dump-frames", "frames"},
                                                 "torus.v10\n");
            ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
            sizes.push_back(read_bytes(directory / c.name).size());
            const std::vector<std::uint8_t> decoded = decode_clip(directory / c.name);
            const std::vector<std::uint8_t> expected =
                clip_picture(read_png(directory / "frames" / frame_file_name(24)), 960, 720);
            // Frames 20 to 24 make five pictures of the default size. The last one, four pictures
            // into the data, is frame 24, the dumped frame it is compared with.
            ASSERT_EQ(decoded.size(), expected.size() * 5);
            fidelity.push_back(psnr(decoded.data() + expected.size() * 4, expected.data(), expected.size()));
        }
        EXPECT_GT(sizes[0], sizes[1]);
        // A gap of 3 dB means that the worse clip has about twice the mean squared error or more.
        EXPECT_GT(fidelity[0], fidelity[1] + 3.0);
    }
}

// Runs where the other video tests are skipped for want of video in the build. The clip's name is
// a valid option value, so the refusal has status 1, not the 2 of a mistaken option.
TEST(VideoRecording, ABuildWithoutVideoRefusesAClipInOneLine)
{
    if (video_built) {
        GTEST_SKIP() << "this build records video";
    }
    TemporaryDirectory directory;
    copy_asset("torus.v10", directory.path());
    copy_asset("fire2.pal", directory.path());
    for (const std::string name : {"clip.mp4", "clip.webm", "clip.mkv"}) {
        const RunResult result =
            run_program(directory.path(), {"--display", "headless", "--frames", "3", "--record", name}, "torus.v10\n");
        EXPECT_TRUE(result.exited && result.status == 1) << describe(result);
        // What follows this beginning tells of the build and is left open; the newline count then
        // holds the message to one line.
        EXPECT_TRUE(result.err.starts_with("emberglass: cannot record to '" + name +
                                           "': this build has no video recording (it was built with"))
            << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
        // Empty output means that the refusal comes before the listing and the prompt.
        EXPECT_EQ(result.out, "");
    }
    // None of the three attempts may leave a clip behind, not even an empty one.
    EXPECT_EQ(entry_names(directory.path()), (std::vector<std::string>{"fire2.pal", "torus.v10"}));
}

}  // namespace
}  // namespace emberglass::e2e
