// Helpers of the terminal tests: the real emberglass binary run in a pane of a tmux server of its
// own, watched and driven from outside as a person at a terminal would (typed keys, signals, a
// resized window), and what the pane shows read back cell by cell with its colours.
// Knows nothing of the program's insides: only its command line, its terminal and its files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e_support.h"
#include "xterm_colours.h"

namespace emberglass::terminal {

// Limits for a slow, loaded machine; reaching one is a failure, never a wait a test relies on.
inline constexpr std::chrono::milliseconds wait_limit{20'000};

// Polls `condition` about every 20 ms until it holds (true) or `limit` has passed (false).
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = wait_limit);

struct CommandResult {
    int status = -1;  // the exit status; -1 when it ended by a signal or was killed at its limit
    std::string out;
    std::string err;
};

// Runs a command found on PATH with no input. Throws std::runtime_error when it cannot be started.
CommandResult run_command(const std::vector<std::string>& argv);

// One character cell as the pane holds it.
struct Cell {
    std::string text = " ";             // one character, UTF-8
    std::optional<Colour> foreground;   // empty: the terminal's default, or a colour with no fixed look
    std::optional<Colour> background;
    bool foreground_default = true;     // no foreground colour was set
    bool background_default = true;
};

// A whole pane, row after row.
struct Screen {
    int columns = 0, rows = 0;
    std::vector<Cell> cells;
    bool direct_colours = false;   // some cell's colour was given as 38;2 or 48;2 (red;green;blue)
    bool palette_colours = false;  // some cell's colour was given as 38;5 or 48;5 (an xterm entry)

    const Cell& at(int column, int row) const
    {
        const auto index = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
        return cells[index + static_cast<std::size_t>(column)];
    }
};

// Reads what `capture-pane -p -e -N` prints: characters with the SGR sequences that set their
// colours, the colours carried from one line to the next. Throws std::runtime_error on text it
// does not understand or a line longer than `columns`.
Screen parse_capture(std::string_view captured, int columns, int rows);

// Cells in a rectangle, inclusive; empty while left > right.
struct CellBounds {
    int left = 0, top = 0, right = -1, bottom = -1;

    bool empty() const { return left > right || top > bottom; }
    void add(int column, int row);
    void add(const CellBounds& other);
    bool contains(const CellBounds& other) const;
    CellBounds grown(int cells) const { return {left - cells, top - cells, right + cells, bottom + cells}; }
};
std::string describe(const CellBounds& bounds);

// The program in a tmux pane of `columns` x `rows`, started in a fresh directory holding
// torus.v10, cube.v10 and fire2.pal by a bash wrapper that survives Ctrl-C, records `stty -g`
// before and after the program and its exit status, and then keeps the pane open. The program
// sees no DISPLAY or WAYLAND_DISPLAY unless `environment` gives one, and COLORTERM as given
// (empty: not set at all). Without
// job control it runs in the wrapper's process group, which no shell controls: the kernel stops
// no process of it, so Ctrl-Z cannot stop the program there.
// Destroying it ends the program if it still runs, and the tmux server.
class DemoInPane {
public:
    struct Start {
        std::vector<std::string> arguments;
        std::optional<std::string> colorterm;
        // TERM as the program sees it: empty keeps tmux's own (tmux-256color), "" unsets it.
        std::optional<std::string> term;
        int columns = 120;
        int rows = 40;
        std::string redirections;  // shell redirections of the program's streams, as written in bash
        // Run the program as an interactive shell does, as a job of its own in the foreground:
        // Ctrl-Z then stops it, the wrapper says so and brings it back with `fg` on resume().
        bool job_control = false;
        std::vector<std::string> environment;  // "NAME=value" entries the program sees besides
        // After the program, before its status is written: read for a second what the terminal
        // holds for the shell (left_for_the_shell()).
        bool read_left_input = false;
    };

    // Throws std::runtime_error saying why when tmux cannot be run or the pane cannot be made.
    explicit DemoInPane(const Start& start);
    ~DemoInPane();
    DemoInPane(const DemoInPane&) = delete;
    DemoInPane& operator=(const DemoInPane&) = delete;

    // The pane's text without colours, trailing spaces dropped (capture-pane -p).
    std::string text();
    // The pane's cells with their colours.
    Screen screen();
    // A tmux format expanded for the pane ("#{alternate_on}").
    std::string query(std::string_view format);
    // Key names or text as `tmux send-keys` takes them; `literal` sends the text as typed.
    void send_keys(const std::vector<std::string>& keys, bool literal = false);
    void resize(int columns, int rows);
    // From now on, every byte the program writes to the pane is kept in a file (pipe-pane).
    void record_output();
    std::string recorded_output();

    // Set by the wrapper once the program has ended, and the terminal's settings read again.
    std::optional<int> exit_status();
    std::optional<pid_t> program_id();
    std::string settings_before();
    std::string settings_after();
    // With read_left_input, what the shell would have read after the program: the bytes waiting
    // in the terminal's input, up to a line (valid once exit_status() is set).
    std::string left_for_the_shell();
    // Waits for the program's end; false after wait_limit.
    bool wait_for_exit();
    // With job control: the program is stopped and the wrapper, in the foreground again, has
    // read the terminal's settings; resume() has it continue the program in the foreground.
    bool stopped();
    std::string settings_while_stopped();
    void resume();

    // The program's directory, where it was started.
    const std::filesystem::path& directory() const { return directory_.path(); }
    // A file of the program's directory (where redirections go); empty if there is none.
    std::string read_file(std::string_view name);

    // The state of the pane and the wrapper's files, for failure messages.
    std::string describe();

private:
    CommandResult tmux(std::vector<std::string> arguments);
    // Ends the wrapper, the program if it still runs, and the tmux server.
    void stop();

    e2e::TemporaryDirectory directory_;
    std::string socket_;
    int columns_;
    int rows_;
    bool server_started_ = false;
};

// Every cell of a screen as the picture shows it, and what tests look at.
struct PictureSummary {
    CellBounds lit;                 // cells of any colour but black
    int lit_cells = 0;
    int reddish_cells = 0;          // lit cells whose brightest colour has red at least blue + 96
    int cells_off_the_fire = 0;     // lit cells with a colour that is not the fire's (red >= green >= blue)
    int cells_of_unknown_colour = 0;
    int cells_with_default_colours = 0;  // never given a colour by the program
    int half_blocks = 0;            // cells showing U+2580 or U+2584
    int other_characters = 0;       // neither a half block nor a space
};
PictureSummary summarise(const Screen& screen);

// Which cells are lit, row after row (false: black).
std::vector<bool> lit_cells(const Screen& screen);

// Where the torus goes over a whole turn, in VGA pixels, from the frames the headless display
// dumps: the pixels of any colour but black, and the pixels bright enough that every display
// shows them lit whatever palette it maps the colours to.
struct TorusExtent {
    CellBounds any;     // in pixels, x and y
    CellBounds bright;
};
const TorusExtent& torus_extent();

// The cells that show a rectangle of VGA pixels in a picture of width x height cells whose top
// left cell is (left, top).
CellBounds cells_over(const CellBounds& pixels, int left, int top, int width, int height);

}  // namespace emberglass::terminal
