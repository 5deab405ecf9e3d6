// The demo's spine: the entry function, start-up in its fixed order, the frame loop with its
// three angles and keyboard test, and the banner at the end.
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
    std::int32_t angle_x = 0, angle_y = 0, angle_z = 0;  // 0..1023
    std::int32_t view_x = 0, view_y = 0, view_z = -1024;  // whole units
    display::Palette black_palette{};
};

inline constinit State state{};

// Advances one angle; reaching the limit starts it again at 0 (not modulo: 1020 + 6 gives 0).
constexpr std::int32_t advance_angle(std::int32_t angle, std::int32_t step)
{
    const std::int32_t next = angle + step;
    return next >= angle_limit ? 0 : next;
}

void run_demo();
void run_frame();

// The entry function: text mode, the demo, text mode again, the banner. Returns the exit status.
int demo_main(int argc, char** argv);

}  // namespace emberglass::app
