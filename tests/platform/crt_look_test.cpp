// The monitor look on the processor: what the model promises of a picture (black stays black, a
// field's light where the beam's Gaussians put it, 400 lines where the size shows them and none
// where it does not, more light for a higher level), and that every size and lane set paints
// the same, inside its rows.
#include "platform/look/crt_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "basics/lane_sets.h"

namespace emberglass::platform::look {
namespace {

using Frame = std::array<std::uint8_t, screen_bytes>;
using Dac = std::array<std::uint8_t, dac_entries * 3>;

struct Size {
    int width, height;
};

std::string named(const Size& size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// One colour everywhere: every pixel index 1, entry 1 grey at `level`.
Dac grey_dac(int level)
{
    Dac dac{};
    for (std::size_t c = 0; c < 3; ++c) {
        dac[3 + c] = static_cast<std::uint8_t>(level);
    }
    return dac;
}

Frame filled(std::uint8_t index)
{
    Frame frame{};
    frame.fill(index);
    return frame;
}

// Bands of every index, and a palette of ramps in each channel: a frame with edges everywhere.
Frame banded()
{
    Frame frame{};
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<std::uint8_t>((i % screen_width) / 3 + (i / screen_width) * 7);
    }
    return frame;
}

Dac ramps()
{
    Dac dac{};
    for (std::size_t i = 0; i < dac_entries; ++i) {
        dac[i * 3] = static_cast<std::uint8_t>(i % 64);
        dac[i * 3 + 1] = static_cast<std::uint8_t>((i * 5) % 64);
        dac[i * 3 + 2] = static_cast<std::uint8_t>(63 - i % 64);
    }
    return dac;
}

std::vector<std::uint32_t> render(CrtLook& look, const Frame& frame, const Dac& dac, Size size)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
    look.render(frame, dac, size.width, size.height, pixels, static_cast<std::size_t>(size.width));
    return pixels;
}

int channel(std::uint32_t pixel, int c)  // 0 red, 1 green, 2 blue, in the default order
{
    return static_cast<int>(pixel >> (16 - 8 * c) & 0xFF);
}

TEST(CrtLook, LayoutShowsLinesFromEightHundredRowsAndTheGrilleFromNineHundredSixtyColumns)
{
    struct Case {
        Size size;
        LookLayout expected;
    };
    constexpr std::array<Case, 7> cases{{
        {{1280, 960}, {true, true}},
        {{1067, 800}, {true, true}},
        {{1066, 799}, {false, true}},
        {{960, 720}, {false, true}},
        {{959, 719}, {false, false}},
        {{640, 400}, {false, false}},
        {{3840, 2880}, {true, true}},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(named(c.size));
        EXPECT_EQ(look_layout(c.size.width, c.size.height), c.expected);
    }
}

TEST(CrtLook, BlackFrameStaysBlackAtEverySize)
{
    // A frame whose every colour is black, though the indexes differ.
    const Frame frame = banded();
    const Dac dac{};
    CrtLook look;
    for (const Size size : {Size{1280, 960}, Size{960, 720}, Size{640, 400}, Size{333, 77}}) {
        SCOPED_TRACE(named(size));
        const std::vector<std::uint32_t> pixels = render(look, frame, dac, size);
        const auto lit = std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p != 0xFF000000u; });
        EXPECT_EQ(lit, 0);
    }
}

// The light of a uniform field of one level as the model defines it, computed directly: every
// one of the 400 lines' Gaussians summed at each output row's centre, bloom (a uniform field's
// blur is itself) added and the whole limited to full light, then the grille's mean. In linear
// light, 0..1.
double field_light(const CrtSettings& settings, int level, Size size)
{
    const double light = std::pow(level / 63.0, settings.crt_gamma);
    const double width = settings.dim_beam_width + (settings.bright_beam_width - settings.dim_beam_width) * light;
    const LookLayout layout = look_layout(size.width, size.height);
    const double row_height = static_cast<double>(beam_lines) / size.height;
    const double sigma = layout.lines ? width : settings.soft_beam_width;
    const double variance = sigma * sigma + row_height * row_height / 12;
    double total = 0;
    for (int y = 0; y < size.height; ++y) {
        const double centre = (y + 0.5) * row_height;
        double sum = 0;
        for (int line = 0; line < beam_lines; ++line) {
            const double distance = centre - (line + 0.5);
            sum += std::exp(-distance * distance / (2 * variance));
        }
        total += std::min(1.0, light * width / std::sqrt(variance) * sum + settings.bloom * light);
    }
    const double other = 1 - settings.mask_strength;
    return total / size.height * (1 + 2 * other) / 3;
}

double mean_light(const std::vector<std::uint32_t>& pixels, const CrtSettings& settings)
{
    double sum = 0;
    for (const std::uint32_t p : pixels) {
        for (int c = 0; c < 3; ++c) {
            sum += std::pow(channel(p, c) / 255.0, settings.output_gamma);
        }
    }
    return sum / (3.0 * static_cast<double>(pixels.size()));
}

TEST(CrtLook, UniformFieldShowsTheLightOfItsBeams)
{
    CrtLook look;
    const CrtSettings& settings = look.settings();
    for (const Size size : {Size{1280, 960}, Size{960, 720}, Size{640, 400}}) {
        for (const int level : {63, 40, 16}) {
            SCOPED_TRACE(named(size) + " level " + std::to_string(level));
            const double expected = field_light(settings, level, size);
            const double shown = mean_light(render(look, filled(1), grey_dac(level), size), settings);
            EXPECT_NEAR(shown, expected, 0.01 * expected + 0.0005);
        }
    }
    // And white, in the round: a line's light is its Gaussian's area, sigma * sqrt(2 pi), the
    // bloom adds its share and the grille keeps its mean; the peaks limited to full light cost
    // a little of it.
    const double other = 1 - settings.mask_strength;
    const double area = (settings.bright_beam_width * std::sqrt(2 * std::numbers::pi) + settings.bloom) *
                        (1 + 2 * other) / 3;
    const double white = mean_light(render(look, filled(1), grey_dac(63), {1280, 960}), settings);
    EXPECT_LT(white, area);
    EXPECT_GT(white, 0.97 * area);
}

// The bright runs down one column: a run of equal values higher than the values on both sides
// counts once.
int maxima_down(const std::vector<std::uint32_t>& pixels, Size size, int x, int c)
{
    std::vector<int> column;
    for (int y = 0; y < size.height; ++y) {
        column.push_back(channel(pixels[static_cast<std::size_t>(y * size.width + x)], c));
    }
    int maxima = 0;
    for (std::size_t y = 0; y < column.size();) {
        std::size_t end = y;
        while (end + 1 < column.size() && column[end + 1] == column[y]) {
            ++end;
        }
        const bool above_before = y == 0 || column[y - 1] < column[y];
        const bool above_after = end + 1 == column.size() || column[end + 1] < column[y];
        maxima += above_before && above_after && y != 0 && end + 1 != column.size() ? 1 : 0;
        y = end + 1;
    }
    return maxima;
}

TEST(CrtLook, FourHundredBeamLinesShowDownEveryColumnAt1280x960)
{
    CrtLook look;
    constexpr Size size{1280, 960};
    for (const int level : {8, 40, 63}) {
        const std::vector<std::uint32_t> pixels = render(look, filled(1), grey_dac(level), size);
        // Columns of each grille stripe, and each of the three channels down them.
        for (const int x : {0, 1, 2, 641, 1279}) {
            for (int c = 0; c < 3; ++c) {
                SCOPED_TRACE("level " + std::to_string(level) + ", column " + std::to_string(x) + ", channel " +
                             std::to_string(c));
                EXPECT_EQ(maxima_down(pixels, size, x, c), beam_lines);
            }
        }
    }
}

TEST(CrtLook, SoftBeamShowsNoLinesWhereTheSizeCannot)
{
    CrtLook look;
    for (const Size size : {Size{640, 400}, Size{640, 480}, Size{800, 600}, Size{1066, 799}}) {
        for (const int level : {8, 40, 63}) {
            SCOPED_TRACE(named(size) + " level " + std::to_string(level));
            const std::vector<std::uint32_t> pixels = render(look, filled(1), grey_dac(level), size);
            // Away from the top and bottom, where the beam has no neighbour on one side.
            int spread = 0;
            for (const int x : {0, 1, 2, size.width / 2}) {
                for (int c = 0; c < 3; ++c) {
                    int least = 255, most = 0;
                    for (int y = size.height / 20; y < size.height - size.height / 20; ++y) {
                        const int value = channel(pixels[static_cast<std::size_t>(y * size.width + x)], c);
                        least = std::min(least, value);
                        most = std::max(most, value);
                    }
                    spread = std::max(spread, most - least);
                }
            }
            EXPECT_LE(spread, 1);
        }
    }
}

TEST(CrtLook, MoreLightInOneColourNeverDarkensAPixel)
{
    const Frame frame = banded();
    for (const Size size : {Size{960, 800}, Size{400, 300}}) {
        SCOPED_TRACE(named(size));
        CrtLook look;
        Dac dac = ramps();
        constexpr std::size_t entry = 9;  // in every seventh row's bands, among others
        for (std::size_t c = 0; c < 3; ++c) {
            dac[entry * 3 + c] = 0;
        }
        std::vector<std::uint32_t> before = render(look, frame, dac, size);
        for (int level = 1; level < 64; ++level) {
            for (std::size_t c = 0; c < 3; ++c) {
                dac[entry * 3 + c] = static_cast<std::uint8_t>(level);
            }
            const std::vector<std::uint32_t> after = render(look, frame, dac, size);
            int darker = 0;
            long gained = 0;
            for (std::size_t i = 0; i < after.size(); ++i) {
                for (int c = 0; c < 3; ++c) {
                    const int change = channel(after[i], c) - channel(before[i], c);
                    darker += change < 0 ? 1 : 0;
                    gained += change;
                }
            }
            ASSERT_EQ(darker, 0) << "at level " << level;
            ASSERT_GT(gained, 0) << "at level " << level;
            before = after;
        }
    }
}

TEST(CrtLook, SamePictureWhateverCameBeforeAndInEveryLaneSet)
{
    const Frame frame = banded();
    const Dac dac = ramps();
    constexpr Size size{1280, 960};
    const LaneSet chosen = lane_set_in_use();
    use_lane_set(LaneSet::portable);
    CrtLook fresh;
    const std::vector<std::uint32_t> expected = render(fresh, frame, dac, size);

    CrtLook reused;
    render(reused, filled(3), grey_dac(20), {640, 400});
    render(reused, frame, dac, {1279, 960});
    EXPECT_EQ(render(reused, frame, dac, size), expected) << "after other sizes and frames";
    for (const LaneSet set : lane_sets_available()) {
        SCOPED_TRACE(std::string(lane_set_name(set)));
        use_lane_set(set);
        EXPECT_EQ(render(reused, frame, dac, size), expected);
    }
    use_lane_set(chosen);
}

TEST(CrtLook, ChannelShiftsPlaceEachColourInItsByte)
{
    const Frame frame = banded();
    const Dac dac = ramps();
    CrtLook look;
    constexpr Size size{960, 720};
    const std::vector<std::uint32_t> usual = render(look, frame, dac, size);
    std::vector<std::uint32_t> swapped(usual.size());
    look.render(frame, dac, size.width, size.height, swapped, static_cast<std::size_t>(size.width), {0, 8, 16});
    for (std::size_t i = 0; i < usual.size(); ++i) {
        const std::uint32_t p = usual[i];
        const std::uint32_t expected = 0xFF000000u | (p >> 16 & 0xFF) | (p & 0xFF00u) | (p & 0xFF) << 16;
        ASSERT_EQ(swapped[i], expected) << "pixel " << i;
    }
}

TEST(CrtLook, EverySizeIsPaintedWithinItsRows)
{
    // The buffer ends where the last row does (AddressSanitizer sees a write past it), and the
    // pixels between rows (the pitch) are left as they were.
    constexpr std::array<Size, 12> sizes{{{1, 1}, {2, 1}, {1, 2}, {3, 2}, {319, 199}, {320, 200}, {321, 201},
                                          {640, 400}, {1279, 959}, {1280, 960}, {2880, 2160}, {3840, 2160}}};
    const Frame frame = banded();
    const Dac dac = ramps();
    CrtLook look;
    for (const Size size : sizes) {
        SCOPED_TRACE(named(size));
        constexpr std::size_t gap = 5;
        constexpr std::uint32_t untouched = 0x12345678u;
        const auto pitch = static_cast<std::size_t>(size.width) + gap;
        std::vector<std::uint32_t> pixels((static_cast<std::size_t>(size.height) - 1) * pitch +
                                              static_cast<std::size_t>(size.width),
                                          untouched);
        look.render(frame, dac, size.width, size.height, pixels, pitch);
        int gaps_written = 0, rows_unwritten = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const bool in_gap = i % pitch >= static_cast<std::size_t>(size.width);
            gaps_written += in_gap && pixels[i] != untouched ? 1 : 0;
            rows_unwritten += !in_gap && (pixels[i] >> 24) != 0xFF ? 1 : 0;
        }
        EXPECT_EQ(gaps_written, 0);
        EXPECT_EQ(rows_unwritten, 0);
    }
}

}  // namespace
}  // namespace emberglass::platform::look
