// Turns what a terminal sends for key presses into the PC's key codes: printable characters and
// control keys as themselves, a lone Escape as 27, and the escape sequences of arrows and
// function keys as 0 followed by the PC scan code (or nothing). Pure: bytes and times in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/keyboard.h"
#include "platform/refresh_clock.h"

namespace emberglass::platform {

class TerminalKeyDecoder {
public:
    // An Escape followed by nothing for this long was pressed by itself.
    static constexpr Nanoseconds lone_escape_delay = 40'000'000;

    void feed(std::string_view bytes, Nanoseconds now, Keyboard& keyboard);
    // Lets a lone Escape through once its delay has passed.
    void tick(Nanoseconds now, Keyboard& keyboard);

private:
    enum class State { ground, escape, control_sequence, single_shift };

    void finish_sequence(char final_byte, Keyboard& keyboard);

    State state_ = State::ground;
    Nanoseconds escape_time_ = 0;
    std::string parameters_;  // of the control sequence being read, kept short
};

}  // namespace emberglass::platform
