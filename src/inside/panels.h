// The inside view's panels, drawn from a made frame without changing it: the fire texture
// enlarged with the drawn faces' texture triangles over it, the painter's picture with each
// drawn triangle outlined in the colour of its place far to near, and the frame's numbers with
// the stages' times. Display-independent: it fills a 0xRRGGBB image that a display shows beside
// the picture, or a still command writes out.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/frame_state.h"
#include "basics/screen.h"
#include "inside/canvas.h"
#include "platform/pc/vga.h"
#include "platform/side_panels.h"
#include "platform/stage_clock.h"

namespace emberglass::inside {

inline constexpr int fire_scale = 2;
// The picture as it is seen, at 4:3 by whole rows: 320 x 240, each five VGA rows six (the first
// of them twice), as the clips and screenshots show it.
inline constexpr int picture_height = 240;
// The first canvas row of VGA row y (any y; 200 gives the height) in a picture enlarged `scale`
// times: the least r with r * 5 >= y * 6 * scale.
constexpr int picture_row(int y, int scale = 1)
{
    const int numerator = y * 6 * scale + 4;
    return numerator >= 0 ? numerator / 5 : -((-numerator + 4) / 5);  // rounded down
}
static_assert(picture_row(screen_height) == picture_height && picture_row(1) == 2 && picture_row(-1) == -1);
inline constexpr Area painter_area{0, 12, screen_width, picture_height};
inline constexpr Area fire_area{328, 12, 128 * fire_scale, 128 * fire_scale};
inline constexpr Area numbers_area{0, 264, 320, 216};
inline constexpr Area legend_area{328, 280, 256, 200};
// Where each panel goes in one shape of the panels (platform::PanelShape), and the text's scale
// (Canvas::text: glyphs 5 x text_scale pixels tall, lines 6 x text_scale apart). Each panel's
// label sits one line above it.
struct PanelPlan {
    int width = 0, height = 0;
    int text_scale = 2;
    Area painter, fire, numbers, legend;
};
inline constexpr PanelPlan wide_plan{platform::panels_width, platform::panels_height, 2,
                                     painter_area, fire_area, numbers_area, legend_area};
inline constexpr PanelPlan narrow_plan{platform::narrow_panels_width, platform::narrow_panels_height, 3,
                                       {0, 18, screen_width, picture_height}, {32, 288, 128 * fire_scale, 128 * fire_scale},
                                       {0, 562, 320, 460}, {0, 1040, 320, 216}};
const PanelPlan& panel_plan(platform::PanelShape shape);

// Every panel, and the label one line above it, inside its plan's image.
constexpr bool panels_inside(const PanelPlan& plan)
{
    for (const Area& area : {plan.painter, plan.fire, plan.numbers, plan.legend}) {
        if (area.x < 0 || area.y - 6 * plan.text_scale < 0 || area.x + area.width > plan.width ||
            area.y + area.height > plan.height) {
            return false;
        }
    }
    return true;
}
static_assert(panels_inside(wide_plan) && panels_inside(narrow_plan));

inline constexpr std::uint32_t fire_outline_colour = 0x00FFFF;
inline constexpr std::uint32_t dirty_outline_colour = 0xFF00FF;

// One triangle of a drawn face's fan, in the order the painter paints them: the face's place in
// the depth order (0 the farthest) and its three corners (screen position and texture
// coordinates), as the core painted them.
struct DrawnTriangle {
    int place;
    std::array<render::PaintCorner, 3> corners;
};
std::vector<DrawnTriangle> drawn_triangles(const app::FrameState& frame);

// The colour of depth place `place` of `count`: blue for the farthest through green to red for
// the nearest.
std::uint32_t depth_colour(int place, int count);

// What painting the frame wrote: the triangles' rows and pixels (a pixel painted twice counts
// twice), found by painting each drawn triangle alone into `scratch` with the core's painter.
struct PaintedCounts {
    std::int64_t rows = 0;
    std::int64_t pixels = 0;
};
PaintedCounts count_painted(const app::FrameState& frame, Screen& scratch);

struct PanelInput {
    const app::FrameState& frame;
    const std::array<platform::Rgb, platform::dac_entries>& colours;  // the screen's, from the DAC
    std::int64_t frame_number = 0;
    bool held = false;
    int face_limit = -1;                           // faces the painter shows; < 0: all
    PaintedCounts painted{};
    const platform::StageClock* clock = nullptr;   // null: no times
};

// The texture alone through `colours`, each texel a `scale` square, at `at`.
void draw_fire(const app::FrameState& frame, const std::array<platform::Rgb, platform::dac_entries>& colours,
               Canvas& canvas, Area at, int scale = fire_scale);
// The texture triangles of the drawn faces over the fire at `at`, texels `scale` wide.
void outline_texture_triangles(const std::vector<DrawnTriangle>& triangles, Canvas& canvas, Area at,
                               int scale = fire_scale);
// `picture` (320x200 palette indexes) through `colours` at `at`, at 4:3 by whole rows
// (picture_row), enlarged `scale` times: 320 scale x 240 scale.
void draw_picture(const Screen& picture, const std::array<platform::Rgb, platform::dac_entries>& colours,
                  Canvas& canvas, Area at, int scale = 1);
// Over a picture at `at` (enlarged `scale` times): the triangles of the faces before
// `face_limit` (< 0: all) outlined in the colours of their places far to near.
void outline_drawn_triangles(const app::FrameState& frame, const std::vector<DrawnTriangle>& triangles,
                             int face_limit, Canvas& canvas, Area at, int scale = 1);
// Over a picture at `at`: the dirty rectangle the frame holds (what the next frame cleans).
void outline_dirty_rect(const app::FrameState& frame, Canvas& canvas, Area at, int scale = 1);

// The numbers panel as one line of text, for a terminal: the frame, faces, triangles, painted
// rows and pixels, the dirty rectangle, the stages' mean times over the last second and the
// step of the clock that timed them.
std::string numbers_line(const PanelInput& input);

// All the panels into a canvas of `plan`'s size; `scratch` holds the painter's first faces when
// fewer than all are shown.
void draw_panels(const PanelInput& input, Canvas& canvas, Screen& scratch, const PanelPlan& plan = wide_plan);

}  // namespace emberglass::inside
