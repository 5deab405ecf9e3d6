/*
 * Saves the emulated screen as a PNG, plain or with the monitor look, under the first free number
 * in a directory. Both entry points pass an encoding callback to one saving routine, which opens
 * the directory, encodes once into memory and then tries one name after another. Success and
 * failure alike come back as a line of text.
 */
#include "platform/outputs/screenshot.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "output_files/output_file.h"
#include "platform/look/crt_look.h"
#include "platform/machine.h"
#include "platform/outputs/png_image.h"
#include "platform/pc/listing.h"

namespace emberglass::platform {

namespace {

// Saves the PNG made by `encode(bytes)` as the first free name.
template <typename Encode>
std::string save_png(const std::string& directory, Encode encode)
{
    const std::string shown_directory = directory.empty() ? "." : directory;
    output_files::OutputDirectory place;
    // Opened before encoding, so a directory that cannot be used costs no rendering or
    // compression.
    if (const std::string problem = place.open(shown_directory, false); !problem.empty()) {
        return "emberglass: cannot save the screen in " + printable_name(shown_directory) + ": " + problem;
    }
    std::vector<std::uint8_t> bytes;
    if (const std::string problem = encode(bytes); !problem.empty()) {
        return "emberglass: cannot save the screen: " + problem;
    }
    const std::vector<output_files::ReadFile> reading = files_being_read();
    output_files::OutputFile file;
    for (int number = 0; number <= 9999; ++number) {
        std::array<char, 32> file_name{};
        std::snprintf(file_name.data(), file_name.size(), "emberglass-%04d.png", number);
        // Used for the messages alone; the file itself is made relative to the open directory.
        // Number 3 in "shots" reads shots/emberglass-0003.png, and with an empty directory just
        // emberglass-0003.png.
        const std::string name = directory.empty() ? file_name.data() : directory + "/" + file_name.data();
        // Taken only where no file has the name, also one made meanwhile by another run.
        std::string problem = file.begin(place.descriptor(), file_name.data(), output_files::AtTheName::keep, reading);
        if (problem.empty()) {
            const int error = file.write(bytes.data(), bytes.size());
            // finish() runs only after a complete write, and its problem, if it has one, is
            // handled like one from begin().
            problem = error != 0 ? std::strerror(error) : file.finish();
        }
        // Runs on every pass, success included, before the same object begins another name;
        // `problem` already holds the outcome.
        file.discard();
        // Only a taken name leads to the next number; any other problem ends the search below.
        if (problem == output_files::name_taken) {
            continue;
        }
        if (problem.empty()) {
            return "emberglass: saved the screen as " + printable_name(name);
        }
        return "emberglass: cannot save the screen as " + printable_name(name) + ": " + problem;
    }
    return "emberglass: cannot save the screen: emberglass-0000.png to -9999.png all exist";
}

}  // namespace

std::string save_screenshot(const std::string& directory, const Vga& vga, PictureShape shape)
{
    return save_png(directory, [&](std::vector<std::uint8_t>& bytes) {
        // New for each screenshot, so its arena is empty and libpng's memory comes from malloc.
        PngScratch scratch;
        return encode_indexed_png(vga.framebuffer, vga.dac, bytes, scratch, shape);
    });
}

std::string save_look_screenshot(const std::string& directory, const Vga& vga, LookSize size)
{
    return save_png(directory, [&](std::vector<std::uint8_t>& bytes) {
        // One word per pixel: 960 x 720 takes 691,200 words. The row pitch given to render() is
        // the width, as encode_rgb_png expects.
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
        look::CrtLook look;
        look.render(vga.framebuffer, vga.dac, size.width, size.height, pixels, static_cast<std::size_t>(size.width),
                    {0, 8, 16});  // bytes red, green, blue, then the one left out
        PngScratch scratch;
        return encode_rgb_png(pixels, size.width, size.height, bytes, scratch);
    });
}

}  // namespace emberglass::platform
