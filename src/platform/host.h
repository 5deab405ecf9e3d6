// The seams between the emulated PC and the world around it: the display backend (Host) and the
// observers that see each presented frame (dumps, recordings); the console is in console.h. All
// polling: the demo calls in at its keyboard test, its retrace waits and its mode sets, and
// nothing calls it.
#pragma once

#include <cstdint>

#include "platform/pc/vga.h"
#include "platform/refresh_clock.h"
#include "platform/viewer_controls.h"

namespace emberglass::platform {

// A display backend. It is bound to the emulated VGA it shows and the keyboard it feeds once,
// when it is opened, and only reads the one and pushes into the other.
//
// The demo has no present call of its own: like the original, it only writes video memory and
// ports. So a backend shows the picture whenever the demo hands it control, at each of the
// service points below (the mode sets, the status register read of a retrace wait, the keyboard
// test), and there takes in keys and events as well.
class Host {
public:
    virtual ~Host() = default;
    // The video BIOS mode sets: mode 13h, and back to the text console.
    virtual void enter_graphics() = 0;
    virtual void leave_graphics() = 0;
    // A read of input status register 1: true during the vertical retrace of the 70 Hz display.
    // A backend may let time pass here (a virtual clock jumps to the next edge, a real one sleeps
    // toward it): the only reason to read the register is to wait for it to change.
    virtual bool in_vertical_retrace() = 0;
    // The demo's keyboard test, once per frame after presenting it: show the picture, take in
    // what the user typed, and pace the loop if the backend does.
    virtual void poll_keyboard() = 0;
    // The display's clock (virtual or real), from its start: when observers saw what they saw.
    virtual Nanoseconds now() = 0;
    // The display's own hold and step keys, for a display that has them; null: none.
    virtual ViewerControls* viewer_controls() { return nullptr; }
    // In place of the keyboard test for a frame made before the first one shown (--from): nothing
    // is shown or paced, but a display someone watches may take its events now and then, so that
    // it stays alive and Escape still ends the run.
    virtual void frame_unshown() {}
};

// Sees the emulated screen change, each time with the display's clock. Between these moments
// the demo only computes, so the screen holds what the last of them saw.
class DisplayObserver {
public:
    virtual ~DisplayObserver() = default;
    virtual void graphics_entered(const Vga& vga, Nanoseconds time) { ignore(vga, time); }
    // A full 256-entry palette write has just ended (the steps of a fade).
    virtual void palette_loaded(const Vga& vga, Nanoseconds time) { ignore(vga, time); }
    // Animated frame `frame` (1, 2, ...) has been presented: the demo is testing the keyboard.
    virtual void frame_presented(std::int64_t frame, const Vga& vga, Nanoseconds time)
    {
        static_cast<void>(frame);
        ignore(vga, time);
    }
    // Text mode again: the last picture was shown until `time`.
    virtual void graphics_left(const Vga& vga, Nanoseconds time) { ignore(vga, time); }
    // The run is failing (an error ends it with a status other than 0): what an output was
    // making is dropped rather than completed. Comes before the last graphics_left, if any.
    virtual void run_abandoned() {}

private:
    static void ignore(const Vga& vga, Nanoseconds time)
    {
        static_cast<void>(vga);
        static_cast<void>(time);
    }
};

}  // namespace emberglass::platform
