// Composes each frame off screen and presents its dirty rectangle. Reads the frame's clipped
// bounds and the dirty rectangle that the transform has widened; knows nothing of how the screen
// is shown.
#pragma once

#include <cstdint>

#include "basics/frame_stages.h"
#include "basics/screen.h"
#include "mesh/mesh.h"
#include "render/faces.h"

namespace emberglass::render {

// Colour 0 everywhere: what the back buffer is cleaned to. Never written.
inline constexpr Screen Background{};

// Cleans the dirty rectangle (limited to the screen) in `back_buffer` from the background, paints
// the visible faces far to near, copies the same rectangle to the screen, and keeps the frame's
// bounds in `dirty_rect` for the next frame. `frame_bounds` and `dirty_rect` are as the transform
// left them; `texture` is the fire's block. `observer`, if any, hears the sort and the paint end.
void render_frame(mesh::MeshStore& mesh, const std::uint8_t* texture, const ScreenRect& frame_bounds,
                  ScreenRect& dirty_rect, FaceOrder& face_order, PaintList& paint_list, Screen& back_buffer,
                  FrameStageObserver* observer = nullptr);

}  // namespace emberglass::render
