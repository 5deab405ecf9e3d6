// Everything a frame reads and writes is in its FrameState: two states animated in turn make the
// frames each makes alone, and a copy taken between frames goes on to the same frames.
#include "app/frame_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/demo.h"
#include "display/vga.h"
#include "mesh/normals.h"
#include "mesh/object_format.h"
#include "support/support.h"

namespace emberglass::app {
namespace {

// An octahedron of radius `r` (wound outward), and a box of `w` by `h` by `d` units.
std::vector<int> octahedron(int r)
{
    return {6, r, 0, 0, -r, 0, 0, 0, r, 0, 0, -r, 0, 0, 0, r, 0, 0, -r,
            8, 3, 0, 2, 4, 0, 3, 2, 1, 4, 0, 3, 1, 3, 5, 0, 3, 3, 0, 4, 0,
            3, 0, 5, 2, 0, 3, 2, 5, 1, 0, 3, 1, 5, 3, 0, 3, 3, 5, 0, 0};
}

std::vector<int> box(int w, int h, int d)
{
    return {8,  -w, -h, -d, w,  -h, -d, w,  h, -d, -w, h, -d, -w, -h, d, w, -h, d, w, h, d, -w, h, d,
            6,  4,  0,  3,  2,  1,  0,  4,  4, 5, 6, 7, 0, 4, 0, 1, 5, 4, 0, 4, 2, 3, 7, 6, 0,
            4,  0,  4,  7,  3,  0,  4,  1,  2, 6, 5, 0};
}

std::unique_ptr<FrameState> started(const std::vector<int>& object)
{
    auto frame = std::make_unique<FrameState>();
    EXPECT_TRUE(mesh::parse_object(testing_support::words(object), frame->mesh).ok);
    mesh::compute_normals(frame->mesh);
    prepare_frames(*frame);
    return frame;
}

// The back buffers of `count` animated frames.
std::vector<Screen> frames_of(FrameState& frame, int count)
{
    std::vector<Screen> made;
    for (int n = 0; n < count; ++n) {
        advance_angles(frame.pose);
        run_frame(frame);
        made.push_back(frame.back_buffer);
    }
    return made;
}

class FrameStateRecord : public testing::Test {
protected:
    void SetUp() override { testing_support::reset_all_state(); }
};

TEST_F(FrameStateRecord, TwoStatesAnimatedInTurnMakeTheFramesEachMakesAlone)
{
    constexpr int count = 60;
    const auto ball = started(octahedron(400));
    const auto brick = started(box(500, 200, 300));
    const std::vector<Screen> ball_alone = frames_of(*ball, count);
    const std::vector<Screen> brick_alone = frames_of(*brick, count);

    const auto ball_again = started(octahedron(400));
    const auto brick_again = started(box(500, 200, 300));
    for (int n = 0; n < count; ++n) {
        SCOPED_TRACE(testing::Message() << "frame " << n + 1);
        ASSERT_EQ(frames_of(*ball_again, 1).front(), ball_alone[static_cast<std::size_t>(n)]);
        ASSERT_EQ(frames_of(*brick_again, 1).front(), brick_alone[static_cast<std::size_t>(n)]);
    }
    // The frames did show the objects turning.
    EXPECT_NE(ball_alone.front(), ball_alone.back());
    EXPECT_NE(ball_alone.back(), brick_alone.back());
}

TEST_F(FrameStateRecord, ACopyTakenBetweenFramesGoesOnToTheSameFramesAndScreen)
{
    const auto frame = started(box(300, 450, 150));
    frames_of(*frame, 37);
    const auto copy = std::make_unique<FrameState>(*frame);
    EXPECT_EQ(copy->pose, frame->pose);
    Screen screen_at_copy{};
    std::copy(display::screen, display::screen + screen_bytes, screen_at_copy.begin());

    const std::vector<Screen> original = frames_of(*frame, 40);
    Screen original_screen{};
    std::copy(display::screen, display::screen + screen_bytes, original_screen.begin());

    std::copy(screen_at_copy.begin(), screen_at_copy.end(), display::screen);
    EXPECT_EQ(frames_of(*copy, 40), original);
    EXPECT_TRUE(std::equal(original_screen.begin(), original_screen.end(), display::screen));
}

}  // namespace
}  // namespace emberglass::app
