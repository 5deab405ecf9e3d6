/*
 * Turns two kinds of picture, palette bytes with a DAC and 32-bit colour words, into PNG bytes in
 * a vector. Both encoders hand one shared routine two callbacks, for the header and for the rows,
 * while libpng calls back to append its output and to get memory from the caller's scratch. Each
 * encode first resets that scratch, so what one picture needed sizes the arena for the next. A
 * libpng error jumps back into the shared routine, which destroys its structs and returns a text.
 */
#include "platform/outputs/png_image.h"

#include <csetjmp>
#include <cstdlib>
#include <png.h>
#include <zlib.h>

namespace emberglass::platform {
namespace {

png_voidp scratch_allocate(png_structp png, png_alloc_size_t size)
{
    return static_cast<PngScratch*>(png_get_mem_ptr(png))->allocate(size);
}

void scratch_release(png_structp png, png_voidp block)
{
    static_cast<PngScratch*>(png_get_mem_ptr(png))->release(block);
}

void append_bytes(png_structp png, png_bytep bytes, png_size_t count)
{
    auto& file = *static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    file.insert(file.end(), bytes, bytes + count);
}

// Given a null flush function, libpng would use its own, which takes the io pointer for a FILE*;
// here it is a vector.
void no_flush(png_structp png)
{
    static_cast<void>(png);
}

}  // namespace

// Hands out the arena from front to back; nothing is reused until reset().
void* PngScratch::allocate(std::size_t size)
{
    // Whole units keep the next block aligned: with 32-byte units, a request for 40 bytes takes 2
    // units and counts as 64.
    const std::size_t units = (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    // Counted before the arena is tried, so requests that go to malloc also enlarge it at the next
    // reset().
    needed_ += units * sizeof(std::max_align_t);
    if (arena_.size() - used_ >= units) {
        void* block = arena_.data() + used_;
        used_ += units;
        return block;
    }
    return std::malloc(size);  // the arena grows before the next picture
}

// Tells the two kinds of block apart by address: malloc's are freed, the arena's stay until
// reset().
void PngScratch::release(void* block)
{
    const auto* unit = static_cast<const std::max_align_t*>(block);
    if (block != nullptr && !(unit >= arena_.data() && unit < arena_.data() + arena_.size())) {
        std::free(block);
    }
}

void PngScratch::reset()
{
    const std::size_t units = (needed_ + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    // Growing may move the arena; a block still in use would dangle, and release() would then pass
    // it to free().
    if (units > arena_.size()) {
        arena_.resize(units);
    }
    used_ = 0;
    needed_ = 0;
}

namespace {

// A PNG through libpng into `file`: `describe(png, info)` sets its header (and palette), and
// `write_rows(png)` gives its rows.
template <typename Describe, typename WriteRows>
std::string encode_png(std::vector<std::uint8_t>& file, PngScratch& scratch, Describe describe, WriteRows write_rows)
{
    file.clear();
    // Must precede the creation of libpng's structs, which may themselves be allocated from the
    // scratch.
    scratch.reset();
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, &scratch,
                                                scratch_allocate, scratch_release);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return "out of memory";
    }
    // libpng reports errors by jumping back here; nothing with a destructor lives in between.
    if (setjmp(png_jmpbuf(png)) != 0) {
        // Both pointers were set before setjmp and not changed since, so they are still valid
        // after the jump. `file` may hold part of a PNG by now.
        png_destroy_write_struct(&png, &info);
        return "the PNG could not be made";
    }
    png_set_write_fn(png, &file, append_bytes, no_flush);
    describe(png, info);
    png_set_compression_level(png, 1);
    // Z_RLE limits zlib to matches at distance one, that is, runs of the same byte.
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    write_rows(png);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
}

}  // namespace

std::string encode_indexed_png(const std::array<std::uint8_t, screen_bytes>& pixels,
                               const std::array<std::uint8_t, dac_entries * 3>& dac, std::vector<std::uint8_t>& file,
                               PngScratch& scratch, PictureShape shape)
{
    const int height = shape == PictureShape::stretched ? stretched_height : screen_height;
    const std::array<Rgb, dac_entries> rgb = dac_colours(dac);
    std::array<png_color, dac_entries> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = {rgb[i].red, rgb[i].green, rgb[i].blue};
    }
    const auto describe = [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, screen_width, static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, colours.data(), dac_entries);
    };
    return encode_png(file, scratch, describe, [&](png_structp png) {
        for (int row = 0; row < height; ++row) {
            // Stretched rows 0 to 6 show 0, 0, 1, 2, 3, 4, 5, and the last, 239, shows 199, the
            // framebuffer's last row.
            const int y = shape == PictureShape::stretched ? row * 5 / 6 : row;
            png_write_row(png, pixels.data() + y * screen_width);
        }
    });
}

std::string encode_rgb_png(std::span<const std::uint32_t> pixels, int width, int height,
                           std::vector<std::uint8_t>& file, PngScratch& scratch)
{
    const auto describe = [&](png_structp png, png_infop info) {
        // A zero width or height is an error to libpng, which ends in encode_png's error return.
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    };
    return encode_png(file, scratch, describe, [&](png_structp png) {
        // Set here and not in `describe`: libpng needs the colour type it notes when the header is
        // written.
        png_set_filler(png, 0, PNG_FILLER_AFTER);  // each pixel's fourth byte is not written
        for (int y = 0; y < height; ++y) {
            // Rows lie `width` words apart without padding, so `pixels` must hold width * height
            // words; this is not checked.
            const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            png_write_row(png, reinterpret_cast<png_const_bytep>(row));
        }
    });
}

}  // namespace emberglass::platform
