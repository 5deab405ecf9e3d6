// Shared by the unit tests: every module's state back to its start, and small object builders.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "app/demo.h"
#include "display/palette.h"
#include "fire/fire.h"
#include "geometry/tables.h"
#include "geometry/transform.h"
#include "mesh/mesh.h"
#include "platform/machine.h"
#include "render/faces.h"
#include "render/frame.h"
#include "render/rasterizer.h"
#include "support/words.h"

namespace emberglass::testing_support {

// The frame state the unit tests build their objects in and draw: the demo's own, which run_demo
// loads and animates too.
inline app::FrameState& test_frame = app::demo_frame;

// The state of a fresh process, with the lookup tables built as start-up builds them.
inline void reset_all_state()
{
    app::reset_core_state();
    platform::machine = {};
    app::prepare_frames(test_frame);
}

// Adds a vertex at whole-unit coordinates.
inline int add_vertex(int x, int y, int z)
{
    auto& store = test_frame.mesh;
    const int index = store.vertex_count++;
    auto& v = store.vertices[static_cast<std::size_t>(index)];
    v.x = x * 65536;
    v.y = y * 65536;
    v.z = z * 65536;
    return index;
}

inline int add_face(std::initializer_list<int> corners)
{
    auto& store = test_frame.mesh;
    const int index = store.face_count++;
    auto& face = store.faces[static_cast<std::size_t>(index)];
    face.corner_count = static_cast<std::int32_t>(corners.size());
    std::size_t slot = 0;
    for (const int corner : corners) {
        face.corners[slot++] = corner;
    }
    return index;
}

}  // namespace emberglass::testing_support
