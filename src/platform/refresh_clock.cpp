/*
 * Turns waits into sleeps with a computed end. RefreshClock works out the next retrace edge or
 * frame deadline and its time base sleeps until then; RealTime splits that sleep at period starts
 * and runs its callback after each piece.
 */
#include "platform/refresh_clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace emberglass::platform {

ClockSource steady_clock_source()
{
    return {
        [] {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        },
        [](Nanoseconds length) { std::this_thread::sleep_for(std::chrono::nanoseconds(length)); },
    };
}

void RealTime::sleep_until(Nanoseconds when)
{
    for (Nanoseconds t = now(); t < when; t = now()) {
        // The next period starts strictly after t, so the length passed to sleep_for is above
        // zero.
        const Nanoseconds wake = std::min(when, RefreshClock::period_start(RefreshClock::period_at(t) + 1));
        source_.sleep_for(wake - t);
        last_wake_ = now();
        on_wake_();
    }
}

bool RefreshClock::read_retrace()
{
    Nanoseconds t = time_.now();
    bool retrace = retrace_at(t);
    if (have_last_read_ && retrace == last_read_) {
        const std::int64_t period = period_at(t);
        // From 1000 ns, inside a retrace, the target is its end at 63633 ns; the following read
        // targets 14285714 ns.
        t = retrace ? period_start(period) + retrace_length() : period_start(period + 1);
        time_.sleep_until(t);
        // Flipped, not sampled again: a late wake could overshoot the short retrace.
        retrace = !retrace;
    }
    have_last_read_ = true;
    last_read_ = retrace;
    return retrace;
}

void RefreshClock::pace_frame(int frames_per_second)
{
    if (frames_per_second <= 0) {
        return;
    }
    const Nanoseconds interval = second / frames_per_second;
    const Nanoseconds now = time_.now();
    // A loop that has fallen more than a frame behind starts afresh instead of racing to catch up.
    if (next_frame_ < 0 || now - next_frame_ > interval) {
        next_frame_ = now;
    }
    next_frame_ += interval;
    time_.sleep_until(next_frame_);
}

}  // namespace emberglass::platform
