// The calls of platform/pc/pc.h, served through the machine's wiring: the display backend, the
// console and the observers that main and the tests set up in platform/machine.h.
#include "platform/pc/pc.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/machine.h"
#include "platform/report_error.h"
#include "platform/stdio_console.h"

namespace emberglass::platform {
namespace {

Console& console()
{
    static StdioConsole standard_streams;
    return machine.console != nullptr ? *machine.console : standard_streams;
}

Nanoseconds display_time()
{
    return machine.host != nullptr ? machine.host->now() : 0;
}

// Before the first shown frame has been presented: the fade and the frames up to it.
bool making_unshown()
{
    return machine.frames_presented < machine.first_shown_frame;
}

template <typename Event>
void notify_observers(Event event)
{
    for (DisplayObserver* observer : machine.observers) {
        if (observer != nullptr) {
            event(*observer);
        }
    }
}

}  // namespace

void add_observer(DisplayObserver& observer)
{
    for (DisplayObserver*& slot : machine.observers) {
        if (slot == nullptr) {
            slot = &observer;
            return;
        }
    }
}

std::vector<output_files::ReadFile> files_being_read()
{
    std::vector<output_files::ReadFile> files;
    for (std::size_t i = 0; i < machine.input_files.size(); ++i) {
        const InputFileIdentity& file = machine.input_files[i];
        if (file.known) {
            const char* role = static_cast<InputFile>(i) == InputFile::object ? "object" : "palette";
            files.push_back({file.device, file.inode,
                             std::string("it is the ") + role + " being loaded ('" + file.name.data() + "')"});
        }
    }
    return files;
}

void write_port(std::uint16_t port, std::uint8_t value)
{
    if (adapter.write_dac_port(port, value)) {
        const Nanoseconds time = display_time();
        notify_observers([time](DisplayObserver& observer) { observer.palette_loaded(adapter, time); });
    }
}

std::uint8_t read_port(std::uint16_t port)
{
    if (port != input_status_port) {
        return adapter.read_dac_port(port);
    }
    // Without a display, or before anything is shown, there is no refresh to wait for: report a
    // retrace on every other read, so that waiting for one always ends at once.
    const bool retrace = machine.host != nullptr && !making_unshown()
                             ? machine.host->in_vertical_retrace()
                             : (machine.retrace_toggle = !machine.retrace_toggle);
    return retrace ? vertical_retrace_bit : 0;
}

void video_bios_set_mode(std::uint16_t ax)
{
    Vga& vga = adapter;
    if (ax == bios_mode_graphics) {
        // The emulated BIOS clears video memory and blanks the DAC; the demo loads its own colours.
        vga.framebuffer.fill(0);
        vga.dac.fill(0);
        vga.mode = VideoMode::graphics;
        if (machine.host != nullptr) {
            machine.host->enter_graphics();
        }
        const Nanoseconds time = display_time();
        notify_observers([time](DisplayObserver& observer) { observer.graphics_entered(adapter, time); });
    } else if (ax == bios_mode_text && vga.mode == VideoMode::graphics) {
        vga.mode = VideoMode::text;
        const Nanoseconds time = display_time();
        notify_observers([time](DisplayObserver& observer) { observer.graphics_left(adapter, time); });
        if (machine.host != nullptr) {
            machine.host->leave_graphics();
        }
    }
}

bool key_waiting()
{
    // The demo tests the keyboard once per frame, right after presenting it.
    const std::int64_t frame = ++machine.frames_presented;
    const Nanoseconds time = display_time();
    notify_observers([frame, time](DisplayObserver& observer) { observer.frame_presented(frame, adapter, time); });
    if (machine.frame_limit > 0 && frame >= machine.frame_limit) {
        machine.keyboard.request_escape();
    }
    if (machine.host == nullptr) {
        return machine.keyboard.key_waiting();
    }
    if (making_unshown()) {
        machine.host->frame_unshown();
        return machine.keyboard.key_waiting();
    }
    machine.host->poll_keyboard();
    // Holding a frame: wait a refresh at a time, the backend servicing its display at each.
    // --hold-frame holds until the demo has a key. The display's own hold holds until it is let
    // go or one step is asked for, or an Escape comes to end the run; other keys wait for the
    // demo meanwhile. Nothing is computed while held, so the frame counter, the dumps and the
    // recording see the same frames as a run that was never held.
    ViewerControls* viewer = machine.host->viewer_controls();
    const auto holding = [frame, viewer] {
        if (frame == machine.hold_frame && !machine.keyboard.key_waiting()) {
            return true;
        }
        return viewer != nullptr && viewer->held() && !machine.keyboard.escape_waiting() && !viewer->take_step();
    };
    while (holding()) {
        while (machine.host->in_vertical_retrace()) {
        }
        while (!machine.host->in_vertical_retrace()) {
        }
        machine.host->poll_keyboard();
    }
    return machine.keyboard.key_waiting();
}

int read_key()
{
    return machine.keyboard.read();
}

void console_write(std::string_view text)
{
    console().write(text);
    release_held_error();
}

LineResult console_read_line(std::span<char> buffer)
{
    return console().read_line(buffer);
}

void exit_process(int status)
{
    // Once only: an output or the console failing on the way out ends the run with what was begun.
    if (!machine.exiting) {
        machine.exiting = true;
        if (status != 0) {
            notify_observers([](DisplayObserver& observer) { observer.run_abandoned(); });
        }
        video_bios_set_mode(bios_mode_text);
    }
    release_held_error();
    std::exit(finish_standard_output(status));
}

int finish_standard_output(int status)
{
    if (machine.standard_output_finished) {
        return status != 0 ? status : (machine.standard_output_error != 0 ? 1 : 0);
    }
    machine.standard_output_finished = true;
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && machine.standard_output_error == 0) {
        machine.standard_output_error = errno != 0 ? errno : EIO;
    }
    // The last of the data may only fail when the descriptor is closed (a file on a network disk).
    // A standard output that was never open is no failure of ours unless something was written.
    if (close(STDOUT_FILENO) != 0 && errno != EBADF && machine.standard_output_error == 0) {
        machine.standard_output_error = errno;
    }
    if (machine.standard_output_error == 0) {
        return status;
    }
    std::fprintf(stderr, "emberglass: cannot write standard output: %s\n", std::strerror(machine.standard_output_error));
    return status != 0 ? status : 1;
}

}  // namespace emberglass::platform
