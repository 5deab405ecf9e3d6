// The 70 Hz refresh of the emulated display, on a time base that a backend chooses: virtual
// time that jumps ahead when waited on (headless), or the real clock (a window). It answers the
// status register's retrace bit and paces the frame loop.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace emberglass::platform {

using Nanoseconds = std::int64_t;

class TimeBase {
public:
    virtual ~TimeBase() = default;
    virtual Nanoseconds now() = 0;
    virtual void sleep_until(Nanoseconds when) = 0;
};

// Stands still until it is waited on, then is exactly where the wait ended.
class VirtualTime final : public TimeBase {
public:
    Nanoseconds now() override { return now_; }
    void sleep_until(Nanoseconds when) override { now_ = when > now_ ? when : now_; }

private:
    Nanoseconds now_ = 0;
};

// Where a real clock's time comes from and how its thread waits, as the backend chooses: the
// process's steady clock natively (steady_clock_source), the browser's clock and a sleep that
// gives the page a turn in a web page.
struct ClockSource {
    Nanoseconds (*now)();                  // monotonic, from any origin
    void (*sleep_for)(Nanoseconds length);  // length > 0
};
ClockSource steady_clock_source();

// The real clock, for displays someone watches, from its start. A long sleep wakes at every
// refresh to call `on_wake`, so that a window, terminal or page stays alive while the demo waits.
class RealTime final : public TimeBase {
public:
    RealTime(ClockSource source, std::function<void()> on_wake)
        : source_(source), on_wake_(std::move(on_wake)), start_(source.now())
    {
    }
    Nanoseconds now() override { return source_.now() - start_; }
    void sleep_until(Nanoseconds when) override;
    // When the last sleep ended (0: none yet).
    Nanoseconds last_wake() const { return last_wake_; }

private:
    ClockSource source_;
    std::function<void()> on_wake_;
    Nanoseconds start_;
    Nanoseconds last_wake_ = 0;
};

class RefreshClock {
public:
    static constexpr int refresh_rate = 70;
    static constexpr Nanoseconds second = 1'000'000'000;

    explicit RefreshClock(TimeBase& time) : time_(time) {}

    // Period n begins at n / 70 s (exactly, without drift) with a retrace as long as the two
    // sync lines of a 449-line VGA frame.
    static Nanoseconds period_start(std::int64_t period) { return period * second / refresh_rate; }
    // The last period begun by t: the largest n with period_start(n) <= t.
    static std::int64_t period_at(Nanoseconds t) { return ((t + 1) * refresh_rate - 1) / second; }
    static Nanoseconds retrace_length() { return second / refresh_rate * 2 / 449; }
    static bool retrace_at(Nanoseconds t) { return t - period_start(period_at(t)) < retrace_length(); }

    // A read of the retrace bit. Reading it again while it is unchanged can only be a wait for
    // the change, so instead of spinning the time base sleeps to the next edge.
    bool read_retrace();

    // Paces the frame loop to `frames_per_second` (0: no pacing): the frame just presented
    // stays on the screen for its share of the second before the next one is made.
    void pace_frame(int frames_per_second);

    std::int64_t current_period() { return period_at(time_.now()); }
    TimeBase& time() { return time_; }

private:
    TimeBase& time_;
    bool have_last_read_ = false;
    bool last_read_ = false;
    Nanoseconds next_frame_ = -1;
};

}  // namespace emberglass::platform
