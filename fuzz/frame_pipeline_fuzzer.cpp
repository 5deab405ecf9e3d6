// Arbitrary bytes through the whole frame pipeline: the first seven choose the three angles and
// how many fire generations to run, the rest is an object file. Accepted objects get their
// normals and are turned, projected, sorted and painted as the demo does.
#include <cstdint>
#include <span>

#include "app/demo.h"
#include "fire/fire.h"
#include "geometry/tables.h"
#include "geometry/transform.h"
#include "mesh/normals.h"
#include "mesh/object_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace emberglass;
    constexpr std::size_t settings = 7;
    if (size < settings) {
        return 0;
    }
    app::reset_core_state();
    if (!mesh::parse_object(std::span(data + settings, size - settings), mesh::mesh).ok) {
        return 0;
    }
    mesh::compute_normals();
    app::prepare_frames();
    for (int generation = 0; generation < data[6] % 64; ++generation) {
        fire::update_fire();
    }
    const auto angle = [&](std::size_t at) { return (data[at] | (data[at + 1] << 8)) % geometry::angle_steps; };
    geometry::state.angle_x = angle(0);
    geometry::state.angle_y = angle(2);
    geometry::state.angle_z = angle(4);
    // Two frames: the second one restores and presents the first one's rectangle too.
    app::run_frame();
    app::advance_angles();
    app::run_frame();
    return 0;
}
