// What every clip format (GIF, video) shares: the clip's shape and pace, the screen as a clip
// keeps it, and when a clip begins, which picture it shows for how long, and when it ends. A
// format gives only how its file begins, how it shows a picture for some of its moments, and how
// it ends; it knows nothing of the display's events.
//
// The clip's time is counted in the format's moments (a GIF's 2/100 s samples, a video's
// pictures). Sampled by the clock, moment k shows the picture of the refresh the format says it
// shows (refresh_shown_at); each moment is shown once the event after it comes, so a picture
// holds the moments up to the next change. Paced by frames, once the fade has been sampled by
// the clock, every animated frame is shown for a fixed number of moments, and held time is left
// out. Unpaced (the display's clock stands still between frames), every picture shown, each fade
// step and animated frame, is one moment.
//
// From frame N (ClipTiming::first_frame): the clip, and its file, begin at animated frame N, its
// first picture; a run that ends before it records nothing and says so.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/host.h"
#include "platform/outputs/clip_file.h"

namespace emberglass::platform {

struct RecordShape {
    int scale = 1;                // each VGA pixel becomes scale x scale clip pixels,
    bool monitor_aspect = false;  // or 5 scale x 6 scale: exactly the 4:3 of a monitor,
    bool stretched_rows = false;  // or scale wide and 1.2 scale tall on average: 4:3 in 320 scale x 240 scale
    // Each picture is the monitor look (platform/look) at the clip's size, not its pixels enlarged.
    bool monitor_look = false;
    int pixel_width() const { return scale * (monitor_aspect ? 5 : 1); }
    // The first clip row of VGA row y (0..200; 200 gives the clip's height). Stretched, clip row
    // r shows VGA row r * 5 / (6 scale) rounded down: each 5 VGA rows become 6 scale clip rows,
    // the rows repeated as evenly as whole rows allow (at scale 1: 2, 1, 1, 1, 1 times; at 2: 3,
    // 2, 3, 2, 2).
    int first_row(int y) const
    {
        if (stretched_rows) {
            return (y * 6 * scale + 4) / 5;  // the least r with r * 5 >= y * 6 scale
        }
        return y * scale * (monitor_aspect ? 6 : 1);
    }
};

// The screen as a clip keeps it: the pixels' indexes and the DAC they were shown with.
struct ScreenPicture {
    std::array<std::uint8_t, screen_bytes> pixels{};
    std::array<std::uint8_t, dac_entries * 3> dac{};
};

// What a clip shows of the run, and at what pace.
struct ClipTiming {
    bool every_picture = false;    // the display is unpaced (its clock does not move between frames)
    std::int64_t first_frame = 0;  // the animated frame the clip starts at; 0: at the fade-in
    int frame_centiseconds = 0;    // a GIF holds each animated frame this long; 0: sampled by the clock
    int frames_per_second = RefreshClock::refresh_rate;  // the pace frames are made at (--fps)
};

// How a format paces the clip, in its own moments.
struct ClipPace {
    int frame_moments = 0;            // paced by frames: each animated frame's moments; 0: by the clock
    bool keeps_last_picture = false;  // a last picture that no moment showed is shown for one
};

// A recording of the screen into its ClipFile, whatever the clip's format: what --record makes.
class ClipRecorder : public DisplayObserver {
public:
    ClipRecorder(std::string path, ClipTiming timing, ClipPace pace)
        : file_(std::move(path)), every_picture_(timing.every_picture), first_frame_(timing.first_frame),
          frame_moments_(timing.every_picture ? 0 : pace.frame_moments),
          keeps_last_picture_(pace.keeps_last_picture)
    {
    }

    // Before the dialogue: finds where the clip will go and checks that it can be written there,
    // without creating, opening or changing anything. Empty on success, else why not.
    std::string prepare() { return file_.prepare(); }

    void graphics_entered(const Vga& vga, Nanoseconds time) final;
    void palette_loaded(const Vga& vga, Nanoseconds time) final;
    void frame_presented(std::int64_t frame, const Vga& vga, Nanoseconds time) final;
    void graphics_left(const Vga& vga, Nanoseconds time) final;
    void run_abandoned() final;

protected:
    // The display's time at which the clip began.
    Nanoseconds clip_start() const { return clip_start_; }

    // Drops the clip: the file first, so that whatever the format still writes goes nowhere,
    // then the format's state. A format's destructor calls it.
    void discard();
    [[noreturn]] void fail(const std::string& what);

    ClipFile file_;

private:
    // The file is open when these are called, and finished (put in place) after end().
    virtual void begin() = 0;
    // Shows `picture` for `moments` moments of the clip, from moment `moment` on (the count of
    // moments shown before it). `changed`: taken from the screen since it was last shown (it may
    // still look the same).
    virtual void show(const ScreenPicture& picture, bool changed, std::int64_t moment, int moments) = 0;
    virtual void end() = 0;
    // Frees what the format holds without writing anything more.
    virtual void drop() = 0;
    // Sampled by the clock: the refresh whose picture moment `moment` shows.
    virtual std::int64_t refresh_shown_at(std::int64_t moment) const = 0;

    void start(const Vga& vga, Nanoseconds time);
    void take(const Vga& vga, Nanoseconds time);
    void take_picture(const Vga& vga);
    // Shows the moments whose refreshes began before `time`, each with the screen as it stood then.
    void sample_until(Nanoseconds time);
    void show_current(int moments);

    bool every_picture_;
    std::int64_t first_frame_;
    int frame_moments_;
    bool keeps_last_picture_;
    bool started_ = false;    // the clip was begun (it may since have been written or dropped)
    bool recording_ = false;  // begun and neither ended nor dropped
    bool animating_ = false;  // paced by frames, an animated frame has been shown
    Nanoseconds clip_start_ = 0;
    std::int64_t moments_ = 0;  // shown so far
    ScreenPicture current_;     // the screen since the last change seen
    bool current_shown_ = false;
};

}  // namespace emberglass::platform
