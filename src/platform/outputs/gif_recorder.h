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
// From frame N (--record-from): the clip starts at animated frame N, its first picture; nothing
// before it is recorded, and the file is opened only then. A run that ends before it records nothing.
//
// The file: see ClipFile (written beside the old one and renamed over it once complete; FIFOs,
// devices and standard output in place; never the object or palette being loaded).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/outputs/gif_lzw.h"
#include "platform/outputs/clip_file.h"

struct GifFileType;

namespace emberglass::platform {

struct RecordShape {
    int scale = 1;                // each VGA pixel becomes scale x scale GIF pixels,
    bool monitor_aspect = false;  // or 5 scale x 6 scale: exactly the 4:3 of a monitor,
    bool stretched_rows = false;  // or scale wide and 1.2 scale tall on average: 4:3 in 320 scale x 240 scale
    int pixel_width() const { return scale * (monitor_aspect ? 5 : 1); }
    // The first GIF row of VGA row y (0..200; 200 gives the clip's height). Stretched, GIF row r
    // shows VGA row r * 5 / (6 scale) rounded down: each 5 VGA rows become 6 scale GIF rows, the
    // rows repeated as evenly as whole rows allow (at scale 1: 2, 1, 1, 1, 1 times; at 2: 3, 2,
    // 3, 2, 2).
    int first_row(int y) const
    {
        if (stretched_rows) {
            return (y * 6 * scale + 4) / 5;  // the least r with r * 5 >= y * 6 scale
        }
        return y * scale * (monitor_aspect ? 6 : 1);
    }
};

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

// The screen as a clip keeps it: the pixels' indexes and the DAC they were shown with.
struct ScreenPicture {
    std::array<std::uint8_t, screen_bytes> pixels{};
    std::array<std::uint8_t, dac_entries * 3> dac{};
};

// Says that the run ended before --record-from's frame, so that no clip was made.
void report_clip_not_reached(std::int64_t first_frame);

// What a clip shows of the run, and at what pace.
struct ClipTiming {
    bool every_picture = false;    // the display is unpaced (its clock does not move between frames)
    std::int64_t first_frame = 0;  // the animated frame the clip starts at; 0: at the fade-in
    int frame_centiseconds = 0;    // each animated frame held this long; 0: sampled by the clock
    int frames_per_second = RefreshClock::refresh_rate;  // the pace frames are made at (--fps)
};

// A recording of the screen into its ClipFile, whatever the clip's format: what --record makes.
class ClipRecorder : public DisplayObserver {
public:
    explicit ClipRecorder(std::string path) : file_(std::move(path)) {}

    // Before the dialogue: finds where the clip will go and checks that it can be written there,
    // without creating, opening or changing anything. Empty on success, else why not.
    std::string prepare() { return file_.prepare(); }

protected:
    ClipFile file_;
};

class GifRecorder final : public ClipRecorder {
public:
    static constexpr Nanoseconds sample_interval = 20'000'000;  // 2/100 s, the GIF's delay unit x 2

    // The frame pace that gives an even clip at `frames_per_second`: 100 / it, when that is a
    // whole number of centiseconds of at least 2 (50, 25, 20, 10 ... a second); else 0.
    static int even_frame_centiseconds(int frames_per_second);

    GifRecorder(std::string path, RecordShape shape, ClipTiming timing = {})
        : ClipRecorder(std::move(path)), shape_(shape), every_frame_(timing.every_picture),
          first_frame_(timing.first_frame), frame_samples_(timing.frame_centiseconds / 2)
    {
    }
    ~GifRecorder() override;
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

    void graphics_entered(const Vga& vga, Nanoseconds time) override;
    void palette_loaded(const Vga& vga, Nanoseconds time) override;
    void frame_presented(std::int64_t frame, const Vga& vga, Nanoseconds time) override;
    void graphics_left(const Vga& vga, Nanoseconds time) override;
    void run_abandoned() override;

private:
    using Picture = ScreenPicture;

    void start(const Vga& vga, Nanoseconds time);
    void take(const Vga& vga, Nanoseconds time);
    // Samples the display up to `time`: while the refresh that the next sample shows began before it.
    void sample_until(Nanoseconds time);
    void sample();
    // The current picture shown for `samples` more samples (joined to the last if unchanged).
    void show_for(int samples);
    void write_pending();
    void write_frame(const Picture& picture, int left, int top, int width, int height, int delay);
    [[noreturn]] void fail(const std::string& what);
    static int put_bytes(GifFileType* gif, const unsigned char* bytes, int count);  // giflib's output
    void discard();

    RecordShape shape_;
    bool every_frame_;
    std::int64_t first_frame_;
    int frame_samples_;     // each animated frame shown for this many samples; 0: by the clock
    bool animating_ = false;  // an animated frame has been recorded
    bool started_ = false;  // the clip was begun (it may since have been written or dropped)
    GifFileType* gif_ = nullptr;
    Nanoseconds origin_ = 0;
    std::int64_t next_sample_ = 0;
    Picture current_;   // the screen since the last change seen
    Picture pending_;   // the picture being held, not yet written
    Picture written_;   // the last picture written, the background of the next
    int pending_samples_ = 0;
    PixelBox pending_box_;  // pending_ against written_, when known
    bool pending_box_known_ = false;
    bool written_any_ = false;
    std::vector<std::uint8_t> row_;  // one VGA row as wide as the clip draws it
    GifLzw lzw_;
};

}  // namespace emberglass::platform
