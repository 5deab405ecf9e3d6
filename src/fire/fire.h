// The 128x128 fire texture, one generation per frame: hot spots dropped into a band of the
// working copy, then every cell takes the mean of eight cells one row lower. Knows nothing of
// the object, the screen or who reads the texture.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace emberglass::fire {

inline constexpr int fire_size = 128;
inline constexpr int fire_bytes = fire_size * fire_size;

struct FireState {
    // FireMap, then FireWork directly after it (the rasterizer's edge fetches read into the
    // start of FireWork), then one row of zeros that the spread of row 126 reads as row 128 of
    // the working copy. One array, so reading across the parts is well defined.
    std::array<std::uint8_t, 2 * fire_bytes + fire_size> block{};
    std::uint32_t random_state = 1;  // never seeded: every run shows the same fire

    std::span<std::uint8_t, fire_bytes> FireMap() { return std::span(block).subspan<0, fire_bytes>(); }
    std::span<std::uint8_t, fire_bytes> FireWork() { return std::span(block).subspan<fire_bytes, fire_bytes>(); }
};

// The linear congruential generator the fire expects: results 0..32767, first 16838, 5758, 10113.
int next_random(FireState& fire);

// One generation: FireMap becomes the next texture, in the lanes of lane_set_in_use().
void update_fire(FireState& fire);

}  // namespace emberglass::fire
