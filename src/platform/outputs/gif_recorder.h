// --record: an animated GIF of the screen as the emulated 70 Hz display showed it, from the
// moment graphics mode is entered (black, the fade-in, the animation) to the end. Every GIF frame
// carries its own palette, pixel indexes unchanged; a frame stores only the rectangle that
// changed since the one before.
//
// Timing: browsers show delays below 2/100 s as 1/10 s, so the clip is sampled every 2/100 s of
// the display's clock (50 pictures a second at most), each sample taking the picture of the last
// refresh begun by then; a picture that stands for several samples becomes one frame with their
// total delay. The clip's length is the run's emulated time rounded up to 2/100 s. Unpaced
// (--fps 0) the clock stands still between frames, so there each picture shown, every fade step
// and animated frame, becomes one sample of 2/100 s instead.
//
// Paced by frames (--fps 50, or 25, 20, 10 ...: a whole number of 2/100 s a frame): the fade is
// sampled by the clock as above, and then every animated frame becomes one GIF frame of 100/fps
// hundredths of a second, an even pace; a 70 Hz display cannot show them so (at 50 frames a
// second it shows a frame for one refresh or two), so the clip is of the frames, not the screen.
// Held time (the display's hold key): sampled by the clock, the held picture stays in the clip
// for as long as it was held; paced by frames, held time is left out.
//
// With the monitor look (RecordShape::monitor_look): each picture is the look at the clip's size
// in 256 colours of its own (ColourQuantiser), and a frame stores the rectangle of clip pixels
// whose colour changed.
//
// From frame N (--record-from): the clip starts at animated frame N, its first picture; nothing
// before it is recorded, and the file is opened only then. A run that ends before it records
// nothing. When a clip begins and ends, and which picture each sample shows: ClipRecorder.
//
// The file: see ClipFile (put in place of the old one only once complete; FIFOs, devices and
// standard output in place; never the object or palette being loaded).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/look/crt_look.h"
#include "platform/outputs/clip_recorder.h"
#include "platform/outputs/colour_quantiser.h"
#include "platform/outputs/gif_lzw.h"

struct GifFileType;

namespace emberglass::platform {

// The VGA pixels that changed between two pictures, inclusive; none when right < left.
struct PixelBox {
    int left = screen_width, top = screen_height, right = -1, bottom = -1;
    bool empty() const { return right < left; }
    // Adds row y's pixels from first to last (none when last < first).
    void add_row(int y, std::pair<int, int> span)
    {
        if (span.first <= span.second) {
            left = std::min(left, span.first);
            right = std::max(right, span.second);
            top = std::min(top, y);
            bottom = y;
        }
    }
};

class GifRecorder final : public ClipRecorder {
public:
    // The clip's moment: 2/100 s, the GIF's delay unit x 2.
    static constexpr Nanoseconds sample_interval = 20'000'000;

    // The frame pace that gives an even clip at `frames_per_second`: 100 / it, when that is a
    // whole number of the clip's 2/100 s moments (50, 25, 10, 5, 2 or 1 a second); else 0, and
    // the clip is sampled by the clock (20 a second: 4/100 s and 6/100 s in turn).
    static int even_frame_centiseconds(int frames_per_second);

    GifRecorder(std::string path, RecordShape shape, ClipTiming timing = {})
        : ClipRecorder(std::move(path), timing, {.frame_moments = timing.frame_centiseconds / 2}), shape_(shape)
    {
    }
    ~GifRecorder() override;
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

private:
    using Picture = ScreenPicture;

    void begin() override;
    // The picture shown for `samples` more samples (joined to the last if unchanged).
    void show(const Picture& picture, bool changed, std::int64_t sample, int samples) override;
    void end() override;
    void drop() override;
    // The refresh under way at the sample's moment.
    std::int64_t refresh_shown_at(std::int64_t sample) const override;

    void write_pending();
    // The picture's VGA pixels left..left + width - 1, top..top + height - 1, shown for `delay`.
    void write_frame(const Picture& picture, int left, int top, int width, int height, int delay);
    // The picture with the monitor look at the clip's size, where its colours changed.
    void write_look_frame(const Picture& picture, int delay);
    // A frame of `width` x `height` clip pixels at (left, top), its colours 0xRRGGBB, its rows of
    // indexes given by `add_rows`.
    void put_frame(int left, int top, int width, int height, int delay, const std::array<std::uint32_t, 256>& palette,
                   const std::function<void(GifLzw&)>& add_rows);
    static int put_bytes(GifFileType* gif, const unsigned char* bytes, int count);  // giflib's output

    RecordShape shape_;
    GifFileType* gif_ = nullptr;
    Picture pending_;   // the picture being held, not yet written
    Picture written_;   // the last picture written, the background of the next
    int pending_samples_ = 0;
    PixelBox pending_box_;  // pending_ against written_, when known
    bool pending_box_known_ = false;
    bool written_any_ = false;
    std::vector<std::uint8_t> row_;  // one VGA row as wide as the clip draws it
    GifLzw lzw_;
    // With the monitor look: its picture, that picture in 256 colours, and the colours the clip
    // shows so far (empty before the first frame).
    look::CrtLook look_;
    std::vector<std::uint32_t> look_pixels_;
    ColourQuantiser quantiser_;
    QuantisedPicture quantised_;
    std::vector<std::uint32_t> look_shown_;
};

}  // namespace emberglass::platform
