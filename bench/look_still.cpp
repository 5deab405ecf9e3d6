// A frame the program dumped (--dump-frames), shown with the monitor look at a size, as an RGB
// PNG: the pictures of the look in docs/displays.md. A part of it can be cut out.
//   look_still FRAME.png WIDTH HEIGHT OUT.png [X Y CROP_WIDTH CROP_HEIGHT]
#include <png.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/look/crt_look.h"

namespace {

using namespace emberglass;

// Accepts a whole string that is a decimal number in 1..8192; trailing characters or a leading
// plus fail. A zero is refused too, so callers that allow it must test for it themselves. The
// upper limit also keeps sums and pixel counts of two such values within int.
bool number(const char* text, int& value)
{
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    return error == std::errc{} && end == view.data() + view.size() && value > 0 && value <= 8192;
}

// The dumped frame: 320x200, 8-bit indexed, its PLTE the DAC's levels expanded to 8 bits.
bool read_frame(const char* path, std::array<std::uint8_t, screen_bytes>& frame,
                std::array<std::uint8_t, platform::dac_entries * 3>& dac)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) == 0) {
        return false;
    }
    // Only the header has been read so far. Leaving at this point needs png_image_free, whereas
    // png_image_finish_read releases the image itself, even when it fails.
    if (image.width != screen_width || image.height != screen_height || (image.format & PNG_FORMAT_FLAG_COLORMAP) == 0) {
        png_image_free(&image);
        return false;
    }
    // Asks for the pixels as palette indexes with the palette as 8-bit RGB triples, the layout
    // that dac has.
    image.format = PNG_FORMAT_RGB_COLORMAP;
    std::array<std::uint8_t, platform::dac_entries * 3> colours{};
    if (png_image_finish_read(&image, nullptr, frame.data(), screen_width, colours.data()) == 0) {
        return false;
    }
    for (std::size_t i = 0; i < dac.size(); ++i) {
        // Drops the two low bits to return to the DAC's 6-bit levels: 255 becomes 63.
        dac[i] = static_cast<std::uint8_t>(colours[i] >> 2);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int width = 0, height = 0;
    if ((argc != 5 && argc != 9) || !number(argv[2], width) || !number(argv[3], height)) {
        std::fprintf(stderr, "usage: look_still FRAME.png WIDTH HEIGHT OUT.png [X Y CROP_WIDTH CROP_HEIGHT]\n");
        return 2;
    }
    int x = 0, y = 0, crop_width = width, crop_height = height;
    // A corner may be 0, which number refuses, hence the extra comparisons. The sums are checked
    // last, after all four values have been parsed.
    if (argc == 9 && (!(number(argv[5], x) || std::string_view(argv[5]) == "0") ||
                      !(number(argv[6], y) || std::string_view(argv[6]) == "0") || !number(argv[7], crop_width) ||
                      !number(argv[8], crop_height) || x + crop_width > width || y + crop_height > height)) {
        std::fprintf(stderr, "look_still: the crop must lie inside the picture\n");
        return 2;
    }
    std::array<std::uint8_t, screen_bytes> frame{};
    std::array<std::uint8_t, platform::dac_entries * 3> dac{};
    if (!read_frame(argv[1], frame, dac)) {
        std::fprintf(stderr, "look_still: %s is no 320x200 indexed PNG\n", argv[1]);
        return 1;
    }
    // The whole picture is rendered even for a crop, so a cut-out shows the same pixels as the
    // full size would.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    platform::look::CrtLook look;
    look.render(frame, dac, width, height, pixels, static_cast<std::size_t>(width), {0, 8, 16});  // bytes R, G, B, A
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(crop_width);
    out.height = static_cast<png_uint_32>(crop_height);
    out.format = PNG_FORMAT_RGBA;
    // Points at the crop's top left pixel: with a width of 640, X = 10 and Y = 2 it is pixel 1290.
    const std::uint32_t* first = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                 static_cast<std::size_t>(x);
    // The row stride counts components, four to a pixel, and is that of the full picture, so each
    // row of the crop skips what lies beside it.
    if (png_image_write_to_file(&out, argv[4], 0, first, width * 4, nullptr) == 0) {
        std::fprintf(stderr, "look_still: cannot write %s: %s\n", argv[4], out.message);
        return 1;
    }
    return 0;
}
