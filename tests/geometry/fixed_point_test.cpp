/*
 * Pins down the exact integer results of 16.16 fixed-point helpers, where 65536 stands for 1.0.
 * Multiplication is held to rounding and division to truncation, so the two must not be made to
 * round alike. Results too wide for 32 bits and divisors of zero have expected values too.
 */
#include "basics/fixed_point.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

namespace emberglass::geometry {
namespace {

struct Case {
    std::int32_t a, b, expected;
};

TEST(FixedPoint, FixmulRoundsHalvesUpwardAndWraps)
{
    constexpr std::array<Case, 9> cases{{
        {65535, 65535, 65534},
        {1, 1, 0},
        {1, 32768, 1},    // +0.5 ulp goes up
        {-1, 32768, 0},   // -0.5 ulp goes up to 0
        {3, -32768, -1},  // -1.5 ulp goes up to -1
        {2147418112, 131072, -131072},  // 32767.0 * 2.0 keeps its low 32 bits
        {196608, 131072, 393216},
        {-65536, -65536, 65536},
        {std::int32_t{-2147483647 - 1}, std::int32_t{-2147483647 - 1}, 0},  // 2^46 keeps low 32 bits
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " * " << c.b);
        EXPECT_EQ(fixmul(c.a, c.b), c.expected);
    }
}

TEST(FixedPoint, FixmulByOneIsIdentityAndByZeroIsZero)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 10000; ++i) {
        const std::int32_t x = any(random);
        // The product is x times 2^16, with no fraction to round away, so x must come back exactly
        // across the whole 32-bit range.
        EXPECT_EQ(fixmul(x, 65536), x);
        EXPECT_EQ(fixmul(x, 0), 0);
    }
}

// The first quotient is 21845.33, and its negative must give -21845 where flooring would give
// -21846.
TEST(FixedPoint, FixdivTruncatesTowardZero)
{
    constexpr std::array<Case, 5> cases{{
        {65536, 196608, 21845},
        {-65536, 196608, -21845},
        {196608, 131072, 98304},
        {6553600, -67108864, -6400},
        {-6553600, -67108864, 6400},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(fixdiv(c.a, c.b), c.expected);
    }
}

TEST(FixedPoint, DivisionsThatWouldTrapHaveDefinedResults)
{
    EXPECT_EQ(fixdiv(65536, 0), 0);
    // The 64-bit product is 2^47 - 65536, whose low 32 bits read as -65536: the quotient wraps
    // rather than saturates.
    EXPECT_EQ(fixdiv(INT32_MAX, 1), static_cast<std::int32_t>(std::int64_t{INT32_MAX} * 65536));
    // The true quotient, 2^31, is one past INT32_MAX.
    EXPECT_EQ(divide_truncating(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(divide_truncating(7, 0), 0);
    EXPECT_EQ(divide_truncating(-7, 2), -3);
}

TEST(FixedPoint, WholeNumbersShiftIntoTheHighHalf)
{
    EXPECT_EQ(shift_left_16(100), 6553600);
    EXPECT_EQ(shift_left_16(-1), -65536);
    EXPECT_EQ(shift_left_16(-32768), INT32_MIN);
    EXPECT_EQ(shift_left_16(32767), 2147418112);
}

}  // namespace
}  // namespace emberglass::geometry
