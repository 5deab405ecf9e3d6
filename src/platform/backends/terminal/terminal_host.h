// The demo in the terminal it was started from: while graphics mode is on, the alternate screen
// shows the picture in half-block cells, raw key input feeds the emulated keyboard, and the 70 Hz
// refresh runs on the real clock. Text mode is the normal screen, with ordinary line input.
// Whatever ends the program (Escape, an error, Ctrl-C, SIGTERM, SIGHUP), the terminal is left
// as it was found.
#pragma once

#include <memory>
#include <string>

#include "platform/backends/terminal/terminal_keys.h"
#include "platform/backends/terminal/terminal_picture.h"
#include "platform/outputs/png_image.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/vga.h"
#include "platform/real_time_host.h"
#include "platform/side_panels.h"

namespace emberglass::platform {

// True when standard output is a terminal and keys can be read from one: standard input, or the
// controlling terminal (/dev/tty) when standard input is a pipe or a file.
bool terminal_available();

class TerminalHost final : public RealTimeHost {
public:
    // Takes over the terminal on standard input and output, or says in one line why it cannot.
    // While graphics mode is on it shows `vga` and feeds `keyboard`.
    static std::unique_ptr<TerminalHost> open(const Vga& vga, Keyboard& keyboard, int frames_per_second,
                                              std::string& error);
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    void enter_graphics() override;
    void leave_graphics() override;

    // Where F12 saves the screen (emberglass-NNNN.png); empty: the current directory.
    void set_screenshot_directory(std::string directory) { screenshot_directory_ = std::move(directory); }
    // F12's pictures at the VGA's shape or at 4:3.
    void set_screenshot_shape(PictureShape shape) { screenshot_shape_ = shape; }
    // F12 saves the screen with the monitor look, at 960 x 720.
    void set_screenshot_look(bool look) { screenshot_look_ = look; }
    // The inside view, whose numbers the last line shows while it is open (I); null: none.
    void set_side_panels(SidePanels* panels) { panels_ = panels; }

private:
    // Takes in keys, follows a resized terminal and redraws what changed, at most about 30
    // times a second and never while the last picture has not gone out.
    void service() override;
    void take_events() override;

    TerminalHost(const Vga& vga, Keyboard& keyboard, int frames_per_second);
    void read_keys();
    void follow_size();
    void draw();
    void send_pending();
    void save_screenshot();

    const Vga& vga_;
    Keyboard& keyboard_;
    TerminalKeyDecoder decoder_;
    TerminalPicture picture_;
    TerminalColours colours_;
    bool showing_ = false;      // while graphics mode is on
    std::string pending_;           // the last picture's bytes; its room is kept for the next
    std::size_t pending_from_ = 0;  // the first of them the terminal has not taken yet
    int picture_fd_ = -1;           // the terminal, written without blocking; -1: standard output
    Nanoseconds next_draw_ = -1;  // no draw before this, unless the terminal changed size
    std::string screenshot_directory_;
    PictureShape screenshot_shape_ = PictureShape::vga;
    bool screenshot_look_ = false;
    std::string held_messages_;  // screenshot lines kept off the picture, written on leaving it
    SidePanels* panels_ = nullptr;
    int columns_ = 80, rows_ = 24;   // the terminal's size
    bool numbers_shown_ = false;    // the last line is the numbers' (the picture one line shorter)
    std::string shown_numbers_;     // what it shows
};

}  // namespace emberglass::platform
