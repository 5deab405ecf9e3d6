#include "fire/fire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <vector>

#include "basics/lane_sets.h"
#include "support/support.h"

namespace emberglass::fire {

namespace {

class Fire : public testing::Test {
protected:
    int at(int row, int column) { return fire.FireMap()[static_cast<std::size_t>(row * fire_size + column)]; }
    long long map_sum()
    {
        const auto map = fire.FireMap();
        return std::accumulate(map.begin(), map.end(), 0LL);
    }

    FireState fire{};
};

TEST_F(Fire, RandomNumbersFollowTheUnseededGenerator)
{
    EXPECT_EQ(next_random(fire), 16838);
    EXPECT_EQ(next_random(fire), 5758);
    EXPECT_EQ(next_random(fire), 10113);
}

TEST_F(Fire, FirstGenerationPutsHotSpotsWhereExpected)
{
    // The first eleven draws, as hot-spot columns.
    constexpr std::array<int, 11> columns{98, 54, 69, 31, 51, 47, 70, 103, 92, 118, 21};
    for (const int column : columns) {
        EXPECT_EQ(next_random(fire) % 124, column);
    }
    fire = {};

    update_fire(fire);
    EXPECT_EQ(at(94, 99), 255);
    EXPECT_EQ(at(93, 99), 159);
    EXPECT_EQ(at(94, 98), 159);
    EXPECT_EQ(at(96, 99), 95);
    EXPECT_EQ(at(92, 99), 95);
    const auto map = fire.FireMap();
    EXPECT_EQ(std::count(map.begin(), map.end(), 255), 13);
    EXPECT_EQ(map_sum(), 23568);
    for (int row = 0; row < fire_size; ++row) {
        if (row < 92 || row > 96) {
            for (int column = 0; column < fire_size; ++column) {
                ASSERT_EQ(at(row, column), 0) << row << ", " << column;
            }
        }
    }
}

TEST_F(Fire, HeatTotalsFollowTheGenerations)
{
    struct Checkpoint {
        int generation;
        long long sum;
    };
    constexpr std::array<Checkpoint, 5> checkpoints{{{1, 23568}, {2, 40187}, {3, 56406}, {10, 165885}, {100, 1201644}}};
    int done = 0;
    for (const Checkpoint& checkpoint : checkpoints) {
        while (done < checkpoint.generation) {
            update_fire(fire);
            ++done;
        }
        EXPECT_EQ(map_sum(), checkpoint.sum) << "after generation " << checkpoint.generation;
    }
}

TEST_F(Fire, BordersAndRowsBelowTheBandStayCold)
{
    for (int generation = 0; generation < 300; ++generation) {
        update_fire(fire);
    }
    for (int i = 0; i < fire_size; ++i) {
        EXPECT_EQ(at(0, i), 0);
        EXPECT_EQ(at(127, i), 0);
        EXPECT_EQ(at(i, 0), 0);
        EXPECT_EQ(at(i, 127), 0);
    }
    for (int row = 97; row < fire_size; ++row) {
        for (int column = 0; column < fire_size; ++column) {
            ASSERT_EQ(at(row, column), 0) << row << ", " << column;
        }
    }
    // The rasterizer's fetches past the texture's end land on bytes that read 0.
    for (std::size_t i = fire_bytes; i <= fire_bytes + fire_size; ++i) {
        ASSERT_EQ(fire.block[i], 0) << i;
    }
}

TEST_F(Fire, ACellSurroundedByFullHeatStaysFull)
{
    auto work = fire.FireMap();
    std::fill(work.begin(), work.end(), std::uint8_t{255});  // copied into the working copy first
    update_fire(fire);
    EXPECT_EQ(at(50, 50), 255);
    EXPECT_EQ(at(126, 50), 159);  // its lowest three cells come from the row of zeros below
}

// Generation after generation, every cell is the mean of its eight neighbours one row lower in
// the working copy, worked out here one cell at a time: whichever vector width the processor
// gets, the bytes are these.
TEST_F(Fire, EveryCellOfManyGenerationsMatchesTheCellByCellMean)
{
    for (int generation = 0; generation < 300; ++generation) {
        update_fire(fire);
        const auto work = fire.FireWork();
        const auto cell = [&](int row, int column) {
            return row == fire_size ? 0 : int{work[static_cast<std::size_t>(row * fire_size + column)]};
        };
        for (int i = 1; i < fire_size - 1; ++i) {
            for (int j = 1; j < fire_size - 1; ++j) {
                int sum = 0;
                for (int di = 0; di <= 2; ++di) {
                    for (int dj = -1; dj <= 1; ++dj) {
                        sum += di == 1 && dj == 0 ? 0 : cell(i + di, j + dj);
                    }
                }
                ASSERT_EQ(at(i, j), sum >> 3) << "generation " << generation << ", cell " << i << ", " << j;
            }
        }
    }
}

// Each lane set's generation over random heat, against the cell-by-cell mean of the working copy
// it leaves behind: whichever set this processor picks, the others are held to the same bytes.
// The border must keep what it had.
TEST(FireSpread, EachLaneSetGivesTheCellByCellMean)
{
    std::mt19937 random(99);
    for (const LaneSet set : lane_sets_available()) {
        SCOPED_TRACE(lane_set_name(set));
        use_lane_set(set);
        for (int trial = 0; trial < 20; ++trial) {
            FireState fire;
            for (auto& cell : fire.FireMap()) {
                // Full heat now and then, so that the largest sums come up.
                cell = trial % 4 == 0 ? 255 : static_cast<std::uint8_t>(random());
            }
            const std::vector<std::uint8_t> before(fire.FireMap().begin(), fire.FireMap().end());
            update_fire(fire);
            const auto map = fire.FireMap();
            const auto work = fire.FireWork();
            const auto cell = [&](int row, int column) {
                return row == fire_size ? 0 : int{work[static_cast<std::size_t>(row * fire_size + column)]};
            };
            for (int i = 0; i < fire_size; ++i) {
                for (int j = 0; j < fire_size; ++j) {
                    const auto k = static_cast<std::size_t>(i * fire_size + j);
                    if (i == 0 || i == fire_size - 1 || j == 0 || j == fire_size - 1) {
                        ASSERT_EQ(map[k], before[k]) << "border cell " << i << ", " << j;
                        continue;
                    }
                    const int sum = cell(i, j - 1) + cell(i, j) + cell(i, j + 1) + cell(i + 1, j - 1) +
                                    cell(i + 1, j + 1) + cell(i + 2, j - 1) + cell(i + 2, j) + cell(i + 2, j + 1);
                    ASSERT_EQ(map[k], sum >> 3) << "trial " << trial << ", cell " << i << ", " << j;
                }
            }
        }
    }
    use_lane_set(widest_lane_set());
}

}  // namespace
}  // namespace emberglass::fire
