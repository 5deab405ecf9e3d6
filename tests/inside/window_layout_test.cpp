// Where the window puts the picture and the inside view's panels: one scale for both, the
// picture at 4:3, beside it in a wide window and below it in a tall one, all inside the window.
#include "platform/backends/sdl/window_scaler.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/side_panels.h"

namespace emberglass::platform {
namespace {

TEST(WindowLayout, PanelsGoBesideInAWideWindowAndBelowInATallOneAtThePicturesScale)
{
    struct Case {
        int width, height;
        bool beside;
    };
    constexpr std::array<Case, 6> cases{{
        {1836, 720, true}, {2000, 800, true}, {3000, 500, true}, {960, 1500, false}, {640, 2000, false}, {1200, 1200, false},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const WindowLayout layout = window_layout(c.width, c.height, panels_width, panels_height);
        const PixelRect& picture = layout.picture;
        const PixelRect& panels = layout.panels;
        EXPECT_NEAR(picture.width * 3, picture.height * 4, 4);  // 4:3 to the pixel
        if (c.beside) {
            EXPECT_EQ(panels.height, picture.height);
            EXPECT_EQ(panels.x, picture.x + picture.width);
            EXPECT_EQ(panels.y, picture.y);
            EXPECT_EQ(panels.width, picture.height * panels_width / panels_height);
        } else {
            EXPECT_EQ(panels.width, picture.width);
            EXPECT_EQ(panels.y, picture.y + picture.height);
            EXPECT_EQ(panels.x, picture.x);
            EXPECT_EQ(panels.height, picture.width * panels_height / panels_width);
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

TEST(WindowLayout, TheGrownWindowKeepsThePicturesHeight)
{
    for (const int height : {200, 240, 599, 720, 961, 1024}) {
        SCOPED_TRACE(height);
        const PixelRect grown = window_with_panels(height, panels_width, panels_height);
        EXPECT_EQ(window_layout(grown.width, grown.height, panels_width, panels_height).picture.height, height);
        EXPECT_LT(window_layout(grown.width - 1, grown.height, panels_width, panels_height).picture.height, height);
    }
}

}  // namespace
}  // namespace emberglass::platform
