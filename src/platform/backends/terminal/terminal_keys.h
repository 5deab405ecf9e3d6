// Turns what a terminal sends for key presses into the PC's key codes: printable characters and
// control keys as themselves, a lone Escape as 27, and the escape sequences of arrows and
// function keys as 0 followed by the PC scan code (or nothing). Given the display's own
// controls, it keeps the display's keys from the PC: P holds the picture and lets it go, the
// right arrow and the period step while it is held, F12 asks for a screenshot. Pure: bytes and
// times in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/keyboard.h"
#include "platform/refresh_clock.h"
#include "platform/side_panels.h"
#include "platform/viewer_controls.h"

namespace emberglass::platform {

class TerminalKeyDecoder {
public:
    // An Escape followed by nothing for this long was pressed by itself.
    static constexpr Nanoseconds lone_escape_delay = 40'000'000;

    void feed(std::string_view bytes, Nanoseconds now, Keyboard& keyboard);
    // The same, with the display's own keys going to `viewer` instead of the keyboard, and I to
    // `panels` (the inside view's numbers), if any.
    void feed(std::string_view bytes, Nanoseconds now, Keyboard& keyboard, ViewerControls& viewer,
              SidePanels* panels = nullptr);
    // True once for each F12 fed with the display's controls.
    bool take_screenshot_request();
    // Lets a lone Escape through once its delay has passed.
    void tick(Nanoseconds now, Keyboard& keyboard);

private:
    enum class State { ground, escape, control_sequence, single_shift };

    void feed_bytes(std::string_view bytes, Nanoseconds now, Keyboard& keyboard);
    void finish_sequence(char final_byte, Keyboard& keyboard);

    State state_ = State::ground;
    Nanoseconds escape_time_ = 0;
    std::string parameters_;  // of the control sequence being read, kept short
    ViewerControls* viewer_ = nullptr;  // while feeding with the display's controls
    SidePanels* panels_ = nullptr;      // the same
    int screenshots_ = 0;               // F12 presses not yet taken
};

}  // namespace emberglass::platform
