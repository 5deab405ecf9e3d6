#include "platform/backends/terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/outputs/screenshot.h"
#include "platform/pc/pc.h"
#include "platform/terminal_modes.h"

namespace emberglass::platform {
namespace {

constexpr int output_fd = STDOUT_FILENO;
constexpr Nanoseconds draw_interval = RefreshClock::second / 30;  // what terminals take well

volatile std::sig_atomic_t size_changed = 0;

constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";  // alternate screen, no cursor
constexpr char leave_sequence[] = "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";

// Set once the terminal has gone (reads give end of input or EIO, writes fail): nothing more is
// written to it.
volatile std::sig_atomic_t terminal_gone = 0;

// False when the terminal has gone; async-signal-safe.
bool write_all(const char* data, std::size_t size)
{
    while (size > 0 && terminal_gone == 0) {
        const ssize_t written = write(output_fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            terminal_gone = 1;
            break;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return terminal_gone == 0;
}

// The screen's part of the terminal's modes (terminal_modes.h calls these, also from signal
// handlers): the alternate screen left before the modes go back, and taken again after they
// are changed, with everything redrawn.
void leave_screen()
{
    write_all(leave_sequence, sizeof leave_sequence - 1);
}

void enter_screen()
{
    write_all(enter_sequence, sizeof enter_sequence - 1);
    size_changed = 1;
}

// The terminal went away without a SIGHUP reaching us (the signal blocked, ignored, or the line
// closed under us): end the run as a hang-up does, with status 128 + SIGHUP, through the one
// exit path so that the outputs drop what they were making.
[[noreturn]] void end_as_hang_up()
{
    terminal_gone = 1;
    exit_process(128 + SIGHUP);
}

void on_resize(int)
{
    size_changed = 1;
}

// What the terminal can show, from TERM and COLORTERM; empty: a terminal without cursor
// positioning or colours (TERM unset or "dumb"), which cannot show the picture.
std::optional<TerminalColours> colours_announced()
{
    return terminal_colours(std::getenv("TERM"), std::getenv("COLORTERM"));
}

}  // namespace

bool terminal_available()
{
    return isatty(output_fd) == 1 && keyboard_terminal() >= 0 && colours_announced().has_value();
}

std::unique_ptr<TerminalHost> TerminalHost::open(const Vga& vga, Keyboard& keyboard, int frames_per_second,
                                                 std::string& error)
{
    if (isatty(output_fd) != 1 || keyboard_terminal() < 0) {
        error = "the terminal display needs standard output to be a terminal, and a terminal to read keys from";
        return nullptr;
    }
    if (!colours_announced()) {
        const char* term = std::getenv("TERM");
        error = std::string("the terminal display needs a terminal that moves its cursor and shows colours, and ") +
                (term == nullptr || *term == '\0' ? "TERM is not set" : "TERM is 'dumb'") +
                " (set TERM to the terminal's type, for one xterm-256color)";
        return nullptr;
    }
    // Keys one by one without echo; Ctrl-C still raises SIGINT; output as usual.
    if (!take_terminal_modes(TerminalKeys::raw, {leave_screen, enter_screen}, error)) {
        return nullptr;
    }
    install_signal_handler(SIGWINCH, on_resize, SA_RESTART);
    return std::unique_ptr<TerminalHost>(new TerminalHost(vga, keyboard, frames_per_second));
}

TerminalHost::TerminalHost(const Vga& vga, Keyboard& keyboard, int frames_per_second)
    : RealTimeHost(frames_per_second), vga_(vga), keyboard_(keyboard), colours_(colours_announced().value_or(TerminalColours::basic_16))
{
    // The picture goes out through a descriptor of its own that never blocks: opened anew, so
    // that standard output, which the shell shares, stays as it was. Without one the pictures
    // are written as everything else is.
    if (const char* name = ttyname(output_fd); name != nullptr) {
        picture_fd_ = ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
}

TerminalHost::~TerminalHost()
{
    release_terminal_modes();
    install_signal_handler(SIGWINCH, SIG_DFL, 0);
    if (picture_fd_ >= 0) {
        close(picture_fd_);
    }
}

void TerminalHost::enter_graphics()
{
    std::fflush(stdout);  // the dialogue's text goes out before the screen changes
    showing_ = true;
    change_terminal_modes();
    if (terminal_gone != 0) {
        end_as_hang_up();
    }
    next_draw_ = -1;
    service();
}

void TerminalHost::leave_graphics()
{
    showing_ = false;
    // What of the last picture has not gone out is dropped: the alternate screen it was for is
    // left now. A sequence cut short is ended by the escape that starts the leaving sequence.
    pending_.clear();
    pending_from_ = 0;
    // Keys typed into the picture and not read are dropped, so that they do not reach the shell.
    restore_terminal_modes();
    if (!held_messages_.empty()) {
        std::fputs(held_messages_.c_str(), stderr);
        held_messages_.clear();
    }
}

void TerminalHost::service()
{
    if (!showing_) {
        return;
    }
    read_keys();
    follow_size();
    send_pending();
    draw();
}

void TerminalHost::take_events()
{
    if (showing_) {
        read_keys();
    }
}

void TerminalHost::read_keys()
{
    std::array<char, 256> bytes{};
    pollfd waiting{keyboard_terminal(), POLLIN, 0};
    while (poll(&waiting, 1, 0) > 0) {
        if ((waiting.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) {
            break;
        }
        const ssize_t count = read(keyboard_terminal(), bytes.data(), bytes.size());
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            break;
        }
        if (count <= 0) {
            // In raw mode (at least one byte per read) only a terminal that has gone gives end
            // of input; EIO says the same.
            end_as_hang_up();
        }
        decoder_.feed(std::string_view(bytes.data(), static_cast<std::size_t>(count)), now(), keyboard_, viewer(),
                      panels_);
    }
    decoder_.tick(now(), keyboard_);
    while (decoder_.take_screenshot_request()) {
        save_screenshot();
    }
}

// The line that says where the picture went would be written over the picture when standard
// error is this terminal: it is kept, and written once the normal screen is back.
void TerminalHost::save_screenshot()
{
    // The terminal shows no look; with --look crt (and a clip) F12 saves the look as clips have it.
    const std::string line = (screenshot_look_ ? platform::save_look_screenshot(screenshot_directory_, vga_, look_least_size)
                                               : platform::save_screenshot(screenshot_directory_, vga_, screenshot_shape_)) +
                             "\n";
    if (isatty(STDERR_FILENO) == 1) {
        held_messages_ += line;
    } else {
        std::fputs(line.c_str(), stderr);
    }
}

void TerminalHost::follow_size()
{
    if (size_changed == 0) {
        return;
    }
    size_changed = 0;
    winsize size{};
    if (ioctl(output_fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        size.ws_col = 80;
        size.ws_row = 24;
    }
    columns_ = size.ws_col;
    rows_ = size.ws_row;
    numbers_shown_ = panels_ != nullptr && panels_->open() && rows_ > 1;
    shown_numbers_.clear();
    picture_.resize(columns_, numbers_shown_ ? rows_ - 1 : rows_, colours_);
    next_draw_ = -1;  // at once, not at the next turn of the rate limit
    pending_.clear();  // the next picture draws every cell anyway
    pending_from_ = 0;
}

// As much of the picture as the terminal takes now. A terminal that takes nothing (a slow
// link, a stopped reader) leaves the rest for the next service, and keys are still read.
void TerminalHost::send_pending()
{
    if (picture_fd_ < 0) {
        if (!write_all(pending_.data() + pending_from_, pending_.size() - pending_from_)) {
            end_as_hang_up();
        }
        pending_.clear();
        pending_from_ = 0;
        return;
    }
    while (pending_from_ < pending_.size()) {
        const ssize_t written = write(picture_fd_, pending_.data() + pending_from_, pending_.size() - pending_from_);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (written < 0) {
            end_as_hang_up();  // the terminal has gone (EIO): end the run as a hang-up would
        }
        pending_from_ += static_cast<std::size_t>(written);
    }
    pending_.clear();
    pending_from_ = 0;
}

void TerminalHost::draw()
{
    // Deadlines a fixed step apart (not "a step after the last draw"), so that wake-ups at the
    // 70 Hz refreshes give about 30 draws a second rather than one at every third refresh.
    // While the last picture is still going out, none is made: pictures are skipped rather than
    // queued, so the screen is never more than about one picture behind, and the next one is
    // made as soon as the terminal has taken the last (at the rate the link allows).
    const Nanoseconds time = now();
    if (next_draw_ >= 0 && time < next_draw_) {
        return;
    }
    if (!pending_.empty()) {
        return;
    }
    // The view opened or closed: the picture is laid out again around the numbers' line.
    if ((panels_ != nullptr && panels_->open() && rows_ > 1) != numbers_shown_) {
        size_changed = 1;
        follow_size();
    }
    const bool on_time = next_draw_ >= 0 && time - next_draw_ <= draw_interval;
    next_draw_ = (on_time ? next_draw_ : time) + draw_interval;
    picture_.render(vga_, pending_);
    if (numbers_shown_) {
        // The last line, in the terminal's own colours, one cell short of its width (so that no
        // wrap waits after it); the picture's next render places its cursor itself.
        std::string line = panels_->numbers_line();
        line.resize(std::min(line.size(), static_cast<std::size_t>(columns_ - 1)));
        if (line != shown_numbers_) {
            pending_ += "\x1b[" + std::to_string(rows_) + ";1H\x1b[0m" + line + "\x1b[K";
            shown_numbers_ = line;
        }
    }
    send_pending();
}

}  // namespace emberglass::platform
