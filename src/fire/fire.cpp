#include "fire/fire.h"

#include <algorithm>
#include <array>
#if defined(__x86_64__) && defined(__GNUC__)
#if !defined(__clang__)
// GCC 12 warns of an uninitialized operand inside its own AVX-512 permutations.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

namespace emberglass::fire {
namespace {

constexpr int hot_spots_per_generation = 11;
constexpr int hot_spot_width = 3;
constexpr std::uint8_t hot_spot_value = 255;
constexpr int hot_spot_columns = fire_size - 4;  // left columns 0..123
constexpr int hot_band_top = 94;                 // rows 94, 95 and 96
constexpr int hot_band_rows = 3;

}  // namespace

int next_random(FireState& fire)
{
    fire.random_state = fire.random_state * 1103515245u + 12345u;
    return static_cast<int>((fire.random_state >> 16) & 0x7FFFu);
}

// Heat climbs one row: cell (i, j) becomes the mean of the eight cells around (i + 1, j) of the
// working copy. Rows 0 and 127 and columns 0 and 127 are never written. Down each block of
// columns, the sum of three neighbours across one row of the working copy serves three rows of
// the map: the nine cells around (i + 1, j) are those sums for rows i, i + 1 and i + 2, less the
// middle cell. Columns 1..126 are whole blocks, the last one starting early enough to end at
// column 126 and writing again, with the same bytes, columns the one before it wrote.
// Three builds of it, SSE2 (every x86-64), AVX2 and AVX-512, chosen at start-up; only integer
// sums and shifts, so all give the same bytes.
#if defined(__x86_64__) && defined(__GNUC__)

// 16 columns as 16-bit sums.
struct Sums16 {
    __m128i low, high;
};

[[gnu::always_inline]] inline Sums16 widen16(const std::uint8_t* cells)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
    const __m128i zero = _mm_setzero_si128();
    return {_mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero)};
}

[[gnu::always_inline]] inline Sums16 across16(const std::uint8_t* cells)
{
    const Sums16 a = widen16(cells - 1), b = widen16(cells), c = widen16(cells + 1);
    return {_mm_add_epi16(_mm_add_epi16(a.low, b.low), c.low), _mm_add_epi16(_mm_add_epi16(a.high, b.high), c.high)};
}

void spread_heat_sse2(std::uint8_t* map, const std::uint8_t* work)
{
    constexpr std::array<int, 8> starts{1, 17, 33, 49, 65, 81, 97, fire_size - 1 - 16};
    for (const int j : starts) {
        Sums16 upper = across16(work + fire_size + j);
        Sums16 middle = across16(work + 2 * fire_size + j);
        for (int i = 1; i < fire_size - 1; ++i) {
            const Sums16 lower = across16(work + (i + 2) * fire_size + j);  // row 128: the zero row
            const Sums16 centre = widen16(work + (i + 1) * fire_size + j);
            const __m128i low = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(upper.low, middle.low), lower.low), centre.low);
            const __m128i high =
                _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(upper.high, middle.high), lower.high), centre.high);
            // At most 2040 / 8 = 255: the pack saturates nothing.
            const __m128i mean = _mm_packus_epi16(_mm_srli_epi16(low, 3), _mm_srli_epi16(high, 3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(map + i * fire_size + j), mean);
            upper = middle;
            middle = lower;
        }
    }
}

// 32 columns as 16-bit sums.
struct Sums32 {
    __m256i low, high;
};

[[gnu::target("avx2"), gnu::always_inline]] inline Sums32 widen32(const std::uint8_t* cells)
{
    return {_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells))),
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + 16)))};
}

[[gnu::target("avx2"), gnu::always_inline]] inline Sums32 across32(const std::uint8_t* cells)
{
    const Sums32 a = widen32(cells - 1), b = widen32(cells), c = widen32(cells + 1);
    return {_mm256_add_epi16(_mm256_add_epi16(a.low, b.low), c.low),
            _mm256_add_epi16(_mm256_add_epi16(a.high, b.high), c.high)};
}

[[gnu::target("avx2")]] void spread_heat_avx2(std::uint8_t* map, const std::uint8_t* work)
{
    constexpr std::array<int, 4> starts{1, 33, 65, fire_size - 1 - 32};
    for (const int j : starts) {
        Sums32 upper = across32(work + fire_size + j);
        Sums32 middle = across32(work + 2 * fire_size + j);
        for (int i = 1; i < fire_size - 1; ++i) {
            const Sums32 lower = across32(work + (i + 2) * fire_size + j);  // row 128: the zero row
            const Sums32 centre = widen32(work + (i + 1) * fire_size + j);
            const __m256i low =
                _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(upper.low, middle.low), lower.low), centre.low);
            const __m256i high = _mm256_sub_epi16(
                _mm256_add_epi16(_mm256_add_epi16(upper.high, middle.high), lower.high), centre.high);
            // The pack works within each 128-bit half; the permutation puts the halves in order.
            const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(low, 3), _mm256_srli_epi16(high, 3));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(map + i * fire_size + j),
                                _mm256_permute4x64_epi64(packed, 0xD8));
            upper = middle;
            middle = lower;
        }
    }
}

// 64 columns as 16-bit sums.
struct Sums64 {
    __m512i low, high;
};

[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline Sums64 widen64(const std::uint8_t* cells)
{
    return {_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells))),
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells + 32)))};
}

[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline Sums64 across64(const std::uint8_t* cells)
{
    const Sums64 a = widen64(cells - 1), b = widen64(cells), c = widen64(cells + 1);
    return {_mm512_add_epi16(_mm512_add_epi16(a.low, b.low), c.low),
            _mm512_add_epi16(_mm512_add_epi16(a.high, b.high), c.high)};
}

[[gnu::target("avx512f,avx512bw")]] void spread_heat_avx512(std::uint8_t* map, const std::uint8_t* work)
{
    constexpr std::array<int, 2> starts{1, fire_size - 1 - 64};
    for (const int j : starts) {
        Sums64 upper = across64(work + fire_size + j);
        Sums64 middle = across64(work + 2 * fire_size + j);
        for (int i = 1; i < fire_size - 1; ++i) {
            const Sums64 lower = across64(work + (i + 2) * fire_size + j);  // row 128: the zero row
            const Sums64 centre = widen64(work + (i + 1) * fire_size + j);
            const __m512i low =
                _mm512_sub_epi16(_mm512_add_epi16(_mm512_add_epi16(upper.low, middle.low), lower.low), centre.low);
            const __m512i high = _mm512_sub_epi16(
                _mm512_add_epi16(_mm512_add_epi16(upper.high, middle.high), lower.high), centre.high);
            // As in the AVX2 build: the pack works within each 128-bit quarter, the permutation
            // puts the quarters' eight-byte halves in order.
            const __m512i packed = _mm512_packus_epi16(_mm512_srli_epi16(low, 3), _mm512_srli_epi16(high, 3));
            _mm512_storeu_si512(map + i * fire_size + j,
                                _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), packed));
            upper = middle;
            middle = lower;
        }
    }
}

void spread_heat(std::uint8_t* map, const std::uint8_t* work)
{
    static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx512) {
        spread_heat_avx512(map, work);
    } else if (avx2) {
        spread_heat_avx2(map, work);
    } else {
        spread_heat_sse2(map, work);
    }
}

#else

void spread_heat(std::uint8_t* map, const std::uint8_t* work)
{
    for (int i = 1; i < fire_size - 1; ++i) {
        const std::uint8_t* above = work + i * fire_size;
        const std::uint8_t* middle = above + fire_size;
        const std::uint8_t* below = middle + fire_size;  // row 128 is the zero row after the block
        std::uint8_t* out = map + i * fire_size;
        for (int j = 1; j < fire_size - 1; ++j) {
            const int sum = above[j - 1] + above[j] + above[j + 1] + middle[j - 1] + middle[j + 1] + below[j - 1] +
                            below[j] + below[j + 1];
            out[j] = static_cast<std::uint8_t>(sum >> 3);
        }
    }
}

#endif

void update_fire(FireState& fire)
{
    std::uint8_t* const map = fire.block.data();
    std::uint8_t* const work = map + fire_bytes;
    std::copy_n(map, fire_bytes, work);

    for (int spot = 0; spot < hot_spots_per_generation; ++spot) {
        const int column = next_random(fire) % hot_spot_columns;
        for (int row = hot_band_top; row < hot_band_top + hot_band_rows; ++row) {
            std::fill_n(work + row * fire_size + column, hot_spot_width, hot_spot_value);
        }
    }
    spread_heat(map, work);
}

}  // namespace emberglass::fire
