// --inside-stills: the four pictures of the inside view's parts for the last frame of a run, as
// RGB PNGs, and the same bytes on every run (docs/how-it-works.md shows them).
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e_output.h"
#include "e2e_support.h"

namespace emberglass::e2e {
namespace {

// Runs the program twice, each time in a fresh directory with the same arguments, and checks every
// still's colour type and size before comparing its bytes with the first run's. The table of names
// and sizes drives the loop and sizes the array of kept bytes, so an added entry is checked
// without other changes. No reference pictures are involved: only form and repeatability are
// tested.
constexpr int png_rgb = 2;

struct StillForm {
    const char* name;
    std::uint32_t width, height;
};
constexpr std::array<StillForm, 4> stills{{
    {"inside-fire.png", 384, 384},
    {"inside-triangles.png", 640, 480},  // the picture at 4:3 by whole rows
    {"inside-texture-triangles.png", 384, 384},
    {"inside-dirty.png", 640, 480},
}};

std::string file_text(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(InsideStills, TheLastFramesPartsAreFourRgbPicturesTheSameOnEveryRun)
{
    // Kept outside the loop because each pass removes its directory, stills included, when it
    // ends.
    std::array<std::string, stills.size()> first_run;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        TemporaryDirectory directory;
        copy_asset("torus.v10", directory.path());
        copy_asset("fire2.pal", directory.path());
        // The object is named on the command line, so standard input can be empty.
        const RunResult result = run_program(
            directory.path(), {"--display", "headless", "--frames", "40", "--inside-stills", "stills", "torus.v10"}, "");
        ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
        for (std::size_t i = 0; i < stills.size(); ++i) {
            SCOPED_TRACE(stills[i].name);
            const std::filesystem::path path = directory.path() / "stills" / stills[i].name;
            const Png still = read_png(path);
            EXPECT_EQ(still.colour_type, png_rgb);
            EXPECT_EQ(still.width, stills[i].width);
            EXPECT_EQ(still.height, stills[i].height);
            // Whole files are compared, not decoded pixels, so a difference in PNG metadata or
            // compression fails too.
            const std::string bytes = file_text(path);
            if (run == 0) {
                first_run[i] = bytes;
            } else {
                EXPECT_TRUE(bytes == first_run[i]) << "the still differs between two runs";
            }
        }
    }
}

}  // namespace
}  // namespace emberglass::e2e
