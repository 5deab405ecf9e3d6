/*
 * Turns the pictures a clip shows into GIF frames, each holding the rectangle that changed and the
 * time it stays up. show() holds one picture back in pending_ and adds up its samples until a
 * picture with other colours arrives; only then is its delay known and write_pending() stores it.
 * Both the plain path and the monitor look end in put_frame(), which writes the control block, the
 * palette and the compressed rows. Frames are drawn over one another, so written_ and look_shown_
 * must match what the clip shows after each frame. begin() has to come before any picture, and
 * end() writes the one still held.
 */
#include "platform/outputs/gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "platform/pc/pc.h"

namespace emberglass::platform {
namespace {

// GifErrorString() returns null for a code it does not know, so the number is given instead.
std::string gif_error(int code)
{
    const char* text = GifErrorString(code);
    return text != nullptr ? text : "GIF error " + std::to_string(code);
}

constexpr int largest_delay = 65535;  // in 1/100 s, the field's limit
// 20,000,000 ns a sample over 10,000,000 ns a hundredth: 2.
constexpr int centiseconds_per_sample = static_cast<int>(GifRecorder::sample_interval / 10'000'000);

// The DAC's colours as 0xRRGGBB, to compare pixels by what they show.
std::array<std::uint32_t, dac_entries> colours_of(const std::array<std::uint8_t, dac_entries * 3>& dac)
{
    const std::array<Rgb, dac_entries> rgb = dac_colours(dac);
    std::array<std::uint32_t, dac_entries> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = std::uint32_t{rgb[i].red} << 16 | std::uint32_t{rgb[i].green} << 8 | rgb[i].blue;
    }
    return colours;
}

// Under one DAC, two indexes show the same colour when they map to the same entry here: the
// first index of their colour.
std::array<std::uint8_t, dac_entries> first_index_of_colour(const std::array<std::uint8_t, dac_entries * 3>& dac)
{
    const std::array<std::uint32_t, dac_entries> colours = colours_of(dac);
    std::array<std::uint32_t, dac_entries> keys{};  // colour, then index: equal colours side by side, least index first
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // A colour has 24 bits, so shifted by 8 it leaves the low byte for the index. If entries 3
        // and 7 are both 0x102030, their keys are 0x10203003 and 0x10203007; they sort side by
        // side, and both indexes map to 3.
        keys[i] = colours[i] << 8 | static_cast<std::uint32_t>(i);
    }
    std::sort(keys.begin(), keys.end());
    std::array<std::uint8_t, dac_entries> first{};
    std::uint32_t first_key = keys[0];
    for (const std::uint32_t key : keys) {
        if (key >> 8 != first_key >> 8) {
            first_key = key;
        }
        first[key & 0xFFu] = static_cast<std::uint8_t>(first_key & 0xFFu);
    }
    return first;
}

// memcpy reads the word at any address, where a cast pointer would need alignment and break the
// aliasing rules.
std::uint64_t eight_bytes(const std::uint8_t* bytes)
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Where two rows under one DAC differ in colour: the first and last such x (inclusive), or
// {screen_width, -1}. Eight bytes at a time through the equal stretches.
std::pair<int, int> changed_span(const std::uint8_t* before, const std::uint8_t* after,
                                 const std::array<std::uint8_t, dac_entries>& first_index)
{
    static_assert(std::endian::native == std::endian::little, "the lowest byte of a word is the first");
    const auto differs = [&](int x) { return first_index[before[x]] != first_index[after[x]]; };
    int left = 0;
    for (;;) {
        while (left + 8 <= screen_width && eight_bytes(before + left) == eight_bytes(after + left)) {
            left += 8;
        }
        if (left + 8 <= screen_width) {
            // On a little-endian machine the lowest set bit of the XOR lies in the first byte that
            // differs. If that is byte 3, there are 24 to 31 zero bits below it, and the division
            // by 8 gives 3.
            left += std::countr_zero(eight_bytes(before + left) ^ eight_bytes(after + left)) / 8;
        } else {
            // Fewer than 8 pixels are left, so a whole word would read past the row; they are
            // compared one by one.
            while (left < screen_width && before[left] == after[left]) {
                ++left;
            }
        }
        // Differing indexes may still show one colour, so the byte found is checked against
        // first_index. If the colour is the same, the search goes on one pixel further.
        if (left == screen_width || differs(left)) {
            break;
        }
        ++left;  // another index of the same colour
    }
    if (left == screen_width) {
        return {screen_width, -1};
    }
    int right = screen_width - 1;
    for (;;) {
        // The word covers right - 7 to right, so its highest byte is the rightmost pixel and the
        // leading zeros count inwards from there. The bound keeps the whole word to the right of
        // left.
        while (right - 8 >= left && eight_bytes(before + right - 7) == eight_bytes(after + right - 7)) {
            right -= 8;
        }
        if (right - 8 >= left) {
            right -= std::countl_zero(eight_bytes(before + right - 7) ^ eight_bytes(after + right - 7)) / 8;
        } else {
            while (before[right] == after[right]) {
                --right;  // stops at left at the latest
            }
        }
        // The search needs no bound of its own: the pixel at left is known to differ in colour, so
        // right stops there at the latest.
        if (differs(right)) {
            return {left, right};
        }
        --right;
    }
}

// The pixels whose colour differs between two pictures, whatever their indexes and palettes.
template <typename P>
PixelBox changed_box(const P& before, const P& after)
{
    PixelBox box;
    // With equal palettes, equal indexes mean equal colours, so whole pictures and rows can be
    // compared as bytes. With different ones the same index may show another colour, and each
    // pixel has to be looked up in its own palette.
    if (before.dac == after.dac) {
        if (before.pixels == after.pixels) {
            return box;
        }
        const std::array<std::uint8_t, dac_entries> first_index = first_index_of_colour(after.dac);
        // Rows go from top to bottom because add_row() takes the latest changed row as the bottom.
        for (int y = 0; y < screen_height; ++y) {
            const std::uint8_t* old_row = before.pixels.data() + y * screen_width;
            const std::uint8_t* new_row = after.pixels.data() + y * screen_width;
            if (std::memcmp(old_row, new_row, screen_width) != 0) {
                box.add_row(y, changed_span(old_row, new_row, first_index));
            }
        }
        return box;
    }
    const auto old_colours = colours_of(before.dac);
    const auto new_colours = colours_of(after.dac);
    for (int y = 0; y < screen_height; ++y) {
        const std::uint8_t* old_row = before.pixels.data() + y * screen_width;
        const std::uint8_t* new_row = after.pixels.data() + y * screen_width;
        const auto differs = [&](int x) { return old_colours[old_row[x]] != new_colours[new_row[x]]; };
        int left = 0;
        while (left < screen_width && !differs(left)) {
            ++left;
        }
        int right = screen_width - 1;
        while (right > left && !differs(right)) {
            --right;
        }
        // In a row without a change left has reached screen_width, and -1 as the last pixel makes
        // add_row() ignore it.
        box.add_row(y, {left, left < screen_width ? right : -1});
    }
    return box;
}

}  // namespace

GifRecorder::~GifRecorder()
{
    // Called here because drop() is virtual: once the base's destructor runs, a call no longer
    // reaches this class's version.
    discard();
}

int GifRecorder::even_frame_centiseconds(int frames_per_second)
{
    // The test for zero comes before the remainder, which is undefined for a divisor of 0. 25 a
    // second gives 4; 30 does not divide 100, and 20 gives 5, which is odd and so not a whole
    // number of 2/100 s samples: both return 0.
    if (frames_per_second <= 0 || 100 % frames_per_second != 0 || (100 / frames_per_second) % 2 != 0) {
        return 0;
    }
    return 100 / frames_per_second;
}

void GifRecorder::begin()
{
    int error = 0;
    gif_ = EGifOpen(this, put_bytes, &error);
    if (gif_ == nullptr) {
        fail(gif_error(error));
    }
    // Chosen before the screen descriptor, because giflib writes the version in the header along
    // with it. The delays and the loop are extensions of the 89a format.
    EGifSetGifVersion(gif_, true);
    // No global palette is given, as put_frame() stores one with each image.
    if (EGifPutScreenDesc(gif_, screen_width * shape_.pixel_width(), shape_.first_row(screen_height),
                          8, 0, nullptr) == GIF_ERROR) {
        fail(gif_error(gif_->Error));
    }
    // Play in a loop: the application extension that browsers understand.
    static constexpr GifByteType application[] = "NETSCAPE2.0";
    // The sub-block's id, 1, then the number of repeats as 16 bits, low byte first; 0 means
    // without end.
    static constexpr GifByteType loop_forever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, application) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 3, loop_forever) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
        fail(gif_error(gif_->Error));
    }
}

void GifRecorder::end()
{
    write_pending();
    GifFileType* gif = gif_;
    // Cleared before the close, so a drop() that follows a failure cannot close the same handle
    // again.
    gif_ = nullptr;
    int error = 0;
    if (EGifCloseFile(gif, &error) == GIF_ERROR) {
        fail(gif_error(error));
    }
}

// At 70 Hz a refresh lasts about 14.3 ms. In a clip that starts together with refresh 0, the
// samples at 0, 20, 40 and 60 ms take refreshes 0, 1, 2 and 4, and refresh 3 is left out.
std::int64_t GifRecorder::refresh_shown_at(std::int64_t sample) const
{
    // The picture a sample shows is the one the last refresh begun by then scanned out.
    return RefreshClock::period_at(clip_start() + sample * sample_interval);
}

void GifRecorder::show(const Picture& picture, bool, std::int64_t, int samples)
{
    if (pending_samples_ == 0) {
        pending_ = picture;
        pending_samples_ = samples;
        pending_box_known_ = false;
        return;
    }
    const PixelBox box = changed_box(pending_, picture);
    // The comparison is by colour, so a picture with other indexes or another palette that looks
    // the same only lengthens the one held.
    if (box.empty()) {
        pending_samples_ += samples;
        return;
    }
    // Must come before pending_ is replaced. The box was measured against the picture written
    // here, so it stays valid for the new one.
    write_pending();
    // What changed since the picture just written, the background of this one.
    pending_ = picture;
    pending_samples_ = samples;
    pending_box_ = box;
    pending_box_known_ = true;
}

void GifRecorder::write_pending()
{
    if (pending_samples_ == 0) {
        return;
    }
    int delay = pending_samples_ * centiseconds_per_sample;
    if (shape_.monitor_look) {
        write_look_frame(pending_, std::min(delay, largest_delay));
    } else {
        PixelBox box;
        if (written_any_) {
            // The box from show() saves a second comparison. It is not known for a picture that
            // arrived when none was being held.
            box = pending_box_known_ ? pending_box_ : changed_box(written_, pending_);
        }
        // The first frame has nothing beneath it and needs the whole screen; an empty box has no
        // pixel to carry the delay, so it is widened as well.
        if (!written_any_ || box.empty()) {
            box = {0, 0, screen_width - 1, screen_height - 1};
        }
        write_frame(pending_, box.left, box.top, box.right - box.left + 1, box.bottom - box.top + 1,
                    std::min(delay, largest_delay));
    }
    // A picture that stood longer than one frame's delay can say: one unchanged pixel carries the rest.
    for (delay -= largest_delay; delay > 0; delay -= largest_delay) {
        if (shape_.monitor_look) {
            // The pixel at the top left again in the colour it already shows, as entry 0 of a
            // palette made for it.
            std::array<std::uint32_t, 256> colour{look_shown_[0]};
            const std::uint8_t index = 0;
            put_frame(0, 0, 1, 1, std::min(delay, largest_delay), colour, [&](GifLzw& lzw) { lzw.add(&index, 1); });
        } else {
            write_frame(pending_, 0, 0, 1, 1, std::min(delay, largest_delay));
        }
    }
    written_ = pending_;
    written_any_ = true;
    pending_samples_ = 0;
}

void GifRecorder::write_frame(const Picture& picture, int left, int top, int width, int height, int delay)
{
    const std::array<Rgb, dac_entries> rgb = dac_colours(picture.dac);
    std::array<std::uint32_t, dac_entries> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = std::uint32_t{rgb[i].red} << 16 | std::uint32_t{rgb[i].green} << 8 | rgb[i].blue;
    }
    const int across = shape_.pixel_width();
    const int first_row = shape_.first_row(top);
    row_.resize(static_cast<std::size_t>(width * across));
    // The rectangle is scaled from VGA pixels to clip pixels. Its height is the distance between
    // two row starts, so it equals the repeats of all its rows added up, and the rows fill the
    // image exactly.
    put_frame(left * across, first_row, width * across, shape_.first_row(top + height) - first_row, delay, colours,
              [&](GifLzw& lzw) {
                  for (int y = top; y < top + height; ++y) {
                      const std::uint8_t* pixels = picture.pixels.data() + y * screen_width + left;
                      if (across == 1) {
                          std::copy_n(pixels, width, row_.begin());
                      } else {
                          for (int x = 0; x < width; ++x) {
                              // With 2 clip pixels across, VGA pixel 5 of the rectangle fills
                              // places 10 and 11.
                              std::fill_n(row_.begin() + x * across, across, pixels[x]);
                          }
                      }
                      for (int repeat = shape_.first_row(y); repeat < shape_.first_row(y + 1); ++repeat) {
                          lzw.add(row_.data(), row_.size());
                      }
                  }
              });
}

void GifRecorder::write_look_frame(const Picture& picture, int delay)
{
    const int width = screen_width * shape_.pixel_width();
    const int height = shape_.first_row(screen_height);
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    look_pixels_.resize(count);
    look_.render(picture.pixels, picture.dac, width, height, look_pixels_, static_cast<std::size_t>(width));
    quantiser_.quantise(look_pixels_, quantised_);
    // The clip's pixels whose colour differs from what the clip shows so far; the rest stay.
    const bool first = look_shown_.empty();
    look_shown_.resize(count);
    // Starts from the clip's size, not the VGA screen's that PixelBox has by default, because
    // these are clip pixels.
    PixelBox box{width, height, -1, -1};
    for (int y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        int left = width, right = -1;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t colour = quantised_.palette[quantised_.indexes[row + static_cast<std::size_t>(x)]];
            std::uint32_t& shown = look_shown_[row + static_cast<std::size_t>(x)];
            // Colours are compared and not indexes, as each picture has a palette of its own and
            // the same index may mean another colour. Storing the new colour keeps look_shown_
            // equal to what the viewer sees after this frame.
            if (first || colour != shown) {
                left = std::min(left, x);
                right = x;
                shown = colour;
            }
        }
        box.add_row(y, {left, right});
    }
    if (box.empty()) {
        box = {0, 0, 0, 0};  // one pixel, as it was, carries the delay
    }
    const int box_width = box.right - box.left + 1;
    put_frame(box.left, box.top, box_width, box.bottom - box.top + 1, delay, quantised_.palette, [&](GifLzw& lzw) {
        for (int y = box.top; y <= box.bottom; ++y) {
            // The indexes are stored at the full clip width, so each row of the box starts at y *
            // width + left.
            lzw.add(quantised_.indexes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(box.left),
                    static_cast<std::size_t>(box_width));
        }
    });
}

void GifRecorder::put_frame(int left, int top, int width, int height, int delay,
                            const std::array<std::uint32_t, 256>& palette, const std::function<void(GifLzw&)>& add_rows)
{
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;  // the next frame draws over this one
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    std::array<GifByteType, 4> extension{};
    EGifGCBToExtension(&control, extension.data());
    // The control block applies to the image that follows it, so it has to be written before the
    // descriptor.
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension.size()), extension.data()) ==
        GIF_ERROR) {
        fail(gif_error(gif_->Error));
    }

    std::array<GifColorType, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = {static_cast<GifByteType>(palette[i] >> 16 & 0xFFu), static_cast<GifByteType>(palette[i] >> 8 & 0xFFu),
                      static_cast<GifByteType>(palette[i] & 0xFFu)};
    }
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    const bool described = map != nullptr && EGifPutImageDesc(gif_, left, top, width, height, false, map) != GIF_ERROR;
    // Released whether or not the descriptor was written, and before fail() is called, so the map
    // does not leak.
    GifFreeMapObject(map);
    if (!described) {
        fail(gif_error(gif_->Error));
    }

    lzw_.start();
    add_rows(lzw_);
    // The compressed bytes in sub-blocks of at most 255, each after its length; then the empty one.
    const std::vector<std::uint8_t>& data = lzw_.finish();
    std::array<GifByteType, 256> block{};
    for (std::size_t at = 0; at < data.size(); at += 255) {
        // 600 compressed bytes become blocks of 255, 255 and 90; with its length byte the largest
        // fills the 256 of block.
        const std::size_t length = std::min<std::size_t>(255, data.size() - at);
        block[0] = static_cast<GifByteType>(length);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), length, block.begin() + 1);
        if ((at == 0 ? EGifPutCode(gif_, 8, block.data()) : EGifPutCodeNext(gif_, block.data())) == GIF_ERROR) {
            fail(gif_error(gif_->Error));
        }
    }
    // A null block makes giflib write the zero length that ends the image's data; without it a
    // decoder would read the next frame as more of this one.
    if (EGifPutCodeNext(gif_, nullptr) == GIF_ERROR) {
        fail(gif_error(gif_->Error));
    }
}

// giflib hands back the recorder given to EGifOpen() as UserData. It compares the result with the
// count it asked for, so 0 turns a failed write into a GIF_ERROR at the call under way.
int GifRecorder::put_bytes(GifFileType* gif, const unsigned char* bytes, int count)
{
    auto& recorder = *static_cast<GifRecorder*>(gif->UserData);
    return recorder.file_.put(bytes, static_cast<std::size_t>(count)) ? count : 0;
}

void GifRecorder::drop()
{
    if (gif_ != nullptr) {  // the file is discarded: giflib's last bytes go nowhere
        int error = 0;
        EGifCloseFile(gif_, &error);
        // A second call finds null and does nothing.
        gif_ = nullptr;
    }
}

}  // namespace emberglass::platform
