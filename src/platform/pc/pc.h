// The emulated PC as the demo sees it: video memory at its fixed address, the I/O ports, the
// video BIOS, the keyboard, the console, the directory listing and process exit. The demo core
// calls only these. What serves them (the display backend, the console, the observers) is wired
// up in platform/machine.h, which the core never includes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/pc/keyboard.h"
#include "platform/pc/vga.h"

namespace emberglass::platform {

inline constexpr std::uint16_t bios_mode_graphics = 0x0013;  // AX for 320x200, 256 colours
inline constexpr std::uint16_t bios_mode_text = 0x0003;      // AX for 80x25 text

// The PC's one VGA adapter. It is declared here, beside the demo's calls rather than inside the
// machine's wiring, so that video memory has an address known when the program is compiled: the
// rasterizer and the frame composition write it with plain stores. The demo touches nothing else
// of it directly; the DAC and the status register it reaches through the ports.
inline constinit Vga adapter{};

// Video memory at 0xA0000 in mode 13h: 320x200 palette indexes, row y at byte y * 320.
inline constexpr std::uint8_t* video_memory = adapter.framebuffer.data();

void write_port(std::uint16_t port, std::uint8_t value);
std::uint8_t read_port(std::uint16_t port);

// Interrupt 10h, set-mode function: AX = 0013h or 0003h; other modes are not emulated.
void video_bios_set_mode(std::uint16_t ax);

// The runtime's keyboard: a test that never blocks, and a read of one code (0 if none waits).
bool key_waiting();
int read_key();

// contains_nul: the line held a zero byte, which no file name can: what came before it is not
// the name that was typed, so the line is refused rather than cut there.
enum class LineResult { line, too_long, end_of_input, contains_nul };

void console_write(std::string_view text);
// One line without its end (LF or CR LF) into buffer, terminated by a zero byte. A line that
// does not fit in buffer.size() - 1 characters is consumed whole and reported as too_long.
LineResult console_read_line(std::span<char> buffer);

// The DOS calls that open and read a file, as the demo uses them: one small file read whole into
// `buffer` (a longer file gives its first buffer.size() bytes). The file is the one by that name,
// whatever its case (when no file has exactly that name, the one file of its directory that
// matches it in ASCII case folding: "TORUS.V10" for "torus.v10"; none when two or more match), or
// the file the machine's wiring puts in its place (a palette given on the command line). Only a
// regular file is read: a FIFO or a device could hold the run forever. On failure the reason is
// written to standard error as one line ("emberglass: cannot open 'x.v10': No such file or
// directory"), and the demo then prints its own message.
enum class FileStatus { read, cannot_open, cannot_read };
struct FileRead {
    FileStatus status = FileStatus::cannot_open;
    std::size_t size = 0;  // bytes read, when status is read
    int error = 0;         // errno of a failed read (a directory reads as EISDIR), else 0
};
enum class InputFile { object, palette };
FileRead read_input_file(InputFile which, const char* name, std::span<std::uint8_t> buffer);

// What "dir *.v10/w" showed: the current directory's .v10 files, several names to a line.
void list_object_files();

// The one way out of the process: a run that fails (a status other than 0) abandons what its
// outputs were making, the display is restored, the console is flushed, then exit.
[[noreturn]] void exit_process(int status);

// Standard output flushed and closed at the end of the run: `status` if that worked, else a line
// on standard error ("emberglass: cannot write standard output: No space left on device") and 1
// (or `status` itself when it already says the run failed).
int finish_standard_output(int status);

}  // namespace emberglass::platform
