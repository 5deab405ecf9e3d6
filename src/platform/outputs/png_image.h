// Writes a 320x200 picture of the emulated screen as an 8-bit indexed PNG: the pixel values are
// the framebuffer's bytes, the PLTE the DAC's 256 entries expanded from 6 to 8 bits.
#pragma once

#include <string>

#include "platform/pc/vga.h"

namespace emberglass::platform {

enum class PngWrite { replace, new_file_only };

// What write_indexed_png says when new_file_only finds the name taken; the file is left alone.
inline constexpr const char* png_file_exists = "the file exists";

// Returns an empty string on success, otherwise why the file could not be written.
std::string write_indexed_png(const std::string& path, const std::array<std::uint8_t, screen_bytes>& pixels,
                              const std::array<std::uint8_t, dac_entries * 3>& dac,
                              PngWrite mode = PngWrite::replace);

}  // namespace emberglass::platform
