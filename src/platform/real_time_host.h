// What the displays someone watches have in common: the 70 Hz refresh on the real clock, the
// frame loop paced to --fps, and the backend's service() (show, take keys) wherever the demo
// gives the port control and whenever a wait wakes at a refresh.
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

    void poll_keyboard() final
    {
        service();
        clock_.pace_frame(frames_per_second_);
    }

    Nanoseconds now() final { return time_.now(); }
    ViewerControls* viewer_controls() final { return &viewer_; }

protected:
    explicit RealTimeHost(int frames_per_second) : frames_per_second_(frames_per_second) {}

    virtual void service() = 0;
    std::int64_t current_period() { return clock_.current_period(); }
    ViewerControls& viewer() { return viewer_; }

private:
    int frames_per_second_;
    ViewerControls viewer_;
    RealTime time_{[this] { service(); }};
    RefreshClock clock_{time_};
};

}  // namespace emberglass::platform
