// The demo's spine: the entry function, start-up in its fixed order, the frame loop with its
// three angles and keyboard test, and the banner at the end. The one module that knows every
// other; none of them knows it.
#pragma once

#include <cstdint>

#include "app/frame_state.h"
#include "basics/frame_stages.h"
#include "display/vga.h"

namespace emberglass::app {

inline constexpr std::int32_t angle_step_x = 4;
inline constexpr std::int32_t angle_step_y = 6;
inline constexpr std::int32_t angle_step_z = 8;
inline constexpr std::int32_t angle_limit = 1024;
inline constexpr int fade_in_delay = 2;  // vertical retraces per fade step

struct State {
    display::Palette black_palette{};
    // Whoever times the demo's frames (the inside view, while it is open); null: nobody.
    FrameStageObserver* stage_observer = nullptr;
};

inline constinit State state{};

// The frame state that run_demo loads its object into and animates.
inline constinit FrameState demo_frame{};

// Advances one angle; reaching the limit starts it again at 0 (not modulo: 1020 + 6 gives 0).
constexpr std::int32_t advance_angle(std::int32_t angle, std::int32_t step)
{
    const std::int32_t next = angle + step;
    return next >= angle_limit ? 0 : next;
}

// The loop's step before each animated frame: the pose turns by 4, 6 and 8 angle steps.
void advance_angles(geometry::Pose& pose);

// What start-up does between the black palette and the first frame: the lookup tables, the
// background on the screen, a cleared fire, the pose at its start. The demo, the tests, the
// fuzzers and the benchmarks all begin their frames here.
void prepare_frames(FrameState& frame);

// The lookup tables, the palettes and the demo's frame state back to their state at process
// start (the emulated PC is reset on its own). For tests, fuzzers and benchmarks, which run
// many starts in one process.
void reset_core_state();

// One frame: the mesh turned, the fire grown, the frame painted and presented. It reads nothing
// but `frame` and the tables, so whatever changed in `frame` since the last one (a new pose, a
// new mesh with its normals) is simply what this frame shows. `observer`, if any, hears each
// stage end.
void run_frame(FrameState& frame, FrameStageObserver* observer = nullptr);

void run_demo();

// The entry function: text mode, the demo, text mode again, the banner. Returns the exit status.
int demo_main(int argc, char** argv);

}  // namespace emberglass::app
