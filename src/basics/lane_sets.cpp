/*
 * Detects once which lane sets can run here, keeps the list for the life of the process and holds
 * the current choice in one variable. Queries read the cached list. A choice made by name is
 * looked up, then checked against that list, and only then stored.
 */
#include "basics/lane_sets.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <vector>

namespace emberglass {
namespace {

// Indexed by the enum's value in both directions, so the order must match LaneSet: "avx2" at 2 is
// LaneSet::avx2.
constexpr std::array<std::string_view, 5> names{"portable", "sse2", "avx2", "avx512", "wasm128"};

std::vector<LaneSet> find_available()
{
    // Portable needs no check, so the list is never empty and back() is valid; later pushes must
    // stay narrowest first.
    std::vector<LaneSet> sets{LaneSet::portable};
#if defined(EMBERGLASS_X86_LANES)
    sets.push_back(LaneSet::sse2);
    if (__builtin_cpu_supports("avx2")) {
        sets.push_back(LaneSet::avx2);
    }
    // The fire's AVX-512 build works on 16-bit lanes (BW) as well as 32-bit ones.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
        sets.push_back(LaneSet::avx512);
    }
#endif
#if defined(EMBERGLASS_WASM_LANES)
    sets.push_back(LaneSet::wasm128);
#endif
    return sets;
}

const std::vector<LaneSet>& available()
{
    // Built on the first call, so the initializer of in_use can already rely on it.
    static const std::vector<LaneSet> sets = find_available();
    return sets;
}

LaneSet in_use = widest_lane_set();

}  // namespace

std::span<const LaneSet> lane_sets_available()
{
    return available();
}

bool lane_set_available(LaneSet set)
{
    return std::find(available().begin(), available().end(), set) != available().end();
}

LaneSet widest_lane_set()
{
    return available().back();
}

void use_lane_set(LaneSet set)
{
    assert(lane_set_available(set));
    in_use = set;
}

LaneSet lane_set_in_use()
{
    return in_use;
}

std::string_view lane_set_name(LaneSet set)
{
    return names[static_cast<std::size_t>(set)];
}

std::optional<LaneSet> lane_set_named(std::string_view name)
{
    // Exact, case-sensitive match; a name is found even if this processor lacks the set.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return static_cast<LaneSet>(i);
        }
    }
    return std::nullopt;
}

std::optional<std::string> choose_lane_set(std::string_view name)
{
    std::string sets;
    for (const LaneSet set : available()) {
        sets += (sets.empty() ? "" : ", ") + std::string(lane_set_name(set));
    }
    const std::optional<LaneSet> set = lane_set_named(name);
    if (!set) {
        return "EMBERGLASS_LANES='" + std::string(name) + "' names no lane set: this processor has " + sets;
    }
    if (!lane_set_available(*set)) {
        return "EMBERGLASS_LANES=" + std::string(name) + ": this processor cannot run that lane set; it has " + sets;
    }
    use_lane_set(*set);
    return std::nullopt;
}

}  // namespace emberglass
