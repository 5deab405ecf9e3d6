// The LZW compression of a GIF image of 8-bit pixels, code for code what giflib's own encoder
// writes (the same dictionary, the same code widths, a clear code where its table fills up), with
// a dictionary that is quicker to search. giflib still writes the file: the image's data goes to
// it through EGifPutCode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace emberglass::platform {

class GifLzw {
public:
    // A new image: an empty dictionary and the clear code.
    void start();
    // The image's next pixels, row after row.
    void add(const std::uint8_t* pixels, std::size_t count);
    // The last codes and the end code: the image's compressed bytes, before they are cut into
    // sub-blocks.
    const std::vector<std::uint8_t>& finish();

private:
    static constexpr int clear_code = 256;
    static constexpr int end_code = 257;
    static constexpr int first_free_code = 258;
    static constexpr int last_code = 4095;  // giflib clears when the next code would be this one
    static constexpr int slot_bits = 14;    // four slots a code: short searches
    static constexpr std::uint32_t empty_slot = 0xFFFFFFFF;

    void put(int code);
    void clear_dictionary();

    // Open addressing: (prefix code << 8 | pixel) << 12 | code; no string has prefix 4095, so no
    // entry is all ones.
    std::array<std::uint32_t, std::size_t{1} << slot_bits> dictionary_{};
    int prefix_ = -1;  // the code of the string read so far; -1 before the image's first pixel
    int next_code_ = first_free_code;
    int width_ = 9;    // bits a code
    std::uint64_t bits_ = 0;  // not yet whole bytes, the first in the lowest bits
    int bit_count_ = 0;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace emberglass::platform
