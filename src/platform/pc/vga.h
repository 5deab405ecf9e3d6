// The emulated VGA adapter: the mode 13h framebuffer, the DAC behind its three ports and the
// current video mode. The demo writes it as it wrote the real card; display backends only read it.
#pragma once

#include <array>
#include <cstdint>

#include "basics/screen.h"

namespace emberglass::platform {

inline constexpr int dac_entries = 256;

inline constexpr std::uint16_t dac_read_index_port = 0x3C7;
inline constexpr std::uint16_t dac_write_index_port = 0x3C8;
inline constexpr std::uint16_t dac_data_port = 0x3C9;
inline constexpr std::uint16_t input_status_port = 0x3DA;
inline constexpr std::uint8_t vertical_retrace_bit = 0x08;

enum class VideoMode { text, graphics };

// A 6-bit DAC component as an 8-bit intensity: 0 -> 0, 63 -> 255, evenly spread.
constexpr std::uint8_t expand_dac_component(std::uint8_t component)
{
    const unsigned c = component & 0x3Fu;
    return static_cast<std::uint8_t>((c << 2) | (c >> 4));
}

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;  // 0..255
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colours the DAC's 256 entries show, each component expanded from 6 to 8 bits: what every
// picture made of the emulated screen (window, terminal, PNG, GIF) takes its colours from.
constexpr std::array<Rgb, dac_entries> dac_colours(const std::array<std::uint8_t, dac_entries * 3>& dac)
{
    std::array<Rgb, dac_entries> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = {expand_dac_component(dac[i * 3]), expand_dac_component(dac[i * 3 + 1]),
                      expand_dac_component(dac[i * 3 + 2])};
    }
    return colours;
}

class Vga {
public:
    std::array<std::uint8_t, screen_bytes> framebuffer{};
    std::array<std::uint8_t, dac_entries * 3> dac{};  // red, green, blue per entry, 6 bits each
    VideoMode mode = VideoMode::text;

    // The DAC ports. An index write starts a new entry; every third data byte moves the index
    // on by one, wrapping after entry 255. Components keep their low 6 bits, as on the card.
    // Returns true when the write completed entry 255, the end of a full palette load.
    bool write_dac_port(std::uint16_t port, std::uint8_t value);
    std::uint8_t read_dac_port(std::uint16_t port);

    void reset();

private:
    std::uint8_t write_index_ = 0;
    std::uint8_t read_index_ = 0;
    std::uint8_t write_component_ = 0;  // 0..2
    std::uint8_t read_component_ = 0;
};

}  // namespace emberglass::platform
