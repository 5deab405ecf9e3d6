#include "fire/fire.h"

#include <algorithm>
#include <array>

#include "basics/lane_sets.h"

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
// One build of it for each lane set (basics/lane_sets.h); only integer sums and shifts, so all
// give the same bytes.
namespace {

// Each build's blocks: `columns` columns as 16-bit sums, loaded from bytes, added across three
// neighbours, and their mean stored as bytes. Means are at most 2040 / 8 = 255: the packs
// saturate nothing.
struct PortableLanes {
    static constexpr int columns = 1;
    using Sums = int;
    static Sums widen(const std::uint8_t* cells) { return *cells; }
    static Sums add(Sums a, Sums b) { return a + b; }
    static Sums subtract(Sums a, Sums b) { return a - b; }
    static void store_eighth(std::uint8_t* to, Sums sum) { *to = static_cast<std::uint8_t>(sum >> 3); }
};

#if defined(EMBERGLASS_X86_LANES)
struct Sse2Lanes {
    static constexpr int columns = 16;
    struct Sums {
        __m128i low, high;
    };
    static Sums widen(const std::uint8_t* cells)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
        const __m128i zero = _mm_setzero_si128();
        return {_mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero)};
    }
    static Sums add(const Sums& a, const Sums& b)
    {
        return {_mm_add_epi16(a.low, b.low), _mm_add_epi16(a.high, b.high)};
    }
    static Sums subtract(const Sums& a, const Sums& b)
    {
        return {_mm_sub_epi16(a.low, b.low), _mm_sub_epi16(a.high, b.high)};
    }
    static void store_eighth(std::uint8_t* to, const Sums& sum)
    {
        const __m128i mean = _mm_packus_epi16(_mm_srli_epi16(sum.low, 3), _mm_srli_epi16(sum.high, 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), mean);
    }
};

struct Avx2Lanes {
    static constexpr int columns = 32;
    struct Sums {
        __m256i low, high;
    };
    [[gnu::target("avx2")]] static Sums widen(const std::uint8_t* cells)
    {
        return {_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells))),
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + 16)))};
    }
    [[gnu::target("avx2")]] static Sums add(const Sums& a, const Sums& b)
    {
        return {_mm256_add_epi16(a.low, b.low), _mm256_add_epi16(a.high, b.high)};
    }
    [[gnu::target("avx2")]] static Sums subtract(const Sums& a, const Sums& b)
    {
        return {_mm256_sub_epi16(a.low, b.low), _mm256_sub_epi16(a.high, b.high)};
    }
    // The pack works within each 128-bit half; the permutation puts the halves in order.
    [[gnu::target("avx2")]] static void store_eighth(std::uint8_t* to, const Sums& sum)
    {
        const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(sum.low, 3), _mm256_srli_epi16(sum.high, 3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_permute4x64_epi64(packed, 0xD8));
    }
};

struct Avx512Lanes {
    static constexpr int columns = 64;
    struct Sums {
        __m512i low, high;
    };
    [[gnu::target("avx512f,avx512bw")]] static Sums widen(const std::uint8_t* cells)
    {
        return {_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells))),
                _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells + 32)))};
    }
    [[gnu::target("avx512f,avx512bw")]] static Sums add(const Sums& a, const Sums& b)
    {
        return {_mm512_add_epi16(a.low, b.low), _mm512_add_epi16(a.high, b.high)};
    }
    [[gnu::target("avx512f,avx512bw")]] static Sums subtract(const Sums& a, const Sums& b)
    {
        return {_mm512_sub_epi16(a.low, b.low), _mm512_sub_epi16(a.high, b.high)};
    }
    // The pack works within each 128-bit quarter; the permutation puts the quarters' eight-byte
    // halves in order.
    [[gnu::target("avx512f,avx512bw")]] static void store_eighth(std::uint8_t* to,
                                                                                     const Sums& sum)
    {
        const __m512i packed = _mm512_packus_epi16(_mm512_srli_epi16(sum.low, 3), _mm512_srli_epi16(sum.high, 3));
        _mm512_storeu_si512(to, _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), packed));
    }
};

#endif

#if defined(EMBERGLASS_WASM_LANES)
struct Wasm128Lanes {
    static constexpr int columns = 16;
    struct Sums {
        v128_t low, high;
    };
    static Sums widen(const std::uint8_t* cells)
    {
        const v128_t bytes = wasm_v128_load(cells);
        return {wasm_u16x8_extend_low_u8x16(bytes), wasm_u16x8_extend_high_u8x16(bytes)};
    }
    static Sums add(const Sums& a, const Sums& b)
    {
        return {wasm_i16x8_add(a.low, b.low), wasm_i16x8_add(a.high, b.high)};
    }
    static Sums subtract(const Sums& a, const Sums& b)
    {
        return {wasm_i16x8_sub(a.low, b.low), wasm_i16x8_sub(a.high, b.high)};
    }
    static void store_eighth(std::uint8_t* to, const Sums& sum)
    {
        wasm_v128_store(to, wasm_u8x16_narrow_i16x8(wasm_u16x8_shr(sum.low, 3), wasm_u16x8_shr(sum.high, 3)));
    }
};
#endif

// The sums of each cell's three neighbours across a row.
template <class Lanes>
[[gnu::always_inline]] inline typename Lanes::Sums across(const std::uint8_t* cells)
{
    return Lanes::add(Lanes::add(Lanes::widen(cells - 1), Lanes::widen(cells)), Lanes::widen(cells + 1));
}

// The spread in blocks of Lanes::columns from column 1 on. Each build inlines all of it, so that
// each is compiled for its own instruction set (always, so that no function without a target
// passes a vector register, even unoptimised).
template <class Lanes>
[[gnu::always_inline]] inline void spread_in_blocks(std::uint8_t* map, const std::uint8_t* work)
{
    using Sums = typename Lanes::Sums;
    constexpr int last_start = fire_size - 1 - Lanes::columns;
    for (int block = 1;; block += Lanes::columns) {
        const int j = std::min(block, last_start);
        Sums upper = across<Lanes>(work + fire_size + j);
        Sums middle = across<Lanes>(work + 2 * fire_size + j);
        for (int i = 1; i < fire_size - 1; ++i) {
            const Sums lower = across<Lanes>(work + (i + 2) * fire_size + j);  // row 128: the zero row
            const Sums centre = Lanes::widen(work + (i + 1) * fire_size + j);
            Lanes::store_eighth(map + i * fire_size + j,
                                Lanes::subtract(Lanes::add(Lanes::add(upper, middle), lower), centre));
            upper = middle;
            middle = lower;
        }
        if (j == last_start) {
            return;
        }
    }
}

// Each build inlines all of the above (flatten) for its own instruction set.
[[gnu::flatten]] void spread_heat_portable(std::uint8_t* map, const std::uint8_t* work)
{
    spread_in_blocks<PortableLanes>(map, work);
}

#if defined(EMBERGLASS_X86_LANES)
[[gnu::flatten]] void spread_heat_sse2(std::uint8_t* map, const std::uint8_t* work)
{
    spread_in_blocks<Sse2Lanes>(map, work);
}

[[gnu::target("avx2"), gnu::flatten]] void spread_heat_avx2(std::uint8_t* map, const std::uint8_t* work)
{
    spread_in_blocks<Avx2Lanes>(map, work);
}

[[gnu::target("avx512f,avx512bw"), gnu::flatten]] void spread_heat_avx512(std::uint8_t* map, const std::uint8_t* work)
{
    spread_in_blocks<Avx512Lanes>(map, work);
}
#endif

#if defined(EMBERGLASS_WASM_LANES)
[[gnu::flatten]] void spread_heat_wasm128(std::uint8_t* map, const std::uint8_t* work)
{
    spread_in_blocks<Wasm128Lanes>(map, work);
}
#endif

void spread_heat(std::uint8_t* map, const std::uint8_t* work)
{
    switch (lane_set_in_use()) {
#if defined(EMBERGLASS_X86_LANES)
    case LaneSet::avx512:
        return spread_heat_avx512(map, work);
    case LaneSet::avx2:
        return spread_heat_avx2(map, work);
    case LaneSet::sse2:
        return spread_heat_sse2(map, work);
#endif
#if defined(EMBERGLASS_WASM_LANES)
    case LaneSet::wasm128:
        return spread_heat_wasm128(map, work);
#endif
    default:
        return spread_heat_portable(map, work);
    }
}

}  // namespace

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
