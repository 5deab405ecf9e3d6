// The recorder's LZW against giflib's own encoder: the same image written both ways must give the
// same file, byte for byte.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/outputs/gif_lzw.h"

namespace emberglass::platform {
namespace {

struct Image {
    const char* what;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

int append_to(GifFileType* gif, const GifByteType* bytes, int count)
{
    auto& file = *static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    file.insert(file.end(), bytes, bytes + count);
    return count;
}

// A GIF of the image, its data compressed by giflib row by row, or by `lzw` when given one.
std::vector<std::uint8_t> gif_of(const Image& image, GifLzw* lzw)
{
    std::vector<std::uint8_t> file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, append_to, &error);
    EXPECT_NE(gif, nullptr);
    std::array<GifColorType, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), 0};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    EXPECT_EQ(EGifPutScreenDesc(gif, image.width, image.height, 8, 0, nullptr), GIF_OK);
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, map), GIF_OK);
    GifFreeMapObject(map);
    std::vector<GifPixelType> row(static_cast<std::size_t>(image.width));
    if (lzw == nullptr) {
        for (int y = 0; y < image.height; ++y) {
            std::copy_n(image.pixels.begin() + y * image.width, image.width, row.begin());
            EXPECT_EQ(EGifPutLine(gif, row.data(), image.width), GIF_OK);
        }
    } else {
        lzw->start();
        for (int y = 0; y < image.height; ++y) {
            lzw->add(image.pixels.data() + y * image.width, static_cast<std::size_t>(image.width));
        }
        const std::vector<std::uint8_t>& data = lzw->finish();
        std::array<GifByteType, 256> block{};
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::size_t length = std::min<std::size_t>(255, data.size() - at);
            block[0] = static_cast<GifByteType>(length);
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), length, block.begin() + 1);
            EXPECT_EQ(at == 0 ? EGifPutCode(gif, 8, block.data()) : EGifPutCodeNext(gif, block.data()), GIF_OK);
        }
        EXPECT_EQ(EGifPutCodeNext(gif, nullptr), GIF_OK);
    }
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    return file;
}

TEST(GifLzw, WritesWhatGiflibWritesForEveryKindOfImage)
{
    std::mt19937 random(7);
    const auto image = [&](const char* what, int width, int height, auto pixel) {
        Image made{what, width, height, {}};
        for (int i = 0; i < width * height; ++i) {
            made.pixels.push_back(static_cast<std::uint8_t>(pixel(i)));
        }
        return made;
    };
    const std::vector<Image> images{
        image("one pixel", 1, 1, [](int) { return 200; }),
        // Ever longer strings of one value: the codes grow wider with few of them.
        image("one colour", 320, 200, [](int) { return 0; }),
        // Noise fills the dictionary again and again: a clear code each time, the widths reset.
        image("noise", 320, 200, [&](int) { return random() & 0xFF; }),
        image("a few colours of noise", 320, 200, [&](int) { return random() & 0x3; }),
        image("every value in turn", 257, 131, [](int i) { return i % 256; }),
        image("stripes across rows", 73, 61, [](int i) { return (i / 5) % 7 * 31; }),
    };
    GifLzw lzw;  // one encoder for all, as the recorder keeps it
    for (const Image& picture : images) {
        SCOPED_TRACE(picture.what);
        const std::vector<std::uint8_t> expected = gif_of(picture, nullptr);
        ASSERT_GT(expected.size(), 20u);
        EXPECT_TRUE(gif_of(picture, &lzw) == expected);
    }
}

}  // namespace
}  // namespace emberglass::platform
