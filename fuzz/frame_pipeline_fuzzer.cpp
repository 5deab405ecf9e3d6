// Arbitrary bytes through the whole frame pipeline: the first seven choose the three angles and
// how many fire generations to run, the rest is an object file. Accepted objects get their
// normals and are turned, projected, sorted and painted as the demo does, four frames on one
// thread and four computed ahead on three threads: the screens must be the same.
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
#include "platform/job_crew.h"

namespace {

using namespace emberglass;
using Screen = std::array<std::uint8_t, screen_bytes>;
constexpr int frames = 4;  // on three threads: a round of three frames ahead, and one more round

// The frames of the object after the settings; false when the object is refused.
bool run_frames(const std::uint8_t* data, std::size_t size, std::array<Screen, frames>& screens)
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
    // Each frame after the first restores and presents the one before's rectangle too.
    for (Screen& screen : screens) {
        if (&screen != &screens.front()) {
            app::advance_angles();
        }
        app::run_frame();
        std::copy(display::screen, display::screen + screen_bytes, screen.begin());
    }
    return true;
}

// Helper threads that compute frames ahead, for the core when it is wired to them.
JobRunner helper_threads()
{
    static platform::JobCrew crew(3);
    crew.take_core_jobs();
    const JobRunner runner = job_runner;
    job_runner = {};
    return runner;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 7) {
        return 0;
    }
    static const JobRunner threads = helper_threads();
    static std::array<Screen, frames> alone, shared;
    job_runner = {};
    if (!run_frames(data, size, alone)) {
        return 0;
    }
    job_runner = threads;
    run_frames(data, size, shared);
    job_runner = {};
    if (alone != shared) {
        std::abort();  // frames computed ahead on threads are not the frames of one thread
    }
    return 0;
}
