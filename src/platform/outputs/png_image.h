// Writes a 320x200 picture of the emulated screen as an 8-bit indexed PNG: the pixel values are
// the framebuffer's bytes, the PLTE the DAC's 256 entries expanded from 6 to 8 bits; and a
// picture of the monitor look as an RGB PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/pc/vga.h"

namespace emberglass::platform {

// The picture as the VGA holds it (320x200), or at the 4:3 shape of a monitor by repeated rows
// (320x240: picture row r shows VGA row r * 5 / 6, the first of every five rows twice), as
// --record-stretch makes a clip at scale 1. No pixel is blended.
enum class PictureShape { vga, stretched };

inline constexpr int stretched_height = screen_height * 6 / 5;

// Memory that the encoder keeps between pictures: libpng and zlib need the same few hundred
// kilobytes for each, which the C library would otherwise hand back to the system and fault in
// again every time. One encoder at a time uses it.
class PngScratch {
public:
    void* allocate(std::size_t size);
    void release(void* block);
    // Before a picture: everything allocated for the last one has been released.
    void reset();

private:
    std::vector<std::max_align_t> arena_;
    std::size_t used_ = 0;    // in units of max_align_t
    std::size_t needed_ = 0;  // the most one picture asked for, in bytes
};

// The PNG file's bytes, fast to make (zlib level 1, run-length matches: these pictures come out
// about a tenth larger than at the default level, in under half the time), into `file`, whose
// memory is kept. Empty on success, otherwise why not.
std::string encode_indexed_png(const std::array<std::uint8_t, screen_bytes>& pixels,
                               const std::array<std::uint8_t, dac_entries * 3>& dac, std::vector<std::uint8_t>& file,
                               PngScratch& scratch, PictureShape shape = PictureShape::vga);

// An RGB PNG of `width` x `height` pixels, row after row, each pixel's bytes red, green, blue and
// one more that is left out (a picture of the monitor look).
std::string encode_rgb_png(std::span<const std::uint32_t> pixels, int width, int height,
                           std::vector<std::uint8_t>& file, PngScratch& scratch);

}  // namespace emberglass::platform
