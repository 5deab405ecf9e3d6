// The modes of the terminal keys are typed into, changed while a display has the keyboard and
// put back as they were found on every way out: the display's own end, the process's exit, the
// signals that end the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, crashes) and Ctrl-Z, which
// gives the shell its modes while stopped. One terminal for the process. Knows nothing of what a
// display shows there; one that draws on the terminal hands in what puts its screen back.
#pragma once

#include <string>

namespace emberglass::platform {

// Standard input if it is a terminal, else the controlling terminal (/dev/tty), opened once and
// kept for the run: with the object's name piped in, keys are still typed there. -1: neither.
int keyboard_terminal();

enum class TerminalKeys {
    // Byte by byte without echo, no flow control or line-end translation; Ctrl-C still signals:
    // the display reads the keys from the terminal itself.
    raw,
    // Only the echo off, on standard input when it is a terminal, and only while the process is
    // the terminal's foreground: the keys go to a window, and what is typed into the terminal
    // meanwhile is dropped at the end.
    quiet,
};

// Async-signal-safe steps of a display that draws on the terminal: before the modes are put back,
// and after they are changed again on resumption (a terminal gone meanwhile is the display's to
// notice). Either may be null.
struct TerminalScreenSteps {
    void (*leave)() = nullptr;
    void (*enter)() = nullptr;
};

// Reads the modes of the terminal (keyboard_terminal(), or standard input for quiet modes) as they are now and takes the ending signals and Ctrl-Z
// over (an ignored ending signal stays ignored), from the start of the run, so that an output
// made later finds these handlers and hands the signals on to them. False with `error` when
// there is no terminal or its modes cannot be read.
bool take_terminal_modes(TerminalKeys keys, TerminalScreenSteps steps, std::string& error);
// The changed modes, then the screen's `enter` step.
void change_terminal_modes();
// The screen's `leave` step, then the modes as they were found, and the bytes typed meanwhile
// dropped so that they never reach the shell. Nothing where they were not changed.
void restore_terminal_modes();
// Restores, and hands the signals back to their defaults.
void release_terminal_modes();

// `handler` for `signal_number`, with `flags` (SA_RESTART ...) and no other signal blocked meanwhile.
void install_signal_handler(int signal_number, void (*handler)(int), int flags);

}  // namespace emberglass::platform
