#include "render/frame.h"

#include <algorithm>
#include <cstring>

#include "display/vga.h"
#include "geometry/tables.h"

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

void render_frame(mesh::MeshStore& mesh, const std::uint8_t* texture, const ScreenRect& frame_bounds,
                  ScreenRect& dirty_rect, FaceOrder& face_order, PaintList& paint_list, Screen& back_buffer,
                  FrameStageObserver* observer)
{
    const ScreenRect work = clipped_to_screen(dirty_rect);
    const bool empty = work.min_y > work.max_y || work.min_x > work.max_x;
    if (!empty) {
        copy_rect(work, Background.data(), back_buffer.data());
    }
    select_visible_faces(mesh, face_order);
    sort_faces(mesh, face_order);
    if (observer != nullptr) {
        observer->stage_ended(FrameStage::sort);
    }
    draw_faces(mesh, face_order, texture, paint_list, back_buffer);
    if (!empty) {
        copy_rect(work, back_buffer.data(), display::screen);
    }
    dirty_rect = frame_bounds;
    if (observer != nullptr) {
        observer->stage_ended(FrameStage::paint);
    }
}

}  // namespace emberglass::render
