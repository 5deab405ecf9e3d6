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

// The panels side by side, beside or below the picture: the painter and the fire along the top,
// the numbers and the legend under them, text 10 pixels tall.
inline constexpr int panels_width = 584;
inline constexpr int panels_height = 480;
// The same panels one above the other in a column as wide as the painter, text 15 pixels tall:
// a phone held upright shows them under the picture at a whole scale at least as large as its
// CSS pixels, so that no text is smaller than about 12 of them.
inline constexpr int narrow_panels_width = 320;
inline constexpr int narrow_panels_height = 1256;

enum class PanelShape { wide, narrow };
struct PanelSize {
    int width = 0;
    int height = 0;
};
constexpr PanelSize panel_size(PanelShape shape)
{
    return shape == PanelShape::wide ? PanelSize{panels_width, panels_height}
                                     : PanelSize{narrow_panels_width, narrow_panels_height};
}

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
    // The panels as they are now in `shape`, 0xRRGGBB, panel_size(shape) row after row, for a
    // screen shown through `colours` (the DAC's).
    virtual void draw(PanelShape shape, const std::array<Rgb, dac_entries>& colours,
                      std::span<std::uint32_t> pixels) = 0;
    // The numbers alone, as one line of text (a terminal shows them below its picture).
    virtual std::string numbers_line() = 0;
};

}  // namespace emberglass::platform
