// A made frame, read-only, for whoever shows how it was made (the inside view): the demo's frame
// state and small accessors over what it already holds. Nothing here changes the frame or
// computes any part of it again; the one painter below paints into the caller's buffer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "app/demo.h"
#include "app/frame_state.h"
#include "fire/fire.h"
#include "render/faces.h"
#include "render/frame.h"

namespace emberglass::app {

// The frame the demo showed last (between frames, and all the time it is held).
inline const FrameState& shown_frame()
{
    return demo_frame;
}

// The 128x128 texture the frame was painted with, row after row.
inline std::span<const std::uint8_t, fire::fire_bytes> fire_texture(const FrameState& frame)
{
    return std::span(frame.fire.block).subspan<0, fire::fire_bytes>();
}

// The faces painted, far to near, as fans from their first corner: `drawn_face_count` of them,
// face `place` with `corner_count(place)` corners.
inline int drawn_face_count(const FrameState& frame)
{
    return frame.paint_list.face_count;
}
inline int corner_count(const FrameState& frame, int place)
{
    return frame.paint_list.faces[static_cast<std::size_t>(place)].corner_count;
}
// Corner k of the face at `place`: its screen position and texture coordinates.
inline const render::PaintCorner& drawn_corner(const FrameState& frame, int place, int k)
{
    const render::ListedFace& face = frame.paint_list.faces[static_cast<std::size_t>(place)];
    return frame.paint_list.corners[frame.paint_list.corner_vertex[face.first_corner + static_cast<std::size_t>(k)]];
}
inline int drawn_triangle_count(const FrameState& frame)
{
    int triangles = 0;
    for (int place = 0; place < drawn_face_count(frame); ++place) {
        triangles += corner_count(frame, place) - 2;
    }
    return triangles;
}

// What the painter had made after its first `face_limit` faces: the cleaned background, then
// those faces with the frame's texture, through the core's own painter.
inline void paint_first_faces(const FrameState& frame, int face_limit, Screen& into)
{
    std::copy(render::Background.begin(), render::Background.end(), into.begin());
    static render::PixelQueue queue;  // scratch, empty between calls; too big for a small stack
    render::paint_listed_faces(frame.paint_list, face_limit, frame.fire.block.data(), queue, into);
}

}  // namespace emberglass::app
