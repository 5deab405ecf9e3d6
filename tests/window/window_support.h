// Helpers of the window tests: a virtual X screen of our own (Xvfb); a client of it that finds the
// program's window, photographs the screen and sends keys and close requests as a user and a
// window manager would; and the real program run on that screen. Knows nothing of the program's
// insides: only its command line, its streams, its files and what any X client can see and do.
// Xlib stays inside window_support.cpp; its macros (None, Bool, Status) never reach a test.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "e2e_support.h"

namespace emberglass::window {

// The program's window is found by its title, which names the window's own keys.
inline constexpr std::string_view window_title = "Emberglass - P pause, I inside view, C monitor look, F11 fullscreen, F12 screenshot";

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// Xvfb on a display number it chooses itself (free, also with tests running side by side), one
// screen at depth 24, by default 2560x1024 (wide enough for the inside view beside a picture at 3
// times). Stopped when destroyed.
class VirtualScreen {
public:
    static constexpr int width = 2560;
    static constexpr int height = 1024;

    // Throws std::runtime_error saying why when Xvfb cannot be started (for one, it is not installed).
    explicit VirtualScreen(ScreenSize size = {width, height});
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    const std::string& display_name() const { return display_name_; }  // ":N"
    // Ends the server now, under its clients, as a display that goes away does.
    void stop();

private:
    std::optional<test_process::Process> server_;
    std::string display_name_;
    std::string log_path_;  // what Xvfb writes on its standard error
};

// Whether a program can be found on PATH.
bool on_path(const std::string& program);

// openbox on a virtual screen, once it has taken the screen (it names itself on the root
// window); stopped when destroyed. Throws std::runtime_error when it cannot be started or never
// takes the screen.
class WindowManager {
public:
    explicit WindowManager(const std::string& display_name);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    std::optional<test_process::Process> process_;
};

using WindowId = unsigned long;  // an X window

// Pixels; x and y on the screen (root window) or inside a window, as said where used.
struct Rectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A part of the screen as it was shown: 0xRRGGBB per pixel, row after row.
struct Screenshot {
    Rectangle area;  // on the screen
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const  // inside `area`
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(area.width) +
                      static_cast<std::size_t>(x)];
    }
};

// A client's request to the window manager: add (1), remove (0) or toggle (2) up to two states,
// named as X atoms ("_NET_WM_STATE_FULLSCREEN").
struct StateRequest {
    WindowId window = 0;
    long action = -1;
    std::vector<std::string> states;
};

// One connection to the virtual screen. An X protocol error (a window that went away between two
// requests) makes the request fail instead of ending the test process.
class XClient {
public:
    // Throws std::runtime_error if the display cannot be opened or has no XTEST extension.
    explicit XClient(const std::string& display_name);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // A viewable top-level window with this WM_NAME, framed by a window manager or not, if there
    // is one now.
    std::optional<WindowId> find_window(std::string_view title);
    // The frame a window manager drew around the window (_NET_FRAME_EXTENTS): left, right, top,
    // bottom; all 0 without one.
    std::array<long, 4> frame_extents(WindowId window);
    // A window manager has taken the screen: it names itself on the root window.
    bool window_manager_running();
    // Where the window is on the screen and how large its inside is; empty once it is gone.
    std::optional<Rectangle> geometry(WindowId window);
    // The window's WM_PROTOCOLS list names WM_DELETE_WINDOW: it asks to be told of the close button.
    bool takes_close_requests(WindowId window);

    // Read back from the root window, so exactly what the screen shows, whoever drew it.
    // Throws std::runtime_error if the area is not on the screen.
    Screenshot capture(const Rectangle& area);

    // Gives the window the keyboard focus, then types the key through XTEST as the keyboard
    // would: each modifier pressed, the key pressed and released, the modifiers released.
    // Keys are X key symbol names ("Escape", "Up", "F12", "Alt_L", "Return").
    void press_key(WindowId window, std::string_view key, std::span<const std::string_view> modifiers = {});
    // The close button: a WM_DELETE_WINDOW message, as a window manager sends it.
    void request_close(WindowId window);
    // Closes the connection of the client that made the window, as a window manager's kill
    // request does (XKillClient): the client's windows go, and it loses its display.
    void kill_client(WindowId window);
    // Moves and resizes the window as a user dragging it would (there is no window manager to ask).
    void place(WindowId window, const Rectangle& where);

    // From now on, keeps the requests clients send to the window manager to change a window's
    // state (_NET_WM_STATE: fullscreen, maximised), as a window manager would receive them.
    void watch_state_requests();
    // The state requests received since watch_state_requests(), oldest first.
    std::vector<StateRequest> state_requests();

private:
    std::optional<WindowId> find_window_under(WindowId parent, std::string_view title, int depth);

    struct Connection;
    std::unique_ptr<Connection> connection_;
};

// Writes a screenshot as a binary PPM, for a person to look at after a failure.
void write_ppm(const std::filesystem::path& path, const Screenshot& shot);

// Both ways of enlarging the picture: on the processor into the window's surface (what a screen
// without a graphics card gets, as this virtual one), and through the renderer (what a graphics
// card gets; here Mesa's software OpenGL stands in for one).
struct Scaling {
    const char* name;
    const char* environment;
};
inline constexpr std::array<Scaling, 2> scalings{{
    {"OnTheProcessor", "EMBERGLASS_WINDOW_SCALING=processor"},
    {"ThroughTheRenderer", "EMBERGLASS_WINDOW_SCALING=renderer"},
}};

inline void PrintTo(const Scaling& scaling, std::ostream* out)
{
    *out << scaling.name;
}

inline constexpr int vga_width = 320;
inline constexpr int vga_height = 200;

// Where a window of this size should show the picture: the largest 4:3 rectangle (the shape of
// 320x240 square pixels), centred; x and y inside the window.
Rectangle picture_area(int window_width, int window_height);

// The colours at the centres of the 320x200 VGA pixels' blocks, row after row, from a shot of
// the whole window and the picture's place in it. Away from a block's edges the smoothing the
// window applies between blocks cannot reach, once a block is 3 or more screen pixels wide.
std::vector<std::uint32_t> picture_samples(const Screenshot& window_shot, const Rectangle& picture);

// 0xRRGGBB of entry `index` of a PNG's PLTE.
std::uint32_t palette_colour(const e2e::Png& image, std::uint8_t index);

// The program's environment on the virtual screen `display_name`, with `more` "NAME=value" entries.
e2e::EnvironmentEntries window_environment(const std::string& display_name, const e2e::EnvironmentEntries& more = {});

// The real program, run with --display sdl on a virtual screen of its own, in a fresh directory
// holding torus.v10, cube.v10 and fire2.pal, with the prompt answered. Destroying it kills the
// program if it still runs, then the X server.
class DemoInWindow {
public:
    // Limits for a slow, loaded machine; reaching one is a failure, never a wait that ends a test.
    static constexpr std::chrono::milliseconds window_limit{20'000};
    static constexpr std::chrono::milliseconds frame_limit{30'000};
    static constexpr std::chrono::milliseconds end_limit{20'000};

    // `environment` adds "NAME=value" entries to the program's environment.
    explicit DemoInWindow(const std::vector<std::string>& arguments, std::string_view object = "torus.v10",
                          const e2e::EnvironmentEntries& environment = {});

    const std::filesystem::path& directory() const { return directory_.path(); }
    XClient& x() { return client_; }
    e2e::RunningProgram& program() { return program_; }

    // Polls `ready` about every 20 ms, collecting the program's output meanwhile, until it is
    // true (returns true), `limit` passes or the program ends without it (false).
    template <typename Ready>
    bool wait_until(Ready ready, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (ready()) {
                return true;
            }
            if (!program_.running() || std::chrono::steady_clock::now() >= deadline) {
                return ready();
            }
            program_.pump(std::chrono::milliseconds(20));
        }
    }

    // Waits until the program shows a window; false after window_limit. The first window shown
    // may be replaced by another while the window display starts (with a renderer that needs a
    // window made for it), so tests look the window up with window() once the demo has drawn.
    bool wait_for_window();
    // The program's window now, if it shows one.
    std::optional<WindowId> window() { return client_.find_window(window_title); }
    // frame-NNNNN.png of --dump-frames DIR, once it is complete; empty after frame_limit.
    std::optional<e2e::Png> wait_for_dump(const std::string& dump_directory, int frame);
    // True once a whole line of the program's standard error contains `text`.
    bool wait_for_error_line(std::string_view text);
    // The end of the run: how it ended and all it wrote. Killed after end_limit.
    e2e::RunResult wait_for_end() { return program_.wait(end_limit); }

    // What it has written so far and whether it runs, for failure messages.
    std::string describe();

private:
    e2e::TemporaryDirectory directory_;
    VirtualScreen screen_;
    XClient client_;
    e2e::RunningProgram program_;
};

}  // namespace emberglass::window
