// What the displays someone watches have in common: the 70 Hz refresh on a real clock (the
// process's, or one the backend brings), the frame loop paced to --fps, and the backend's
// service() (show, take keys) wherever the demo gives the port control and whenever a wait wakes
// at a refresh.
#pragma once

#include "platform/host.h"
#include "platform/refresh_clock.h"

namespace emberglass::platform {

class RealTimeHost : public Host {
public:
    bool in_vertical_retrace() final
    {
        const bool retrace = clock_.read_retrace();
        service();
        return retrace;
    }

    // A display with more to do at the keyboard test does it between service() and pace_frame().
    void poll_keyboard() override
    {
        service();
        pace_frame();
    }

    Nanoseconds now() final { return time_.now(); }
    ViewerControls* viewer_controls() final { return &viewer_; }

    // Frames made unshown come as fast as they can be made: the display's events are taken about
    // as often as a shown picture's would be.
    void frame_unshown() final
    {
        if (const Nanoseconds t = now(); t - events_taken_at_ >= events_interval) {
            events_taken_at_ = t;
            take_events();
        }
    }

protected:
    // `source`: where the real time comes from, and how the display's thread sleeps.
    explicit RealTimeHost(int frames_per_second, ClockSource source = steady_clock_source())
        : frames_per_second_(frames_per_second), time_(source, [this] { service(); })
    {
    }

    virtual void service() = 0;
    // What service() does but show: the keys and the window's events.
    virtual void take_events() = 0;
    void pace_frame() { clock_.pace_frame(frames_per_second_); }
    int frames_per_second() const { return frames_per_second_; }
    std::int64_t current_period() { return clock_.current_period(); }
    Nanoseconds last_wake() const { return time_.last_wake(); }
    ViewerControls& viewer() { return viewer_; }

private:
    static constexpr Nanoseconds events_interval = RefreshClock::second / 60;

    int frames_per_second_;
    Nanoseconds events_taken_at_ = 0;
    ViewerControls viewer_;
    RealTime time_;
    RefreshClock clock_{time_};
};

}  // namespace emberglass::platform
