/*
 * Compresses pixels into GIF LZW codes, packed lowest bit first into bytes_. An image is one
 * start, any number of add calls and one finish; prefix_ carries the unfinished string from one
 * add to the next, so strings run on across rows.
 */
#include "platform/outputs/gif_lzw.h"

#include <algorithm>

namespace emberglass::platform {
namespace {

std::size_t slot_of(std::uint32_t key, int slot_bits)
{
    // The multiplication mixes the key into the high bits, and the top slot_bits of them pick the
    // slot.
    return (key * 0x9E3779B1u) >> (32 - slot_bits);
}

}  // namespace

void GifLzw::start()
{
    bytes_.clear();
    bits_ = 0;
    bit_count_ = 0;
    prefix_ = -1;
    next_code_ = first_free_code;
    width_ = 9;
    clear_dictionary();
    put(clear_code);
}

void GifLzw::add(const std::uint8_t* pixels, std::size_t count)
{
    std::size_t i = 0;
    if (prefix_ < 0 && count > 0) {
        prefix_ = pixels[i++];
    }
    constexpr std::size_t mask = (std::size_t{1} << slot_bits) - 1;
    int prefix = prefix_;
    for (; i < count; ++i) {
        // Prefix 65 followed by pixel 66 gives key 65 * 256 + 66 = 16706.
        const std::uint32_t key = static_cast<std::uint32_t>(prefix) << 8 | pixels[i];
        std::size_t slot = slot_of(key, slot_bits);
        std::uint32_t entry = dictionary_[slot];
        while (entry != empty_slot && entry >> 12 != key) {
            slot = (slot + 1) & mask;
            entry = dictionary_[slot];
        }
        if (entry != empty_slot) {
            prefix = static_cast<int>(entry & 0xFFFu);
            continue;
        }
        put(prefix);
        prefix = pixels[i];
        if (next_code_ >= last_code) {
            // Goes out before width_ falls back to 9, as a reader still expects it in the old
            // width.
            put(clear_code);
            next_code_ = first_free_code;
            width_ = 9;
            clear_dictionary();
        } else {
            dictionary_[slot] = key << 12 | static_cast<std::uint32_t>(next_code_++);
        }
    }
    prefix_ = prefix;
}

const std::vector<std::uint8_t>& GifLzw::finish()
{
    if (prefix_ >= 0) {
        put(prefix_);
    }
    put(end_code);
    // put leaves at most 7 bits, which become one last byte filled up with zeros.
    for (; bit_count_ > 0; bit_count_ -= 8) {
        bytes_.push_back(static_cast<std::uint8_t>(bits_ & 0xFFu));
        bits_ >>= 8;
    }
    bit_count_ = 0;
    return bytes_;
}

void GifLzw::put(int code)
{
    bits_ |= static_cast<std::uint64_t>(code) << bit_count_;
    bit_count_ += width_;
    for (; bit_count_ >= 8; bit_count_ -= 8) {
        bytes_.push_back(static_cast<std::uint8_t>(bits_ & 0xFFu));
        bits_ >>= 8;
    }
    // The code just written is the last of its width when the next one to be made needs more.
    if (next_code_ >= 1 << width_) {
        ++width_;
    }
}

void GifLzw::clear_dictionary()
{
    std::fill(dictionary_.begin(), dictionary_.end(), empty_slot);
}

}  // namespace emberglass::platform
