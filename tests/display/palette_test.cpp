/*
 * Checks the palette fades and the DAC round trip through the palettes a recording host collects.
 * The fixture resets the shared state and registers the host both as the machine's host and as an
 * observer, so each palette load is kept with the number of refreshes before it. A fade makes 64
 * loads, and load k is found at index k - 1 unless earlier loads are still in the list.
 */
#include "display/palette.h"

#include <gtest/gtest.h>

#include <array>

#include "support/recording_host.h"
#include "support/support.h"

namespace emberglass::display {
namespace {

class Fades : public testing::Test {
protected:
    void SetUp() override
    {
        testing_support::reset_all_state();
        platform::machine.host = &host_;
        platform::add_observer(host_);
    }

    testing_support::RecordingHost host_;
};

// The 768 components hold each value 0 to 255 three times, once as red, once as green and once as
// blue, because 256 is not a multiple of 3.
TEST_F(Fades, EveryStoredValueFadesInByTheSameRule)
{
    // Components 0..255 (above 63 too, which wrap the 8.8 accumulators) spread over the palette.
    Palette target{};
    for (std::size_t c = 0; c < target.size(); ++c) {
        target[c] = static_cast<std::uint8_t>(c % 256);
    }
    fade_in(target, 0);
    ASSERT_EQ(host_.palettes.size(), 64u);
    for (int k = 1; k <= 64; ++k) {
        for (std::size_t c = 0; c < target.size(); ++c) {
            // What the DAC shows: the card keeps the low 6 bits of what the fade wrote.
            const auto expected = static_cast<std::uint8_t>((target[c] * k / 64) & 0x3F);
            // For a component of 200, step 32 writes 100, which the card shows as 36, and step 64
            // writes 200, shown as 8.
            ASSERT_EQ(host_.palettes[static_cast<std::size_t>(k - 1)].dac[c], expected) << "step " << k << ", " << c;
        }
    }
}

TEST_F(Fades, SixtyThreeAndThirtyTwoRiseStepByStep)
{
    Palette target{};
    target[0] = 63;
    target[1] = 32;
    fade_in(target, 0);
    for (int k = 1; k <= 64; ++k) {
        const auto& dac = host_.palettes[static_cast<std::size_t>(k - 1)].dac;
        // The division rounds down, so 63 shows 0 at step 1 and reaches 63 only at step 64, while
        // 32 rises by one every second step.
        EXPECT_EQ(dac[0], k * 63 / 64);
        EXPECT_EQ(dac[1], k / 2);
    }
    EXPECT_EQ(host_.palettes.front().dac[0], 0);
    EXPECT_EQ(host_.palettes.back().dac[0], 63);
}

TEST_F(Fades, EachStepWaitsItsRetraces)
{
    Palette target{};
    target.fill(40);
    fade_in(target, 2);
    ASSERT_EQ(host_.palettes.size(), 64u);
    for (std::size_t k = 0; k < 64; ++k) {
        // The waits come before the load: the first palette already has 2 refreshes behind it and
        // the last has 128.
        EXPECT_EQ(host_.palettes[k].refreshes_before, 2 * static_cast<std::int64_t>(k + 1));
    }
    EXPECT_EQ(host_.refresh_count(), 128);  // 128 refreshes of a 70 Hz display: about 1.8 s

    fade_in(target, -3);  // no waiting at all, and a second fade starts from black again
    EXPECT_EQ(host_.refresh_count(), 128);
    // Index 64 is the first step of the second fade, where 40 * 1 / 64 rounds down to 0.
    EXPECT_EQ(host_.palettes[64].dac[0], 0);
}

TEST_F(Fades, FadeOutGoesFromTheDacToBlack)
{
    Palette start{};
    for (std::size_t c = 0; c < start.size(); ++c) {
        start[c] = static_cast<std::uint8_t>(c % 64);
    }
    set_palette(start);
    // set_palette itself is recorded as a load; dropping it puts the first fade step at index 0.
    host_.palettes.clear();
    fade_out(1);
    ASSERT_EQ(host_.palettes.size(), 64u);
    for (int k = 1; k <= 64; ++k) {
        for (std::size_t c = 0; c < start.size(); ++c) {
            // A component of 63 goes to 63 * 63 / 64 = 62 at the first step and to 0 at the last.
            ASSERT_EQ(host_.palettes[static_cast<std::size_t>(k - 1)].dac[c], start[c] * (64 - k) / 64) << k;
        }
    }

    host_.palettes.clear();
    fade_out(0);  // from black: 64 black palettes
    ASSERT_EQ(host_.palettes.size(), 64u);
    for (const auto& load : host_.palettes) {
        EXPECT_EQ(load.dac, (std::array<std::uint8_t, 768>{}));
    }
}

TEST_F(Fades, PaletteRoundTripsThroughTheDac)
{
    Palette written{};
    for (std::size_t c = 0; c < written.size(); ++c) {
        // Neighbouring components differ, so a shifted or swapped one would show, and the values
        // stay below 64, so the card's mask leaves them unchanged.
        written[c] = static_cast<std::uint8_t>((c * 7) % 64);
    }
    set_palette(written);
    Palette read{};
    get_palette(read);
    EXPECT_EQ(read, written);

    written.fill(0xFF);  // the card keeps the low 6 bits of each component
    set_palette(written);
    get_palette(read);
    EXPECT_EQ(read[0], 63);
    EXPECT_EQ(read[767], 63);
}

}  // namespace
}  // namespace emberglass::display
