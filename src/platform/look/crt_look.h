// The monitor look: the emulated VGA's frame as a VGA monitor showed it in mode 13h, painted on
// the processor. This is the reference: the window's shader computes the same model and is held
// to this one. Knows the frame, the DAC and a size in pixels; nothing of windows or files.
//
// The model, in the order it is computed:
// - The tube's transfer: a 6-bit DAC level v drives the gun, and the phosphor gives light
//   (v / 63)^2.5 (crt_gamma), not the linear ramp of the sharp picture.
// - The scan: the 200 rows are scanned twice each, 400 beam lines, line l showing row l / 2 with
//   its centre at l + 1/2 (in line spacings from the top).
// - The beam: across its line, each gun's light falls off as a Gaussian whose width grows with
//   that gun's light (dim_beam_width for black to bright_beam_width for full light, in line
//   spacings) and whose peak is the light. An output row averages the light over its height:
//   the Gaussian widened to the variance sigma^2 + h^2 / 12 of its sum with a box of the row's
//   height h, its area kept. Along the line the beam is continuous: columns are blended between
//   neighbouring VGA pixels over the middle of a pixel (horizontal_sharpness).
// - Bloom: light scattered in the glass, the picture averaged over cells of 4 x 4 VGA pixels,
//   blurred by a 5-tap binomial filter each way and added (bloom, a share of the light).
// - The mask: an aperture grille of red, green and blue stripes one output pixel wide; a stripe
//   passes its own colour and mask_strength less of the other two.
// - The screen the picture is shown on: light encoded by output_gamma (2.2) into 8 bits.
//
// What the output size allows (look_layout): the 400 beam lines need two output rows each, 800
// rows or more; below that the beam is drawn soft (soft_beam_width, the same light per line)
// and no lines show. The grille needs three output columns per VGA pixel, 960 or more; below
// that its average darkening is applied without stripes. So 1280 x 960 shows both, 960 x 720
// the grille over a soft beam, 640 x 480 neither.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/pc/vga.h"

namespace emberglass::platform::look {

struct CrtSettings {
    double crt_gamma = 2.5;
    double output_gamma = 2.2;
    double dim_beam_width = 0.22;     // Gaussian sigma in line spacings, of a black gun
    double bright_beam_width = 0.34;  // and of one at full light
    double soft_beam_width = 0.55;    // every gun, where the lines cannot show
    double mask_strength = 0.25;      // 0: no grille; 1: each stripe passes its own colour only
    double bloom = 0.05;
    double horizontal_sharpness = 2;  // 1: linear between pixel centres; 2: over half a pixel
};

inline constexpr int beam_lines = 2 * screen_height;
inline constexpr int lines_least_height = 2 * beam_lines;  // output rows for the beam lines to show
inline constexpr int mask_least_width = 3 * screen_width;  // output columns for the grille to show
inline constexpr int bloom_cell = 4;                       // VGA pixels a side
inline constexpr int bloom_width = screen_width / bloom_cell;
inline constexpr int bloom_height = screen_height / bloom_cell;

struct LookLayout {
    bool lines = false;  // beam lines drawn (else the soft beam)
    bool mask = false;   // grille stripes drawn (else its mean)
    friend bool operator==(const LookLayout&, const LookLayout&) = default;
};
LookLayout look_layout(int width, int height);

// Where each 8-bit channel goes in a 32-bit output pixel (bits from the lowest); the fourth byte
// is 0xFF, so the pixel is opaque wherever it means alpha.
struct ChannelShifts {
    int red = 16, green = 8, blue = 0;
};

// What a grille stripe keeps of the two colours it does not pass, or with no stripes what every
// colour keeps (the grille's mean), as a factor of the encoded output in 256ths.
std::uint32_t grille_factor(const CrtSettings& settings, const LookLayout& layout);

// What a shader of the model (crt_look.glsl) is given for a picture of `width` x `height`, in
// this order: crt_gamma, output_gamma, dim_beam_width, bright_beam_width, soft_beam_width, bloom,
// the blend's sharpness across (horizontal_sharpness with the lines, else 1), the grille factor
// (1 = 256/256), lines (0 or 1), mask (0 or 1).
inline constexpr std::size_t shader_input_count = 10;
std::array<float, shader_input_count> shader_inputs(const CrtSettings& settings, int width, int height);

// The DAC's 6-bit levels as 256 texels of red, green, blue and a zero byte: the palette a shader
// of the model reads.
std::array<std::uint8_t, dac_entries * 4> dac_texels(const std::array<std::uint8_t, dac_entries * 3>& dac);

// The light of each DAC level, 0..1 (the tube's transfer).
std::array<float, 64> level_light(const CrtSettings& settings);

// The bloom cells of a frame: light per channel, bloom_width x bloom_height, row after row,
// averaged and blurred (not yet scaled by the bloom share).
struct BloomCells {
    std::array<std::array<float, bloom_width * bloom_height>, 3> light{};
};
void compute_bloom(const std::array<std::uint8_t, screen_bytes>& framebuffer,
                   const std::array<std::uint8_t, dac_entries * 3>& dac, const std::array<float, 64>& light,
                   BloomCells& cells);

// Renders the look; keeps what depends only on the size and settings between frames.
class CrtLook {
public:
    explicit CrtLook(const CrtSettings& settings = {});

    // Paints `width` x `height` pixels (any size from 1 x 1), row y starting at pixels[y * pitch]
    // (pitch >= width, in pixels); `pixels` must hold (height - 1) * pitch + width of them.
    void render(const std::array<std::uint8_t, screen_bytes>& framebuffer,
                const std::array<std::uint8_t, dac_entries * 3>& dac, int width, int height,
                std::span<std::uint32_t> pixels, std::size_t pitch, ChannelShifts shifts = {});

    const CrtSettings& settings() const { return settings_; }

private:
    void lay_out(int width, int height);

    CrtSettings settings_;
    std::array<float, 64> light_{};
    std::array<std::uint8_t, 1024> encode_{};  // light's square root in 1023ths -> 8-bit output
    // What depends on the size. Each output row samples three VGA rows, the one holding its
    // centre and both neighbours (screen_height for one beyond the screen: a row of black), with
    // the beam's light for each of them by DAC level, and lies between two bloom cell rows.
    int width_ = 0, height_ = 0;
    LookLayout layout_;
    std::vector<std::array<std::uint8_t, 3>> row_sources_;
    std::vector<float> beam_;  // [output row][3][64]
    std::vector<std::uint8_t> bloom_rows_;
    std::vector<float> bloom_weights_;  // of the cell row below
    // Each output column blends two VGA columns, the second by column_weight_ / 256, and has
    // its grille stripe (0 red, 1 green, 2 blue).
    std::vector<std::int32_t> column_first_, column_second_;
    std::vector<std::uint32_t> column_weight_;
    std::vector<std::uint8_t> column_stripe_;
    std::uint32_t other_factor_ = 256;  // 256ths, of the colours a stripe dims
    // What depends on the output's byte order.
    ChannelShifts shifts_;
    std::array<std::array<std::uint32_t, 1024>, 3> encode_shifted_{};
    std::vector<std::uint32_t> own_;  // per output column, the bits of the colour its stripe passes
    // Per frame.
    std::array<std::array<std::uint8_t, screen_bytes + screen_width>, 3> levels_{};  // planar, a black row after
    BloomCells bloom_;
    std::vector<float> bloom_columns_;  // [cell row][channel][VGA column], scaled by the bloom's share
};

}  // namespace emberglass::platform::look
