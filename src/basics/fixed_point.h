// 16.16 fixed point and the wrapping 32-bit arithmetic that everything above is built on: a
// signed 32-bit integer v stands for v / 65536. Products and quotients go through 64-bit
// intermediates and keep their low 32 bits; sums wrap modulo 2^32. Nothing saturates.
// Knows nothing of meshes, the screen or the platform.
#pragma once

#include <cstdint>

namespace emberglass {

using Fixed = std::int32_t;

inline constexpr Fixed fixed_one = 65536;

// Wrapping 32-bit arithmetic: the results that 32-bit registers give.
constexpr std::int32_t wrapping_add(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::int32_t wrapping_sub(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

constexpr std::int32_t wrapping_mul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// A whole number to 16.16, keeping the low 32 bits (-32768 becomes -2147483648).
constexpr std::int32_t shift_left_16(std::int32_t whole)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(whole) << 16);
}

// Signed 32-bit division truncating toward zero. The two cases the hardware would trap on
// get a defined answer instead: a zero divisor gives 0, and -2^31 / -1 wraps to -2^31.
constexpr std::int32_t divide_truncating(std::int32_t dividend, std::int32_t divisor)
{
    if (divisor == 0) {
        return 0;
    }
    return static_cast<std::int32_t>(std::int64_t{dividend} / divisor);
}

// The product rounded to the nearest 1/65536, exact halves upward, low 32 bits kept.
constexpr Fixed fixmul(Fixed a, Fixed b)
{
    const std::int64_t product = std::int64_t{a} * b;  // exact: |a * b| <= 2^62
    return static_cast<Fixed>((product + 0x8000) >> 16);
}

// a / b truncated toward zero. Callers keep b != 0 and |a / b| < 32768.0; outside that the
// result is still defined: 0 for b == 0, the low 32 bits of the quotient otherwise.
constexpr Fixed fixdiv(Fixed a, Fixed b)
{
    if (b == 0) {
        return 0;
    }
    return static_cast<Fixed>((std::int64_t{a} * 65536) / b);
}

}  // namespace emberglass
