// The inside view reads the made frame and changes nothing of it: its fire panel is the texture
// through the screen's colours, its outlines are the faces the painter drew, its first faces are
// what the painter had made after them, and the frames are the same whether it watches or not.
#include "inside/panels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/demo.h"
#include "app/frame_view.h"
#include "inside/inside_view.h"
#include "mesh/normals.h"
#include "mesh/object_format.h"
#include "platform/side_panels.h"
#include "support/support.h"

namespace emberglass::inside {
namespace {

using Colours = std::array<platform::Rgb, platform::dac_entries>;

// A colour for every index, all different, none of them an outline's colour (red never 0).
Colours distinct_colours()
{
    Colours colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = {static_cast<std::uint8_t>(i | 1), static_cast<std::uint8_t>(i >> 1), static_cast<std::uint8_t>(255 - i)};
    }
    return colours;
}

std::uint32_t rgb_of(const platform::Rgb& colour)
{
    return std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue;
}

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << "cannot read " << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The demo's frame state with `object` loaded, after `frames` animated frames.
app::FrameState& frame_after(const std::filesystem::path& object, int frames)
{
    testing_support::reset_all_state();
    app::FrameState& frame = testing_support::test_frame;
    EXPECT_TRUE(mesh::parse_object(file_bytes(object), frame.mesh).ok) << object;
    mesh::compute_normals(frame.mesh);
    app::run_frame(frame);
    for (int n = 0; n < frames; ++n) {
        app::advance_angles(frame.pose);
        app::run_frame(frame);
    }
    return frame;
}

struct HeldObject {
    const char* name;
    const char* path;
    int frames;
};
// The torus, and objects that push the painter to its edges: faces far off the screen, faces of
// fewer than three corners, a knot of many small faces, a stack of faces at one depth.
const std::array<HeldObject, 6> held_objects{{
    {"torus", EMBERGLASS_ASSETS "/torus.v10", 40},
    {"knot", EMBERGLASS_HOSTILE "/knot.v10", 25},
    {"bigquad", EMBERGLASS_HOSTILE "/bigquad.v10", 30},
    {"fewcorners", EMBERGLASS_HOSTILE "/fewcorners.v10", 12},
    {"stack", EMBERGLASS_HOSTILE "/stack.v10", 20},
    {"cloud", EMBERGLASS_HOSTILE "/cloud.v10", 33},
}};


struct PanelImage {
    explicit PanelImage(const PanelPlan& plan = wide_plan, int more = 0)
        : pixels(static_cast<std::size_t>(plan.width + more) * static_cast<std::size_t>(plan.height + more)),
          canvas{pixels, plan.width + more, plan.height + more}
    {
    }
    std::vector<std::uint32_t> pixels;
    Canvas canvas;
};

constexpr std::array<const PanelPlan*, 2> plans{&wide_plan, &narrow_plan};

TEST(InsidePanels, FirePanelIsTheTextureThroughTheScreensColoursUnderTheOutlines)
{
    const app::FrameState& frame = frame_after(held_objects[0].path, 60);
    const Colours colours = distinct_colours();
    const auto texture = app::fire_texture(frame);
    for (const PanelPlan* plan : plans) {
        SCOPED_TRACE(plan->width);
        auto image = std::make_unique<PanelImage>(*plan);
        auto scratch = std::make_unique<Screen>();
        draw_panels({frame, colours, 60, true, -1, {}, nullptr}, image->canvas, *scratch, *plan);
        int outlined = 0;
        int differing = 0;
        for (int y = 0; y < plan->fire.height; ++y) {
            for (int x = 0; x < plan->fire.width; ++x) {
                const std::uint8_t texel = texture[static_cast<std::size_t>(y / fire_scale * 128 + x / fire_scale)];
                const std::uint32_t shown = image->canvas.at(plan->fire.x + x, plan->fire.y + y);
                if (shown == fire_outline_colour) {
                    ++outlined;
                } else if (shown != rgb_of(colours[texel]) && ++differing <= 5) {
                    ADD_FAILURE() << "fire panel pixel (" << x << ", " << y << ") is " << std::hex << shown
                                  << ", texel " << std::dec << int{texel} << " is " << std::hex << rgb_of(colours[texel]);
                }
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(outlined, 0) << "the faces' texture triangles are outlined over the fire";
    }
    // The fire has grown: the panel shows more than one colour.
    EXPECT_NE(std::count(texture.begin(), texture.end(), texture[0]), static_cast<long>(texture.size()));

    // Without outlines, every pixel is its texel's colour.
    auto bare = std::make_unique<PanelImage>();
    draw_fire(frame, colours, bare->canvas, fire_area);
    for (int y = 0; y < fire_area.height; ++y) {
        for (int x = 0; x < fire_area.width; ++x) {
            const std::uint8_t texel = texture[static_cast<std::size_t>(y / fire_scale * 128 + x / fire_scale)];
            ASSERT_EQ(bare->canvas.at(fire_area.x + x, fire_area.y + y), rgb_of(colours[texel])) << x << ", " << y;
        }
    }
}

// The triangles the faces drawn this frame make, computed from the mesh as the design says: the
// visible faces in their sorted order, those of three or more corners as fans from corner 0,
// each corner at its projected position with texture coordinates from its turned normal.
std::vector<DrawnTriangle> faces_fans(const app::FrameState& frame)
{
    std::vector<DrawnTriangle> fans;
    int place = 0;
    for (int i = 0; i < frame.face_order.visible_count; ++i) {
        const mesh::Face& face = frame.mesh.faces[static_cast<std::size_t>(frame.face_order.visible_faces[static_cast<std::size_t>(i)])];
        const int corners = mesh::corners_used(face);
        if (corners < 3) {
            continue;
        }
        const auto corner = [&](int k) {
            const mesh::Vertex& v = frame.mesh.vertices[static_cast<std::size_t>(face.corners[static_cast<std::size_t>(k)])];
            return render::PaintCorner{v.sx, v.sy, render::environment_coordinate(v.rnx),
                                       render::environment_coordinate(v.rny)};
        };
        for (int k = 2; k < corners; ++k) {
            fans.push_back({place, {corner(0), corner(k - 1), corner(k)}});
        }
        ++place;
    }
    return fans;
}

// The painter's panel is the picture as it is seen, at 4:3 by whole rows: canvas row r of a
// picture enlarged N times shows VGA row r * 5 / (6 N), every column N times, no colour blended;
// each VGA row shows once or twice (N = 1), two or three times (N = 2).
TEST(InsidePanels, PainterPanelIsThePictureAtFourToThreeByWholeRows)
{
    const app::FrameState& frame = frame_after(held_objects[0].path, 60);
    const Colours colours = distinct_colours();
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        const Area at{3, 5, screen_width * scale, picture_row(screen_height, scale)};
        ASSERT_EQ(at.height, 240 * scale);
        const int width = at.x + at.width + 3, height = at.y + at.height + 3;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        Canvas canvas(pixels, width, height);
        draw_picture(frame.back_buffer, colours, canvas, at, scale);
        std::vector<int> shown(screen_height, 0);
        for (int r = 0; r < at.height; ++r) {
            const int y = r * 5 / (6 * scale);
            ++shown[static_cast<std::size_t>(y)];
            for (int x = 0; x < at.width; ++x) {
                const std::uint8_t index = frame.back_buffer[static_cast<std::size_t>(y * screen_width + x / scale)];
                ASSERT_EQ(canvas.at(at.x + x, at.y + r), rgb_of(colours[index])) << x << ", " << r;
            }
        }
        for (const int count : shown) {
            ASSERT_TRUE(count == scale || count == scale + 1) << "a row shown " << count << " times";
        }
        // Nothing drawn outside it.
        EXPECT_EQ(canvas.at(at.x, at.y + at.height), 0u);
        EXPECT_EQ(canvas.at(at.x + at.width, at.y), 0u);
    }
    EXPECT_EQ(painter_area.height, picture_height);
}

bool same_corner(const render::PaintCorner& a, const render::PaintCorner& b)
{
    return a.x == b.x && a.y == b.y && a.u == b.u && a.v == b.v;
}

TEST(InsidePanels, OutlinedTrianglesAreTheFacesTheFrameDrew)
{
    for (const HeldObject& object : held_objects) {
        SCOPED_TRACE(object.name);
        const app::FrameState& frame = frame_after(object.path, object.frames);
        const std::vector<DrawnTriangle> expected = faces_fans(frame);
        const std::vector<DrawnTriangle> outlined = drawn_triangles(frame);
        ASSERT_EQ(outlined.size(), expected.size());
        EXPECT_EQ(static_cast<int>(outlined.size()), app::drawn_triangle_count(frame));
        for (std::size_t t = 0; t < expected.size(); ++t) {
            SCOPED_TRACE(testing::Message() << "triangle " << t);
            EXPECT_EQ(outlined[t].place, expected[t].place);
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_TRUE(same_corner(outlined[t].corners[k], expected[t].corners[k])) << "corner " << k;
            }
        }

        // Each corner inside the fire panel is lit in the outline colour.
        const Colours colours = distinct_colours();
        auto image = std::make_unique<PanelImage>();
        draw_fire(frame, colours, image->canvas, fire_area);
        outline_texture_triangles(outlined, image->canvas, fire_area);
        for (const DrawnTriangle& triangle : expected) {
            for (const render::PaintCorner& corner : triangle.corners) {
                const int x = corner.u * fire_scale;
                const int y = corner.v * fire_scale;
                if (x >= 0 && y >= 0 && x < fire_area.width && y < fire_area.height) {
                    ASSERT_EQ(image->canvas.at(fire_area.x + x, fire_area.y + y), fire_outline_colour)
                        << "texture corner " << corner.u << ", " << corner.v;
                }
            }
        }
    }
}

// The faces at the first `count` places of `frame`'s painting, by their index in the mesh.
std::vector<std::int32_t> first_faces(const app::FrameState& frame, int count)
{
    std::vector<std::int32_t> faces;
    for (int i = 0; i < frame.face_order.visible_count && static_cast<int>(faces.size()) < count; ++i) {
        const std::int32_t f = frame.face_order.visible_faces[static_cast<std::size_t>(i)];
        if (mesh::corners_used(frame.mesh.faces[static_cast<std::size_t>(f)]) >= 3) {
            faces.push_back(f);
        }
    }
    return faces;
}

TEST(InsidePanels, FirstFacesShowWhatThePainterHadAfterThem)
{
    for (const HeldObject& object : held_objects) {
        SCOPED_TRACE(object.name);
        // The frame before the held one, kept to make the held frame again with fewer faces.
        app::FrameState& frame = frame_after(object.path, object.frames - 1);
        const auto before = std::make_unique<app::FrameState>(frame);
        app::advance_angles(frame.pose);
        app::run_frame(frame);
        const int drawn = app::drawn_face_count(frame);
        ASSERT_GT(drawn, 0);

        auto shown = std::make_unique<Screen>();
        for (const int count : {0, 1, drawn / 2, drawn - 1, drawn}) {
            SCOPED_TRACE(testing::Message() << count << " of " << drawn << " faces");
            app::paint_first_faces(frame, count, *shown);
            // The same frame made from a mesh of only those faces, kept in their mesh order.
            auto alone = std::make_unique<app::FrameState>(*before);
            std::vector<std::int32_t> kept = first_faces(frame, count);
            std::sort(kept.begin(), kept.end());
            for (std::size_t i = 0; i < kept.size(); ++i) {
                alone->mesh.faces[i] = before->mesh.faces[static_cast<std::size_t>(kept[i])];
            }
            alone->mesh.face_count = static_cast<std::int32_t>(kept.size());
            app::advance_angles(alone->pose);
            app::run_frame(*alone);
            ASSERT_EQ(app::drawn_face_count(*alone), count);
            EXPECT_TRUE(*shown == alone->back_buffer);
        }
        EXPECT_TRUE(*shown == frame.back_buffer) << "all the faces are the frame itself";
    }
}

// Hears the stages in order.
class StageRecorder final : public FrameStageObserver {
public:
    void frame_begun() override { heard.push_back(-1); }
    void stage_ended(FrameStage stage) override { heard.push_back(static_cast<int>(stage)); }
    std::vector<int> heard;
};

TEST(InsidePanels, WatchedFramesAreTheFramesOfAnUnwatchedRun)
{
    const app::FrameState& unwatched = frame_after(held_objects[0].path, 0);
    auto plain = std::make_unique<app::FrameState>(unwatched);
    auto watched = std::make_unique<app::FrameState>(unwatched);
    StageRecorder recorder;
    for (int n = 0; n < 30; ++n) {
        app::advance_angles(plain->pose);
        app::run_frame(*plain);
        app::advance_angles(watched->pose);
        app::run_frame(*watched, &recorder);
        ASSERT_TRUE(watched->back_buffer == plain->back_buffer) << "frame " << n;
        ASSERT_TRUE(watched->fire.block == plain->fire.block) << "frame " << n;
    }
    std::vector<int> one_frame{-1, 0, 1, 2, 3, 4};
    ASSERT_EQ(recorder.heard.size(), 30 * one_frame.size());
    EXPECT_TRUE(std::equal(one_frame.begin(), one_frame.end(), recorder.heard.end() - 6));

    // Closed, the view hands the demo no observer at all.
    InsideView view;
    EXPECT_EQ(app::state.stage_observer, nullptr);
    view.set_open(true);
    EXPECT_NE(app::state.stage_observer, nullptr);
    EXPECT_TRUE(view.press(platform::PanelKey::toggle));
    EXPECT_EQ(app::state.stage_observer, nullptr);
}

TEST(InsideView, KeysChooseHowManyFacesThePainterShows)
{
    const app::FrameState& frame = frame_after(held_objects[0].path, 40);
    const int drawn = app::drawn_face_count(frame);
    ASSERT_GT(drawn, 2);
    InsideView view;
    // Closed, only the toggle is the view's: the others stay the demo's keys.
    for (const platform::PanelKey key : {platform::PanelKey::fewer, platform::PanelKey::more, platform::PanelKey::fewest,
                                         platform::PanelKey::all, platform::PanelKey::none}) {
        EXPECT_FALSE(view.press(key));
    }
    ASSERT_TRUE(view.press(platform::PanelKey::toggle));
    struct Step {
        platform::PanelKey key;
        int shown;  // -1: all
    };
    const std::array<Step, 8> steps{{
        {platform::PanelKey::more, -1},
        {platform::PanelKey::fewer, drawn - 1},
        {platform::PanelKey::more, -1},
        {platform::PanelKey::fewest, 0},
        {platform::PanelKey::fewer, 0},
        {platform::PanelKey::more, 1},
        {platform::PanelKey::all, -1},
        {platform::PanelKey::none, -1},
    }};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        EXPECT_EQ(view.press(steps[i].key), steps[i].key != platform::PanelKey::none);
        EXPECT_EQ(view.face_limit(), steps[i].shown);
    }
    // The characters a display types for them.
    EXPECT_EQ(platform::panel_key_of_character('i'), platform::PanelKey::toggle);
    EXPECT_EQ(platform::panel_key_of_character('I'), platform::PanelKey::toggle);
    EXPECT_EQ(platform::panel_key_of_character('['), platform::PanelKey::fewer);
    EXPECT_EQ(platform::panel_key_of_character(']'), platform::PanelKey::more);
    EXPECT_EQ(platform::panel_key_of_character('p'), platform::PanelKey::none);
}

TEST(InsidePanels, PaintedCountsAreTheTrianglesPixelsOneByOne)
{
    // Two triangles of one square, half-open: 10 rows of 10 pixels, each pixel once.
    testing_support::reset_all_state();
    app::FrameState& frame = testing_support::test_frame;
    frame.paint_list.corners[0] = {10, 20, 0, 0};
    frame.paint_list.corners[1] = {20, 20, 0, 0};
    frame.paint_list.corners[2] = {20, 30, 0, 0};
    frame.paint_list.corners[3] = {10, 30, 0, 0};
    frame.paint_list.corner_vertex[0] = 0;
    frame.paint_list.corner_vertex[1] = 1;
    frame.paint_list.corner_vertex[2] = 2;
    frame.paint_list.corner_vertex[3] = 3;
    frame.paint_list.faces[0] = {0, 4};
    // The same square again, painted over the first: counted twice.
    frame.paint_list.faces[1] = {0, 4};
    frame.paint_list.face_count = 2;
    auto scratch = std::make_unique<Screen>();
    const PaintedCounts counts = count_painted(frame, *scratch);
    EXPECT_EQ(counts.pixels, 2 * 100);
    // Each triangle's own rows: the square's 10 rows, split between its two triangles as they
    // meet along the diagonal, once per square.
    EXPECT_EQ(counts.rows, 2 * (10 + 10 - 1));
    EXPECT_TRUE(std::all_of(scratch->begin(), scratch->end(), [](std::uint8_t b) { return b == 0; }));
}

// A clock that has timed `frames` frames (each stage as long as this loop takes).
void timed_frames(platform::StageClock& clock, int frames)
{
    for (int frame = 0; frame < frames; ++frame) {
        clock.frame_begun();
        for (int stage = 0; stage < frame_stage_count; ++stage) {
            clock.stage_ended(static_cast<FrameStage>(stage));
        }
    }
}

TEST(InsidePanels, EveryTextIsWholeAndInsideThePanelsInBothShapes)
{
    constexpr std::uint32_t background = 0x181818;
    constexpr std::uint32_t label = 0xB0B0B0;
    const Colours colours = distinct_colours();
    platform::StageClock clock;
    timed_frames(clock, 300);
    for (const HeldObject& object : held_objects) {
        const app::FrameState& frame = frame_after(object.path, object.frames);
        for (const PanelPlan* plan : plans) {
            SCOPED_TRACE(testing::Message() << object.name << ", " << plan->width << " wide");
            // Drawn on a canvas larger than the plan: what would not fit lands in the margin.
            constexpr int margin = 64;
            auto image = std::make_unique<PanelImage>(*plan, margin);
            auto scratch = std::make_unique<Screen>();
            const PaintedCounts painted = count_painted(frame, *scratch);
            draw_panels({frame, colours, 123456, true, -1, painted, &clock}, image->canvas, *scratch, *plan);
            int outside = 0;
            for (int y = 0; y < image->canvas.height(); ++y) {
                for (int x = 0; x < image->canvas.width(); ++x) {
                    if ((x >= plan->width || y >= plan->height) && image->canvas.at(x, y) != background) {
                        ++outside;
                    }
                }
            }
            EXPECT_EQ(outside, 0) << "pixels drawn beyond the panels' image";

            // The graph's label, the lowest text of the numbers: as tall as a glyph, then
            // background down to the panel's bottom edge.
            const Area& numbers = plan->numbers;
            int lowest = -1;
            int highest = -1;
            for (int y = numbers.y + numbers.height - 1; y >= numbers.y; --y) {
                bool lit = false;
                for (int x = numbers.x; x < numbers.x + numbers.width; ++x) {
                    lit = lit || image->canvas.at(x, y) == label;
                }
                if (lit && lowest < 0) {
                    lowest = y;
                }
                if (lit) {
                    highest = y;
                } else if (lowest >= 0) {
                    break;  // the rows above the label
                }
            }
            ASSERT_GE(lowest, 0) << "no label under the graph";
            EXPECT_EQ(lowest - highest + 1, 5 * plan->text_scale) << "the label is not a whole glyph tall";
            EXPECT_LT(lowest, numbers.y + numbers.height - 1) << "the label touches the panel's edge";
        }
    }
}

TEST(InsideCanvas, LinesFarOffTheCanvasAreCutToIt)
{
    std::vector<std::uint32_t> pixels(100, 0);
    Canvas canvas(pixels, 10, 10);
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        int lit;
    };
    constexpr std::array<Case, 4> cases{{
        {"across, from far off both sides", -40000, 5, 50000, 5, 10},
        {"down, ends inside", 3, -70000, 3, 4, 5},
        {"wholly off", -500, -500, -20, 900, 0},
        {"one point", 7, 7, 7, 7, 1},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(pixels.begin(), pixels.end(), 0u);
        canvas.line(c.x0, c.y0, c.x1, c.y1, 1);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 1u), c.lit);
    }
}

}  // namespace
}  // namespace emberglass::inside
