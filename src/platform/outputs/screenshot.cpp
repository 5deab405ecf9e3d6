/*
 * Counts up from 0 and lets the exclusive creation in write_indexed_png decide whether each name
 * is free, with no separate check beforehand. The picture is encoded anew for each name tried.
 */
#include "platform/outputs/screenshot.h"

#include <array>
#include <cstdio>

#include "platform/outputs/png_image.h"
#include "platform/pc/listing.h"

namespace emberglass::platform {

std::string save_screenshot(const std::string& directory, const Vga& vga, PictureShape shape)
{
    for (int number = 0; number <= 9999; ++number) {
        std::array<char, 32> file_name{};
        std::snprintf(file_name.data(), file_name.size(), "emberglass-%04d.png", number);
        const std::string name = directory.empty() ? file_name.data() : directory + "/" + file_name.data();
        const std::string problem = write_indexed_png(name, vga.framebuffer, vga.dac, PngWrite::new_file_only, shape);
        // Compares the text, not the pointer. Only a taken name leads to the next number; another
        // failure, such as a full disk, ends the search at once.
        if (problem == png_file_exists) {
            continue;
        }
        if (problem.empty()) {
            return "emberglass: saved the screen as " + printable_name(name);
        }
        return "emberglass: cannot save the screen as " + printable_name(name) + ": " + problem;
    }
    return "emberglass: cannot save the screen: emberglass-0000.png to -9999.png all exist";
}

}  // namespace emberglass::platform
