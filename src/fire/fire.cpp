#include "fire/fire.h"

#include <algorithm>

namespace emberglass::fire {
namespace {

constexpr int hot_spots_per_generation = 11;
constexpr int hot_spot_width = 3;
constexpr std::uint8_t hot_spot_value = 255;
constexpr int hot_spot_columns = fire_size - 4;  // left columns 0..123
constexpr int hot_band_top = 94;                 // rows 94, 95 and 96
constexpr int hot_band_rows = 3;

}  // namespace

int next_random()
{
    fire.random_state = fire.random_state * 1103515245u + 12345u;
    return static_cast<int>((fire.random_state >> 16) & 0x7FFFu);
}

// The spread is a plain byte loop that the compiler vectorises: with SSE2 on every x86-64,
// and twice as wide where the processor has AVX2, chosen once at start-up. Both give the same
// bytes: the loop has only integer sums and shifts.
#if defined(__x86_64__) && defined(__GNUC__)
#define EMBERGLASS_WIDEST_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define EMBERGLASS_WIDEST_VECTORS
#endif

EMBERGLASS_WIDEST_VECTORS void update_fire()
{
    std::uint8_t* const map = fire.block.data();
    std::uint8_t* const work = map + fire_bytes;
    std::copy_n(map, fire_bytes, work);

    for (int spot = 0; spot < hot_spots_per_generation; ++spot) {
        const int column = next_random() % hot_spot_columns;
        for (int row = hot_band_top; row < hot_band_top + hot_band_rows; ++row) {
            std::fill_n(work + row * fire_size + column, hot_spot_width, hot_spot_value);
        }
    }

    // Heat climbs one row: cell (i, j) becomes the mean of the eight cells around (i + 1, j)
    // of the working copy. Rows 0 and 127 and columns 0 and 127 are never written.
    for (int i = 1; i < fire_size - 1; ++i) {
        const std::uint8_t* above = work + i * fire_size;
        const std::uint8_t* middle = above + fire_size;
        const std::uint8_t* below = middle + fire_size;  // row 128 is the zero row after the block
        std::uint8_t* out = map + i * fire_size;
        for (int j = 1; j < fire_size - 1; ++j) {
            const int sum = above[j - 1] + above[j] + above[j + 1] + middle[j - 1] + middle[j + 1] + below[j - 1] +
                            below[j] + below[j + 1];
            out[j] = static_cast<std::uint8_t>(sum >> 3);  // at most 2040 / 8 = 255
        }
    }
}

}  // namespace emberglass::fire
