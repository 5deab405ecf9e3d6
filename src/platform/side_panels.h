// Panels a display may show beside the picture, drawn by someone else into a plain image, and
// the keys that belong to them. The display decides only where they go; it never lets them into
// the emulated screen, so dumps, recordings and screenshots see the demo's frame alone.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/pc/vga.h"

namespace emberglass::platform {

inline constexpr int panels_width = 584;
inline constexpr int panels_height = 480;

// The panels' keys, whatever the display calls them: I opens and closes them; while open, [ and ]
// show one face fewer or more of the painter's work, Home none and End all.
enum class PanelKey { none, toggle, fewer, more, fewest, all };

constexpr PanelKey panel_key_of_character(char c)
{
    switch (c) {
    case 'i':
    case 'I':
        return PanelKey::toggle;
    case '[':
        return PanelKey::fewer;
    case ']':
        return PanelKey::more;
    default:
        return PanelKey::none;
    }
}

class SidePanels {
public:
    virtual ~SidePanels() = default;
    virtual bool open() const = 0;
    // Acts on the key if it is the panels' now (the toggle always, the others while open); true
    // when it was, so that it must not reach the emulated keyboard.
    virtual bool press(PanelKey key) = 0;
    bool owns(PanelKey key) const { return key == PanelKey::toggle || (key != PanelKey::none && open()); }
    // The panels as they are now, 0xRRGGBB, panels_width x panels_height row after row, for a
    // screen shown through `colours` (the DAC's).
    virtual void draw(const std::array<Rgb, dac_entries>& colours, std::span<std::uint32_t> pixels) = 0;
    // The numbers alone, as one line of text (a terminal shows them below its picture).
    virtual std::string numbers_line() = 0;
};

}  // namespace emberglass::platform
