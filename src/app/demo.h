// The demo's spine: the entry function, start-up in its fixed order, the frame loop with its
// three angles and keyboard test, and the banner at the end. The one module that knows every
// other; none of them knows it.
#pragma once

#include <cstdint>

#include "display/vga.h"

namespace emberglass::app {

inline constexpr std::int32_t angle_step_x = 4;
inline constexpr std::int32_t angle_step_y = 6;
inline constexpr std::int32_t angle_step_z = 8;
inline constexpr std::int32_t angle_limit = 1024;
inline constexpr int fade_in_delay = 2;  // vertical retraces per fade step

struct State {
    display::Palette black_palette{};
};

inline constinit State state{};

// Advances one angle; reaching the limit starts it again at 0 (not modulo: 1020 + 6 gives 0).
constexpr std::int32_t advance_angle(std::int32_t angle, std::int32_t step)
{
    const std::int32_t next = angle + step;
    return next >= angle_limit ? 0 : next;
}

// The loop's step before each animated frame: the pose turns by 4, 6 and 8 angle steps.
void advance_angles();

// What start-up does between the black palette and the first frame: the lookup tables, the
// rasterizer's texture, the background on the screen, a cleared fire, the pose at its start.
// The demo, the tests, the fuzzers and the benchmarks all begin their frames here.
void prepare_frames();

// Every module of the core back to its state at process start (the emulated PC is not a part
// of the core: its state is reset on its own). For tests, fuzzers and benchmarks, which run
// many starts in one process.
void reset_core_state();

void run_demo();
// One frame: the mesh turned, the fire grown, the frame painted and presented. With helper
// threads (job_runner), frames are computed ahead, one per helper, each on its thread's own copy
// of the frame state, for the poses advance_angles gives, and each call presents the next while
// the helpers compute the ones after; the helpers copy the main thread's state on their first
// round, after prepare_frames or reset_core_state and after frames drawn alone, so whatever else
// changes that state between frames (the pose aside) must be followed by prepare_frames. The
// main thread's fire and dirty rectangle are those of the frame presented; its mesh and face
// lists are not kept up.
void run_frame();

// The entry function: text mode, the demo, text mode again, the banner. Returns the exit status.
int demo_main(int argc, char** argv);

}  // namespace emberglass::app
