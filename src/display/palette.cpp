#include "display/palette.h"

#include "platform/pc/pc.h"

namespace emberglass::display {
namespace {

constexpr int fade_steps = 64;

// The 64 steps of a fade: 8.8 accumulators in signed 16 bits that wrap, the intensity to write
// in their high byte. For every start value v the output after step k is floor(v * k / 64)
// (up) or floor(v * (64 - k) / 64) (down), even where the accumulator wraps past 32767.
void run_fade(std::array<std::int16_t, 768>& accumulator, const std::array<std::int16_t, 768>& step, int delay)
{
    Palette output{};
    for (int n = 0; n < fade_steps; ++n) {
        for (std::size_t c = 0; c < output.size(); ++c) {
            accumulator[c] = static_cast<std::int16_t>(accumulator[c] + step[c]);
            output[c] = static_cast<std::uint8_t>(accumulator[c] >> 8);
        }
        for (int wait = 0; wait < delay; ++wait) {
            wait_retrace();
        }
        set_palette(output);
    }
}

}  // namespace

void load_palette()
{
    // A short file is accepted: what it lacks stays black. A file that cannot be read is not short.
    const platform::FileRead file =
        platform::read_input_file(platform::InputFile::palette, palette_file_name, palettes.palette_buffer);
    if (file.status != platform::FileStatus::read) {
        platform::console_write("ERROR: Couldn't load palette data\n");
        platform::exit_process(1);
    }
    palettes.target_palette = palettes.palette_buffer;
}

void fade_in(const Palette& target, int delay)
{
    std::array<std::int16_t, 768> accumulator{};
    std::array<std::int16_t, 768> step{};
    for (std::size_t c = 0; c < step.size(); ++c) {
        step[c] = static_cast<std::int16_t>((target[c] * 256) / fade_steps);
    }
    run_fade(accumulator, step, delay);
}

void fade_out(int delay)
{
    Palette current{};
    get_palette(current);
    std::array<std::int16_t, 768> accumulator{};
    std::array<std::int16_t, 768> step{};
    for (std::size_t c = 0; c < step.size(); ++c) {
        accumulator[c] = static_cast<std::int16_t>(current[c] * 256);
        step[c] = static_cast<std::int16_t>((current[c] * 256) / -fade_steps);
    }
    run_fade(accumulator, step, delay);
}

}  // namespace emberglass::display
