/*
 * Drives the emulated adapter through BIOS mode sets, video memory and port accesses. The palette
 * functions select an entry by its index, then move red, green and blue in that order through one
 * data port, which steps to the next component by itself. The retrace wait polls a status bit and
 * blocks until it changes.
 */
#include "display/vga.h"

#include <cstring>

namespace emberglass::display {

using platform::read_port;
using platform::write_port;

void set_graphics_mode()
{
    platform::video_bios_set_mode(platform::bios_mode_graphics);
    std::memset(screen, 0, screen_bytes);
}

void set_text_mode()
{
    platform::video_bios_set_mode(platform::bios_mode_text);
}

void set_palette(const Palette& palette)
{
    for (int i = 0; i < 256; ++i) {
        const auto entry = static_cast<std::size_t>(i * 3);
        write_port(platform::dac_write_index_port, static_cast<std::uint8_t>(i));
        write_port(platform::dac_data_port, palette[entry]);
        write_port(platform::dac_data_port, palette[entry + 1]);
        write_port(platform::dac_data_port, palette[entry + 2]);
    }
}

void get_palette(Palette& palette)
{
    for (int i = 0; i < 256; ++i) {
        const auto entry = static_cast<std::size_t>(i * 3);
        write_port(platform::dac_read_index_port, static_cast<std::uint8_t>(i));
        palette[entry] = read_port(platform::dac_data_port);
        palette[entry + 1] = read_port(platform::dac_data_port);
        palette[entry + 2] = read_port(platform::dac_data_port);
    }
}

// Without the first loop, a call made during a retrace would return at once, and several calls in
// a row could count the same retrace.
void wait_retrace()
{
    // Finish a retrace already under way, then wait for the next one to begin.
    while ((read_port(platform::input_status_port) & platform::vertical_retrace_bit) != 0) {
    }
    while ((read_port(platform::input_status_port) & platform::vertical_retrace_bit) == 0) {
    }
}

}  // namespace emberglass::display
