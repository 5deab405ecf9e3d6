#include "render/frame.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "display/vga.h"
#include "geometry/transform.h"
#include "support.h"

namespace emberglass::render {
namespace {

using testing_support::add_face;
using testing_support::add_vertex;

class Frame : public testing::Test {
protected:
    void SetUp() override { testing_support::reset_all_state(); }

    static void fill_screen_and_back_buffer(std::uint8_t value)
    {
        std::fill(display::screen, display::screen + screen_bytes, value);
        state.BackBuffer.fill(value);
    }

    static long count_on_screen(std::uint8_t value)
    {
        return std::count(display::screen, display::screen + screen_bytes, value);
    }
};

TEST_F(Frame, AnObjectWithoutVerticesPresentsOnlyPixelZeroOnce)
{
    fill_screen_and_back_buffer(5);
    geometry::transform_vertices();
    render_frame();
    EXPECT_EQ(display::screen[0], 0);
    EXPECT_EQ(count_on_screen(5), screen_bytes - 1);
    EXPECT_EQ(state.dirty_rect, (ScreenRect{200, 0, 320, 0}));

    fill_screen_and_back_buffer(5);
    geometry::transform_vertices();
    render_frame();
    EXPECT_EQ(count_on_screen(5), screen_bytes);  // an empty rectangle touches nothing
}

TEST_F(Frame, AMovedObjectLeavesNoTrace)
{
    std::fill(fire::fire.block.begin(), fire::fire.block.end(), std::uint8_t{200});
    // A square facing the viewer at angle zero (its normal along +y).
    const int a = add_vertex(-100, 0, -100), b = add_vertex(100, 0, -100), c = add_vertex(100, 0, 100);
    const int d = add_vertex(-100, 0, 100);
    add_face({a, d, c, b});
    geometry::transform_vertices();
    render_frame();
    const long first = count_on_screen(200);
    ASSERT_GT(first, 0);

    // Shrink it to a point at the centre: everything it covered returns to the background.
    for (int i = 0; i < 4; ++i) {
        auto& v = mesh::mesh.vertices[static_cast<std::size_t>(i)];
        v.x = v.y = v.z = 0;
    }
    geometry::transform_vertices();
    render_frame();
    EXPECT_EQ(count_on_screen(200), 0);
}

TEST_F(Frame, AnObjectOffScreenIsRemovedThenNothingIsTouched)
{
    std::fill(fire::fire.block.begin(), fire::fire.block.end(), std::uint8_t{200});
    const int a = add_vertex(-100, 0, -100), b = add_vertex(100, 0, -100), c = add_vertex(100, 0, 100);
    add_face({a, c, b});
    geometry::transform_vertices();
    render_frame();
    ASSERT_GT(count_on_screen(200), 0);

    for (int i = 0; i < 3; ++i) {
        mesh::mesh.vertices[static_cast<std::size_t>(i)].x -= 900 * 65536;  // far right of the screen
    }
    geometry::transform_vertices();
    EXPECT_GT(state.frame_bounds.min_x, state.frame_bounds.max_x);
    render_frame();
    EXPECT_EQ(count_on_screen(200), 0);
    EXPECT_GT(state.dirty_rect.min_x, state.dirty_rect.max_x);

    std::fill(display::screen, display::screen + screen_bytes, std::uint8_t{3});
    geometry::transform_vertices();
    render_frame();
    EXPECT_EQ(count_on_screen(3), screen_bytes);
}

}  // namespace
}  // namespace emberglass::render
