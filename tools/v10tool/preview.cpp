/*
 * Runs an object's bytes through preview::ObjectRun, frame by frame, and turns what it draws into
 * a contact sheet or into a single measurement. The sheet stays in palette indexes until it is
 * encoded, so colours enter only with the palette handed to the PNG step. Sheet and measurement
 * each build their own run and share no state; an object the run has a problem with ends either
 * one with a Failure.
 */
#include "preview.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <filesystem>

#include "errors.h"
#include "files.h"
#include "preview/object_frames.h"

namespace emberglass::tools {
namespace {

// libpng hands over the encoded bytes in pieces; the pointer given to png_set_write_fn comes back
// here as the vector they are appended to.
void append_bytes(png_structp png, png_bytep bytes, png_size_t count)
{
    auto& file = *static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    file.insert(file.end(), bytes, bytes + count);
}

// Needed although it does nothing: given a null flush function, libpng falls back to its own,
// which treats the io pointer as a FILE*.
void no_flush(png_structp) {}

constexpr int turn_frames = 256;  // a full turn about x: 1024 angle steps, 4 a frame

}  // namespace

Sheet make_sheet(std::span<const std::uint8_t> object)
{
    preview::ObjectRun run(object);
    if (!run.problem().empty()) {
        throw Failure("the demo refuses the object: " + run.problem());
    }
    Sheet sheet;
    // Rounds up, so a last row that is only partly filled still gets its height: 6 frames in 3
    // columns give (6 + 2) / 3 = 2 rows.
    const int rows = (int(sheet_frames.size()) + sheet_columns - 1) / sheet_columns;
    sheet.width = sheet_columns * cell_width;
    sheet.height = rows * cell_height;
    sheet.pixels.assign(std::size_t(sheet.width) * std::size_t(sheet.height), 0);
    for (std::size_t k = 0; k < sheet_frames.size(); ++k) {
        run.advance_to(sheet_frames[k]);
        const Screen& picture = run.picture();
        // Frame k = 4 goes to column 1, row 1, so its top left pixel is (320, 240).
        const int left = int(k % sheet_columns) * cell_width;
        const int top = int(k / sheet_columns) * cell_height;
        for (int row = 0; row < cell_height; ++row) {
            // Of every six cell rows the first two repeat one screen row: rows 0 to 5 read 0, 0,
            // 1, 2, 3, 4, and row 239 reads 199. The copy takes screen_width pixels, so cell_width
            // must not be smaller.
            const auto from = picture.begin() + (row * 5 / 6) * screen_width;
            std::copy(from, from + screen_width,
                      sheet.pixels.begin() + std::ptrdiff_t(top + row) * sheet.width + left);
        }
    }
    return sheet;
}

std::vector<std::uint8_t> sheet_png(const Sheet& sheet, const std::array<std::uint8_t, 768>& palette)
{
    // Declared before setjmp, so the throw after a jump back still destroys it.
    std::vector<std::uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw Failure("cannot make the preview sheet: out of memory");
    }
    // libpng reports errors by jumping back here; nothing with a destructor is made in between.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        throw Failure("cannot make the preview sheet: the PNG could not be made");
    }
    png_set_write_fn(png, &file, append_bytes, no_flush);
    png_set_IHDR(png, info, png_uint_32(sheet.width), png_uint_32(sheet.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::array<png_color, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // Six bits of each intensity, as the DAC takes them, to eight: 63 becomes 255.
        const auto expand = [](std::uint8_t value) {
            // The mask drops the top two bits, so 64 counts as 0; 32 becomes 128 | 2 = 130.
            const unsigned c = value & 0x3Fu;
            return static_cast<png_byte>((c << 2) | (c >> 4));
        };
        colours[i] = {expand(palette[i * 3]), expand(palette[i * 3 + 1]), expand(palette[i * 3 + 2])};
    }
    png_set_PLTE(png, info, colours.data(), int(colours.size()));
    png_write_info(png, info);
    for (int row = 0; row < sheet.height; ++row) {
        png_write_row(png, sheet.pixels.data() + std::ptrdiff_t(row) * sheet.width);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

std::array<std::uint8_t, 768> read_palette(const std::string& path)
{
    std::array<std::uint8_t, 768> palette{};
    const std::vector<std::uint8_t> bytes = read_input_file(path, palette.size(), "768 bytes, the size of a palette");
    // The copy has no bound of its own: it relies on read_input_file returning at most
    // palette.size() bytes.
    std::copy(bytes.begin(), bytes.end(), palette.begin());
    return palette;
}

std::string shipped_palette_path()
{
    namespace fs = std::filesystem;
    std::error_code failure;
    const fs::path program = fs::read_symlink("/proc/self/exe", failure);
    if (failure) {
        return "";
    }
    // The ".." is resolved in the text of the path alone: /usr/bin/v10tool leads to the data
    // directory under /usr.
    const fs::path palette = (program.parent_path() / ".." / EMBERGLASS_DATA_DIRECTORY / "fire2.pal").lexically_normal();
    return fs::is_regular_file(palette, failure) ? palette.string() : std::string();
}

double cold_share_over_a_turn(std::span<const std::uint8_t> object)
{
    preview::ObjectRun run(object);
    if (!run.problem().empty()) {
        throw Failure("the demo refuses the object: " + run.problem());
    }
    std::size_t outline_pixels = 0, cold_pixels = 0;
    for (int frame = sheet_frames[0]; frame < sheet_frames[0] + turn_frames; ++frame) {
        run.advance_to(frame);
        const Screen outline = run.outline();
        const Screen& picture = run.picture();
        for (std::size_t p = 0; p < outline.size(); ++p) {
            outline_pixels += outline[p] != 0;
            cold_pixels += outline[p] != 0 && picture[p] == 0;
        }
    }
    // Pixels are pooled over the frames, so a frame with a larger outline weighs more: 30 cold of
    // 300 and 50 of 100 give 80 / 400 = 0.2, not the mean 0.3. An object that never shows an
    // outline gives 0 instead of a division by zero.
    return outline_pixels > 0 ? double(cold_pixels) / double(outline_pixels) : 0;
}

}  // namespace emberglass::tools

namespace emberglass::tools {

std::string cold_share_fact(double share)
{
    // Rounded to the nearest whole percent: 0.146 reads as 15%, 0.004 as 0%.
    return "over a turn: " + std::to_string(int(std::lround(100 * share))) +
           "% of the outline shows the fire's cold rows, black as the background (where faces turn their "
           "normals downward; the shipped torus shows 15%)";
}

}  // namespace emberglass::tools
