// Arbitrary bytes through the whole frame pipeline: the first seven choose the three angles and
// how many fire generations to run, the rest is an object file. Accepted objects get their
// normals and are turned, projected, sorted and painted as the demo does, once as one band and
// once in bands (how many, the seventh byte says) painted last band first: the two screens must
// be the same.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/demo.h"
#include "display/vga.h"
#include "fire/fire.h"
#include "geometry/tables.h"
#include "geometry/transform.h"
#include "mesh/normals.h"
#include "mesh/object_format.h"
#include "render/frame.h"

namespace {

using namespace emberglass;
using Screen = std::array<std::uint8_t, screen_bytes>;

// One frame as the demo makes it, its bands painted one after the other, last band first.
void run_frame_in_bands(int bands)
{
    if (bands == 1) {
        app::run_frame();
        return;
    }
    geometry::transform_vertices();
    geometry::rotate_normals();
    fire::update_fire();
    for (int band = bands - 1; band >= 0; --band) {
        render::render_band(band, bands);
    }
    render::finish_frame();
}

// Two frames of the object after the settings, in `bands` bands; false when the object is
// refused.
bool run_two_frames(const std::uint8_t* data, std::size_t size, int bands, Screen& screen)
{
    constexpr std::size_t settings = 7;
    app::reset_core_state();
    if (!mesh::parse_object(std::span(data + settings, size - settings), mesh::mesh).ok) {
        return false;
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
    run_frame_in_bands(bands);
    app::advance_angles();
    run_frame_in_bands(bands);
    std::copy(display::screen, display::screen + screen_bytes, screen.begin());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 7) {
        return 0;
    }
    static Screen whole, banded;
    if (!run_two_frames(data, size, 1, whole)) {
        return 0;
    }
    run_two_frames(data, size, 2 + data[6] / 64 * 5, banded);
    if (whole != banded) {
        std::abort();  // a band painted what one band does not
    }
    return 0;
}
