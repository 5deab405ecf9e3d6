// The lanes of 32-bit integers that the rasterizer is written over, one struct per lane set:
// `width` lanes of wrapping 32-bit arithmetic, shifts, comparisons, choices by mask, words[at[k]]
// in lane k (`gather`), and the one operation that leaves the integers, a quotient truncated
// toward zero done in doubles (or, for small numerators, in floats: `small_quotient`, whose count
// of 0 gives, without trapping, a value that nothing uses). Loads and stores take any address: on
// the processors with these sets an aligned address costs nothing more that way. Records of
// eight words go into and out of the lanes by `store_lanes` and `load_lanes`, lane k's to and
// from to[k]. Each set also says how many of its stores queue_row makes per turn of its loop
// (`row_stores`): enough to cover most spans in one turn, so that the turn count rarely varies;
// and whether it has `transpose` and `lane` for four lanes (`transposes`), which lets a row's
// first columns be worked out before its record is written. Knows nothing of triangles.
#pragma once

#include <cstdint>

#include "basics/lane_sets.h"

// The algorithms over these lanes are templates without a target of their own that pass vectors
// by value; GCC notes that the calling convention of such a call differs with AVX. Each is
// always inlined into its lane set's build, even unoptimised, so no such call is made.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace emberglass::render::lanes {

// One lane: the plain C++ of every set, and what runs where there are no vector lanes.
struct Portable {
    static constexpr int width = 1;
    static constexpr int row_stores = 1;
    static constexpr bool transposes = false;
    struct Int {
        std::int32_t value;
        friend Int operator+(Int a, Int b) { return {wrap(std::uint32_t(a.value) + std::uint32_t(b.value))}; }
        friend Int operator-(Int a, Int b) { return {wrap(std::uint32_t(a.value) - std::uint32_t(b.value))}; }
        friend Int operator*(Int a, Int b) { return {wrap(std::uint32_t(a.value) * std::uint32_t(b.value))}; }
        friend Int operator&(Int a, Int b) { return {a.value & b.value}; }
        friend Int operator|(Int a, Int b) { return {a.value | b.value}; }
    };
    using Mask = bool;
    static constexpr std::int32_t wrap(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }
    static Int all(std::int32_t value) { return {value}; }
    static Int first_lanes() { return {0}; }
    static Int load(const std::int32_t* from) { return {*from}; }
    static Int gather(const std::int32_t* words, const std::int32_t* at) { return {words[*at]}; }
    static void store(std::int32_t* to, Int lanes) { *to = lanes.value; }
    static void store(std::uint32_t* to, Int lanes) { *to = static_cast<std::uint32_t>(lanes.value); }
    template <int bits>
    static Int shift_left(Int a)
    {
        return {wrap(static_cast<std::uint32_t>(a.value) << bits)};
    }
    template <int bits>
    static Int shift_right(Int a)  // arithmetic
    {
        return {a.value >> bits};
    }
    template <int bits>
    static Int shift_right_logical(Int a)
    {
        return {wrap(static_cast<std::uint32_t>(a.value) >> bits)};
    }
    static Int min(Int a, Int b) { return {a.value < b.value ? a.value : b.value}; }
    static Int max(Int a, Int b) { return {a.value > b.value ? a.value : b.value}; }
    static Int non_negative(Int a) { return {a.value < 0 ? 0 : a.value}; }  // max(a, 0)
    static Mask less(Int a, Int b) { return a.value < b.value; }
    static Mask equal(Int a, Int b) { return a.value == b.value; }
    static Mask either(Mask a, Mask b) { return a || b; }
    static bool any(Mask mask) { return mask; }
    static Int only(Mask mask, Int a) { return {mask ? a.value : 0}; }
    static Int select(Mask mask, Int set, Int clear) { return mask ? set : clear; }
    static Int quotient(Int n, Int count)
    {
        return {static_cast<std::int32_t>(static_cast<double>(n.value) / static_cast<double>(count.value))};
    }
    // Lane k of the eight registers into the eight words at to[k], and back.
    static void store_lanes(std::int32_t* const* to, const Int (&lanes)[8])
    {
        for (int j = 0; j < 8; ++j) {
            to[0][j] = lanes[j].value;
        }
    }
    static void load_lanes(const std::int32_t* const* from, Int* lanes)
    {
        for (int j = 0; j < 8; ++j) {
            lanes[j].value = from[0][j];
        }
    }
    static Int small_quotient(Int n, Int count)  // a count of 0 gives 0
    {
        return {count.value == 0
                    ? 0
                    : static_cast<std::int32_t>(static_cast<float>(n.value) / static_cast<float>(count.value))};
    }
};

// Records of eight words into and out of four lanes, for the sets with `transpose`: lane k of
// the eight registers to and from the eight words at to[k], by two transpositions.
template <class L>
void store_by_fours(std::int32_t* const* to, const typename L::Int (&lanes)[8])
{
    for (int half = 0; half < 8; half += 4) {
        typename L::Int a = lanes[half], b = lanes[half + 1], c = lanes[half + 2], d = lanes[half + 3];
        L::transpose(a, b, c, d);
        L::store(to[0] + half, a);
        L::store(to[1] + half, b);
        L::store(to[2] + half, c);
        L::store(to[3] + half, d);
    }
}

template <class L>
void load_by_fours(const std::int32_t* const* from, typename L::Int* lanes)
{
    for (int half = 0; half < 8; half += 4) {
        typename L::Int a = L::load(from[0] + half), b = L::load(from[1] + half);
        typename L::Int c = L::load(from[2] + half), d = L::load(from[3] + half);
        L::transpose(a, b, c, d);
        lanes[half] = a;
        lanes[half + 1] = b;
        lanes[half + 2] = c;
        lanes[half + 3] = d;
    }
}

#if defined(EMBERGLASS_X86_LANES)
// Four lanes in the 128-bit registers of every x86-64. SSE2 has no 32-bit product, minimum,
// maximum or blend: they are made of what it has.
struct Sse2 {
    static constexpr int width = 4;
    static constexpr int row_stores = 2;
    static constexpr bool transposes = true;
    struct Int {
        __m128i bits;
        friend Int operator+(Int a, Int b) { return {_mm_add_epi32(a.bits, b.bits)}; }
        friend Int operator-(Int a, Int b) { return {_mm_sub_epi32(a.bits, b.bits)}; }
        // The even lanes' and the odd lanes' 64-bit products, their low halves put back in order.
        friend Int operator*(Int a, Int b)
        {
            const __m128i even = _mm_mul_epu32(a.bits, b.bits);
            const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a.bits, 32), _mm_srli_epi64(b.bits, 32));
            return {_mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08))};
        }
        friend Int operator&(Int a, Int b) { return {_mm_and_si128(a.bits, b.bits)}; }
        friend Int operator|(Int a, Int b) { return {_mm_or_si128(a.bits, b.bits)}; }
    };
    using Mask = __m128i;  // all ones in a lane that is set
    static Int all(std::int32_t value) { return {_mm_set1_epi32(value)}; }
    static Int first_lanes() { return {_mm_setr_epi32(0, 1, 2, 3)}; }
    static Int load(const std::int32_t* from) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(from))}; }
    static Int gather(const std::int32_t* words, const std::int32_t* at)
    {
        return {_mm_setr_epi32(words[at[0]], words[at[1]], words[at[2]], words[at[3]])};
    }
    static void store(std::int32_t* to, Int lanes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), lanes.bits); }
    static void store(std::uint32_t* to, Int lanes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), lanes.bits); }
    template <int bits>
    static Int shift_left(Int a)
    {
        return {_mm_slli_epi32(a.bits, bits)};
    }
    template <int bits>
    static Int shift_right(Int a)
    {
        return {_mm_srai_epi32(a.bits, bits)};
    }
    template <int bits>
    static Int shift_right_logical(Int a)
    {
        return {_mm_srli_epi32(a.bits, bits)};
    }
    static Int select(Mask mask, Int set, Int clear)
    {
        return {_mm_or_si128(_mm_and_si128(mask, set.bits), _mm_andnot_si128(mask, clear.bits))};
    }
    static Int min(Int a, Int b) { return select(_mm_cmpgt_epi32(a.bits, b.bits), b, a); }
    static Int max(Int a, Int b) { return select(_mm_cmpgt_epi32(a.bits, b.bits), a, b); }
    static Int non_negative(Int a) { return {_mm_andnot_si128(_mm_srai_epi32(a.bits, 31), a.bits)}; }
    static Mask less(Int a, Int b) { return _mm_cmplt_epi32(a.bits, b.bits); }
    static Mask equal(Int a, Int b) { return _mm_cmpeq_epi32(a.bits, b.bits); }
    static Mask either(Mask a, Mask b) { return _mm_or_si128(a, b); }
    static bool any(Mask mask) { return _mm_movemask_epi8(mask) != 0; }
    static Int only(Mask mask, Int a) { return {_mm_and_si128(mask, a.bits)}; }
    static Int quotient(Int n, Int count)
    {
        const auto half = [](__m128i numerator, __m128i divisor) {
            return _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(numerator), _mm_cvtepi32_pd(divisor)));
        };
        const __m128i low = half(n.bits, count.bits);
        const __m128i high = half(_mm_shuffle_epi32(n.bits, 0xEE), _mm_shuffle_epi32(count.bits, 0xEE));
        return {_mm_unpacklo_epi64(low, high)};
    }
    static Int small_quotient(Int n, Int count)
    {
        return {_mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n.bits), _mm_cvtepi32_ps(count.bits)))};
    }
    // Lane k of register j becomes lane j of register k.
    static void transpose(Int& a, Int& b, Int& c, Int& d)
    {
        const __m128i ab_low = _mm_unpacklo_epi32(a.bits, b.bits), ab_high = _mm_unpackhi_epi32(a.bits, b.bits);
        const __m128i cd_low = _mm_unpacklo_epi32(c.bits, d.bits), cd_high = _mm_unpackhi_epi32(c.bits, d.bits);
        a.bits = _mm_unpacklo_epi64(ab_low, cd_low);
        b.bits = _mm_unpackhi_epi64(ab_low, cd_low);
        c.bits = _mm_unpacklo_epi64(ab_high, cd_high);
        d.bits = _mm_unpackhi_epi64(ab_high, cd_high);
    }
    template <int k>
    static Int lane(Int a)  // lane k in every lane
    {
        return {_mm_shuffle_epi32(a.bits, k * 0x55)};
    }
    // Lane k of the eight registers into the eight words at to[k], and back: two transpositions.
    static void store_lanes(std::int32_t* const* to, const Int (&lanes)[8]) { store_by_fours<Sse2>(to, lanes); }
    static void load_lanes(const std::int32_t* const* from, Int* lanes) { load_by_fours<Sse2>(from, lanes); }
};

// Eight lanes. Every function carries its target: the rasterizer's AVX2 build inlines them all.
struct Avx2 {
    static constexpr int width = 8;
    static constexpr int row_stores = 2;
    static constexpr bool transposes = false;
    struct Int {
        __m256i bits;
        [[gnu::target("avx2")]] friend Int operator+(Int a, Int b) { return {_mm256_add_epi32(a.bits, b.bits)}; }
        [[gnu::target("avx2")]] friend Int operator-(Int a, Int b) { return {_mm256_sub_epi32(a.bits, b.bits)}; }
        [[gnu::target("avx2")]] friend Int operator*(Int a, Int b) { return {_mm256_mullo_epi32(a.bits, b.bits)}; }
        [[gnu::target("avx2")]] friend Int operator&(Int a, Int b) { return {_mm256_and_si256(a.bits, b.bits)}; }
        [[gnu::target("avx2")]] friend Int operator|(Int a, Int b) { return {_mm256_or_si256(a.bits, b.bits)}; }
    };
    // A struct, as Int is: a bare 256-bit vector may not pass through the templates, which Clang
    // compiles without AVX before it inlines them.
    struct Mask {
        __m256i bits;
    };
    [[gnu::target("avx2")]] static Int all(std::int32_t value) { return {_mm256_set1_epi32(value)}; }
    [[gnu::target("avx2")]] static Int first_lanes() { return {_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)}; }
    [[gnu::target("avx2")]] static Int load(const std::int32_t* from)
    {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from))};
    }
    [[gnu::target("avx2")]] static Int gather(const std::int32_t* words, const std::int32_t* at)
    {
        return {_mm256_i32gather_epi32(words, load(at).bits, 4)};
    }
    [[gnu::target("avx2")]] static void store(std::int32_t* to, Int lanes)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), lanes.bits);
    }
    [[gnu::target("avx2")]] static void store(std::uint32_t* to, Int lanes)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), lanes.bits);
    }
    template <int bits>
    [[gnu::target("avx2")]] static Int shift_left(Int a)
    {
        return {_mm256_slli_epi32(a.bits, bits)};
    }
    template <int bits>
    [[gnu::target("avx2")]] static Int shift_right(Int a)
    {
        return {_mm256_srai_epi32(a.bits, bits)};
    }
    template <int bits>
    [[gnu::target("avx2")]] static Int shift_right_logical(Int a)
    {
        return {_mm256_srli_epi32(a.bits, bits)};
    }
    [[gnu::target("avx2")]] static Int min(Int a, Int b) { return {_mm256_min_epi32(a.bits, b.bits)}; }
    [[gnu::target("avx2")]] static Int max(Int a, Int b) { return {_mm256_max_epi32(a.bits, b.bits)}; }
    [[gnu::target("avx2")]] static Int non_negative(Int a) { return max(a, all(0)); }
    [[gnu::target("avx2")]] static Mask less(Int a, Int b) { return {_mm256_cmpgt_epi32(b.bits, a.bits)}; }
    [[gnu::target("avx2")]] static Mask equal(Int a, Int b) { return {_mm256_cmpeq_epi32(a.bits, b.bits)}; }
    [[gnu::target("avx2")]] static Mask either(Mask a, Mask b) { return {_mm256_or_si256(a.bits, b.bits)}; }
    [[gnu::target("avx2")]] static bool any(Mask mask) { return _mm256_movemask_epi8(mask.bits) != 0; }
    [[gnu::target("avx2")]] static Int only(Mask mask, Int a) { return {_mm256_and_si256(mask.bits, a.bits)}; }
    [[gnu::target("avx2")]] static Int select(Mask mask, Int set, Int clear)
    {
        return {_mm256_blendv_epi8(clear.bits, set.bits, mask.bits)};
    }
    [[gnu::target("avx2")]] static __m128i half_quotient(__m128i numerator, __m128i divisor)
    {
        return _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(numerator), _mm256_cvtepi32_pd(divisor)));
    }
    [[gnu::target("avx2")]] static Int quotient(Int n, Int count)
    {
        const auto half = half_quotient;
        const __m128i low = half(_mm256_castsi256_si128(n.bits), _mm256_castsi256_si128(count.bits));
        const __m128i high = half(_mm256_extracti128_si256(n.bits, 1), _mm256_extracti128_si256(count.bits, 1));
        return {_mm256_set_m128i(high, low)};
    }
    [[gnu::target("avx2")]] static Int small_quotient(Int n, Int count)
    {
        return {_mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n.bits), _mm256_cvtepi32_ps(count.bits)))};
    }
    // Lane k of register j becomes lane j of register k, for eight registers.
    [[gnu::target("avx2")]] static void transpose(__m256i (&r)[8])
    {
        __m256i pairs[8], quads[8];
        for (int j = 0; j < 8; j += 2) {
            pairs[j] = _mm256_unpacklo_epi32(r[j], r[j + 1]);
            pairs[j + 1] = _mm256_unpackhi_epi32(r[j], r[j + 1]);
        }
        for (int j = 0; j < 8; j += 4) {
            quads[j] = _mm256_unpacklo_epi64(pairs[j], pairs[j + 2]);
            quads[j + 1] = _mm256_unpackhi_epi64(pairs[j], pairs[j + 2]);
            quads[j + 2] = _mm256_unpacklo_epi64(pairs[j + 1], pairs[j + 3]);
            quads[j + 3] = _mm256_unpackhi_epi64(pairs[j + 1], pairs[j + 3]);
        }
        // quads[q] holds lanes q and q + 4 of registers 0..3, quads[q + 4] those of registers 4..7.
        for (int q = 0; q < 4; ++q) {
            r[q] = _mm256_permute2x128_si256(quads[q], quads[q + 4], 0x20);
            r[q + 4] = _mm256_permute2x128_si256(quads[q], quads[q + 4], 0x31);
        }
    }
    // Lane k of the eight registers into the eight words at to[k], and back.
    [[gnu::target("avx2")]] static void store_lanes(std::int32_t* const* to, const Int (&lanes)[8])
    {
        __m256i r[8];
        for (int j = 0; j < 8; ++j) {
            r[j] = lanes[j].bits;
        }
        transpose(r);
        for (int k = 0; k < 8; ++k) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to[k]), r[k]);
        }
    }
    [[gnu::target("avx2")]] static void load_lanes(const std::int32_t* const* from, Int* lanes)
    {
        __m256i r[8];
        for (int k = 0; k < 8; ++k) {
            r[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from[k]));
        }
        transpose(r);
        for (int j = 0; j < 8; ++j) {
            lanes[j].bits = r[j];
        }
    }
};

// Sixteen lanes, with masks in their own registers.
struct Avx512 {
    static constexpr int width = 16;
    static constexpr int row_stores = 1;
    static constexpr bool transposes = false;
    struct Int {
        __m512i bits;
        [[gnu::target("avx512f")]] friend Int operator+(Int a, Int b) { return {_mm512_add_epi32(a.bits, b.bits)}; }
        [[gnu::target("avx512f")]] friend Int operator-(Int a, Int b) { return {_mm512_sub_epi32(a.bits, b.bits)}; }
        [[gnu::target("avx512f")]] friend Int operator*(Int a, Int b) { return {_mm512_mullo_epi32(a.bits, b.bits)}; }
        [[gnu::target("avx512f")]] friend Int operator&(Int a, Int b) { return {_mm512_and_si512(a.bits, b.bits)}; }
        [[gnu::target("avx512f")]] friend Int operator|(Int a, Int b) { return {_mm512_or_si512(a.bits, b.bits)}; }
    };
    using Mask = __mmask16;
    [[gnu::target("avx512f")]] static Int all(std::int32_t value) { return {_mm512_set1_epi32(value)}; }
    [[gnu::target("avx512f")]] static Int first_lanes()
    {
        return {_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)};
    }
    [[gnu::target("avx512f")]] static Int load(const std::int32_t* from) { return {_mm512_loadu_si512(from)}; }
    [[gnu::target("avx512f")]] static Int gather(const std::int32_t* words, const std::int32_t* at)
    {
        // Unoptimised, GCC 12 spells the gather as a macro that converts its all-ones mask to a
        // signed type.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
#endif
        return {_mm512_i32gather_epi32(load(at).bits, words, 4)};
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    }
    [[gnu::target("avx512f")]] static void store(std::int32_t* to, Int lanes) { _mm512_storeu_si512(to, lanes.bits); }
    [[gnu::target("avx512f")]] static void store(std::uint32_t* to, Int lanes)
    {
        _mm512_storeu_si512(to, lanes.bits);
    }
    template <int bits>
    [[gnu::target("avx512f")]] static Int shift_left(Int a)
    {
        return {_mm512_slli_epi32(a.bits, bits)};
    }
    template <int bits>
    [[gnu::target("avx512f")]] static Int shift_right(Int a)
    {
        return {_mm512_srai_epi32(a.bits, bits)};
    }
    template <int bits>
    [[gnu::target("avx512f")]] static Int shift_right_logical(Int a)
    {
        return {_mm512_srli_epi32(a.bits, bits)};
    }
    [[gnu::target("avx512f")]] static Int min(Int a, Int b) { return {_mm512_min_epi32(a.bits, b.bits)}; }
    [[gnu::target("avx512f")]] static Int max(Int a, Int b) { return {_mm512_max_epi32(a.bits, b.bits)}; }
    [[gnu::target("avx512f")]] static Int non_negative(Int a) { return max(a, all(0)); }
    [[gnu::target("avx512f")]] static Mask less(Int a, Int b) { return _mm512_cmplt_epi32_mask(a.bits, b.bits); }
    [[gnu::target("avx512f")]] static Mask equal(Int a, Int b) { return _mm512_cmpeq_epi32_mask(a.bits, b.bits); }
    [[gnu::target("avx512f")]] static Mask either(Mask a, Mask b) { return static_cast<Mask>(a | b); }
    [[gnu::target("avx512f")]] static bool any(Mask mask) { return mask != 0; }
    [[gnu::target("avx512f")]] static Int only(Mask mask, Int a) { return {_mm512_maskz_mov_epi32(mask, a.bits)}; }
    [[gnu::target("avx512f")]] static Int select(Mask mask, Int set, Int clear)
    {
        return {_mm512_mask_blend_epi32(mask, clear.bits, set.bits)};
    }
    [[gnu::target("avx512f")]] static __m256i half_quotient(__m256i numerator, __m256i divisor)
    {
        return _mm512_cvttpd_epi32(_mm512_div_pd(_mm512_cvtepi32_pd(numerator), _mm512_cvtepi32_pd(divisor)));
    }
    [[gnu::target("avx512f")]] static Int quotient(Int n, Int count)
    {
        const auto half = half_quotient;
        const __m256i low = half(_mm512_castsi512_si256(n.bits), _mm512_castsi512_si256(count.bits));
        const __m256i high = half(_mm512_extracti64x4_epi64(n.bits, 1), _mm512_extracti64x4_epi64(count.bits, 1));
        return {_mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1)};
    }
    [[gnu::target("avx512f")]] static Int small_quotient(Int n, Int count)
    {
        return {_mm512_cvttps_epi32(_mm512_div_ps(_mm512_cvtepi32_ps(n.bits), _mm512_cvtepi32_ps(count.bits)))};
    }
    // Lane k of the eight registers into the eight words at to[k], and back: the low and the high
    // eight lanes each by the AVX2 transposition.
    [[gnu::target("avx512f")]] static void store_lanes(std::int32_t* const* to, const Int (&lanes)[8])
    {
        __m256i low[8], high[8];
        for (int j = 0; j < 8; ++j) {
            low[j] = _mm512_castsi512_si256(lanes[j].bits);
            high[j] = _mm512_extracti64x4_epi64(lanes[j].bits, 1);
        }
        Avx2::transpose(low);
        Avx2::transpose(high);
        for (int k = 0; k < 8; ++k) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to[k]), low[k]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to[k + 8]), high[k]);
        }
    }
    [[gnu::target("avx512f")]] static void load_lanes(const std::int32_t* const* from, Int* lanes)
    {
        __m256i low[8], high[8];
        for (int k = 0; k < 8; ++k) {
            low[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from[k]));
            high[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from[k + 8]));
        }
        Avx2::transpose(low);
        Avx2::transpose(high);
        for (int j = 0; j < 8; ++j) {
            lanes[j].bits = _mm512_inserti64x4(_mm512_castsi256_si512(low[j]), high[j], 1);
        }
    }
};
#endif

#if defined(EMBERGLASS_WASM_LANES)
// Four lanes of WebAssembly's 128-bit vectors, as wide as SSE2 and with the product, minimum and
// maximum that SSE2 lacks.
struct Wasm128 {
    static constexpr int width = 4;
    static constexpr int row_stores = 2;
    static constexpr bool transposes = true;
    struct Int {
        v128_t bits;
        friend Int operator+(Int a, Int b) { return {wasm_i32x4_add(a.bits, b.bits)}; }
        friend Int operator-(Int a, Int b) { return {wasm_i32x4_sub(a.bits, b.bits)}; }
        friend Int operator*(Int a, Int b) { return {wasm_i32x4_mul(a.bits, b.bits)}; }
        friend Int operator&(Int a, Int b) { return {wasm_v128_and(a.bits, b.bits)}; }
        friend Int operator|(Int a, Int b) { return {wasm_v128_or(a.bits, b.bits)}; }
    };
    using Mask = v128_t;
    static Int all(std::int32_t value) { return {wasm_i32x4_splat(value)}; }
    static Int first_lanes() { return {wasm_i32x4_make(0, 1, 2, 3)}; }
    static Int load(const std::int32_t* from) { return {wasm_v128_load(from)}; }
    static Int gather(const std::int32_t* words, const std::int32_t* at)
    {
        return {wasm_i32x4_make(words[at[0]], words[at[1]], words[at[2]], words[at[3]])};
    }
    static void store(std::int32_t* to, Int lanes) { wasm_v128_store(to, lanes.bits); }
    static void store(std::uint32_t* to, Int lanes) { wasm_v128_store(to, lanes.bits); }
    template <int bits>
    static Int shift_left(Int a)
    {
        return {wasm_i32x4_shl(a.bits, bits)};
    }
    template <int bits>
    static Int shift_right(Int a)
    {
        return {wasm_i32x4_shr(a.bits, bits)};
    }
    template <int bits>
    static Int shift_right_logical(Int a)
    {
        return {wasm_u32x4_shr(a.bits, bits)};
    }
    static Int min(Int a, Int b) { return {wasm_i32x4_min(a.bits, b.bits)}; }
    static Int max(Int a, Int b) { return {wasm_i32x4_max(a.bits, b.bits)}; }
    static Int non_negative(Int a) { return {wasm_i32x4_max(a.bits, wasm_i32x4_splat(0))}; }
    static Mask less(Int a, Int b) { return wasm_i32x4_lt(a.bits, b.bits); }
    static Mask equal(Int a, Int b) { return wasm_i32x4_eq(a.bits, b.bits); }
    static Mask either(Mask a, Mask b) { return wasm_v128_or(a, b); }
    static bool any(Mask mask) { return wasm_v128_any_true(mask); }
    static Int only(Mask mask, Int a) { return {wasm_v128_and(mask, a.bits)}; }
    static Int select(Mask mask, Int set, Int clear) { return {wasm_v128_bitselect(set.bits, clear.bits, mask)}; }
    // The quotients never reach 2^31 (see fixed_step.h), so the saturating conversion saturates
    // nothing.
    static Int quotient(Int n, Int count)
    {
        const auto half = [](v128_t numerator, v128_t divisor) {
            return wasm_i32x4_trunc_sat_f64x2_zero(
                wasm_f64x2_div(wasm_f64x2_convert_low_i32x4(numerator), wasm_f64x2_convert_low_i32x4(divisor)));
        };
        const v128_t low = half(n.bits, count.bits);
        const v128_t high = half(wasm_i32x4_shuffle(n.bits, n.bits, 2, 3, 2, 3),
                                 wasm_i32x4_shuffle(count.bits, count.bits, 2, 3, 2, 3));
        return {wasm_i32x4_shuffle(low, high, 0, 1, 4, 5)};
    }
    static Int small_quotient(Int n, Int count)
    {
        return {wasm_i32x4_trunc_sat_f32x4(
            wasm_f32x4_div(wasm_f32x4_convert_i32x4(n.bits), wasm_f32x4_convert_i32x4(count.bits)))};
    }
    static void transpose(Int& a, Int& b, Int& c, Int& d)
    {
        const v128_t ab_low = wasm_i32x4_shuffle(a.bits, b.bits, 0, 4, 1, 5);
        const v128_t ab_high = wasm_i32x4_shuffle(a.bits, b.bits, 2, 6, 3, 7);
        const v128_t cd_low = wasm_i32x4_shuffle(c.bits, d.bits, 0, 4, 1, 5);
        const v128_t cd_high = wasm_i32x4_shuffle(c.bits, d.bits, 2, 6, 3, 7);
        a.bits = wasm_i64x2_shuffle(ab_low, cd_low, 0, 2);
        b.bits = wasm_i64x2_shuffle(ab_low, cd_low, 1, 3);
        c.bits = wasm_i64x2_shuffle(ab_high, cd_high, 0, 2);
        d.bits = wasm_i64x2_shuffle(ab_high, cd_high, 1, 3);
    }
    template <int k>
    static Int lane(Int a)
    {
        return {wasm_i32x4_shuffle(a.bits, a.bits, k, k, k, k)};
    }
    // Lane k of the eight registers into the eight words at to[k], and back: two transpositions.
    static void store_lanes(std::int32_t* const* to, const Int (&lanes)[8]) { store_by_fours<Wasm128>(to, lanes); }
    static void load_lanes(const std::int32_t* const* from, Int* lanes) { load_by_fours<Wasm128>(from, lanes); }
};
#endif

}  // namespace emberglass::render::lanes
