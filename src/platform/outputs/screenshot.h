// F12 in a display: the emulated screen as it is now, saved as the first free
// emberglass-NNNN.png (0000 to 9999) of a directory. The whole file is put under a name only if
// no file has it (output_file.h), so two runs side by side never overwrite each other's.
#pragma once

#include <string>

#include "platform/outputs/look_size.h"
#include "platform/outputs/png_image.h"
#include "platform/pc/vga.h"

namespace emberglass::platform {

// Saves `vga`'s picture in `directory` (empty: the current directory) and returns the line
// that says what happened, without a line end: "emberglass: saved the screen as DIR/emberglass-0003.png",
// or why it could not be saved; the name shown as the listing shows names.
// `shape`: as the VGA holds it, or at 4:3 (png_image.h).
std::string save_screenshot(const std::string& directory, const Vga& vga, PictureShape shape = PictureShape::vga);

// The screen with the monitor look, the processor's model at `size` (an RGB PNG), saved and told
// of as above.
std::string save_look_screenshot(const std::string& directory, const Vga& vga, LookSize size);

}  // namespace emberglass::platform
