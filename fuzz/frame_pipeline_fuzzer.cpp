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
#include "mesh/object_file.h"
#include "render/frame.h"
#include "render/rasterizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace emberglass;
    constexpr std::size_t settings = 7;
    if (size < settings) {
        return 0;
    }
    static const bool tables_built = [] {
        geometry::build_row_table();
        geometry::build_trig_tables();
        return true;
    }();
    static_cast<void>(tables_built);

    mesh::mesh = {};
    if (!mesh::parse_object(std::span(data + settings, size - settings), mesh::mesh).ok) {
        return 0;
    }
    mesh::compute_normals();

    const auto angle = [&](std::size_t at) { return (data[at] | (data[at + 1] << 8)) % geometry::angle_steps; };
    app::state = {};
    render::state = {};
    fire::fire = {};
    render::triangle.texture = fire::fire.FireMap().data();
    for (int generation = 0; generation < data[6] % 64; ++generation) {
        fire::update_fire();
    }
    // Two frames: the second one restores and presents the first one's rectangle too.
    for (int frame = 0; frame < 2; ++frame) {
        app::state.angle_x = (angle(0) + 4 * frame) % geometry::angle_steps;
        app::state.angle_y = (angle(2) + 6 * frame) % geometry::angle_steps;
        app::state.angle_z = (angle(4) + 8 * frame) % geometry::angle_steps;
        app::run_frame();
    }
    return 0;
}
