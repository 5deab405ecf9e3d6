/*
 * Checks the screen row offsets and the 1024-step sine and cosine tables, whose entries are 16.16
 * fixed-point values. The fixture rebuilds the shared tables before each test, and the tests read
 * the trigonometric ones through accessors that wrap the angle. Sample entries, symmetries, sums
 * and a fresh floating-point calculation then hold the entries to exact values, so a difference of
 * one unit fails.
 */
#include "geometry/tables.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

namespace emberglass::geometry {
namespace {

class Tables : public testing::Test {
protected:
    void SetUp() override
    {
        // Clearing first keeps entries left by an earlier test from hiding any that the builders
        // fail to write.
        tables = {};
        build_row_table();
        build_trig_tables();
    }

    // The remainder keeps the sign of i, so 1024 is added before the second one: -256 becomes 768.
    static Fixed cos_at(int i) { return tables.CosTable[static_cast<std::size_t>(((i % 1024) + 1024) % 1024)]; }
    static Fixed sin_at(int i) { return tables.SinTable[static_cast<std::size_t>(((i % 1024) + 1024) % 1024)]; }
};

TEST_F(Tables, RowOffsetsAreRowTimesWidth)
{
    EXPECT_EQ(tables.RowOffset[0], 0);
    EXPECT_EQ(tables.RowOffset[1], 320);
    EXPECT_EQ(tables.RowOffset[199], 63680);
}

TEST_F(Tables, SelectedEntriesMatch)
{
    struct Entry {
        int i;
        Fixed cosine, sine;
    };
    // Entries are cut toward zero, not rounded: at angle 1 the cosine is 65534.77, held as 65534.
    constexpr std::array<Entry, 14> entries{{{0, 65536, 0},
                                             {1, 65534, 402},
                                             {2, 65531, 804},
                                             {64, 60547, 25079},
                                             {128, 46340, 46340},
                                             {255, 402, 65534},
                                             {256, 0, 65536},
                                             {257, -402, 65534},
                                             {384, -46340, 46340},
                                             {512, -65536, 0},
                                             {640, -46340, -46340},
                                             {768, 0, -65536},
                                             {896, 46340, -46340},
                                             {1023, 65534, -402}}};
    for (const Entry& e : entries) {
        SCOPED_TRACE(testing::Message() << "angle " << e.i);
        EXPECT_EQ(cos_at(e.i), e.cosine);
        EXPECT_EQ(sin_at(e.i), e.sine);
    }
}

TEST_F(Tables, SymmetriesHoldAtEveryAngle)
{
    for (int i = 0; i < angle_steps; ++i) {
        SCOPED_TRACE(testing::Message() << "angle " << i);
        EXPECT_EQ(cos_at(i), cos_at(1024 - i));
        EXPECT_EQ(sin_at(i), -sin_at(1024 - i));
        EXPECT_EQ(sin_at(i), cos_at(i - 256));
    }
}

TEST_F(Tables, ExtremesAndZerosOccurOnlyOnTheAxes)
{
    long long cos_sum = 0, sin_sum = 0, absolute_sum_cos = 0, absolute_sum_sin = 0;
    for (int i = 0; i < angle_steps; ++i) {
        const Fixed c = cos_at(i), s = sin_at(i);
        cos_sum += c;
        sin_sum += s;
        absolute_sum_cos += std::abs(c);
        absolute_sum_sin += std::abs(s);
        // Comparing two conditions checks both directions: full scale on the axis, and nowhere
        // else.
        EXPECT_EQ(std::abs(c) == 65536, i == 0 || i == 512) << i;
        EXPECT_EQ(std::abs(s) == 65536, i == 256 || i == 768) << i;
        EXPECT_EQ(c == 0, i == 256 || i == 768) << i;
        EXPECT_EQ(s == 0, i == 0 || i == 512) << i;
    }
    // Angles half a turn apart hold opposite values of equal size, so the sums cancel exactly;
    // flooring the negative entries would leave a remainder.
    EXPECT_EQ(cos_sum, 0);
    EXPECT_EQ(sin_sum, 0);
    EXPECT_EQ(absolute_sum_cos, 42722232);
    EXPECT_EQ(absolute_sum_sin, 42722232);
}

TEST_F(Tables, TheShortPiChangesNoEntry)
{
    for (int i = 0; i < angle_steps; ++i) {
        // With M_PI in double precision the cosine at angle 256 is about 6e-17, not 0, and the
        // cast cuts it to zero.
        const double radians = i * 2.0 * M_PI / 1024.0;
        EXPECT_EQ(cos_at(i), static_cast<Fixed>(std::cos(radians) * 65536.0)) << i;
        EXPECT_EQ(sin_at(i), static_cast<Fixed>(std::sin(radians) * 65536.0)) << i;
    }
}

}  // namespace
}  // namespace emberglass::geometry
