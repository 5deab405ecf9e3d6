// A picture of many colours (the monitor look) in at most 256, for a GIF: median cut over its
// colours at 6 bits a channel. Each box of colours is split, largest first (its pixels times its
// longest side), at the median of its pixels along that side; a colour of the palette is the
// mean of its box's pixels. Knows pixels and palettes, nothing of files.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace emberglass::platform {

struct QuantisedPicture {
    std::array<std::uint32_t, 256> palette{};  // 0xRRGGBB
    int colours = 0;                           // entries of the palette in use, 1..256
    std::vector<std::uint8_t> indexes;         // one per pixel, in the palette
};

class ColourQuantiser {
public:
    // `pixels`: 0xRRGGBB (the highest byte ignored). Keeps its tables between pictures.
    void quantise(std::span<const std::uint32_t> pixels, QuantisedPicture& picture);

private:
    struct Bin {
        std::uint32_t key;  // 6 bits a channel, red highest
        std::uint32_t count;
        std::array<std::uint64_t, 3> sums;  // of the pixels' 8-bit red, green, blue
    };
    std::vector<std::uint32_t> counts_;  // by key
    std::vector<std::array<std::uint64_t, 3>> sums_;
    std::vector<std::uint8_t> box_of_key_;
    std::vector<Bin> bins_;  // the keys in use
};

}  // namespace emberglass::platform
