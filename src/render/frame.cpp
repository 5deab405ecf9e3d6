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

}  // namespace

ScreenRect clipped_to_screen(const ScreenRect& bounds)
{
    return {std::max(bounds.min_y, clip_rect.min_y), std::min(bounds.max_y, clip_rect.max_y),
            std::max(bounds.min_x, clip_rect.min_x), std::min(bounds.max_x, clip_rect.max_x)};
}

ComposedFrame compose_frame()
{
    const ScreenRect& bounds = geometry::state.frame_bounds;
    ScreenRect& dirty = dirty_rect;
    // The dirty rectangle takes the bounds before clipping, so it may reach past the screen.
    dirty.min_x = std::min(dirty.min_x, bounds.min_x);
    dirty.max_x = std::max(dirty.max_x, bounds.max_x);
    dirty.min_y = std::min(dirty.min_y, bounds.min_y);
    dirty.max_y = std::max(dirty.max_y, bounds.max_y);
    ComposedFrame composed{state.BackBuffer.data(), clipped_to_screen(dirty), false};
    const ScreenRect& work = composed.work;
    composed.empty = work.min_y > work.max_y || work.min_x > work.max_x;

    if (!composed.empty) {
        copy_rect(work, state.Background.data(), state.BackBuffer.data());
    }
    select_visible_faces();
    sort_faces();
    draw_faces();
    // Only the near sides are clipped: bounds wholly beyond an edge stay empty.
    dirty = clipped_to_screen(bounds);
    return composed;
}

void present_frame(const ComposedFrame& composed)
{
    if (!composed.empty) {
        copy_rect(composed.work, composed.back_buffer, display::screen);
    }
}

ComposedFrame keep_composed(const ComposedFrame& composed, std::uint8_t* into)
{
    if (!composed.empty) {
        copy_rect(composed.work, composed.back_buffer, into);
    }
    return {into, composed.work, composed.empty};
}

void render_frame()
{
    present_frame(compose_frame());
}

}  // namespace emberglass::render
