/*
 * Paints a palette-indexed VGA frame as a glowing tube picture, keeping costly powers and
 * exponentials in tables so that each pixel needs only lookups and small sums. CrtLook builds its
 * light and encoding tables once, its row and column tables when the output size changes, and its
 * shifted colour tables when the size or channel order changes. For each frame, render() turns
 * palette indexes into planes of levels, gathers the bloom, and hands pointers to all of it to
 * paint_rows() in a Rows. The tables must be current before painting, which reads them without
 * checks. The small functions for layout, grille factor and level light also serve
 * shader_inputs(), so both ways of drawing start from the same numbers.
 */
#include "platform/look/crt_look.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "basics/lane_sets.h"

namespace emberglass::platform::look {
namespace {

// Beam tables have one entry for each 6-bit level, so every level used as an index is masked with
// 63 first. Inside Rows the same name means the planes of levels instead.
constexpr int levels = 64;
// The beam lines left out lie at least 2.5 line spacings from the output row's centre, where a
// narrow Gaussian has almost died away. A much wider beam would need more rows here and in the sum
// in paint_rows(), which is written out for three.
constexpr int rows_sampled = 3;  // the VGA row holding an output row's centre and both neighbours
// The highest index into the encoding tables, which therefore hold 1024 entries, 0 to 1023.
constexpr int encode_steps = 1023;

// The width of a gun's beam at this light, in line spacings: the width that sets its light's
// share of a line, whether or not the lines are drawn.
double beam_width(const CrtSettings& settings, double light)
{
    // Linear between the two ends: with the default settings, light 0.5 gives 0.22 + 0.12 * 0.5 =
    // 0.28 line spacings.
    return settings.dim_beam_width + (settings.bright_beam_width - settings.dim_beam_width) * light;
}

// The binomial filter 1 4 6 4 1 over `count` values `stride` apart, the ends repeated.
void blur(float* values, int count, int stride, float* scratch)
{
    // Results go to scratch first, because each value is still needed unblurred by the two after
    // it. The scratch must hold `count` floats. The weights add up to 16, so an even area keeps
    // its light.
    for (int i = 0; i < count; ++i) {
        const auto at = [&](int k) { return values[std::clamp(i + k, 0, count - 1) * stride]; };
        scratch[i] = (at(-2) + 4 * at(-1) + 6 * at(0) + 4 * at(1) + at(2)) / 16;
    }
    for (int i = 0; i < count; ++i) {
        values[i * stride] = scratch[i];
    }
}

// What painting the rows needs, made for each frame.
struct Rows {
    // The pointers borrow the caller's pixels and the tables of a CrtLook, so a Rows is good only
    // until those are resized or freed. The fields are filled by position in render(): keep the
    // order the same in both places, since several neighbours share a type and a swap would still
    // compile.
    int width, height;
    std::uint32_t* pixels;
    std::size_t pitch;
    std::uint32_t opaque;  // the bits of the byte that holds no colour
    std::uint32_t other_factor;
    const std::array<std::uint8_t, 3>* sources;
    const float* beam;
    const std::uint8_t* bloom_rows;
    const float* bloom_weights;
    const float* bloom_columns;
    const std::int32_t* column_first;
    const std::int32_t* column_second;
    const std::uint32_t* column_weight;
    const std::uint32_t* own;
    const std::array<std::uint8_t, screen_bytes + screen_width>* levels;
    const std::array<std::uint32_t, 1024>* encode_shifted;
};

// The rows, each first down (the beam's light at the VGA columns, bloom added, encoded), then
// across (two columns blended, the grille applied). Plain loops over whole rows, which the
// compiler turns into lanes where the target has gathers.
[[gnu::always_inline]] inline void paint_rows(const Rows& job)
{
    std::array<std::array<std::int32_t, screen_width>, 3> steps{};  // encode_ indexes
    std::array<std::uint32_t, screen_width> packed{};
    for (int y = 0; y < job.height; ++y) {
        const auto row = static_cast<std::size_t>(y);
        const std::array<std::uint8_t, 3>& source = job.sources[row];
        // Each output row owns 3 * 64 floats: the table for the row above, then the middle one,
        // then the one below, indexed by level.
        const float* tables = job.beam + row * rows_sampled * levels;
        const std::size_t bloom_upper_row = job.bloom_rows[row];
        // In the last cell row both neighbours are the same row, so the read stays inside the
        // bloom table.
        const std::size_t bloom_lower_row = std::min<std::size_t>(bloom_upper_row + 1, bloom_height - 1);
        const float bloom_weight = job.bloom_weights[row];
        for (std::size_t c = 0; c < 3; ++c) {
            const std::uint8_t* above = job.levels[c].data() + std::size_t{source[0]} * screen_width;
            const std::uint8_t* middle = job.levels[c].data() + std::size_t{source[1]} * screen_width;
            const std::uint8_t* below = job.levels[c].data() + std::size_t{source[2]} * screen_width;
            const float* bloom_upper = job.bloom_columns + (bloom_upper_row * 3 + c) * screen_width;
            const float* bloom_lower = job.bloom_columns + (bloom_lower_row * 3 + c) * screen_width;
            std::int32_t* step = steps[c].data();
            for (int x = 0; x < screen_width; ++x) {
                const float bloom = bloom_upper[x] + (bloom_lower[x] - bloom_upper[x]) * bloom_weight;
                const float light = tables[above[x]] + tables[levels + middle[x]] + tables[2 * levels + below[x]] + bloom;
                // The light is capped at 1 because beams and bloom can add up to more, and an
                // index above 1023 would leave the encoding table. The 0.5 rounds to the nearest
                // step: light 0.25 has the root 0.5, and 511.5 + 0.5 gives index 512.
                step[x] = static_cast<std::int32_t>(std::sqrt(std::min(light, 1.0f)) * encode_steps + 0.5f);
            }
        }
        // The three encoded channels already sit at their places in the pixel, so joining them
        // takes only an OR, and the byte without colour stays zero.
        for (int x = 0; x < screen_width; ++x) {
            packed[static_cast<std::size_t>(x)] = job.encode_shifted[0][static_cast<std::size_t>(steps[0][static_cast<std::size_t>(x)])] |
                                                  job.encode_shifted[1][static_cast<std::size_t>(steps[1][static_cast<std::size_t>(x)])] |
                                                  job.encode_shifted[2][static_cast<std::size_t>(steps[2][static_cast<std::size_t>(x)])];
        }

        // The bytes of a pixel side by side in pairs of 16-bit lanes: a byte times at most 256,
        // plus rounding, stays within its lane.
        std::uint32_t* out = job.pixels + row * job.pitch;
        const int width = job.width;
        const std::uint32_t opaque = job.opaque;
        const std::uint32_t other_factor = job.other_factor;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t a = packed[static_cast<std::size_t>(job.column_first[x])];
            const std::uint32_t b = packed[static_cast<std::size_t>(job.column_second[x])];
            const std::uint32_t weight = job.column_weight[x];
            // The two weights add up to 256, so a lane reaches at most 255 * 256 + 128 = 65408 and
            // cannot carry into its neighbour. The first half of the blend shifts its bytes back
            // down; the second took bytes 1 and 3 down beforehand, so its results already lie in
            // the right place. Bytes 100 and 200 at weight 64 give (19200 + 12800 + 128) >> 8 =
            // 125.
            const std::uint32_t keep = 256u - weight;
            const std::uint32_t blended =
                (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight + 0x00800080u) >> 8 & 0x00FF00FFu) |
                (((a >> 8 & 0x00FF00FFu) * keep + (b >> 8 & 0x00FF00FFu) * weight + 0x00800080u) & 0xFF00FF00u);
            // With the grille, this leaves the two colours the stripe holds back. Without it own
            // is zero, so all three colours go on to be dimmed by the mean.
            const std::uint32_t rest = blended & ~job.own[x];
            // The factor must not exceed 256, or a lane would overflow. A byte of 200 at factor
            // 225 becomes (45000 + 128) >> 8 = 176.
            const std::uint32_t dimmed = (((rest & 0x00FF00FFu) * other_factor + 0x00800080u) >> 8 & 0x00FF00FFu) |
                                         (((rest >> 8 & 0x00FF00FFu) * other_factor + 0x00800080u) & 0xFF00FF00u);
            out[x] = opaque | (blended & job.own[x]) | dimmed;
        }
    }
}

// Built for the program's base instruction set, so it can run wherever the program does.
void paint_rows_plain(const Rows& job)
{
    paint_rows(job);
}

#if defined(EMBERGLASS_X86_LANES)
// The same body built with AVX2 allowed, everything it calls inlined so that the whole loop gets
// those instructions. It may be called only where the processor has AVX2, which render() decides
// by the lane set in use.
[[gnu::target("avx2"), gnu::flatten]] void paint_rows_avx2(const Rows& job)
{
    paint_rows(job);
}
#endif

}  // namespace

// The two choices are independent: height alone decides the lines and width alone the grille, each
// limit itself included.
LookLayout look_layout(int width, int height)
{
    return {height >= lines_least_height, width >= mask_least_width};
}

std::uint32_t grille_factor(const CrtSettings& settings, const LookLayout& layout)
{
    // A factor of the light is that factor to the power 1 / output_gamma of the encoded output.
    const double other = 1 - settings.mask_strength;
    // Without stripes every colour gets the mean over three stripes, one passing it whole and two
    // dimming it. With the default settings the stripes give 0.75 ^ (1 / 2.2) * 256, rounded to
    // 225, and the mean 0.8333 gives 236.
    const double light_factor = layout.mask ? other : (1 + 2 * other) / 3;
    return static_cast<std::uint32_t>(std::lround(256 * std::pow(light_factor, 1 / settings.output_gamma)));
}

// The grille factor goes through the same rounding to 256ths as the painter's, so the shader dims
// by exactly the same amount, for instance 225 / 256.
std::array<float, shader_input_count> shader_inputs(const CrtSettings& settings, int width, int height)
{
    const LookLayout layout = look_layout(width, height);
    return {static_cast<float>(settings.crt_gamma),
            static_cast<float>(settings.output_gamma),
            static_cast<float>(settings.dim_beam_width),
            static_cast<float>(settings.bright_beam_width),
            static_cast<float>(settings.soft_beam_width),
            static_cast<float>(settings.bloom),
            static_cast<float>(layout.lines ? settings.horizontal_sharpness : 1.0),
            static_cast<float>(grille_factor(settings, layout)) / 256.0f,
            layout.lines ? 1.0f : 0.0f,
            layout.mask ? 1.0f : 0.0f};
}

std::array<std::uint8_t, dac_entries * 4> dac_texels(const std::array<std::uint8_t, dac_entries * 3>& dac)
{
    std::array<std::uint8_t, dac_entries * 4> texels{};
    for (std::size_t i = 0; i < dac_entries; ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            // Only the low six bits count as a level, as in the painter; the fourth byte keeps the
            // zero it was initialised with.
            texels[i * 4 + c] = dac[i * 3 + c] & 63u;
        }
    }
    return texels;
}

// Level 0 gives exactly 0 and level 63 exactly 1; level 32 gives only about 0.18, since the curve
// is steep at the top.
std::array<float, 64> level_light(const CrtSettings& settings)
{
    std::array<float, levels> light{};
    for (int v = 0; v < levels; ++v) {
        light[static_cast<std::size_t>(v)] = static_cast<float>(std::pow(v / 63.0, settings.crt_gamma));
    }
    return light;
}

void compute_bloom(const std::array<std::uint8_t, screen_bytes>& framebuffer,
                   const std::array<std::uint8_t, dac_entries * 3>& dac, const std::array<float, 64>& light,
                   BloomCells& cells)
{
    // Worked out once per palette entry, so the loop over the pixels only adds. Light is summed
    // rather than levels, because the level curve is not linear and averaging levels would give a
    // different brightness.
    std::array<float, dac_entries * 3> colour_light{};
    for (std::size_t i = 0; i < colour_light.size(); ++i) {
        colour_light[i] = light[dac[i] & 63u];
    }
    // The caller reuses the cells from frame to frame, and the loop below adds to them.
    for (auto& channel : cells.light) {
        channel.fill(0);
    }
    for (int y = 0; y < screen_height; ++y) {
        const std::uint8_t* row = framebuffer.data() + y * screen_width;
        // The division comes first and drops the remainder: row 10 is in cell row 2, which starts
        // at cell 2 * bloom_width.
        const int cell_row = y / bloom_cell * bloom_width;
        for (int x = 0; x < screen_width; ++x) {
            const float* rgb = colour_light.data() + std::size_t{row[x]} * 3;
            const auto cell = static_cast<std::size_t>(cell_row + x / bloom_cell);
            for (std::size_t c = 0; c < 3; ++c) {
                cells.light[c][cell] += rgb[c];
            }
        }
    }
    // One scratch serves both directions, so it is as long as the longer side.
    std::array<float, std::max(bloom_width, bloom_height)> scratch{};
    for (auto& channel : cells.light) {
        for (float& cell : channel) {
            // The sum over a cell's 16 pixels becomes their mean, so the cells stay within 0 to 1.
            cell /= bloom_cell * bloom_cell;
        }
        for (int y = 0; y < bloom_height; ++y) {
            blur(channel.data() + y * bloom_width, bloom_width, 1, scratch.data());
        }
        for (int x = 0; x < bloom_width; ++x) {
            // Stepping by a whole row of cells walks down one column. It works on rows already
            // blurred, and the two passes together make the two-way filter.
            blur(channel.data() + x, bloom_height, bloom_width, scratch.data());
        }
    }
}

CrtLook::CrtLook(const CrtSettings& settings) : settings_(settings), light_(level_light(settings))
{
    for (int q = 0; q <= encode_steps; ++q) {
        const double root = static_cast<double>(q) / encode_steps;  // of the light
        // The index is the root of the light, so the exponent is doubled to make up for it. Equal
        // steps of the root lie closer together in dark light, where the encoded output changes
        // fastest. Index 512, for light 0.25, gives 136.
        encode_[static_cast<std::size_t>(q)] =
            static_cast<std::uint8_t>(std::lround(255 * std::pow(root, 2 / settings.output_gamma)));
    }
    // This size depends only on the VGA picture and the cells, so lay_out() leaves it alone.
    bloom_columns_.resize(std::size_t{bloom_height} * 3 * screen_width);
}

// Both sizes must be above zero, since they are divided by; render() turns others away first.
// Every table is assigned anew, so nothing from an earlier size remains.
void CrtLook::lay_out(int width, int height)
{
    width_ = width;
    height_ = height;
    layout_ = look_layout(width, height);
    const auto rows = static_cast<std::size_t>(height);
    const auto columns = static_cast<std::size_t>(width);

    // Output rows: centres and heights in line spacings.
    const double row_height = static_cast<double>(beam_lines) / height;
    // The variance of a flat box as high as the output row: at 800 rows the height is 0.5 and this
    // is 0.25 / 12, about 0.021.
    const double box_variance = row_height * row_height / 12;
    row_sources_.assign(rows, {});
    beam_.assign(rows * rows_sampled * levels, 0.0f);
    bloom_rows_.assign(rows, 0);
    bloom_weights_.assign(rows, 0.0f);
    for (std::size_t y = 0; y < rows; ++y) {
        const double centre = (static_cast<double>(y) + 0.5) * row_height;
        // Two beam lines make one VGA row. At 960 output rows, row 400 has its centre at 400.5 *
        // 400 / 960 = 166.875, so it lies in VGA row 83 and samples 82, 83 and 84.
        const int middle = std::min(static_cast<int>(centre / 2), screen_height - 1);
        for (int k = 0; k < rows_sampled; ++k) {
            const int row = middle - 1 + k;
            const bool on_screen = row >= 0 && row < screen_height;
            // The row beyond the picture is the black one at the end of each plane. Its beam table
            // also stays zero, so it adds no light.
            row_sources_[y][static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(on_screen ? row : screen_height);
            if (!on_screen) {
                continue;
            }
            float* table = beam_.data() + (y * rows_sampled + static_cast<std::size_t>(k)) * levels;
            for (int v = 0; v < levels; ++v) {
                const double light = light_[static_cast<std::size_t>(v)];
                const double width_for_light = beam_width(settings_, light);
                const double sigma = layout_.lines ? width_for_light : settings_.soft_beam_width;
                const double variance = sigma * sigma + box_variance;
                // A Gaussian's area is its peak times its width, so dividing by the widened width
                // keeps the area at what light * width_for_light gives. The soft beam and any row
                // height therefore carry the same light per line.
                const double peak = light * width_for_light / std::sqrt(variance);  // the line's light kept
                double sum = 0;
                // The row's two scans: row 83 is drawn by the lines centred at 166.5 and 167.5.
                for (const double line_centre : {2 * row + 0.5, 2 * row + 1.5}) {
                    const double distance = centre - line_centre;
                    sum += std::exp(-distance * distance / (2 * variance));
                }
                table[v] = static_cast<float>(peak * sum);
            }
        }
        // Bloom cell centres are at (i + 1/2) * 4 VGA rows; this row's centre at centre / 2.
        const double cell = centre / 2 / bloom_cell - 0.5;
        const double first = std::floor(cell);
        // For the centre at 166.875 the cell position is 83.4375 / 4 - 0.5 = 20.36, so cell rows
        // 20 and 21 are blended with weight 0.36. Above the first cell centre or below the last,
        // the end row is used alone, its weight left at zero.
        if (first >= 0 && first < bloom_height - 1) {
            bloom_rows_[y] = static_cast<std::uint8_t>(first);
            bloom_weights_[y] = static_cast<float>(cell - first);
        } else {
            bloom_rows_[y] = first < 0 ? 0 : bloom_height - 1;
        }
    }

    column_first_.assign(columns, 0);
    column_second_.assign(columns, 0);
    column_weight_.assign(columns, 0);
    column_stripe_.assign(columns, 0);
    const double sharpness = layout_.lines ? settings_.horizontal_sharpness : 1.0;
    for (std::size_t x = 0; x < columns; ++x) {
        const double position = (static_cast<double>(x) + 0.5) * screen_width / width - 0.5;  // in VGA columns
        const double first = std::floor(position);
        // Sharpness 2 squeezes the blend into the middle half between two pixel centres. At 1280 x
        // 960, output columns 2 to 5 lie at 0.125, 0.375, 0.625 and 0.875 and get weights of 0,
        // 64, 192 and 256 in 256ths.
        const double blend = std::clamp((position - first - 0.5) * sharpness + 0.5, 0.0, 1.0);
        // At the left edge the position can fall below zero and at the right edge the second
        // column past the last; clamping then blends the edge column with itself.
        column_first_[x] = std::clamp(static_cast<int>(first), 0, screen_width - 1);
        column_second_[x] = std::clamp(static_cast<int>(first) + 1, 0, screen_width - 1);
        column_weight_[x] = static_cast<std::uint32_t>(std::lround(blend * 256));
        // Stripes follow output columns, not VGA columns, so the pattern keeps its pitch at any
        // width.
        column_stripe_[x] = static_cast<std::uint8_t>(x % 3);
    }
    other_factor_ = grille_factor(settings_, layout_);
    own_.clear();
}

// Each call rewrites tables and planes held in the object, so two threads must not render with the
// same CrtLook at once. Pixels between the width and the pitch are left as they are.
void CrtLook::render(const std::array<std::uint8_t, screen_bytes>& framebuffer,
                     const std::array<std::uint8_t, dac_entries * 3>& dac, int width, int height,
                     std::span<std::uint32_t> pixels, std::size_t pitch, ChannelShifts shifts)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    assert(pitch >= static_cast<std::size_t>(width));
    // The last row needs only its width, not a full pitch. Both checks disappear in builds with
    // NDEBUG, so the caller has to keep to them.
    assert(pixels.size() >= (static_cast<std::size_t>(height) - 1) * pitch + static_cast<std::size_t>(width));
    if (width != width_ || height != height_) {
        lay_out(width, height);
    }
    // lay_out() empties own_, which is made for the byte order and the size together.
    if (shifts.red != shifts_.red || shifts.green != shifts_.green || shifts.blue != shifts_.blue || own_.empty()) {
        shifts_ = shifts;
        const std::array<int, 3> shift{shifts.red, shifts.green, shifts.blue};
        for (std::size_t c = 0; c < 3; ++c) {
            for (std::size_t q = 0; q < encode_.size(); ++q) {
                // Shifting here saves a shift per channel and pixel. The three shifts must name
                // different whole bytes, or the painter's OR would mix colours.
                encode_shifted_[c][q] = std::uint32_t{encode_[q]} << shift[c];
            }
        }
        own_.resize(column_stripe_.size());
        for (std::size_t x = 0; x < own_.size(); ++x) {
            own_[x] = layout_.mask ? 0xFFu << shift[column_stripe_[x]] : 0u;
        }
    }

    for (std::size_t c = 0; c < 3; ++c) {
        std::uint8_t* plane = levels_[c].data();
        for (std::size_t i = 0; i < screen_bytes; ++i) {
            // Only the first screen_bytes are written, so the black row after them keeps its zeros
            // from construction.
            plane[i] = dac[std::size_t{framebuffer[i]} * 3 + c] & 63u;
        }
    }
    compute_bloom(framebuffer, dac, light_, bloom_);
    // Each cell row across the VGA columns, at their centres, scaled by the bloom's share.
    for (std::size_t c = 0; c < 3; ++c) {
        for (int cell_row = 0; cell_row < bloom_height; ++cell_row) {
            const float* cells = bloom_.light[c].data() + cell_row * bloom_width;
            float* across = bloom_columns_.data() + (static_cast<std::size_t>(cell_row) * 3 + c) * screen_width;
            for (int x = 0; x < screen_width; ++x) {
                // Column 10 lies at 10.5 / 4 - 0.5 = 2.125, so it takes cell 2 and an eighth of
                // the way to cell 3. Column 0 comes out at -0.375, where the clamps leave cell 0
                // alone.
                const float cell = (static_cast<float>(x) + 0.5f) / bloom_cell - 0.5f;
                const int first = std::clamp(static_cast<int>(std::floor(cell)), 0, bloom_width - 1);
                const int second = std::min(first + 1, bloom_width - 1);
                const float weight = std::clamp(cell - static_cast<float>(first), 0.0f, 1.0f);
                across[x] = static_cast<float>(settings_.bloom) * (cells[first] + (cells[second] - cells[first]) * weight);
            }
        }
    }

    // Built anew for each call, after every step that may resize a table, so that its pointers are
    // current.
    const Rows rows{width,
                    height,
                    pixels.data(),
                    pitch,
                    ~((0xFFu << shifts.red) | (0xFFu << shifts.green) | (0xFFu << shifts.blue)),
                    other_factor_,
                    row_sources_.data(),
                    beam_.data(),
                    bloom_rows_.data(),
                    bloom_weights_.data(),
                    bloom_columns_.data(),
                    column_first_.data(),
                    column_second_.data(),
                    column_weight_.data(),
                    own_.data(),
                    levels_.data(),
                    encode_shifted_.data()};
    // AVX-512 processors take the AVX2 painter too. Any other lane set, and builds without the x86
    // lanes, fall to the plain one.
    switch (lane_set_in_use()) {
#if defined(EMBERGLASS_X86_LANES)
    case LaneSet::avx2:
    case LaneSet::avx512:
        paint_rows_avx2(rows);
        break;
#endif
    default:
        paint_rows_plain(rows);
        break;
    }
}

}  // namespace emberglass::platform::look
