// Everything one frame reads and writes, in one record: the mesh it turns, the fire it grows,
// the pose, the rectangles, the lists of faces and the back buffer. The lookup tables and the
// background are built once at start-up and only read afterwards, so they stand outside it.
// A copy of the record is `=`, and frames computed from a copy are the frames of the original.
#pragma once

#include "basics/screen.h"
#include "fire/fire.h"
#include "geometry/transform.h"
#include "mesh/mesh.h"
#include "render/faces.h"

namespace emberglass::app {

struct FrameState {
    mesh::MeshStore mesh{};
    fire::FireState fire{};
    geometry::Pose pose{};
    ScreenRect frame_bounds{};  // this frame's projected vertices, clipped to the screen
    ScreenRect dirty_rect{};    // what the next frame cleans and presents; all zero at start
    render::FaceOrder face_order{};
    render::PaintList paint_list{};
    Screen back_buffer{};
};

}  // namespace emberglass::app
