/*
 * Keeps two independent cursors into one palette array, one for writes and one for reads, each an
 * entry number and a component, so reading entries back never disturbs a half-finished write.
 */
#include "platform/pc/vga.h"

namespace emberglass::platform {

bool Vga::write_dac_port(std::uint16_t port, std::uint8_t value)
{
    switch (port) {
    case dac_write_index_port:
        write_index_ = value;
        write_component_ = 0;
        return false;
    case dac_read_index_port:
        read_index_ = value;
        read_component_ = 0;
        return false;
    case dac_data_port: {
        // The largest offset is 255 * 3 + 2 = 767, the array's last byte.
        dac[static_cast<std::size_t>(write_index_ * 3 + write_component_)] = value & 0x3F;
        if (++write_component_ < 3) {
            return false;
        }
        write_component_ = 0;
        // Tested before the index moves on, since entry 255 wraps to 0.
        const bool last_entry = write_index_ == dac_entries - 1;
        write_index_ = static_cast<std::uint8_t>(write_index_ + 1);
        return last_entry;
    }
    default:
        return false;
    }
}

std::uint8_t Vga::read_dac_port(std::uint16_t port)
{
    switch (port) {
    case dac_write_index_port:
        return write_index_;
    case dac_data_port: {
        const std::uint8_t value = dac[static_cast<std::size_t>(read_index_ * 3 + read_component_)];
        if (++read_component_ == 3) {
            read_component_ = 0;
            read_index_ = static_cast<std::uint8_t>(read_index_ + 1);
        }
        return value;
    }
    default:
        return 0xFF;  // an unconnected port reads as all ones
    }
}

// Clears both port cursors along with the picture and palette, and returns to text mode.
void Vga::reset()
{
    *this = Vga{};
}

}  // namespace emberglass::platform
