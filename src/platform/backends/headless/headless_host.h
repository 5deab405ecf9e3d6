// The display that shows nothing: the 70 Hz refresh runs on virtual time that moves on only
// when it is waited for, so retrace waits and pacing end at once, and every run takes the same
// emulated time whatever the machine. It shows nothing and takes no keys, so it is bound to
// neither the VGA nor the keyboard.
#pragma once

#include <cstdint>

#include "platform/host.h"
#include "platform/refresh_clock.h"

namespace emberglass::platform {

class HeadlessHost final : public Host {
public:
    explicit HeadlessHost(int frames_per_second = 0) : frames_per_second_(frames_per_second) {}

    void enter_graphics() override {}
    void leave_graphics() override {}
    bool in_vertical_retrace() override { return clock_.read_retrace(); }
    void poll_keyboard() override { clock_.pace_frame(frames_per_second_); }
    Nanoseconds now() override { return time_.now(); }

    // The refresh period the virtual clock stands in (0 at start).
    std::int64_t refresh_count() { return clock_.current_period(); }

private:
    int frames_per_second_;
    VirtualTime time_;
    RefreshClock clock_{time_};
};

}  // namespace emberglass::platform
