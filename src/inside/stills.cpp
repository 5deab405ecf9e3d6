/*
 * Writes four PNG stills of one chosen frame when the display presents it. The callback lets other
 * frames pass, then takes the shown frame's state, the DAC's colours and the drawn triangles, and
 * paints each still on a canvas of its own with the panels' drawing functions. Once all four are
 * painted, it encodes and writes them one after another through one reused buffer and file object.
 * A failure on the way is reported and ends the process with status 1.
 */
#include "inside/stills.h"

#include <png.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "app/frame_view.h"
#include "inside/panels.h"
#include "output_files/output_file.h"
#include "platform/machine.h"
#include "platform/pc/pc.h"
#include "platform/report_error.h"

namespace emberglass::inside {
namespace {

constexpr int picture_scale = 2;
constexpr int texture_scale = 3;

// The order of the members matters: pixels takes its size from width and height, and canvas is
// built on pixels, so each must be declared after what it uses. Giving just the two sizes sets up
// the rest.
struct Still {
    int width, height;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    Canvas canvas{pixels, width, height};
};

// The canvas as an RGB PNG file's bytes; empty on success, otherwise why not.
std::string encode_rgb_png(const Still& still, std::vector<std::uint8_t>& file)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(still.pixels.size() * 3);
    for (const std::uint32_t pixel : still.pixels) {
        // Red, green, blue, one byte each, as PNG_FORMAT_RGB expects: 0x00FFFF becomes 0, 255,
        // 255.
        bytes.push_back(static_cast<std::uint8_t>(pixel >> 16));
        bytes.push_back(static_cast<std::uint8_t>(pixel >> 8));
        bytes.push_back(static_cast<std::uint8_t>(pixel));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(still.width);
    image.height = static_cast<png_uint_32>(still.height);
    image.format = PNG_FORMAT_RGB;
    // The first call only asks for the size, so that the buffer can be made large enough for the
    // second. The row stride of 0 means rows packed without gaps.
    png_alloc_size_t size = 0;
    // Made in memory and written as every output is, so a failed write gives the system's reason.
    if (png_image_write_get_memory_size(image, size, 0, bytes.data(), 0, nullptr) == 0) {
        const std::string reason = image.message;
        png_image_free(&image);
        return reason;
    }
    file.resize(size);
    if (png_image_write_to_memory(&image, file.data(), &size, 0, bytes.data(), 0, nullptr) == 0) {
        const std::string reason = image.message;
        png_image_free(&image);
        return reason;
    }
    // The write sets size to the bytes it produced; the buffer must end there, as the caller
    // writes all of it.
    file.resize(size);
    return {};
}

}  // namespace

void InsideStills::frame_presented(std::int64_t frame, const platform::Vga& vga, platform::Nanoseconds time)
{
    static_cast<void>(time);
    if (frame != frame_) {
        return;
    }
    // One rule with the frame dumps: the directory opened once, a link there refused.
    output_files::OutputDirectory directory;
    if (const std::string problem = directory.open(directory_); !problem.empty()) {
        platform::report_error("cannot use '" + directory_ + "' for the inside stills: " + problem);
        platform::exit_process(1);
    }
    const app::FrameState& made = app::shown_frame();
    const auto colours = platform::dac_colours(vga.dac);
    const std::vector<DrawnTriangle> triangles = drawn_triangles(made);
    // The height is picture_row(200, 2) = (200 * 6 * 2 + 4) / 5 = 480, so the picture is 640 x
    // 480.
    const Area picture{0, 0, screen_width * picture_scale, picture_row(screen_height, picture_scale)};
    const Area texture{0, 0, 128 * texture_scale, 128 * texture_scale};

    Still fire{texture.width, texture.height};
    draw_fire(made, colours, fire.canvas, texture, texture_scale);
    Still outlined{picture.width, picture.height};
    draw_picture(made.back_buffer, colours, outlined.canvas, picture, picture_scale);
    outline_drawn_triangles(made, triangles, -1, outlined.canvas, picture, picture_scale);
    Still texture_triangles{texture.width, texture.height};
    // The fire is drawn again because the outlines go over it, and the first still must stay
    // without them.
    draw_fire(made, colours, texture_triangles.canvas, texture, texture_scale);
    outline_texture_triangles(triangles, texture_triangles.canvas, texture, texture_scale);
    Still dirty{picture.width, picture.height};
    draw_picture(made.back_buffer, colours, dirty.canvas, picture, picture_scale);
    outline_dirty_rect(made, dirty.canvas, picture, picture_scale);

    const std::vector<output_files::ReadFile> reading = platform::files_being_read();
    output_files::OutputFile file;
    std::vector<std::uint8_t> bytes;
    for (const auto& [name, still] : {std::pair{fire_name, &fire}, std::pair{triangles_name, &outlined},
                                      std::pair{texture_triangles_name, &texture_triangles}, std::pair{dirty_name, &dirty}}) {
        // Each step runs only while problem is empty, so the first reason is the one reported.
        // Stills finished before a failure stay written.
        std::string problem = encode_rgb_png(*still, bytes);
        if (problem.empty()) {
            problem = file.begin(directory.descriptor(), name, output_files::AtTheName::replace, reading);
        }
        if (problem.empty()) {
            const int error = file.write(bytes.data(), bytes.size());
            problem = error != 0 ? std::strerror(error) : file.finish();
        }
        if (!problem.empty()) {
            file.discard();
            platform::report_error("cannot write '" + (std::filesystem::path(directory_) / name).string() + "': " + problem);
            platform::exit_process(1);
        }
    }
}

}  // namespace emberglass::inside
