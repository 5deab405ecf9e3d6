#include "platform/refresh_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace emberglass::platform {
namespace {

TEST(RefreshClock, PeriodsBeginSeventyTimesASecondWithoutDrift)
{
    EXPECT_EQ(RefreshClock::period_start(70), RefreshClock::second);
    EXPECT_EQ(RefreshClock::period_start(7000), 100 * RefreshClock::second);
    for (std::int64_t n = 0; n < 5000; ++n) {
        const Nanoseconds start = RefreshClock::period_start(n);
        ASSERT_EQ(RefreshClock::period_at(start), n);
        ASSERT_EQ(RefreshClock::period_at(start - 1), n - (n > 0 ? 1 : 0));
        ASSERT_TRUE(RefreshClock::retrace_at(start));
        ASSERT_FALSE(RefreshClock::retrace_at(start + RefreshClock::retrace_length()));
    }
}

TEST(RefreshClock, RepeatedReadsWaitForTheNextEdgeInsteadOfSpinning)
{
    VirtualTime time;
    RefreshClock clock(time);
    EXPECT_TRUE(clock.read_retrace());   // time 0: a retrace is under way
    EXPECT_EQ(time.now(), 0);
    EXPECT_FALSE(clock.read_retrace());  // it ends
    EXPECT_EQ(time.now(), RefreshClock::retrace_length());
    EXPECT_TRUE(clock.read_retrace());   // the next begins
    EXPECT_EQ(time.now(), RefreshClock::period_start(1));

    // Later, inside another retrace.
    time.sleep_until(RefreshClock::period_start(5) + 1000);
    EXPECT_FALSE(clock.read_retrace());  // the last read was "set" too: wait for its end
    EXPECT_EQ(time.now(), RefreshClock::period_start(5) + RefreshClock::retrace_length());
}

TEST(RefreshClock, PacingSpacesFramesEvenly)
{
    VirtualTime time;
    RefreshClock clock(time);
    clock.pace_frame(0);
    EXPECT_EQ(time.now(), 0);  // unpaced
    for (int frame = 1; frame <= 35; ++frame) {
        clock.pace_frame(35);  // each frame stands for 1/35 s
        EXPECT_EQ(time.now(), frame * (RefreshClock::second / 35));
    }
    // A loop that fell far behind is not made to race: the next frame gets a whole share again.
    time.sleep_until(time.now() + RefreshClock::second);
    const Nanoseconds late = time.now();
    clock.pace_frame(35);
    EXPECT_EQ(time.now(), late + RefreshClock::second / 35);
}

// A clock source for RealTime that a test moves: each sleep takes exactly its length, plus
// `oversleep` (a busy machine).
Nanoseconds source_time = 0;
Nanoseconds oversleep = 0;
std::vector<Nanoseconds> slept;

TEST(RealTime, CountsFromItsStartOnTheClockItIsGivenAndWakesAtEveryRefreshOfALongSleep)
{
    source_time = 5'000'000'000;  // the source's own origin is none of the display's business
    oversleep = 0;
    slept.clear();
    const ClockSource source{[] { return source_time; },
                             [](Nanoseconds length) {
                                 slept.push_back(length);
                                 source_time += length + oversleep;
                             }};
    int wakes = 0;
    RealTime time(source, [&wakes] { ++wakes; });
    EXPECT_EQ(time.now(), 0);
    EXPECT_EQ(time.last_wake(), 0);

    const Nanoseconds when = RefreshClock::period_start(3) + 1000;
    time.sleep_until(when);
    EXPECT_EQ(time.now(), when);
    EXPECT_EQ(time.last_wake(), when);
    EXPECT_EQ(wakes, 4);  // at periods 1, 2 and 3, then at the time asked for
    const Nanoseconds period = RefreshClock::period_start(1);
    EXPECT_EQ(slept, (std::vector<Nanoseconds>{period, RefreshClock::period_start(2) - period,
                                               RefreshClock::period_start(3) - RefreshClock::period_start(2), 1000}));

    time.sleep_until(when - 1);  // already past: no sleep
    EXPECT_EQ(wakes, 4);

    // A sleep that overruns the next refresh is followed by one to where it was going, no further.
    oversleep = RefreshClock::second / 50;
    slept.clear();
    time.sleep_until(RefreshClock::period_start(6));
    EXPECT_EQ(slept.size(), 2U);
    EXPECT_GE(time.now(), RefreshClock::period_start(6));
    EXPECT_EQ(wakes, 6);
}

}  // namespace
}  // namespace emberglass::platform
