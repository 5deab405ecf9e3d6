// What an xterm-compatible terminal shows for its 256-colour palette entries, written out from
// that palette's published layout rather than from the program's own tables: the terminal unit
// tests check the program's colour choice against it, the tmux tests read panes back through it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace emberglass::terminal {

struct Colour {
    int red = 0, green = 0, blue = 0;  // 0..255
    friend bool operator==(const Colour&, const Colour&) = default;
};

// The 16 system colours as xterm shows them when nothing else is configured (its default
// resources), by SGR number: 30-37 / 40-47 are 0-7, 90-97 / 100-107 are 8-15.
inline constexpr std::array<Colour, 16> xterm_system_colours{{
    {0, 0, 0},       {205, 0, 0},     {0, 205, 0},     {205, 205, 0},   {0, 0, 238},     {205, 0, 205},
    {0, 205, 205},   {229, 229, 229}, {127, 127, 127}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
    {92, 92, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
}};

// The colour of an entry of the 6x6x6 colour cube (16..231) or the grey ramp (232..255); empty
// for the 16 system colours, whose look each terminal chooses.
inline std::optional<Colour> xterm_colour(int index)
{
    constexpr std::array<int, 6> levels{0, 95, 135, 175, 215, 255};
    if (index >= 16 && index <= 231) {
        const int cube = index - 16;
        return Colour{levels[static_cast<std::size_t>(cube / 36)], levels[static_cast<std::size_t>(cube / 6 % 6)],
                      levels[static_cast<std::size_t>(cube % 6)]};
    }
    if (index >= 232 && index <= 255) {
        const int grey = 8 + 10 * (index - 232);
        return Colour{grey, grey, grey};
    }
    return std::nullopt;
}

}  // namespace emberglass::terminal
