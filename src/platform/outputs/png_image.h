// Writes a 320x200 picture of the emulated screen as an 8-bit indexed PNG: the pixel values are
// the framebuffer's bytes, the PLTE the DAC's 256 entries expanded from 6 to 8 bits.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/pc/vga.h"

namespace emberglass::platform {

enum class PngWrite { replace, new_file_only };

// The picture as the VGA holds it (320x200), or at the 4:3 shape of a monitor by repeated rows
// (320x240: picture row r shows VGA row r * 5 / 6, the first of every five rows twice), as
// --record-stretch makes a clip at scale 1. No pixel is blended.
enum class PictureShape { vga, stretched };

inline constexpr int stretched_height = screen_height * 6 / 5;

// What write_indexed_png says when new_file_only finds the name taken; the file is left alone.
inline constexpr const char* png_file_exists = "the file exists";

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

// Writes `bytes` as the file `path`; a partial file is removed. Empty on success, otherwise why
// not (the C library's reason: "No space left on device").
std::string write_whole_file(const std::string& path, const std::vector<std::uint8_t>& bytes, PngWrite mode);

// Both of the above. Returns an empty string on success, otherwise why the file could not be written.
std::string write_indexed_png(const std::string& path, const std::array<std::uint8_t, screen_bytes>& pixels,
                              const std::array<std::uint8_t, dac_entries * 3>& dac,
                              PngWrite mode = PngWrite::replace, PictureShape shape = PictureShape::vga);

}  // namespace emberglass::platform
