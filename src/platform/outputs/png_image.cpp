#include "platform/outputs/png_image.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace emberglass::platform {

std::string write_indexed_png(const std::string& path, const std::array<std::uint8_t, screen_bytes>& pixels,
                              const std::array<std::uint8_t, dac_entries * 3>& dac, PngWrite mode)
{
    // "x": create the file only if no file has that name, in one step.
    std::FILE* file = std::fopen(path.c_str(), mode == PngWrite::new_file_only ? "wbx" : "wb");
    if (file == nullptr) {
        return errno == EEXIST && mode == PngWrite::new_file_only ? png_file_exists : std::strerror(errno);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return "out of memory";
    }
    // libpng reports errors by jumping back here; nothing with a destructor lives in between.
    // A failed write leaves errno as the C library set it (ENOSPC for a full disk); a partial file
    // is removed.
    errno = 0;
    if (setjmp(png_jmpbuf(png)) != 0) {
        const int error = errno;
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::remove(path.c_str());
        return error != 0 ? std::strerror(error) : "the PNG could not be written";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, screen_width, screen_height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const std::array<Rgb, dac_entries> rgb = dac_colours(dac);
    std::array<png_color, dac_entries> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = {rgb[i].red, rgb[i].green, rgb[i].blue};
    }
    png_set_PLTE(png, info, colours.data(), dac_entries);
    png_write_info(png, info);
    for (int y = 0; y < screen_height; ++y) {
        png_write_row(png, pixels.data() + y * screen_width);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        const int error = errno;
        std::remove(path.c_str());
        return std::strerror(error);
    }
    return {};
}

}  // namespace emberglass::platform
