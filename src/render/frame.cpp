#include "render/frame.h"

#include <algorithm>
#include <cstring>

#include "display/vga.h"
#include "geometry/tables.h"
#include "render/faces.h"

namespace emberglass::render {
namespace {

// Copies the rectangle (inclusive, already inside the screen) from one 320x200 frame to another.
void copy_rect(const ScreenRect& rect, const std::uint8_t* from, std::uint8_t* to)
{
    const auto width = static_cast<std::size_t>(rect.max_x - rect.min_x + 1);
    for (std::int32_t y = rect.min_y; y <= rect.max_y; ++y) {
        const auto offset =
            static_cast<std::size_t>(geometry::tables.RowOffset[static_cast<std::size_t>(y)] + rect.min_x);
        std::memcpy(to + offset, from + offset, width);
    }
}

}  // namespace

void render_frame()
{
    const ScreenRect& dirty = state.dirty_rect;
    const ScreenRect work{std::max(dirty.min_y, clip_rect.min_y), std::min(dirty.max_y, clip_rect.max_y),
                          std::max(dirty.min_x, clip_rect.min_x), std::min(dirty.max_x, clip_rect.max_x)};
    const bool empty = work.min_y > work.max_y || work.min_x > work.max_x;

    if (!empty) {
        copy_rect(work, state.Background.data(), state.BackBuffer.data());
    }

    select_visible_faces();
    sort_faces();
    draw_faces();

    if (!empty) {
        copy_rect(work, state.BackBuffer.data(), display::screen);
    }
    state.dirty_rect = state.frame_bounds;
}

}  // namespace emberglass::render
