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

// The same for counts that are never negative, as a span's width: a count of 0 gives a step that
// nothing uses (a span of no columns), which spares the selections above. A difference whose low
// 16 bits, as signed, lie in -255..255 (every span of texels in 0..128) is divided in floats:
// the numerator, below 2^24 in magnitude, is a float as it is, and the rounded quotient is off by
// at most |n / c| * 2^-24 < 1 / c, as for the doubles above. Larger ones take the doubles.
template <class L>
[[gnu::always_inline]] inline typename L::Int span_steps(typename L::Int difference, typename L::Int count)
{
    const typename L::Int numerator = L::template shift_left<16>(difference);
    const typename L::Int divisor = L::max(count, L::all(1));
    const typename L::Int low_bits = L::template shift_right<16>(numerator);
    if (L::any(L::either(L::less(low_bits, L::all(-255)), L::less(L::all(255), low_bits)))) [[unlikely]] {
        return L::quotient(numerator, divisor);
    }
    return L::small_quotient(numerator, divisor);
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
