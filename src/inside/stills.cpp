/*
 * When the chosen frame is presented, renders four images from the same made frame and writes each
 * as a PNG. Palette indexes become 0xRRGGBB through the colours of the DAC at that moment, the
 * panel functions draw into in-memory canvases, and those pixels are then packed into bytes for
 * libpng. A failure to make the directory or write a file is reported and ends the process with
 * status 1.
 */
#include "inside/stills.h"

#include <png.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "app/frame_view.h"
#include "inside/panels.h"
#include "platform/pc/pc.h"
#include "platform/report_error.h"

namespace emberglass::inside {
namespace {

constexpr int picture_scale = 2;
constexpr int texture_scale = 3;

// Members initialise in declaration order, which matters here: the size of `pixels` comes from
// `width` and `height`, and `canvas` is built on `pixels`.
struct Still {
    int width, height;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    Canvas canvas{pixels, width, height};
};

// An RGB PNG of the canvas; empty on success, otherwise why not.
std::string write_rgb_png(const std::string& path, const Still& still)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(still.pixels.size() * 3);
    // Shifts fix the byte order as red, green, blue whatever the machine's endianness: 0x00FFFF
    // becomes 0, 255, 255.
    for (const std::uint32_t pixel : still.pixels) {
        bytes.push_back(static_cast<std::uint8_t>(pixel >> 16));
        bytes.push_back(static_cast<std::uint8_t>(pixel >> 8));
        bytes.push_back(static_cast<std::uint8_t>(pixel));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(still.width);
    image.height = static_cast<png_uint_32>(still.height);
    image.format = PNG_FORMAT_RGB;
    // The zero row stride tells libpng that rows are packed without padding, as the loop above
    // laid them out.
    if (png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) == 0) {
        const std::string reason = image.message;
        png_image_free(&image);
        return reason;
    }
    return {};
}

}  // namespace

void InsideStills::frame_presented(std::int64_t frame, const platform::Vga& vga, platform::Nanoseconds time)
{
    static_cast<void>(time);
    // Other frames return before anything is touched, so the directory is not made until the
    // chosen frame arrives.
    if (frame != frame_) {
        return;
    }
    std::error_code failure;
    // A directory that already exists is not a failure.
    std::filesystem::create_directories(directory_, failure);
    if (failure) {
        platform::report_error("cannot make '" + directory_ + "' for the inside stills: " + failure.message());
        platform::exit_process(1);
    }
    const app::FrameState& made = app::shown_frame();
    const auto colours = platform::dac_colours(vga.dac);
    const std::vector<DrawnTriangle> triangles = drawn_triangles(made);
    // At scale 2 the 320x200 picture fills 640x400; the 128-texel texture at scale 3 fills
    // 384x384.
    const Area picture{0, 0, screen_width * picture_scale, screen_height * picture_scale};
    const Area texture{0, 0, 128 * texture_scale, 128 * texture_scale};

    Still fire{texture.width, texture.height};
    // In each still the base image goes down first, since outlines drawn before it would be
    // painted over.
    draw_fire(made, colours, fire.canvas, texture, texture_scale);
    Still outlined{picture.width, picture.height};
    draw_picture(made.back_buffer, colours, outlined.canvas, picture, picture_scale);
    outline_drawn_triangles(made, triangles, -1, outlined.canvas, picture, picture_scale);
    Still texture_triangles{texture.width, texture.height};
    draw_fire(made, colours, texture_triangles.canvas, texture, texture_scale);
    outline_texture_triangles(triangles, texture_triangles.canvas, texture, texture_scale);
    Still dirty{picture.width, picture.height};
    draw_picture(made.back_buffer, colours, dirty.canvas, picture, picture_scale);
    outline_dirty_rect(made, dirty.canvas, picture, picture_scale);

    // Pairs hold pointers, so no still is copied. Files written before a failure stay on disk.
    for (const auto& [name, still] : {std::pair{fire_name, &fire}, std::pair{triangles_name, &outlined},
                                      std::pair{texture_triangles_name, &texture_triangles}, std::pair{dirty_name, &dirty}}) {
        const std::string path = (std::filesystem::path(directory_) / name).string();
        if (const std::string problem = write_rgb_png(path, *still); !problem.empty()) {
            platform::report_error("cannot write '" + path + "': " + problem);
            platform::exit_process(1);
        }
    }
}

}  // namespace emberglass::inside
