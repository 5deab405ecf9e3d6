#include "platform/refresh_clock.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace emberglass::platform
