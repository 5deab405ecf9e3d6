// The VGA services of the demo: mode sets through the video BIOS, the framebuffer `screen`, the
// DAC palette write and read, and the wait for the vertical retrace. They reach the adapter
// only through the emulated PC's memory, ports and BIOS.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/pc.h"

namespace emberglass::display {

// 256 entries of red, green and blue, each a 6-bit DAC intensity (0..63).
using Palette = std::array<std::uint8_t, 768>;

// Video memory at 0xA0000: 320x200 palette indexes, row y at byte y * 320.
inline constinit std::uint8_t* const screen = platform::video_memory;

void set_graphics_mode();
void set_text_mode();
void set_palette(const Palette& palette);
void get_palette(Palette& palette);
// Returns as a vertical retrace begins; one call lasts at most one refresh period.
void wait_retrace();

}  // namespace emberglass::display
