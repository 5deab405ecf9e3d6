// Where the window puts the picture and the inside view's panels: the panels at a whole scale
// (shrunk only in a window too small for their own pixels), the picture at 4:3 in the room they
// leave, beside them in a wide window and above them in a tall one, all inside the window.
#include "platform/backends/sdl/window_scaler.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/side_panels.h"

namespace emberglass::platform {
namespace {

TEST(WindowLayout, PanelsGoBesideInAWideWindowAndBelowInATallOneAtAWholeScale)
{
    struct Case {
        int width, height;
        bool beside;
        int scale;  // of the panels' pixels; 0: shrunk with the picture, the window too small
    };
    constexpr std::array<Case, 11> cases{{
        {1836, 720, true, 1}, {2000, 800, true, 1}, {3000, 500, true, 1}, {2448, 960, true, 2}, {1024, 480, true, 1},
        {640, 480, true, 0}, {960, 1500, false, 1}, {640, 2000, false, 1}, {1200, 1200, false, 1},
        {1280, 2000, false, 2}, {400, 900, false, 0},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const WindowLayout layout = window_layout(c.width, c.height, panels_width, panels_height);
        const PixelRect& picture = layout.picture;
        const PixelRect& panels = layout.panels;
        EXPECT_NEAR(picture.width * 3, picture.height * 4, 4);  // 4:3 to the pixel
        if (c.scale > 0) {
            EXPECT_EQ(panels.width, c.scale * panels_width);
            EXPECT_EQ(panels.height, c.scale * panels_height);
            EXPECT_GE(picture.width, 320);
            // The picture as large as the room the panels leave, the pair centred.
            if (c.beside) {
                EXPECT_TRUE(picture.height == c.height || picture.width + panels.width >= c.width - 1);
                EXPECT_EQ(panels.x, picture.x + picture.width);
                EXPECT_NEAR(picture.x, c.width - panels.x - panels.width, 1);
                EXPECT_NEAR(picture.y, c.height - picture.y - picture.height, 1);
                EXPECT_NEAR(panels.y, c.height - panels.y - panels.height, 1);
            } else {
                EXPECT_TRUE(picture.width == c.width || picture.height + panels.height >= c.height - 1);
                EXPECT_EQ(panels.y, picture.y + picture.height);
                EXPECT_NEAR(picture.y, c.height - panels.y - panels.height, 1);
                EXPECT_NEAR(picture.x, c.width - picture.x - picture.width, 1);
                EXPECT_NEAR(panels.x, c.width - panels.x - panels.width, 1);
            }
        } else if (c.beside) {
            EXPECT_EQ(panels.height, picture.height);
            EXPECT_EQ(panels.x, picture.x + picture.width);
            EXPECT_EQ(panels.y, picture.y);
            EXPECT_EQ(panels.width, picture.height * panels_width / panels_height);
            EXPECT_LT(panels.height, panels_height);
        } else {
            EXPECT_EQ(panels.width, picture.width);
            EXPECT_EQ(panels.y, picture.y + picture.height);
            EXPECT_EQ(panels.x, picture.x);
            EXPECT_EQ(panels.height, picture.width * panels_height / panels_width);
            EXPECT_LT(panels.width, panels_width);
        }
        for (const PixelRect& part : {picture, panels}) {
            EXPECT_GE(part.x, 0);
            EXPECT_GE(part.y, 0);
            EXPECT_LE(part.x + part.width, c.width);
            EXPECT_LE(part.y + part.height, c.height);
        }
    }
    // Closed, the picture is where it always is.
    const WindowLayout closed = window_layout(1000, 800, 0, 0);
    EXPECT_EQ(closed.picture, shown_rectangle(1000, 800));
    EXPECT_EQ(closed.panels.width, 0);
}

TEST(WindowLayout, TheGrownWindowKeepsThePicturesHeightWithThePanelsAtTheLargestScaleThatFits)
{
    struct Case {
        int height, widest;
        int scale;  // of the panels beside the picture in the grown window; 0: shrunk with it
    };
    constexpr std::array<Case, 9> cases{{
        {200, 4000, 0}, {240, 4000, 0}, {480, 4000, 1}, {599, 4000, 1}, {720, 4000, 1}, {961, 4000, 2},
        {1024, 4000, 2}, {960, 2447, 1}, {1440, 4000, 3},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " tall, at most " << c.widest << " wide");
        const PixelRect grown = window_with_panels(c.height, panels_width, panels_height, c.widest);
        EXPECT_LE(grown.width, c.widest);
        const WindowLayout layout = window_layout(grown.width, grown.height, panels_width, panels_height);
        EXPECT_EQ(layout.picture.height, c.height);
        if (c.scale > 0) {
            EXPECT_EQ(layout.panels.width, c.scale * panels_width);
            EXPECT_EQ(grown.width, layout.picture.width + layout.panels.width);
        } else {
            EXPECT_EQ(layout.panels.height, c.height);
            EXPECT_LT(window_layout(grown.width - 1, grown.height, panels_width, panels_height).picture.height, c.height);
        }
    }
    // No room for the panels at any whole scale the layout would give: as wide as allowed, the
    // picture less tall.
    for (const auto [height, widest] : {std::array{960, 1728}, std::array{1440, 3000}}) {
        SCOPED_TRACE(testing::Message() << height << " tall, at most " << widest << " wide");
        const PixelRect grown = window_with_panels(height, panels_width, panels_height, widest);
        EXPECT_EQ(grown.width, widest);
        EXPECT_LT(window_layout(grown.width, grown.height, panels_width, panels_height).picture.height, height);
    }
}

}  // namespace
}  // namespace emberglass::platform
