// The emulated PC as the demo sees it: memory-mapped video, I/O ports, the video BIOS, the
// keyboard, the console, the directory listing and process exit. The demo core calls only these;
// main() installs the backend, console and observers behind them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/host.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/vga.h"

namespace emberglass::platform {

inline constexpr std::uint16_t bios_mode_graphics = 0x0013;  // AX for 320x200, 256 colours
inline constexpr std::uint16_t bios_mode_text = 0x0003;      // AX for 80x25 text

struct Machine {
    Vga vga;
    Keyboard keyboard;
    Host* host = nullptr;        // null: a display that shows nothing and never waits
    Console* console = nullptr;  // null: standard output and standard input
    std::array<DisplayObserver*, 4> observers{};
    std::int64_t frames_presented = 0;
    std::int64_t frame_limit = 0;  // after this many animated frames Escape is pressed; 0: never
    std::int64_t hold_frame = 0;   // this animated frame stands until a key is pressed; 0: none
    bool retrace_toggle = false;   // without a display: the status bit flips on every read
};

inline constinit Machine machine{};

void add_observer(DisplayObserver& observer);

void write_port(std::uint16_t port, std::uint8_t value);
std::uint8_t read_port(std::uint16_t port);

// Interrupt 10h, set-mode function: AX = 0013h or 0003h; other modes are not emulated.
void video_bios_set_mode(std::uint16_t ax);

// The runtime's keyboard: a test that never blocks, and a read of one code (0 if none waits).
bool key_waiting();
int read_key();

void console_write(std::string_view text);
LineResult console_read_line(std::span<char> buffer);

// What "dir *.v10/w" showed: the current directory's .v10 files, several names to a line.
void list_object_files();

// The one way out of the process: the display restored, the console flushed, then exit.
[[noreturn]] void exit_process(int status);

}  // namespace emberglass::platform
