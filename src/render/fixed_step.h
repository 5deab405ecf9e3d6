// The two computations every lane set of the rasterizer makes alike, written once over a lane
// type (render/lanes.h): the 16.16 step that crosses a difference in a count of rows or columns,
// and the texel a 16.16 position fetches. Knows nothing of triangles or the screen.
#pragma once

#include <cstdint>

#include "render/lanes.h"

namespace emberglass::render {

// The texture block: 128x128 texels and the bytes after them that fetches on the bottom and
// right edges reach. Every fetch is wrapped into it.
inline constexpr int texture_block_bytes = 32768;
inline constexpr std::int32_t texture_mask = texture_block_bytes - 1;
static_assert((texture_block_bytes & texture_mask) == 0);

// The step that crosses `difference` whole units in `count` steps: (difference << 16) / count,
// the shift keeping the low 32 bits, the quotient truncated toward zero as the 32-bit division
// gives it, with a count of 0 giving 0 and a quotient of 2^31 (-2^31 / -1) wrapping to -2^31.
// Those two counts are settled by selection; every other quotient is the doubles' one,
// truncated. That is exact for any 32-bit numerator n and count c: the rounded quotient is off
// by at most |n / c| * 2^-53 <= 2^-22 / |c|, less than 1 / |c|, the least distance between a
// quotient that is not whole and a whole number, and a whole quotient (|q| <= 2^31) is
// represented as it is. With |c| >= 2 or c == 1, |q| < 2^31, so every conversion back fits.
template <class L>
[[gnu::always_inline]] inline typename L::Int fixed_steps(typename L::Int difference, typename L::Int count)
{
    const typename L::Int numerator = L::template shift_left<16>(difference);
    const typename L::Int zero = L::all(0), one = L::all(1);
    const typename L::Mask by_zero = L::equal(count, zero);
    const typename L::Mask by_minus_one = L::equal(count, L::all(-1));
    const typename L::Int dividend = L::select(by_minus_one, zero - numerator, L::select(by_zero, zero, numerator));
    return L::quotient(dividend, L::select(L::either(by_zero, by_minus_one), one, count));
}

// The steps of an edge's column, texture column and row over its `count` of rows, from their
// whole differences: each as fixed_steps gives it wherever the count is not 0. Where all three
// numerators (differences << 16) lie in -2^24..2^24 - 1, as an edge's across the screen and a
// texture's have them, the quotients are taken in floats, exact as for span_steps below (a count
// beyond 2^24 in magnitude, which no float holds exactly, leaves the quotient below 1 either
// way, and so 0); others take fixed_steps. A count of 0 may then give steps that nothing uses:
// no row lies on such an edge.
// An edge's 16.16 column, texture column and row in each lane: where it crosses a row, or its
// steps from one row to the next.
template <class L>
struct EdgeValues {
    typename L::Int x, u, v;
};

template <class L>
[[gnu::always_inline]] inline EdgeValues<L> edge_steps(typename L::Int dx, typename L::Int du, typename L::Int dv,
                                                      typename L::Int count)
{
    using Int = typename L::Int;
    const Int nx = L::template shift_left<16>(dx), nu = L::template shift_left<16>(du);
    const Int nv = L::template shift_left<16>(dv), reach = L::all(1 << 24);
    const Int beyond = L::template shift_right_logical<25>((nx + reach) | (nu + reach) | (nv + reach));
    if (L::any(L::less(L::all(0), beyond))) [[unlikely]] {
        return {fixed_steps<L>(dx, count), fixed_steps<L>(du, count), fixed_steps<L>(dv, count)};
    }
    return {L::small_quotient(nx, count), L::small_quotient(nu, count), L::small_quotient(nv, count)};
}

// The steps of a span's texture column and row, as above, from `u_numerator` and `v_numerator`
// (whole differences << 16) over `count` columns. The count may be negative: a span walked from
// its other end has its numerators and count both negated, and so the same quotient, since the
// truncation and the rounding are both symmetric about zero. A count of 0 gives steps that
// nothing uses (a span of no columns). Where both differences (as signed 16-bit numbers) lie in
// -256..255, as every span of texels in 0..128 has them, the quotients are taken in floats: the
// numerator, at most 2^24 in magnitude, is a float as it is, and the rounded quotient is off by
// less than |n / c| * 2^-24 <= 1 / |c|, as for the doubles above. Others take the doubles, the
// count made positive by negating both (the numerator wrapping as the division's does).
template <class L>
struct SpanSteps {
    typename L::Int u, v;
};

template <class L>
[[gnu::always_inline]] inline SpanSteps<L> span_steps(typename L::Int u_numerator, typename L::Int v_numerator,
                                                      typename L::Int count)
{
    using Int = typename L::Int;
    // n + 2^24 below 2^25 (unsigned) for both: one shift of the two together tells.
    const Int reach = L::all(1 << 24);
    const Int beyond = L::template shift_right_logical<25>((u_numerator + reach) | (v_numerator + reach));
    if (L::any(L::less(L::all(0), beyond))) [[unlikely]] {
        const Int zero = L::all(0);
        const typename L::Mask negative = L::less(count, zero);
        const Int divisor = L::max(L::select(negative, zero - count, count), L::all(1));
        return {L::quotient(L::select(negative, zero - u_numerator, u_numerator), divisor),
                L::quotient(L::select(negative, zero - v_numerator, v_numerator), divisor)};
    }
    return {L::small_quotient(u_numerator, count), L::small_quotient(v_numerator, count)};
}

// The offset in the texture block of the texel at 16.16 position (u, v): (v >> 16) * 128 +
// (u >> 16), wrapped into the block. Only bits 16..23 of v and 16..30 of u reach it, where an
// arithmetic and a logical shift agree.
template <class L>
[[gnu::always_inline]] inline typename L::Int texel_offset(typename L::Int u, typename L::Int v)
{
    const typename L::Int row = L::template shift_right_logical<9>(v) & L::all(0x7F80);
    return (row + L::template shift_right_logical<16>(u)) & L::all(texture_mask);
}

}  // namespace emberglass::render
