// The demo's colours: the palette file "fire2.pal" and the fades between black and a palette,
// paced by the vertical retrace. Knows nothing of what is drawn with them.
#pragma once

#include "display/vga.h"

namespace emberglass::display {

inline constexpr const char* palette_file_name = "fire2.pal";

struct PaletteState {
    Palette palette_buffer{};  // as read from the file; a short file leaves the rest black
    Palette target_palette{};
};

inline constinit PaletteState palettes{};

// Reads "fire2.pal" from the current directory, or ends the process with status 1.
void load_palette();
// 64 steps from black to `target`, each after `delay` retraces.
void fade_in(const Palette& target, int delay);
// 64 steps from what the DAC holds to black.
void fade_out(int delay);

}  // namespace emberglass::display
