/*
 * Turns one demo frame into the panels of the inside view, or into a single line of text with the
 * same numbers. The frame's faces are first split into a far-to-near list of triangles, which the
 * painter outlines, the texture outlines and the painted counts share. draw_panels clears the
 * canvas, then lays each picture down before the outlines that go over it, and ends with the
 * numbers and the legend. The scratch screen is working space for both count_painted and the
 * partial picture, so the counts have to be finished, and held in the input, before the panels are
 * drawn.
 */
#include "inside/panels.h"

#include <algorithm>
#include <string>

#include "app/frame_view.h"
#include "platform/side_panels.h"
#include "render/rasterizer.h"

namespace emberglass::inside {
namespace {

constexpr std::uint32_t panel_background = 0x181818;
constexpr std::uint32_t label_colour = 0xB0B0B0;
constexpr std::uint32_t value_colour = 0xFFFFFF;

struct StageLook {
    const char* name;
    std::uint32_t colour;
};
// The order is that of the stage indexes in a clock frame: the means, the graph and the text line
// all use one index for both, so reordering these entries alone would put wrong names on the
// times.
constexpr std::array<StageLook, frame_stage_count> stage_looks{{
    {"TRANSFORM", 0x4080FF},
    {"NORMALS", 0x40D0D0},
    {"FIRE", 0xFF8020},
    {"SORT", 0xC060FF},
    {"PAINT", 0x60D060},
}};

std::uint32_t rgb_of(const platform::Rgb& colour)
{
    return std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue;
}

// Every texel 1: what a triangle covers shows as nonzero bytes, whatever the fire holds.
const std::array<std::uint8_t, render::texture_block_bytes> lit_texture = [] {
    std::array<std::uint8_t, render::texture_block_bytes> texture{};
    texture.fill(1);
    return texture;
}();

render::TexTriangle tex_triangle(const DrawnTriangle& triangle, const std::uint8_t* texture)
{
    const auto& [a, b, c] = triangle.corners;
    return {a.u, a.v, b.u, b.v, c.u, c.v, a.x, a.y, b.x, b.y, c.x, c.y, texture};
}

// Microseconds with one decimal, as text.
std::string microseconds(std::int64_t nanoseconds)
{
    // Adding 50 rounds to the nearest tenth for times of zero or more: 1249 ns gives 12 tenths,
    // "1.2", and 1250 ns gives 13, "1.3".
    const std::int64_t tenths = (nanoseconds + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// The clock's step, as text: microseconds with one decimal, or "< 0.1 US" for a fine clock.
std::string clock_step(const platform::StageClock& clock)
{
    // A step under 50 ns would round to "0.0", which reads as no step at all.
    return clock.step() < 50 ? std::string("< 0.1 US") : microseconds(clock.step()) + " US";
}

// Each stage's mean over the last second's frames, in nanoseconds.
std::array<std::int64_t, frame_stage_count> stage_means(const platform::StageClock& clock)
{
    std::array<std::int64_t, frame_stage_count> means{};
    // Age 0 is the newest frame. Soon after opening fewer than 70 are kept, and the mean is then
    // over those alone; with none kept each mean is 0 and nothing is divided by zero.
    const int averaged = std::min(clock.kept(), 70);
    for (std::size_t stage = 0; stage < means.size(); ++stage) {
        std::int64_t sum = 0;
        for (int age = 0; age < averaged; ++age) {
            sum += clock.frame(age)[stage];
        }
        means[stage] = averaged > 0 ? sum / averaged : 0;
    }
    return means;
}

std::string dirty_size(const app::FrameState& frame)
{
    // Both ends of the rectangle belong to it, hence the + 1 below: columns 10..19 are 10 wide. A
    // minimum beyond its maximum means that nothing is left on the screen.
    const ScreenRect dirty = clipped_to_screen(frame.dirty_rect);
    if (dirty.min_x > dirty.max_x || dirty.min_y > dirty.max_y) {
        return "NONE";
    }
    return std::to_string(dirty.max_x - dirty.min_x + 1) + "X" + std::to_string(dirty.max_y - dirty.min_y + 1);
}

// Lines of text of one size in an area: a label and its value on one line, or the value on
// the next one, indented, where the two do not fit the area's width.
struct TextLines {
    Canvas& canvas;
    Area at;
    int scale;
    // The top of the next free line. row moves it on, and draw_numbers reads and sets it around
    // the parts it places by hand.
    int y = at.y;

    int line_height() const { return 6 * scale; }
    static int width_of(const std::string& text, int scale)
    {
        // Each character advances by four columns times the scale, but the gap after the last one
        // is not part of the width: five characters at scale 2 take 5 * 8 - 2 = 38 pixels.
        return text.empty() ? 0 : static_cast<int>(text.size()) * character_advance(scale) - scale;
    }
    void row(const std::string& label, const std::string& value)
    {
        int x = canvas.text(at.x, y, label, label_colour, scale);
        // The label's end decides where the value goes. A value moved to the next line is indented
        // by two characters and is not measured again, so one wider than the rest of that line
        // runs past the area.
        if (x + width_of(value, scale) > at.x + at.width) {
            y += line_height();
            x = at.x + 2 * character_advance(scale);
        }
        canvas.text(x, y, value, value_colour, scale);
        y += line_height();
    }
};

void draw_numbers(const PanelInput& input, Canvas& canvas, Area at, int scale)
{
    const app::FrameState& frame = input.frame;
    TextLines lines{canvas, at, scale};
    const int drawn = app::drawn_face_count(frame);
    lines.row("FRAME ", std::to_string(input.frame_number) + (input.held ? "  HELD" : ""));
    lines.row("FACES ", std::to_string(frame.face_order.visible_count) + " VISIBLE  " + std::to_string(drawn) + " DRAWN");
    lines.row("TRIANGLES ", std::to_string(app::drawn_triangle_count(frame)));
    lines.row("PAINTED ", std::to_string(input.painted.rows) + " ROWS  " + std::to_string(input.painted.pixels) + " PX");
    lines.row("DIRTY ", dirty_size(frame));
    // The same reading of the limit as in the key handling: negative, or more than the frame
    // draws, means all faces.
    const int shown = input.face_limit < 0 ? drawn : std::min(input.face_limit, drawn);
    lines.row("PAINTER SHOWS ", std::to_string(shown) + " OF " + std::to_string(drawn) + " FACES");

    const platform::StageClock* clock = input.clock;
    if (clock == nullptr || clock->kept() == 0) {
        lines.row("TIMES ", "NONE YET");
        return;
    }
    const std::array<std::int64_t, frame_stage_count> means = stage_means(*clock);
    // Starting at 1 keeps the graph's divisions valid when every kept time is 0. The search covers
    // all kept frames, not just the 70 of the means, because the graph shows them all and none may
    // rise above its top.
    std::int64_t most = 1;
    for (int age = 0; age < clock->kept(); ++age) {
        std::int64_t total = 0;
        for (const std::int64_t part : clock->frame(age)) {
            total += part;
        }
        most = std::max(most, total);
    }
    // What the times are: means over the last second, each frame timed by a clock of this step.
    lines.y += 2 * scale;
    lines.row("MEAN, LAST ", std::to_string(std::min(clock->kept(), 70)) + " FRAMES");
    int y = lines.y;
    for (std::size_t stage = 0; stage < stage_looks.size(); ++stage) {
        canvas.fill({at.x, y, 4 * scale, 4 * scale}, stage_looks[stage].colour);
        const int x = canvas.text(at.x + 6 * scale, y, stage_looks[stage].name, label_colour, scale);
        // The times line up in a column at 66 * scale. The longest name, TRANSFORM, ends near 42 *
        // scale, so the other bound would matter only for a much longer name.
        canvas.text(std::max(x + 4 * scale, at.x + 66 * scale), y, microseconds(means[stage]) + " US", value_colour,
                    scale);
        y += lines.line_height();
    }
    // Hands the position back to the text lines, so that the clock step follows the last stage.
    lines.y = y;
    lines.row("CLOCK STEP ", clock_step(*clock));
    y = lines.y;
    // The last frames' stages stacked, one column a frame, the newest on the right; the top of
    // the graph is the slowest frame kept. Under it, its label, whole and clear of the area's
    // bottom edge: the outline's row, a gap, the glyphs, a gap.
    const int label_height = 5 * scale;
    // The graph takes whatever height the text above has left. At scale 2 the rows kept free under
    // it are 1 + 4 + 10 + 4 = 19. Its width is fixed at one pixel per kept frame, so the area must
    // be at least that wide, with a pixel more on each side for the outline.
    const Area graph{at.x, y + 2 * scale, platform::StageClock::frames_kept,
                     at.y + at.height - (y + 2 * scale) - 1 - 2 * scale - label_height - 2 * scale};
    // One pixel outside the graph on each side, so the columns never paint over it.
    canvas.outline({graph.x - 1, graph.y - 1, graph.width + 2, graph.height + 2}, 0x505050);
    for (int age = 0; age < clock->kept(); ++age) {
        const int x = graph.x + graph.width - 1 - age;
        std::int64_t below = 0;
        for (std::size_t stage = 0; stage < stage_looks.size(); ++stage) {
            const std::int64_t top = below + clock->frame(age)[stage];
            // Both edges are scaled from running sums, not from each stage's own time, so
            // neighbouring stages meet exactly and rounding does not add up. With a height of 100
            // and a slowest frame of 1000 ns, two stages of 255 ns end at 25 and 51, making bars
            // of 25 and 26 rows; the slowest frame reaches exactly 100.
            const auto from = static_cast<int>(below * graph.height / most);
            const auto to = static_cast<int>(top * graph.height / most);
            canvas.fill({x, graph.y + graph.height - to, 1, to - from}, stage_looks[stage].colour);
            below = top;
        }
    }
    canvas.text(graph.x, graph.y + graph.height + 1 + 2 * scale, "TOP " + microseconds(most) + " US, 4 S",
                label_colour, scale);
}

void draw_legend(Canvas& canvas, Area at, int scale)
{
    const int line = 6 * scale;
    int y = at.y;
    canvas.text(at.x, y, "DEPTH ORDER", label_colour, scale);
    y += line;
    for (int x = 0; x < at.width; ++x) {
        // The strip uses the outlines' own colour function, with each column standing for one
        // face, so the legend follows any change to those colours.
        canvas.fill({at.x + x, y, 1, 4 * scale}, depth_colour(x, at.width));
    }
    y += 5 * scale;
    canvas.text(at.x, y, "FAR", label_colour, scale);
    // Four characters, the length of NEAR, back from the right edge; another word here needs
    // another count.
    canvas.text(at.x + at.width - 4 * character_advance(scale), y, "NEAR", label_colour, scale);
    y += 2 * line;
    canvas.fill({at.x, y, 4 * scale, 4 * scale}, dirty_outline_colour);
    canvas.text(at.x + 6 * scale, y, "DIRTY RECTANGLE", label_colour, scale);
    y += 2 * line;
    for (const char* keys : {"I      CLOSE THE VIEW", "[ ]    A FACE LESS, MORE", "HOME   NO FACE", "END    ALL FACES",
                             "P      HOLD", "RIGHT  ONE FRAME MORE"}) {
        canvas.text(at.x, y, keys, label_colour, scale);
        y += line;
    }
}

}  // namespace

// Triangles come out in painting order, those of one face side by side, and each carries its
// face's place; outline_drawn_triangles depends on that order. A face of n corners gives n - 2
// triangles, so four corners become 0 1 2 and 0 2 3, and fewer than three give none.
std::vector<DrawnTriangle> drawn_triangles(const app::FrameState& frame)
{
    std::vector<DrawnTriangle> triangles;
    triangles.reserve(static_cast<std::size_t>(app::drawn_triangle_count(frame)));
    for (int place = 0; place < app::drawn_face_count(frame); ++place) {
        // The fan as the painter makes it: corner 0, then each pair of neighbours after it.
        for (int k = 2; k < app::corner_count(frame, place); ++k) {
            triangles.push_back({place,
                                 {app::drawn_corner(frame, place, 0), app::drawn_corner(frame, place, k - 1),
                                  app::drawn_corner(frame, place, k)}});
        }
    }
    return triangles;
}

std::uint32_t depth_colour(int place, int count)
{
    // Runs from blue at the farthest face through green to red at the nearest. With five faces,
    // place 0 gives t = 0 (blue), place 1 gives 127 (0x007F80), place 2 gives 255 (green) and
    // place 4 gives 510 (red). A single face counts as nearest, which also avoids dividing by
    // zero.
    const int t = count > 1 ? place * 510 / (count - 1) : 510;  // 0..510
    const int red = std::max(0, t - 255);
    const int green = 255 - std::abs(t - 255);
    const int blue = std::max(0, 255 - t);
    return static_cast<std::uint32_t>(red << 16 | green << 8 | blue);
}

// Measures the painter's work, not the area covered: each triangle is drawn and counted alone, so
// a pixel or row painted by two triangles counts twice. What scratch held before is lost, and it
// is left all zeros.
PaintedCounts count_painted(const app::FrameState& frame, Screen& scratch)
{
    scratch.fill(0);
    PaintedCounts counts;
    for (const DrawnTriangle& triangle : drawn_triangles(frame)) {
        render::draw_triangle(tex_triangle(triangle, lit_texture.data()), scratch);
        // Only the triangle's bounds, clipped to the screen, can have been painted.
        int top = screen_height, bottom = -1, left = screen_width, right = -1;
        // A triangle wholly off the screen ends with an empty range. With all corners at row 210,
        // top is 200 and bottom 199; with all at row -5, top is 0 and bottom -1. The loops below
        // then do nothing.
        for (const render::PaintCorner& corner : triangle.corners) {
            top = std::min(top, std::max(corner.y, 0));
            bottom = std::max(bottom, std::min(corner.y, screen_height - 1));
            left = std::min(left, std::max(corner.x, 0));
            right = std::max(right, std::min(corner.x, screen_width - 1));
        }
        for (int y = top; y <= bottom; ++y) {
            std::uint8_t* line = scratch.data() + y * screen_width;
            int painted = 0;
            for (int x = left; x <= right; ++x) {
                // The sum is a pixel count only because each lit texel is 1. Clearing the byte in
                // the same pass gives the next triangle an empty screen without refilling all of
                // it.
                painted += line[x];
                line[x] = 0;
            }
            counts.pixels += painted;
            counts.rows += painted > 0 ? 1 : 0;
        }
    }
    return counts;
}

void draw_fire(const app::FrameState& frame, const std::array<platform::Rgb, platform::dac_entries>& colours,
               Canvas& canvas, Area at, int scale)
{
    const auto texture = app::fire_texture(frame);
    for (int v = 0; v < fire::fire_size; ++v) {
        for (int u = 0; u < fire::fire_size; ++u) {
            // A texel is an index into the display's colours, so the fire appears here in the same
            // colours as on the object.
            const std::uint32_t colour = rgb_of(colours[texture[static_cast<std::size_t>(v * fire::fire_size + u)]]);
            canvas.fill({at.x + u * scale, at.y + v * scale, scale, scale}, colour);
        }
    }
}

void outline_texture_triangles(const std::vector<DrawnTriangle>& triangles, Canvas& canvas, Area at, int scale)
{
    // Keeps an edge whose texture coordinates leave the texture from running into the neighbouring
    // panels. The clip has to be cleared again at the end, or later drawing would be cut to this
    // area.
    canvas.set_clip(at);
    for (const DrawnTriangle& triangle : triangles) {
        for (std::size_t k = 0; k < 3; ++k) {
            const render::PaintCorner& from = triangle.corners[k];
            const render::PaintCorner& to = triangle.corners[(k + 1) % 3];
            canvas.line(at.x + from.u * scale, at.y + from.v * scale, at.x + to.u * scale, at.y + to.v * scale,
                        fire_outline_colour);
        }
    }
    canvas.clear_clip();
}

void draw_picture(const Screen& picture, const std::array<platform::Rgb, platform::dac_entries>& colours,
                  Canvas& canvas, Area at, int scale)
{
    for (int y = 0; y < screen_height; ++y) {
        // A row's height is the distance to the start of the next one, so rows meet without gaps
        // or overlap even where picture_row spaces them unevenly.
        const int top = picture_row(y, scale), rows = picture_row(y + 1, scale) - top;
        for (int x = 0; x < screen_width; ++x) {
            canvas.fill({at.x + x * scale, at.y + top, scale, rows},
                        rgb_of(colours[picture[static_cast<std::size_t>(y * screen_width + x)]]));
        }
    }
}

void outline_drawn_triangles(const app::FrameState& frame, const std::vector<DrawnTriangle>& triangles,
                             int face_limit, Canvas& canvas, Area at, int scale)
{
    canvas.set_clip(at);
    const int drawn = app::drawn_face_count(frame);
    const int limit = face_limit < 0 ? drawn : std::min(face_limit, drawn);
    // A pixel's centre: the outline of an enlarged picture runs through the middle of its blocks.
    const int middle = scale / 2;
    // The middle of the rows a picture line fills, both ends included: a line that starts at 10,
    // with the next starting at 13, fills 10..12 and gives (10 + 13 - 1) / 2 = 11.
    const auto row_middle = [scale](int y) { return (picture_row(y, scale) + picture_row(y + 1, scale) - 1) / 2; };
    for (const DrawnTriangle& triangle : triangles) {
        // Leaving the loop here is right only because the list is sorted by place: no later
        // triangle can belong to a shown face.
        if (triangle.place >= limit) {
            break;
        }
        // Scaled by all drawn faces, not by the limit, so a face keeps its colour while faces are
        // added or taken away.
        const std::uint32_t colour = depth_colour(triangle.place, drawn);
        for (std::size_t k = 0; k < 3; ++k) {
            const render::PaintCorner& from = triangle.corners[k];
            const render::PaintCorner& to = triangle.corners[(k + 1) % 3];
            canvas.line(at.x + from.x * scale + middle, at.y + row_middle(from.y), at.x + to.x * scale + middle,
                        at.y + row_middle(to.y), colour);
        }
    }
    canvas.clear_clip();
}

void outline_dirty_rect(const app::FrameState& frame, Canvas& canvas, Area at, int scale)
{
    const ScreenRect dirty = clipped_to_screen(frame.dirty_rect);
    if (dirty.min_x <= dirty.max_x && dirty.min_y <= dirty.max_y) {
        canvas.set_clip(at);
        // Both edges go through picture_row, as in draw_picture, so the outline encloses whole
        // enlarged lines. The + 1 takes in the last row and column, which belong to the rectangle.
        const int top = picture_row(dirty.min_y, scale);
        canvas.outline({at.x + dirty.min_x * scale, at.y + top, (dirty.max_x - dirty.min_x + 1) * scale,
                        picture_row(dirty.max_y + 1, scale) - top},
                       dirty_outline_colour);
        canvas.clear_clip();
    }
}

// Reads the same fields and helpers as draw_numbers, so text and panel agree for one input. The
// colours are not used, and the stage times are left out until the clock has kept a frame.
std::string numbers_line(const PanelInput& input)
{
    const app::FrameState& frame = input.frame;
    std::string line = "FRAME " + std::to_string(input.frame_number) + (input.held ? " HELD" : "") + "  FACES " +
                       std::to_string(frame.face_order.visible_count) + " VISIBLE " +
                       std::to_string(app::drawn_face_count(frame)) + " DRAWN  TRIANGLES " +
                       std::to_string(app::drawn_triangle_count(frame)) + "  PAINTED " +
                       std::to_string(input.painted.rows) + " ROWS " + std::to_string(input.painted.pixels) +
                       " PX  DIRTY " + dirty_size(frame);
    if (input.clock != nullptr && input.clock->kept() > 0) {
        const std::array<std::int64_t, frame_stage_count> means = stage_means(*input.clock);
        line += "  US:";
        for (std::size_t stage = 0; stage < stage_looks.size(); ++stage) {
            line += std::string(" ") + stage_looks[stage].name + " " + microseconds(means[stage]);
        }
        line += "  CLOCK STEP " + clock_step(*input.clock);
    }
    return line;
}

const PanelPlan& panel_plan(platform::PanelShape shape)
{
    return shape == platform::PanelShape::wide ? wide_plan : narrow_plan;
}

void draw_panels(const PanelInput& input, Canvas& canvas, Screen& scratch, const PanelPlan& plan)
{
    canvas.fill({0, 0, canvas.width(), canvas.height()}, panel_background);
    const std::vector<DrawnTriangle> triangles = drawn_triangles(input.frame);
    const int scale = plan.text_scale;
    const int line = 6 * scale;

    // Headings sit one text line above their panels, so a plan must leave at least 6 * text_scale
    // rows free over the painter and the fire.
    canvas.text(plan.painter.x, plan.painter.y - line, "THE PAINTER, FAR TO NEAR", label_colour, scale);
    // A limit that reaches the drawn count is treated as no limit: the finished back buffer is
    // shown as it is, and only a real cut is painted again into scratch.
    const bool all = input.face_limit < 0 || input.face_limit >= app::drawn_face_count(input.frame);
    if (!all) {
        app::paint_first_faces(input.frame, input.face_limit, scratch);
    }
    draw_picture(all ? input.frame.back_buffer : scratch, input.colours, canvas, plan.painter);
    outline_drawn_triangles(input.frame, triangles, input.face_limit, canvas, plan.painter);
    outline_dirty_rect(input.frame, canvas, plan.painter);

    canvas.text(plan.fire.x, plan.fire.y - line, "THE FIRE, 128X128", label_colour, scale);
    draw_fire(input.frame, input.colours, canvas, plan.fire);
    outline_texture_triangles(triangles, canvas, plan.fire);

    draw_numbers(input, canvas, plan.numbers, scale);
    draw_legend(canvas, plan.legend, scale);
}

}  // namespace emberglass::inside
