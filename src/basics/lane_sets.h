// The vector lane sets that the rasterizer, the fire and the transform are written over, which of
// them this build and this processor have, and the one in use. The build condition of each set is
// spelt here and nowhere else. Knows nothing of what the lanes compute.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// x86-64 with a GCC-compatible compiler: SSE2 always, AVX2 and AVX-512 chosen at run time, each
// function of those builds marked with its target.
#if defined(__x86_64__) && defined(__GNUC__)
#define EMBERGLASS_X86_LANES 1
// GCC 12 warns of an uninitialized operand inside its own AVX-512 shifts and permutations.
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

// WebAssembly built with -msimd128: the 128-bit lanes, which a browser either has or refuses the
// whole module for.
#if defined(__wasm_simd128__)
#define EMBERGLASS_WASM_LANES 1
#include <wasm_simd128.h>
#endif

namespace emberglass {

// Narrowest first. Every set computes the same bytes; only the speed differs.
enum class LaneSet { portable, sse2, avx2, avx512, wasm128 };

// The sets this build has code for and this processor can run, narrowest first.
std::span<const LaneSet> lane_sets_available();
bool lane_set_available(LaneSet set);
LaneSet widest_lane_set();

// The set every vectorised stage uses from now on; one of lane_sets_available(). Until it is
// called, the widest.
void use_lane_set(LaneSet set);
LaneSet lane_set_in_use();

// The names the command line and the environment use: "portable", "sse2", "avx2", "avx512",
// "wasm128".
std::string_view lane_set_name(LaneSet set);
std::optional<LaneSet> lane_set_named(std::string_view name);

// Uses the set named, as EMBERGLASS_LANES gives it; or, for a name that is no set or a set this
// build or processor lacks, leaves the choice as it is and returns the one-line reason.
std::optional<std::string> choose_lane_set(std::string_view name);

}  // namespace emberglass
