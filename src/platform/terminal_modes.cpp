#include "platform/terminal_modes.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace emberglass::platform {
namespace {

// Everything the signal handlers read; they make only async-signal-safe calls.
struct TerminalModes {
    int descriptor = -1;
    termios found{};
    termios changed{};
    TerminalKeys keys = TerminalKeys::raw;
    TerminalScreenSteps steps;
    bool taken = false;
};
TerminalModes modes;
volatile std::sig_atomic_t modes_changed = 0;

constexpr std::array<int, 8> fatal_signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE};

bool in_foreground()
{
    return tcgetpgrp(modes.descriptor) == getpgrp();
}

// The found modes back, and what was typed dropped; not with TCSAFLUSH, which would first wait
// for all output to drain, seconds over a slow link. SIGTTOU is held meanwhile: a process moved
// to the background since still puts the terminal back rather than being stopped for it.
void put_back()
{
    if (modes_changed == 0) {
        return;
    }
    if (modes.steps.leave != nullptr) {
        modes.steps.leave();
    }
    sigset_t output_stop{}, before{};
    sigemptyset(&output_stop);
    sigaddset(&output_stop, SIGTTOU);
    sigprocmask(SIG_BLOCK, &output_stop, &before);
    tcsetattr(modes.descriptor, TCSANOW, &modes.found);
    tcflush(modes.descriptor, TCIFLUSH);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    // The flag goes last: a signal in between puts the terminal back once more, which does no harm.
    modes_changed = 0;
}

void change()
{
    // Quiet modes are for a terminal the process shares with a shell: a run in the background
    // (`emberglass &`) leaves the shell's terminal alone, where changing it would stop the run.
    if (modes.keys == TerminalKeys::quiet && !in_foreground()) {
        return;
    }
    modes_changed = 1;  // first, so that a signal from here on puts the terminal back
    tcsetattr(modes.descriptor, TCSANOW, &modes.changed);
    if (modes.steps.enter != nullptr) {
        modes.steps.enter();
    }
}

// The signal's own ending (exit statuses 130, 143, 129, ...) once the terminal is as it was
// found. The handler was reset on entry, so raising the signal again takes the default action
// once this returns.
void on_fatal_signal(int signal_number)
{
    put_back();
    std::raise(signal_number);
}

// Ctrl-Z: the shell gets its modes (and its normal screen) while stopped; they are changed
// again on resumption.
void on_stop_signal(int signal_number)
{
    const bool were_changed = modes_changed != 0;
    put_back();
    // Stop for real: the default action, with the signal no longer blocked by this handler.
    install_signal_handler(signal_number, SIG_DFL, 0);
    sigset_t stop{};
    sigemptyset(&stop);
    sigaddset(&stop, signal_number);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    std::raise(signal_number);  // the process stops here until SIGCONT
    install_signal_handler(signal_number, on_stop_signal, SA_RESTART);
    if (were_changed) {
        change();
    }
}

}  // namespace

void install_signal_handler(int signal_number, void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}


int keyboard_terminal()
{
    static const int descriptor = [] {
        if (isatty(STDIN_FILENO) == 1) {
            return STDIN_FILENO;
        }
        const int opened = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (opened >= 0 && isatty(opened) != 1) {
            close(opened);
            return -1;
        }
        return opened;
    }();
    return descriptor;
}

bool take_terminal_modes(TerminalKeys keys, TerminalScreenSteps steps, std::string& error)
{
    const int descriptor =
        keys == TerminalKeys::raw ? keyboard_terminal() : isatty(STDIN_FILENO) == 1 ? STDIN_FILENO : -1;
    if (descriptor < 0) {
        error = keys == TerminalKeys::raw ? "no terminal to read keys from" : "standard input is not a terminal";
        return false;
    }
    termios found{};
    if (tcgetattr(descriptor, &found) != 0) {
        error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        return false;
    }
    termios changed = found;
    if (keys == TerminalKeys::raw) {
        changed.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
        changed.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP));
        changed.c_cc[VMIN] = 1;
        changed.c_cc[VTIME] = 0;
    } else {
        changed.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    }
    modes.descriptor = descriptor;
    modes.found = found;
    modes.changed = changed;
    modes.keys = keys;
    modes.steps = steps;
    modes.taken = true;

    for (const int signal_number : fatal_signals) {
        struct sigaction before {};
        if (sigaction(signal_number, nullptr, &before) == 0 && (before.sa_flags & SA_SIGINFO) == 0 &&
            before.sa_handler == SIG_IGN) {
            continue;  // the signal does not end this process (nohup)
        }
        install_signal_handler(signal_number, on_fatal_signal, static_cast<int>(SA_RESETHAND));
    }
    install_signal_handler(SIGTSTP, on_stop_signal, SA_RESTART);  // a line being read at the prompt goes on after fg
    return true;
}

void change_terminal_modes()
{
    if (modes.taken) {
        change();
    }
}

void restore_terminal_modes()
{
    put_back();
}

void release_terminal_modes()
{
    if (!modes.taken) {
        return;
    }
    put_back();
    for (const int signal_number : fatal_signals) {
        struct sigaction before {};
        if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == on_fatal_signal) {
            install_signal_handler(signal_number, SIG_DFL, 0);
        }
    }
    install_signal_handler(SIGTSTP, SIG_DFL, 0);
    modes.taken = false;
}

}  // namespace emberglass::platform
