// The x86-64 vector intrinsics where GCC-compatible compilers build for x86-64, with the warnings
// GCC 12 gives of an uninitialized operand inside its own AVX-512 shifts and permutations
// silenced.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
