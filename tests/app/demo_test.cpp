/*
 * Runs the demo's start-up, fade and frame loop against a scripted console and a recording host,
 * then checks the frames, palettes and angles they leave behind. The Demo fixture writes an object
 * and a palette into a directory of its own and connects both test doubles to the machine. Tests
 * queue keys or set a frame limit before they start the demo, because the loop needs something to
 * end it. The angle test needs none of this and calls advance_angle directly.
 */
#include "app/demo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "display/palette.h"
#include "geometry/transform.h"
#include "support/recording_host.h"
#include "support/support.h"

namespace emberglass::app {
namespace {

using platform::escape_key;
using testing_support::words;

// With steps of 4, 6 and 8 the angles return to 0 after 256, 171 and 128 passes, so 1024 passes
// cover whole cycles of x and z and nearly six of y.
TEST(Angles, StepsAndResetsAsTheLoopDoes)
{
    std::int32_t x = 0, y = 0, z = 0;
    for (int pass = 1; pass <= 1024; ++pass) {
        x = advance_angle(x, angle_step_x);
        y = advance_angle(y, angle_step_y);
        z = advance_angle(z, angle_step_z);
        ASSERT_EQ(y % 6, 0) << pass;
        ASSERT_LT(y, 1024);
        if (pass == 170) {
            EXPECT_EQ(y, 1020);
        }
        if (pass == 171) {
            EXPECT_EQ(y, 0);  // 1020 + 6 starts again at 0, not at 2
        }
        EXPECT_EQ(x == 0, pass % 256 == 0) << pass;
        EXPECT_EQ(z == 0, pass % 128 == 0) << pass;
    }
}

// Runs the real start-up and frame loop in a directory of its own with a small object.
class Demo : public testing::Test {
protected:
    void SetUp() override
    {
        testing_support::reset_all_state();
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/emberglass-demo-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        // Kept before the change of directory, so that TearDown can go back before it removes the
        // tree.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(directory_);

        // One triangle facing the viewer at angle zero, and a grey ramp palette.
        const auto object = words({3, 0, 0, 0, 0, 0, 300, 300, 0, 0, 1, 3, 0, 1, 2, 0});
        std::ofstream("tri.v10", std::ios::binary).write(reinterpret_cast<const char*>(object.data()),
                                                         static_cast<std::streamsize>(object.size()));
        std::string palette;
        // i / 12 runs from 0 to 63, the range of a 6-bit DAC component, and gives each grey level
        // to four colours: bytes 0 to 11 are 0, bytes 756 to 767 are 63.
        for (int i = 0; i < 768; ++i) {
            palette += static_cast<char>(i / 12);
        }
        std::ofstream("fire2.pal", std::ios::binary) << palette;

        console_.lines.push_back("tri.v10");
        platform::machine.console = &console_;
        platform::machine.host = &host_;
        platform::add_observer(host_);
    }

    void TearDown() override
    {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(directory_);
    }

    std::filesystem::path directory_, previous_;
    // The machine keeps pointers to the console and the host, so both must outlive the run. Each
    // test gets a new fixture, and so starts with empty recordings.
    testing_support::ScriptedConsole console_;
    testing_support::RecordingHost host_;
};

TEST_F(Demo, FadesInTheStillFrameThenAnimatesUntilEscape)
{
    host_.keys_at_poll.insert({5, escape_key});
    run_demo();

    EXPECT_EQ(console_.output, "tri.v10\n\nEnter the filename (filename.v10): ");
    ASSERT_EQ(host_.frames.size(), 5u);
    // One black palette, then 64 fade steps, each after two refreshes; the frame stays still.
    ASSERT_EQ(host_.palettes.size(), 65u);
    EXPECT_EQ(host_.palettes[0].dac, (std::array<std::uint8_t, 768>{}));
    EXPECT_EQ(host_.palettes[64].dac, display::palettes.target_palette);
    EXPECT_EQ(host_.palettes[64].refreshes_before, 128);
    EXPECT_EQ(host_.frames[0].refreshes_before, 128);  // the loop itself never waits
    EXPECT_EQ(host_.frames[4].refreshes_before, 128);

    // Each recorded frame turns the object by one step per axis; the still frame shown during the
    // fade adds none.
    EXPECT_EQ(testing_support::test_frame.pose.angle_x, 5 * 4);
    EXPECT_EQ(testing_support::test_frame.pose.angle_y, 5 * 6);
    EXPECT_EQ(testing_support::test_frame.pose.angle_z, 5 * 8);
}

TEST_F(Demo, EscapePressedDuringTheFadeEndsAfterOneAnimatedFrame)
{
    // Queued before the start, the key waits through the whole fade. One frame is still made,
    // because the loop draws before it acts on a key.
    platform::machine.keyboard.push(escape_key);
    run_demo();
    EXPECT_EQ(host_.frames.size(), 1u);
    EXPECT_EQ(testing_support::test_frame.pose.angle_x, 4);
    EXPECT_EQ(testing_support::test_frame.pose.angle_y, 6);
    EXPECT_EQ(testing_support::test_frame.pose.angle_z, 8);
}

TEST_F(Demo, EachKeyAheadOfEscapeCostsOneFrame)
{
    // Four keys give four frames: the loop takes one key per frame, and neither 0 nor 0x48 ends
    // it.
    for (const int key : {int{'a'}, 0, 0x48, 27 + 256}) {  // the high byte of 27 + 256 is ignored: Escape
        platform::machine.keyboard.push(key);
    }
    run_demo();
    EXPECT_EQ(host_.frames.size(), 4u);
}

TEST_F(Demo, EntryFunctionPrintsTheBannerAfterTextModeReturns)
{
    // No key is queued here, so the frame limit is what ends the loop.
    platform::machine.frame_limit = 3;
    EXPECT_EQ(demo_main(0, nullptr), 0);
    EXPECT_TRUE(host_.graphics_left);
    EXPECT_EQ(platform::adapter.mode, platform::VideoMode::text);
    EXPECT_TRUE(console_.output.ends_with("Emberglass\ncoded by Quorvane / Velmarch\n"));
    EXPECT_EQ(host_.frames.size(), 3u);
}

TEST_F(Demo, MissingFilesEndTheProcessBeforeGraphics)
{
    std::filesystem::remove("fire2.pal");
    // EXPECT_EXIT runs the call in a child process, so the exit with code 1 does not end the test
    // binary.
    EXPECT_EXIT(run_demo(), testing::ExitedWithCode(1), "");
    EXPECT_FALSE(host_.graphics_entered);

    console_.lines = {"absent.v10"};
    EXPECT_EXIT(run_demo(), testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace emberglass::app
