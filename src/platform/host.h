// The seams between the emulated PC and the world around it: the display backend (Host), the
// text console, and observers that see each presented frame (dumps, recordings). All polling:
// the demo calls in at its keyboard test, its retrace waits and its mode sets, nothing calls it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/pc/keyboard.h"
#include "platform/refresh_clock.h"
#include "platform/pc/vga.h"

namespace emberglass::platform {

class Host {
public:
    virtual ~Host() = default;
    // The video BIOS mode sets: mode 13h, and back to the text console.
    virtual void enter_graphics(const Vga& vga) = 0;
    virtual void leave_graphics(const Vga& vga) = 0;
    // A read of input status register 1: true during the vertical retrace of the 70 Hz display.
    // A backend may let time pass here (a virtual clock jumps to the next edge, a real one sleeps
    // toward it): the only reason to read the register is to wait for it to change.
    virtual bool in_vertical_retrace(const Vga& vga) = 0;
    // The demo's keyboard test, once per frame after presenting it: show the picture, take in
    // what the user typed, and pace the loop if the backend does.
    virtual void poll_keyboard(const Vga& vga, Keyboard& keyboard) = 0;
    // The display's clock (virtual or real), from its start: when observers saw what they saw.
    virtual Nanoseconds now() = 0;
};

enum class LineResult { line, too_long, end_of_input };

class Console {
public:
    virtual ~Console() = default;
    // Text appears at once (a prompt is visible before the line is read).
    virtual void write(std::string_view text) = 0;
    // One line without its end (LF or CR LF) into buffer, terminated by a zero byte. A line that
    // does not fit in buffer.size() - 1 characters is consumed whole and reported as too_long.
    virtual LineResult read_line(std::span<char> buffer) = 0;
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

private:
    static void ignore(const Vga& vga, Nanoseconds time)
    {
        static_cast<void>(vga);
        static_cast<void>(time);
    }
};

}  // namespace emberglass::platform
