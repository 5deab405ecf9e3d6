// The demo in a web page: the emulated VGA drawn on the page's canvas through the DAC, the
// page's keys fed to the emulated keyboard, on the browser's clock with the 70 Hz refresh. The
// demo's loop blocks as it did on the PC; its sleeps, and a turn at the service points while it
// computes, give control back to the page (an asynchronous sleep of the whole call stack), so
// the page paints and takes events while the demo waits. Only this file and the web console talk to the page.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/host.h"
#include "platform/look/crt_look.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/vga.h"
#include "platform/real_time_host.h"
#include "platform/side_panels.h"

namespace emberglass::platform {

class WebHost final : public RealTimeHost, public DisplayObserver {
public:
    // frames_per_second 0: unpaced, with the frame rate reported on the page once a second.
    // hold_frame: the animated frame that stands until a key (0: none), which the page is told of.
    // first_shown_frame: the frames before it are made unshown, and the page is told how far they
    // have come (0: all shown).
    WebHost(const Vga& vga, Keyboard& keyboard, int frames_per_second, std::int64_t hold_frame,
            std::int64_t first_shown_frame);

    void enter_graphics() override;
    void leave_graphics() override;
    void poll_keyboard() override;

    // While the page records a clip, each picture the demo shows (a step of the fade, an
    // animated frame) is handed to it once, as it is made.
    void palette_loaded(const Vga& vga, Nanoseconds time) override;
    void frame_presented(std::int64_t frame, const Vga& vga, Nanoseconds time) override;
    // Panels to show beside the picture while they are open, and to take their keys; null: none.
    void set_side_panels(SidePanels* panels) { panels_ = panels; }

private:
    // Shows the picture when a refresh has begun since it was last shown, takes the page's
    // keys, and makes sure the page gets a turn often enough to stay alive.
    void service() override;
    // Between frames made unshown: the page's keys and a turn for the page.
    void take_events() override;
    void present();
    void convert_screen();  // the screen through the DAC into pixels_
    // The monitor look, where the page has it on: its inputs for the page's shader, or painted
    // here where the page has no WebGL2.
    void present_look();
    void record_picture();
    void take_keys();

    const Vga& vga_;
    Keyboard& keyboard_;
    std::int64_t hold_frame_;
    std::int64_t first_shown_frame_;
    bool graphics_ = false;
    std::int64_t shown_period_ = -1;
    Nanoseconds shown_at_ = 0;
    Nanoseconds page_turn_at_ = 0;  // when the page last had a turn without a sleep
    std::int64_t frame_ = 0;       // the animated frame last presented by the demo
    bool holding_ = false;         // the page has been told that frame_ is held
    std::int64_t reported_pause_ = 0;  // the frame the page was told is held by P; 0: none
    std::int64_t counted_frames_ = 0;
    Nanoseconds counting_since_ = -1;
    std::array<std::uint32_t, screen_bytes> pixels_{};  // RGBA, as the canvas's ImageData has them
    SidePanels* panels_ = nullptr;
    bool panels_shown_ = false;               // what the page was last told
    std::vector<std::uint32_t> panel_pixels_;  // RGBA, in the shape the page shows
    look::CrtLook look_;
    std::vector<std::uint32_t> look_pixels_;  // RGBA, the look's canvas's size
};

}  // namespace emberglass::platform
