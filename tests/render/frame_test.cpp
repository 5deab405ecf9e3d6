/*
 * Checks that a frame cleans, repaints and copies to the screen just the rectangle that needs it.
 * Each frame is a transform followed by a render: the transform computes the bounds of the
 * vertices and joins them to the dirty rectangle left by the last frame, and the render uses that
 * union, then leaves the new clipped bounds for the next frame. The tests run such pairs without a
 * reset between them and count byte values on the screen.
 */
#include "render/frame.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "display/vga.h"
#include "geometry/transform.h"
#include "support/support.h"

namespace emberglass::render {
namespace {

using testing_support::add_face;
using testing_support::add_vertex;

class Frame : public testing::Test {
protected:
    void SetUp() override { testing_support::reset_all_state(); }

    // With both buffers alike, copying an untouched pixel changes nothing, so a different value
    // shows that the pixel was cleared or painted.
    static void fill_screen_and_back_buffer(std::uint8_t value)
    {
        std::fill(display::screen, display::screen + screen_bytes, value);
        frame.back_buffer.fill(value);
    }

    static void transform()
    {
        geometry::transform_vertices(frame.mesh, frame.pose, frame.frame_bounds, frame.dirty_rect);
    }

    static void render()
    {
        render_frame(frame.mesh, frame.fire.block.data(), frame.frame_bounds, frame.dirty_rect, frame.face_order,
                     frame.paint_list, frame.back_buffer);
    }

    static inline app::FrameState& frame = testing_support::test_frame;

    static long count_on_screen(std::uint8_t value)
    {
        return std::count(display::screen, display::screen + screen_bytes, value);
    }
};

// Without vertices the bounds stay inverted, with minima 200 and 320 and maxima 0. Joining them to
// a rectangle adds nothing, and kept alone they are empty.
TEST_F(Frame, AnObjectWithoutVerticesPresentsOnlyPixelZeroOnce)
{
    fill_screen_and_back_buffer(5);
    transform();
    render();
    EXPECT_EQ(display::screen[0], 0);
    EXPECT_EQ(count_on_screen(5), screen_bytes - 1);
    EXPECT_EQ(frame.dirty_rect, (ScreenRect{200, 0, 320, 0}));

    fill_screen_and_back_buffer(5);
    transform();
    render();
    EXPECT_EQ(count_on_screen(5), screen_bytes);  // an empty rectangle touches nothing
}

TEST_F(Frame, AMovedObjectLeavesNoTrace)
{
    std::fill(frame.fire.block.begin(), frame.fire.block.end(), std::uint8_t{200});
    // A square facing the viewer at angle zero (its normal along +y).
    const int a = add_vertex(-100, 0, -100), b = add_vertex(100, 0, -100), c = add_vertex(100, 0, 100);
    const int d = add_vertex(-100, 0, 100);
    add_face({a, d, c, b});
    transform();
    render();
    const long first = count_on_screen(200);
    ASSERT_GT(first, 0);

    // Shrink it to a point at the centre: everything it covered returns to the background.
    for (int i = 0; i < 4; ++i) {
        auto& v = frame.mesh.vertices[static_cast<std::size_t>(i)];
        // Coinciding corners enclose no area, so nothing is painted; the old pixels go because the
        // dirty rectangle still includes the first frame's bounds.
        v.x = v.y = v.z = 0;
    }
    transform();
    render();
    EXPECT_EQ(count_on_screen(200), 0);
}

TEST_F(Frame, AnObjectOffScreenIsRemovedThenNothingIsTouched)
{
    std::fill(frame.fire.block.begin(), frame.fire.block.end(), std::uint8_t{200});
    const int a = add_vertex(-100, 0, -100), b = add_vertex(100, 0, -100), c = add_vertex(100, 0, 100);
    add_face({a, c, b});
    transform();
    render();
    ASSERT_GT(count_on_screen(200), 0);

    for (int i = 0; i < 3; ++i) {
        // Screen columns fall as x grows, so subtracting moves the object right.
        frame.mesh.vertices[static_cast<std::size_t>(i)].x -= 900 * 65536;  // far right of the screen
    }
    transform();
    EXPECT_GT(frame.frame_bounds.min_x, screen_width - 1);
    render();
    EXPECT_EQ(count_on_screen(200), 0);
    EXPECT_GT(frame.dirty_rect.min_x, frame.dirty_rect.max_x);

    // Only the screen gets 3, so any pixel copied from the back buffer would lower the count.
    std::fill(display::screen, display::screen + screen_bytes, std::uint8_t{3});
    transform();
    render();
    EXPECT_EQ(count_on_screen(3), screen_bytes);
}

TEST_F(Frame, DirtyRectangleTakesTheBoundsBeforeClippingAndKeepsThemClipped)
{
    std::fill(frame.fire.block.begin(), frame.fire.block.end(), std::uint8_t{200});
    add_vertex(1000, 0, 0);  // far left of the screen
    add_vertex(0, 0, 0);
    // The order is min_y, max_y, min_x, max_x: this is the single pixel at row 100, column 160.
    frame.dirty_rect = {100, 100, 160, 160};
    transform();
    ASSERT_LT(frame.dirty_rect.min_x, 0);
    fill_screen_and_back_buffer(5);
    render();
    // Cleaned from the left edge of the screen (the unclipped left end lies beyond it) ...
    EXPECT_EQ(display::screen[100 * screen_width], 0);
    EXPECT_EQ(display::screen[100 * screen_width + 161], 5);
    // ... and the next frame starts from the clipped bounds.
    EXPECT_EQ(frame.dirty_rect, (ScreenRect{100, 100, 0, 160}));
}

TEST_F(Frame, BoundsWhollyPastAnEdgeStayEmptyAfterClipping)
{
    add_vertex(-1000, 0, 0);  // every vertex right of the screen
    transform();
    ASSERT_GT(frame.frame_bounds.min_x, 319);
    // Only the maximum is clipped here. Were the minimum pulled back to 319 as well, the empty
    // bounds would turn into a real column at the screen's edge.
    EXPECT_EQ(frame.frame_bounds.max_x, 319);
    render();
    EXPECT_GT(frame.dirty_rect.min_x, 319);
    EXPECT_EQ(frame.dirty_rect.max_x, 319);
}

}  // namespace
}  // namespace emberglass::render
