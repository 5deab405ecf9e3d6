#include "platform/outputs/clip_recorder.h"

#include <cstdio>

namespace emberglass::platform {

void ClipRecorder::graphics_entered(const Vga& vga, Nanoseconds time)
{
    if (first_frame_ == 0) {
        start(vga, time);
    }
}

void ClipRecorder::palette_loaded(const Vga& vga, Nanoseconds time)
{
    take(vga, time);
}

void ClipRecorder::frame_presented(std::int64_t frame, const Vga& vga, Nanoseconds time)
{
    if (!started_ && first_frame_ > 0 && frame == first_frame_) {
        start(vga, time);  // the clip's first picture; by the clock, shown as the next moment comes
        if (every_picture_) {
            show_current(1);
        } else if (frame_moments_ > 0) {
            animating_ = true;
            show_current(frame_moments_);
        }
        return;
    }
    if (recording_ && frame_moments_ > 0) {
        if (!animating_) {
            sample_until(time);  // the end of the fade, by the clock
            animating_ = true;
        }
        take_picture(vga);
        show_current(frame_moments_);
        return;
    }
    take(vga, time);
}

void ClipRecorder::graphics_left(const Vga&, Nanoseconds time)
{
    if (!recording_) {
        if (first_frame_ > 0 && !started_) {
            std::fprintf(stderr, "emberglass: the run ended before frame %lld, where the clip was to start: "
                         "nothing was recorded\n", static_cast<long long>(first_frame_));
        }
        return;
    }
    // The clip ends at `time`, with the moments begun before it showing the picture last taken.
    if (!every_picture_ && !animating_) {
        sample_until(time);
    }
    if (keeps_last_picture_ && !current_shown_) {
        show_current(1);
    }
    recording_ = false;
    end();
    file_.finish();
}

void ClipRecorder::run_abandoned()
{
    discard();
}

void ClipRecorder::discard()
{
    recording_ = false;
    file_.discard();
    drop();
}

void ClipRecorder::fail(const std::string& what)
{
    discard();
    file_.fail(what);
}

void ClipRecorder::start(const Vga& vga, Nanoseconds time)
{
    started_ = true;
    file_.open();
    clip_start_ = time;
    moments_ = 0;
    begin();
    recording_ = true;
    take_picture(vga);
}

void ClipRecorder::take(const Vga& vga, Nanoseconds time)
{
    if (!recording_) {
        return;
    }
    if (animating_) {
        // Paced by frames: a change between frames (none is made) would show in the next frame.
        take_picture(vga);
        return;
    }
    if (every_picture_) {
        // Unpaced: every picture shown is one moment, whatever the clock says.
        take_picture(vga);
        show_current(1);
        return;
    }
    sample_until(time);
    take_picture(vga);
}

void ClipRecorder::take_picture(const Vga& vga)
{
    current_.pixels = vga.framebuffer;
    current_.dac = vga.dac;
    current_shown_ = false;
}

void ClipRecorder::sample_until(Nanoseconds time)
{
    while (RefreshClock::period_start(refresh_shown_at(moments_)) < time) {
        show_current(1);
    }
}

void ClipRecorder::show_current(int moments)
{
    const bool changed = !current_shown_;
    current_shown_ = true;
    const std::int64_t moment = moments_;
    moments_ += moments;
    show(current_, changed, moment, moments);
}

}  // namespace emberglass::platform
