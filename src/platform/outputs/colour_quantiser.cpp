#include "platform/outputs/colour_quantiser.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace emberglass::platform {
namespace {

constexpr int key_bits = 6;  // a channel
constexpr std::uint32_t key_count = 1u << (3 * key_bits);
constexpr std::size_t most_colours = 256;

std::uint32_t key_of(std::uint32_t pixel)
{
    return (pixel >> 18 & 0x3Fu) << 12 | (pixel >> 10 & 0x3Fu) << 6 | (pixel >> 2 & 0x3Fu);
}

// Channel 0 red, 1 green, 2 blue, of a key or of a pixel.
std::uint32_t key_channel(std::uint32_t key, int channel)
{
    return key >> (6 * (2 - channel)) & 0x3Fu;
}
std::uint32_t pixel_channel(std::uint32_t pixel, int channel)
{
    return pixel >> (8 * (2 - channel)) & 0xFFu;
}

// A box of colours: bins [first, last) of the list, and what choosing and splitting it needs.
struct Box {
    std::size_t first = 0, last = 0;
    std::uint64_t pixels = 0;
    int longest = 0;        // the channel along which it is longest
    std::uint32_t side = 0;  // and how long, in 6-bit steps (0: one colour)
};

}  // namespace

void ColourQuantiser::quantise(std::span<const std::uint32_t> pixels, QuantisedPicture& picture)
{
    assert(!pixels.empty());
    if (counts_.empty()) {
        counts_.assign(key_count, 0);
        sums_.assign(key_count, {});
        box_of_key_.assign(key_count, 0);
    }
    for (const std::uint32_t pixel : pixels) {
        const std::uint32_t key = key_of(pixel);
        ++counts_[key];
        for (int c = 0; c < 3; ++c) {
            sums_[key][static_cast<std::size_t>(c)] += pixel_channel(pixel, c);
        }
    }
    bins_.clear();
    for (std::uint32_t key = 0; key < key_count; ++key) {
        if (counts_[key] != 0) {
            bins_.push_back({key, counts_[key], sums_[key]});
            counts_[key] = 0;  // clean for the next picture
            sums_[key] = {};
        }
    }

    const auto measured = [&](std::size_t first, std::size_t last) {
        Box box{first, last, 0, 0, 0};
        std::array<std::uint32_t, 3> least{63, 63, 63}, most{0, 0, 0};
        for (std::size_t i = first; i < last; ++i) {
            box.pixels += bins_[i].count;
            for (int c = 0; c < 3; ++c) {
                const auto at = static_cast<std::size_t>(c);
                least[at] = std::min(least[at], key_channel(bins_[i].key, c));
                most[at] = std::max(most[at], key_channel(bins_[i].key, c));
            }
        }
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t side = most[static_cast<std::size_t>(c)] - least[static_cast<std::size_t>(c)];
            if (side > box.side) {
                box.side = side;
                box.longest = c;
            }
        }
        return box;
    };
    std::vector<Box> boxes{measured(0, bins_.size())};
    while (boxes.size() < most_colours) {
        // The box that costs most: its pixels times its longest side, and for the last quarter of
        // the palette its side alone, so that a few pixels far from the rest get colours of their
        // own; ties to the first.
        const bool by_side = boxes.size() >= most_colours * 3 / 4;
        auto chosen = boxes.end();
        std::uint64_t cost = 0;
        for (auto box = boxes.begin(); box != boxes.end(); ++box) {
            const std::uint64_t each = by_side ? box->side : box->pixels * box->side;
            if (box->side > 0 && each > cost) {
                cost = each;
                chosen = box;
            }
        }
        if (chosen == boxes.end()) {
            break;  // every box is one colour
        }
        const Box box = *chosen;
        const int c = box.longest;
        // Keys are unique: the order, and so the split, is the same on every platform.
        std::sort(bins_.begin() + static_cast<std::ptrdiff_t>(box.first), bins_.begin() + static_cast<std::ptrdiff_t>(box.last),
                  [c](const Bin& a, const Bin& b) {
                      const std::uint32_t first = key_channel(a.key, c), second = key_channel(b.key, c);
                      return first != second ? first < second : a.key < b.key;
                  });
        // The first bin past half the box's pixels starts the second box; each keeps one bin at least.
        std::size_t split = box.first;
        for (std::uint64_t counted = 0; split < box.last && 2 * counted < box.pixels; ++split) {
            counted += bins_[split].count;
        }
        split = std::clamp(split, box.first + 1, box.last - 1);
        *chosen = measured(box.first, split);
        boxes.push_back(measured(split, box.last));
    }

    picture.colours = static_cast<int>(boxes.size());
    picture.palette.fill(0);
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        std::array<std::uint64_t, 3> sums{};
        for (std::size_t i = boxes[b].first; i < boxes[b].last; ++i) {
            for (std::size_t c = 0; c < 3; ++c) {
                sums[c] += bins_[i].sums[c];
            }
        }
        const std::uint64_t count = boxes[b].pixels;
        std::uint32_t colour = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            colour = colour << 8 | static_cast<std::uint32_t>((sums[c] + count / 2) / count);
        }
        picture.palette[b] = colour;
    }
    // Each colour to the nearest of the palette (by the squared distance of its mean), which is
    // not always its own box's: a box's mean can lie far from a corner of it.
    for (const Bin& bin : bins_) {
        std::array<std::int64_t, 3> mean{};
        for (std::size_t c = 0; c < 3; ++c) {
            mean[c] = static_cast<std::int64_t>((bin.sums[c] + bin.count / 2) / bin.count);
        }
        std::int64_t least = INT64_MAX;
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            const std::uint32_t colour = picture.palette[b];
            const std::int64_t red = mean[0] - (colour >> 16 & 0xFF), green = mean[1] - (colour >> 8 & 0xFF),
                               blue = mean[2] - (colour & 0xFF);
            const std::int64_t distance = red * red + green * green + blue * blue;
            if (distance < least) {
                least = distance;
                box_of_key_[bin.key] = static_cast<std::uint8_t>(b);
            }
        }
    }
    picture.indexes.resize(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        picture.indexes[i] = box_of_key_[key_of(pixels[i])];
    }
}

}  // namespace emberglass::platform
