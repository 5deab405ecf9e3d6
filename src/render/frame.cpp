#include "render/frame.h"

#include <algorithm>
#include <cstring>

#include "display/vga.h"
#include "geometry/tables.h"
#include "geometry/transform.h"
#include "render/faces.h"

namespace emberglass::render {
namespace {

// Copies `width` bytes (1..320). The compiler makes a string instruction of a memcpy of unknown
// length here, whose start-up costs more than these short rows; fixed-size blocks instead, the
// last one overlapping the one before it so that no block reaches past the row.
void copy_row(const std::uint8_t* from, std::uint8_t* to, std::size_t width)
{
    if (width >= 16) {
        std::size_t i = 0;
        for (; i + 16 < width; i += 16) {
            std::memcpy(to + i, from + i, 16);
        }
        std::memcpy(to + width - 16, from + width - 16, 16);
    } else if (width >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + width - 8, from + width - 8, 8);
    } else if (width >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + width - 4, from + width - 4, 4);
    } else {
        for (std::size_t i = 0; i < width; ++i) {
            to[i] = from[i];
        }
    }
}

// Copies the rectangle (inclusive, already inside the screen) from one 320x200 frame to another.
void copy_rect(const ScreenRect& rect, const std::uint8_t* from, std::uint8_t* to)
{
    const auto width = static_cast<std::size_t>(rect.max_x - rect.min_x + 1);
    for (std::int32_t y = rect.min_y; y <= rect.max_y; ++y) {
        const auto offset =
            static_cast<std::size_t>(geometry::tables.RowOffset[static_cast<std::size_t>(y)] + rect.min_x);
        copy_row(from + offset, to + offset, width);
    }
}

// What the bands of the frame being painted share: the rectangle to clean and present, where
// the bands meet, and the rectangle the next frame starts from.
struct FramePlan {
    ScreenRect work{};
    bool empty = true;
    int bands = 1;
    std::array<std::int32_t, max_bands + 1> band_start{};
    ScreenRect clipped_bounds{};
};

thread_local constinit FramePlan plan{};

// Bands that together cover every row of the screen, split so that each takes about as many
// rows of faces (a face counted on every row it spans) as the others: the faces crowd where the
// object is wide, and the frame waits for its slowest band.
void plan_bands(int wanted)
{
    plan.bands = std::clamp(wanted, 1, max_bands);
    plan.band_start[0] = clip_rect.min_y;
    plan.band_start[static_cast<std::size_t>(plan.bands)] = clip_rect.max_y + 1;
    if (plan.bands == 1) {
        return;
    }
    std::array<std::int32_t, screen_height + 1> starting{};  // faces starting minus faces ending, per row
    std::int64_t total = 0;
    for (int i = 0; i < face_order.visible_count; ++i) {
        const RowSpan& face = face_order.visible_rows[static_cast<std::size_t>(i)];
        const std::int32_t top = std::max(face.top, 0);
        const std::int32_t bottom = std::min(face.bottom, screen_height);
        if (top < bottom) {
            ++starting[static_cast<std::size_t>(top)];
            --starting[static_cast<std::size_t>(bottom)];
            total += bottom - top;
        }
    }
    // Band b starts at the first row where the face rows above reach b / bands of them all.
    std::int32_t covering = 0;
    std::int64_t above = 0;
    int band = 1;
    for (std::int32_t row = 0; row < screen_height && band < plan.bands; ++row) {
        while (band < plan.bands && above * plan.bands >= total * band) {
            plan.band_start[static_cast<std::size_t>(band++)] = row;
        }
        covering += starting[static_cast<std::size_t>(row)];
        above += covering;
    }
    while (band < plan.bands) {
        plan.band_start[static_cast<std::size_t>(band++)] = clip_rect.max_y + 1;
    }
}

}  // namespace

namespace {

void compose_band(int band, int bands, bool present)
{
    const ScreenRect& bounds = geometry::state.frame_bounds;
    ScreenRect& dirty = dirty_rect;
    // The dirty rectangle takes the bounds before clipping, so it may reach past the screen.
    // Widening it again by the same bounds changes nothing: every band of a frame starts alike.
    dirty.min_x = std::min(dirty.min_x, bounds.min_x);
    dirty.max_x = std::max(dirty.max_x, bounds.max_x);
    dirty.min_y = std::min(dirty.min_y, bounds.min_y);
    dirty.max_y = std::max(dirty.max_y, bounds.max_y);
    // Only the near sides are clipped: bounds wholly beyond an edge stay empty.
    plan.clipped_bounds = {std::max(bounds.min_y, clip_rect.min_y), std::min(bounds.max_y, clip_rect.max_y),
                           std::max(bounds.min_x, clip_rect.min_x), std::min(bounds.max_x, clip_rect.max_x)};
    plan.work = {std::max(dirty.min_y, clip_rect.min_y), std::min(dirty.max_y, clip_rect.max_y),
                 std::max(dirty.min_x, clip_rect.min_x), std::min(dirty.max_x, clip_rect.max_x)};
    plan.empty = plan.work.min_y > plan.work.max_y || plan.work.min_x > plan.work.max_x;

    select_visible_faces();
    plan_bands(bands);
    if (band < 0 || band >= plan.bands) {
        return;  // more threads than bands: nothing to paint
    }
    const std::int32_t first = plan.band_start[static_cast<std::size_t>(band)];
    const std::int32_t end = plan.band_start[static_cast<std::size_t>(band) + 1];
    if (plan.bands > 1) {
        keep_faces_over_rows(first, end);
    }
    sort_faces();
    list_faces_to_paint();

    // This band's rows of the work rectangle cleaned, its rows of every face painted, its rows
    // of the work rectangle presented.
    ScreenRect rows = plan.work;
    rows.min_y = std::max(rows.min_y, first);
    rows.max_y = std::min(rows.max_y, end - 1);
    const bool copies = !plan.empty && rows.min_y <= rows.max_y;
    if (copies) {
        copy_rect(rows, state.Background.data(), state.BackBuffer.data());
    }
    paint_listed_faces(first, end);
    if (copies && present) {
        copy_rect(rows, state.BackBuffer.data(), display::screen);
    }
}

}  // namespace

void render_band(int band, int bands)
{
    compose_band(band, bands, true);
}

ComposedFrame compose_frame()
{
    compose_band(0, 1, false);
    const ComposedFrame composed{state.BackBuffer.data(), plan.work, plan.empty};
    finish_frame();
    return composed;
}

void present_frame(const ComposedFrame& composed)
{
    if (!composed.empty) {
        copy_rect(composed.work, composed.back_buffer, display::screen);
    }
}

ScreenRect clipped_to_screen(const ScreenRect& bounds)
{
    return {std::max(bounds.min_y, clip_rect.min_y), std::min(bounds.max_y, clip_rect.max_y),
            std::max(bounds.min_x, clip_rect.min_x), std::min(bounds.max_x, clip_rect.max_x)};
}

void finish_frame()
{
    dirty_rect = plan.clipped_bounds;
}

void render_frame()
{
    render_band(0, 1);
    finish_frame();
}

}  // namespace emberglass::render
