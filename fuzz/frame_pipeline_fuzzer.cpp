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
#include "basics/jobs.h"
#include "display/vga.h"
#include "fire/fire.h"
#include "geometry/tables.h"
#include "geometry/transform.h"
#include "mesh/normals.h"
#include "mesh/object_format.h"

namespace {

using namespace emberglass;
using Screen = std::array<std::uint8_t, screen_bytes>;

// Two frames of the object after the settings; false when the object is refused.
bool run_two_frames(const std::uint8_t* data, std::size_t size, Screen& screen)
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
    app::run_frame();
    app::advance_angles();
    app::run_frame();
    std::copy(display::screen, display::screen + screen_bytes, screen.begin());
    return true;
}

void run_backwards(int count, Job job)
{
    for (int index = count - 1; index >= 0; --index) {
        job(index);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 7) {
        return 0;
    }
    static Screen whole, banded;
    job_runner = {};
    if (!run_two_frames(data, size, whole)) {
        return 0;
    }
    job_runner = {2 + data[6] / 64 * 5, run_backwards};
    run_two_frames(data, size, banded);
    job_runner = {};
    if (whole != banded) {
        std::abort();  // a band painted what one band does not
    }
    return 0;
}
