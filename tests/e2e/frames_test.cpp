// Whole runs of the demo with --dump-frames: the pictures it writes, and golden checksums of
// their pixels for the shipped objects.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "basics/lane_sets.h"
#include "e2e_output.h"
#include "e2e_support.h"

namespace emberglass::e2e {
namespace {

constexpr std::uint32_t screen_width = 320;
constexpr std::uint32_t screen_height = 200;
constexpr int png_indexed = 3;

// The PLTE a palette file should give: each 6-bit component c as the 8-bit (c << 2) | (c >> 4).
std::vector<std::uint8_t> expanded_palette(const std::vector<std::uint8_t>& palette_file)
{
    std::vector<std::uint8_t> entries;
    for (const std::uint8_t component : palette_file) {
        entries.push_back(static_cast<std::uint8_t>((component << 2) | (component >> 4)));
    }
    return entries;
}

// Checks the dumped picture's form and colours, then returns it.
Png read_dumped_frame(const std::filesystem::path& path, const std::vector<std::uint8_t>& expected_palette)
{
    Png picture = read_png(path);
    EXPECT_EQ(picture.colour_type, png_indexed);
    EXPECT_EQ(picture.bit_depth, 8);
    EXPECT_EQ(picture.width, screen_width);
    EXPECT_EQ(picture.height, screen_height);
    EXPECT_EQ(picture.pixels.size(), std::size_t{screen_width} * screen_height);
    EXPECT_TRUE(picture.palette == expected_palette) << "the PLTE is not the expanded fire2.pal";
    return picture;
}

std::string hex(std::uint64_t value)
{
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16).ptr;
    const std::string text(digits.data(), end);
    return std::string(16 - text.size(), '0') + text;
}

TEST(FrameDump, ThreeFramesGiveFourIndexedPicturesWithTheFullPalette)
{
    TemporaryDirectory directory;
    copy_asset("torus.v10", directory.path());
    copy_asset("fire2.pal", directory.path());

    const RunResult result = run_program(directory.path(), {"--frames", "3", "--dump-frames", "frames"}, "torus.v10\n");

    EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
    EXPECT_EQ(result.out, "torus.v10\n" + piped_prompt("torus.v10") + std::string(banner));
    EXPECT_EQ(result.err, "");
    const std::filesystem::path frames = directory.path() / "frames";
    const std::vector<std::string> expected_files{frame_file_name(0), frame_file_name(1), frame_file_name(2),
                                                  frame_file_name(3)};
    ASSERT_EQ(entry_names(frames), expected_files);

    // Frame 0 is the still picture of the fade-in, yet it carries the palette the fade ends on.
    const std::vector<std::uint8_t> palette = expanded_palette(read_bytes(directory.path() / "fire2.pal"));
    ASSERT_EQ(palette.size(), 768u);
    std::vector<std::uint8_t> previous;
    for (int frame = 0; frame <= 3; ++frame) {
        SCOPED_TRACE(frame_file_name(frame));
        const Png picture = read_dumped_frame(frames / frame_file_name(frame), palette);
        // The object turns and the fire burns between any two frames.
        EXPECT_NE(picture.pixels, previous);
        previous = picture.pixels;
    }
}

// The golden file: lines of "object frame hash", the hash being FNV-1a 64 of the frame's 64000
// pixel bytes in hexadecimal; '#' starts a comment line.
std::map<std::pair<std::string, int>, std::uint64_t> read_golden_file(const std::filesystem::path& path)
{
    std::map<std::pair<std::string, int>, std::uint64_t> golden;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        std::istringstream fields(line);
        std::string object;
        int frame = 0;
        std::uint64_t hash = 0;
        if (fields >> object >> frame >> std::hex >> hash) {
            golden[{object, frame}] = hash;
        } else {
            ADD_FAILURE() << path << ": cannot read the line [" << line << "]";
        }
    }
    return golden;
}

// --from makes the frames before it unshown, not different: the dump still has every frame, the
// still picture of the fade with its final palette among them, byte for byte as without it. The
// run's dialogue is the same too.
TEST(FrameDump, FromFrameNEveryFrameIsStillDumpedAsWithoutIt)
{
    constexpr int frames = 60;
    std::map<std::string, TemporaryDirectory> directories;
    for (const std::string first_shown : {"", "1", "45", "60"}) {
        SCOPED_TRACE("--from " + first_shown);
        TemporaryDirectory& directory = directories[first_shown];
        copy_asset("torus.v10", directory.path());
        copy_asset("fire2.pal", directory.path());
        std::vector<std::string> arguments{"--frames", std::to_string(frames), "--dump-frames", "frames"};
        if (!first_shown.empty()) {
            arguments.insert(arguments.end(), {"--from", first_shown});
        }
        const RunResult result = run_program(directory.path(), arguments, "torus.v10\n");
        ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
        EXPECT_EQ(result.out, "torus.v10\n" + piped_prompt("torus.v10") + std::string(banner));
        if (first_shown.empty()) {
            continue;
        }
        const std::filesystem::path plain = directories[""].path() / "frames";
        const std::filesystem::path from = directory.path() / "frames";
        ASSERT_EQ(entry_names(from), entry_names(plain));
        for (int frame = 0; frame <= frames; ++frame) {
            EXPECT_EQ(read_bytes(from / frame_file_name(frame)), read_bytes(plain / frame_file_name(frame)))
                << frame_file_name(frame);
        }
    }
}

// Once for each lane set this processor has: every one must give the golden frames.
class GoldenFrames : public testing::TestWithParam<LaneSet> {};

INSTANTIATE_TEST_SUITE_P(Lanes, GoldenFrames, testing::ValuesIn(lane_sets_available()),
                         [](const testing::TestParamInfo<LaneSet>& set) {
                             return std::string(lane_set_name(set.param));
                         });

TEST_P(GoldenFrames, DumpedFramesOfShippedObjectsMatchTheirChecksums)
{
    const std::string lanes(lane_set_name(GetParam()));
    const std::filesystem::path golden_path = e2e_source_directory / "golden_frames.txt";
    const auto golden = read_golden_file(golden_path);
    const std::filesystem::path actual_directory = e2e_output_directory / "golden-actual";
    std::filesystem::create_directories(actual_directory);

    // 0: the still picture; 1: the first turn; 171: the y angle starts again at 0 (1020 + 6);
    // 300: the x and z angles have both come round.
    constexpr std::array<int, 5> checked_frames{0, 1, 50, 171, 300};
    for (const char* object : {"torus.v10", "cube.v10"}) {
        SCOPED_TRACE(object);
        TemporaryDirectory directory;
        copy_asset(object, directory.path());
        copy_asset("fire2.pal", directory.path());

        const RunResult result =
            run_program(directory.path(), {"--frames", "300", "--dump-frames", "frames"}, std::string(object) + "\n",
                        {"EMBERGLASS_LANES=" + lanes});
        if (!(result.exited && result.status == 0)) {
            ADD_FAILURE() << describe(result);
            continue;
        }

        // Made side by side, the frames are still all there under their own names.
        std::vector<std::string> expected_files;
        for (int frame = 0; frame <= 300; ++frame) {
            expected_files.push_back(frame_file_name(frame));
        }
        EXPECT_EQ(entry_names(directory.path() / "frames"), expected_files);
        const std::vector<std::uint8_t> palette = expanded_palette(read_bytes(directory.path() / "fire2.pal"));
        for (const int frame : checked_frames) {
            SCOPED_TRACE(frame_file_name(frame));
            const std::filesystem::path dumped = directory.path() / "frames" / frame_file_name(frame);
            const Png picture = read_dumped_frame(dumped, palette);
            const std::uint64_t hash = fnv1a_64(picture.pixels);

            const std::string stem = std::filesystem::path(object).stem().string();
            const std::filesystem::path actual =
                actual_directory / (stem + "-" + lanes + "-" +
                                    std::filesystem::path(frame_file_name(frame)).stem().string() + "-ACTUAL.png");
            const auto expected = golden.find({object, frame});
            if (expected != golden.end() && expected->second == hash) {
                std::filesystem::remove(actual);  // left by an earlier failing run
                continue;
            }
            std::filesystem::copy_file(dumped, actual, std::filesystem::copy_options::overwrite_existing);
            ADD_FAILURE() << "frame " << frame << " of " << object << ": the pixels hash to " << hex(hash) << ", "
                          << (expected != golden.end() ? "the golden value is " + hex(expected->second)
                                                       : "there is no golden value")
                          << "\n  the frame is " << actual.string() << "\n  its line for " << golden_path.string()
                          << ": " << object << " " << frame << " " << hex(hash);
        }
    }
}

}  // namespace
}  // namespace emberglass::e2e
