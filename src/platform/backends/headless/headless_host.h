// The display that shows nothing: the 70 Hz refresh runs on virtual time that moves on only
// when it is waited for, so retrace waits and pacing end at once, and every run takes the same
// emulated time whatever the machine. Asked to, it also holds each frame on the real clock for
// its share of the second, so that "at most N frames per second" is true of the run as well;
// the demo and its outputs still see only the virtual time. It shows nothing and takes no keys,
// so it is bound to neither the VGA nor the keyboard.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/host.h"
#include "platform/refresh_clock.h"

namespace emberglass::platform {

class HeadlessHost final : public Host {
public:
    enum class WallClock { free, paced };

    explicit HeadlessHost(int frames_per_second = 0, WallClock wall_clock = WallClock::free)
        : frames_per_second_(frames_per_second)
    {
        if (wall_clock == WallClock::paced) {
            wall_time_.emplace(steady_clock_source(), [] {});
            wall_clock_.emplace(*wall_time_);
        }
    }

    void enter_graphics() override {}
    void leave_graphics() override {}
    bool in_vertical_retrace() override { return clock_.read_retrace(); }
    void poll_keyboard() override
    {
        clock_.pace_frame(frames_per_second_);
        if (wall_clock_) {
            wall_clock_->pace_frame(frames_per_second_);
        }
    }
    Nanoseconds now() override { return time_.now(); }

    // The refresh period the virtual clock stands in (0 at start).
    std::int64_t refresh_count() { return clock_.current_period(); }

private:
    int frames_per_second_;
    VirtualTime time_;
    RefreshClock clock_{time_};
    std::optional<RealTime> wall_time_;
    std::optional<RefreshClock> wall_clock_;
};

}  // namespace emberglass::platform
