/*
 * Runs a program in a tmux pane of its own and reads back what a user would see there, so that
 * tests can check it. The constructor writes a bash wrapper into a temporary directory and starts
 * a tmux server on it. The wrapper leaves small files behind (process id, terminal settings, exit
 * status), and most accessors just read those, an absent file meaning "not yet". Cells come from
 * tmux itself: a capture with its colour sequences is parsed into a Screen, which the summary
 * functions then judge. The torus bounds come from a separate headless run and are scaled to cells
 * for comparison.
 */
#include "tmux_support.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace emberglass::terminal {
namespace {

// Far beyond any tmux command (they take milliseconds): only a hung one reaches it.
constexpr auto command_limit = std::chrono::seconds(10);

// UTF-8 bytes of U+2580 and, below, U+2584. A cell's text holds the bytes of one character, so
// whole strings can be compared.
constexpr std::string_view upper_half_block = "\xE2\x96\x80";
constexpr std::string_view lower_half_block = "\xE2\x96\x84";

// 'text' for bash, whatever it holds.
std::string shell_quoted(std::string_view text)
{
    // Single quotes switch off every expansion in bash, but cannot hold a single quote themselves.
    // Each one closes the string, adds an escaped quote and opens the string again: it's becomes
    // 'it'\''s'.
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

// Accepts a whole decimal number, with trailing newlines or spaces allowed because the wrapper's
// echo and tmux end their answers with one. Empty text, an overflow or leftover characters ("12x")
// give nullopt, so a file that does not exist yet reads as "no value" and not as 0.
std::optional<int> parse_int(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Splits at ';' and ':' alike. A part that is empty or not a number counts as 0, so the empty
// parameters of ESC[m give {0}, a reset, and "38;5;196" gives {38, 5, 196}.
std::vector<int> sgr_parameters(std::string_view text)
{
    std::vector<int> values;
    std::size_t start = 0;
    for (;;) {
        // Past the last separator find_first_of returns npos, which min turns into the end of the
        // text. That marks the final part, so at least one value is returned.
        const std::size_t end = std::min(text.find_first_of(";:", start), text.size());
        values.push_back(parse_int(text.substr(start, end - start)).value_or(0));
        if (end == text.size()) {
            return values;
        }
        start = end + 1;
    }
}

// The colours in force while a capture is read. Each side has three states: default (flag true, no
// colour), known (flag false, colour set) and a system colour (flag false, no colour), which has
// no RGB value to compare.
struct Pen {
    std::optional<Colour> foreground, background;
    bool foreground_default = true, background_default = true;
};

// Applies the parameters of one SGR sequence to the pen from left to right, so a later one
// overrides an earlier one. It also notes on the screen which kinds of extended colour were met.
void apply_sgr(std::string_view parameters, Pen& pen, Screen& screen)
{
    const std::vector<int> values = sgr_parameters(parameters);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int value = values[i];
        const bool extended = value == 38 || value == 48;
        // Picks the side that the value changes: 30 to 39 and 90 to 97 are foreground codes. All
        // else lands on the background, which is harmless for values that are no colour, as no
        // branch below then touches the reference.
        std::optional<Colour>& colour = value == 38 || (value >= 30 && value <= 39) || (value >= 90 && value <= 97)
                                            ? pen.foreground
                                            : pen.background;
        bool& is_default = &colour == &pen.foreground ? pen.foreground_default : pen.background_default;
        if (value == 0) {
            pen = {};
        } else if (extended && i + 4 < values.size() && values[i + 1] == 2) {
            colour = Colour{values[i + 2], values[i + 3], values[i + 4]};
            is_default = false;
            screen.direct_colours = true;
            // Steps over the mode and the three components, and the loop's own increment over the
            // 38 or 48. In 38;2;255;0;0;1 the next value read is thus the 1, and the zeros are not
            // taken for resets.
            i += 4;
        } else if (extended && i + 2 < values.size() && values[i + 1] == 5) {
            colour = xterm_colour(values[i + 2]);
            is_default = false;
            screen.palette_colours = true;
            i += 2;
        } else if (extended) {
            // Reached when the mode is neither 2 nor 5 or its values are cut short. Going on would
            // read the remaining numbers as attributes of their own and give cells wrong colours
            // without notice.
            throw std::runtime_error("a colour that cannot be read: ESC[" + std::string(parameters) + "m");
        } else if (value == 39 || value == 49) {
            colour.reset();
            is_default = true;
        } else if ((value >= 30 && value <= 37) || (value >= 40 && value <= 47) || (value >= 90 && value <= 97) ||
                   (value >= 100 && value <= 107)) {
            colour.reset();  // a system colour: set, but of no fixed look
            is_default = false;
        }
        // Other attributes (bold, underline, ...) do not change colours.
    }
}

// Takes the length from the high bits of a character's first byte: 0xE2 masked with 0xF0 is 0xE0,
// hence 3 bytes. The argument must be a lead byte; the bytes after it are not looked at.
std::size_t utf8_length(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    return 4;
}

// Ended: no such process, or only its exit status is left for a parent to collect.
bool process_gone(pid_t process)
{
    // Signal 0 delivers nothing and only asks whether the process exists. An error other than
    // ESRCH, such as a lack of permission, still means that it does.
    if (kill(process, 0) != 0) {
        return errno == ESRCH;
    }
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string fields;
    std::getline(stat, fields);
    // The line reads "pid (name) state ...", and the name may itself hold spaces and parentheses,
    // so the state is looked for after the last ')'. Z is a zombie. If the line cannot be read the
    // answer is false, and a polling caller asks again.
    const std::size_t name_end = fields.rfind(')');
    return name_end != std::string::npos && fields.substr(name_end).starts_with(") Z");
}

bool is_black(const Colour& colour)
{
    return colour.red == 0 && colour.green == 0 && colour.blue == 0;
}

}  // namespace

// Polls the condition until it holds or the limit has passed. The condition runs in the calling
// thread, and an exception from it ends the wait.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // One last look after the deadline: the thread may have been held up since the check
            // above, and the condition may have come true meanwhile.
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Runs argv[0] with the remaining entries as arguments and waits for it. An empty argv throws from
// at(). A command that fails is reported through its status and not thrown; -1 stands for one that
// timed out or did not exit by itself.
CommandResult run_command(const std::vector<std::string>& argv)
{
    test_process::Launch launch;
    launch.program = argv.at(0);
    launch.arguments.assign(argv.begin() + 1, argv.end());
    // Nothing that would make tmux think it runs inside another tmux.
    launch.unset = {"TMUX", "TMUX_PANE"};
    test_process::Result ran;
    try {
        ran = test_process::run(launch, command_limit);
    } catch (const std::runtime_error& failure) {
        std::string message = failure.what();
        if (argv[0] == "tmux") {
            message += " (the terminal tests run the program in tmux panes: apt-get install tmux)";
        }
        throw std::runtime_error(message);
    }
    return {ran.exited && !ran.timed_out ? ran.status : -1, std::move(ran.out), std::move(ran.err)};
}

// Turns captured text into a grid stored row by row, one character to a cell. The pen is kept
// across line ends, so a colour set on one line still holds on the next until a sequence changes
// it. Cells that the capture does not reach keep their initial value, and lines beyond 'rows' are
// ignored.
Screen parse_capture(std::string_view captured, int columns, int rows)
{
    Screen screen;
    screen.columns = columns;
    screen.rows = rows;
    screen.cells.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    Pen pen;
    int row = 0, column = 0;
    std::size_t i = 0;
    while (i < captured.size() && row < rows) {
        const auto byte = static_cast<unsigned char>(captured[i]);
        if (byte == '\n') {
            ++row;
            column = 0;
            ++i;
            continue;
        }
        if (byte == 0x1B) {
            if (i + 1 >= captured.size() || captured[i + 1] != '[') {
                throw std::runtime_error("an escape sequence other than SGR in the captured pane");
            }
            // Everything between "ESC[" and the next 'm' is taken as the parameters. The sequence
            // takes up no cell, so the column stays as it is.
            const std::size_t end = captured.find('m', i + 2);
            if (end == std::string_view::npos) {
                throw std::runtime_error("an unfinished SGR sequence in the captured pane");
            }
            apply_sgr(captured.substr(i + 2, end - i - 2), pen, screen);
            i = end + 1;
            continue;
        }
        // Cut to what is left, so that a character broken off at the end of the capture does not
        // move the index past it.
        const std::size_t length = std::min(utf8_length(byte), captured.size() - i);
        // Checked before the cell is written: one column too many would otherwise land in the
        // first cell of the next row, or past the end of the grid on the last row.
        if (column >= columns) {
            throw std::runtime_error("line " + std::to_string(row) + " of the captured pane is longer than " +
                                     std::to_string(columns) + " cells");
        }
        Cell& cell = screen.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                                  static_cast<std::size_t>(column)];
        cell.text = std::string(captured.substr(i, length));
        cell.foreground = pen.foreground;
        cell.background = pen.background;
        cell.foreground_default = pen.foreground_default;
        cell.background_default = pen.background_default;
        ++column;
        i += length;
    }
    return screen;
}

// Grows the bounds to include one position. Both ends are inclusive, so the first position becomes
// all four edges; taking min and max with the edges of empty bounds would mix in values that are
// no position.
void CellBounds::add(int column, int row)
{
    if (empty()) {
        *this = {column, row, column, row};
        return;
    }
    left = std::min(left, column);
    top = std::min(top, row);
    right = std::max(right, column);
    bottom = std::max(bottom, row);
}

// The two opposite corners are enough to cover the whole rectangle. Empty bounds are skipped
// because their edges mean nothing.
void CellBounds::add(const CellBounds& other)
{
    if (!other.empty()) {
        add(other.left, other.top);
        add(other.right, other.bottom);
    }
}

// Empty bounds lie within any others, even empty ones, while empty bounds contain nothing else.
// Equal edges count as inside.
bool CellBounds::contains(const CellBounds& other) const
{
    return other.empty() || (!empty() && left <= other.left && top <= other.top && right >= other.right &&
                             bottom >= other.bottom);
}

std::string describe(const CellBounds& bounds)
{
    if (bounds.empty()) {
        return "(none)";
    }
    return "columns " + std::to_string(bounds.left) + ".." + std::to_string(bounds.right) + ", rows " +
           std::to_string(bounds.top) + ".." + std::to_string(bounds.bottom);
}

// Prepares the directory, writes the wrapper script, starts tmux on it and checks the pane's size.
// It does not wait for the program: that may not have started when the constructor returns, so
// callers poll for what they need.
DemoInPane::DemoInPane(const Start& start) : columns_(start.columns), rows_(start.rows)
{
    const std::filesystem::path& here = directory_.path();
    for (const char* asset : {"torus.v10", "cube.v10", "fire2.pal"}) {
        e2e::copy_asset(asset, here);
    }
    // A socket of its own gives each instance a separate tmux server, which stop() can kill
    // without touching any other session.
    socket_ = (here / "tmux.socket").string();

    // exec makes the program take over the subshell's process, so the id that the subshell writes
    // down beforehand is the program's.
    std::string program_line = "exec " + shell_quoted(e2e::program_path.string());
    for (const std::string& argument : start.arguments) {
        program_line += " " + shell_quoted(argument);
    }
    // Added unquoted, since redirections are shell syntax and must be interpreted by bash, unlike
    // the arguments above.
    program_line += " " + start.redirections;
    // The trap runs a command that does nothing instead of ignoring the signal: bash resets a
    // trapped signal to its default in the subshell, whereas an ignored one would stay ignored in
    // the program too.
    std::string script =
        "trap : INT\n"  // Ctrl-C reaches the whole foreground group: the wrapper stays to report
        "unset DISPLAY WAYLAND_DISPLAY\n";
    // Each entry is a whole NAME=value word. These lines come after the unset above, so an entry
    // can bring DISPLAY back, but before the COLORTERM and TERM lines, which therefore win.
    for (const std::string& entry : start.environment) {
        script += "export " + shell_quoted(entry) + "\n";
    }
    script += start.colorterm ? "export COLORTERM=" + shell_quoted(*start.colorterm) + "\n" : "unset COLORTERM\n";
    // Three cases: no value keeps the TERM that tmux sets, an empty one removes the variable, and
    // any other replaces it.
    if (start.term) {
        script += start.term->empty() ? "unset TERM\n" : "export TERM=" + shell_quoted(*start.term) + "\n";
    }
    // The cd comes first because the files the wrapper writes have relative names. The settings
    // are saved before the program can change them, as the reference for the later copies.
    script += "cd " + shell_quoted(here.string()) + " || exit 1\n"
              "stty -g > stty-before\n";
    // With job control the subshell gets a process group of its own, so the terminal's suspend key
    // stops it and hands control back to the wrapper.
    if (start.job_control) {
        script += "set -m\n";
    }
    // $BASHPID is the subshell's own id; $$ would still give the wrapper's.
    script += "( echo $BASHPID > program-pid; " + program_line + " )\n"
              "status=$?\n";
    // The handshake with the test: "stopped" appears only once the settings are saved, and the
    // wrapper then waits for "resume". Both files are removed before fg, so a second stop starts
    // afresh. After fg the status is that of the next stop or of the end.
    if (start.job_control) {
        // 148: stopped by SIGTSTP, with the terminal back in the shell's hands. A function that
        // calls itself, not a loop: bash leaves any loop it runs when a job in the foreground stops.
        script += "follow_stops() {\n"
                  "    [ $status -eq 148 ] || return 0\n"
                  "    stty -g > stty-stopped\n"
                  "    touch stopped\n"
                  "    until [ -e resume ]; do sleep 0.05; done\n"
                  "    rm -f resume stopped\n"
                  "    fg > /dev/null\n"
                  "    status=$?\n"
                  "    follow_stops\n"
                  "}\n"
                  "follow_stops\n";
    }
    // Written before the exit status, like the input left over below, so whoever sees the exit
    // status can rely on both files.
    script += "stty -g > stty-after\n";
    if (start.read_left_input) {
        // Collects typed input that the program did not consume, up to a newline, 4096 characters
        // or one second. The empty IFS and -r keep blanks and backslashes as they were typed.
        script += "IFS= read -r -s -t 1 -n 4096 left; printf %s \"$left\" > left-for-shell\n";
    }
    // The rename makes the status appear whole, never as an empty file. The sleep then keeps the
    // pane open so that its final contents can still be captured, and exec keeps the wrapper's
    // process id valid for stop().
    script += "echo $status > exit-status.new && mv exit-status.new exit-status\n"
              "exec sleep 3600\n";
    const std::string script_path = (here / "run.sh").string();
    // The temporary stream is closed at the end of this condition, so the script is completely on
    // disk before bash is started on it.
    if (!(std::ofstream(script_path) << script)) {
        throw std::runtime_error("cannot write " + script_path);
    }

    const CommandResult made =
        tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columns_), "-y", std::to_string(rows_),
              "exec /bin/bash " + shell_quoted(script_path)});
    if (made.status != 0) {
        throw std::runtime_error("tmux new-session failed: " + made.err);
    }
    // Set only once the server is known to run: stop() asks tmux for the wrapper and kills the
    // server only if this is true.
    server_started_ = true;
    // A constructor that throws has no destructor run: the server is stopped here.
    try {
        const std::string size = query("#{pane_width}x#{pane_height}");
        if (size != std::to_string(columns_) + "x" + std::to_string(rows_)) {
            throw std::runtime_error("the pane is " + size + ", not the size asked for");
        }
    } catch (const std::exception&) {
        stop();
        throw;
    }
}

DemoInPane::~DemoInPane()
{
    stop();
}

// Ends the wrapper, the program and the server, then waits up to five seconds for the processes to
// go. It is called from the destructor and from the constructor's error path, so it lets no
// standard exception out.
void DemoInPane::stop()
{
    try {
        // The wrapper first, so that it writes nothing more into the directory about to be removed.
        std::vector<pid_t> started;
        if (server_started_) {
            // Ids of 1 and below are refused because kill() gives 0 and negative numbers a wider
            // meaning: 0 would signal the test's own process group.
            if (const std::optional<int> wrapper = parse_int(query("#{pane_pid}")); wrapper && *wrapper > 1) {
                started.push_back(static_cast<pid_t>(*wrapper));
            }
        }
        // Once an exit status exists the program has ended, and its id may by now belong to an
        // unrelated process.
        if (const std::optional<pid_t> program = program_id(); program && !exit_status()) {
            started.push_back(*program);
        }
        for (const pid_t process : started) {
            kill(process, SIGKILL);
        }
        if (server_started_) {
            // Cleared before the command, so that a second stop() does not turn to this server
            // again even if the command throws.
            server_started_ = false;
            tmux({"kill-server"});
        }
        // They are the tmux server's children, not ours: wait for them to be gone before the
        // directory is removed.
        eventually([&] { return std::all_of(started.begin(), started.end(), process_gone); },
                   std::chrono::seconds(5));
    } catch (const std::exception&) {
        // tmux cannot be run any more: nothing more can be done from here.
    }
}

// Puts this instance's socket in front of the arguments, so a command reaches its own server. A
// failing status is returned, not thrown; callers that depend on success check it themselves.
CommandResult DemoInPane::tmux(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"tmux", "-S", socket_});
    return run_command(arguments);
}

// A file that is missing or cannot be opened gives an empty string, the same as an empty file.
std::string DemoInPane::read_file(std::string_view name)
{
    std::ifstream file(directory_.path() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string DemoInPane::text()
{
    return tmux({"capture-pane", "-p"}).out;
}

// The answer starts with a line such as "80 25", followed by the pane's lines. -e keeps the colour
// sequences and -N the trailing spaces, without which blank cells at the end of a line would lose
// their background.
Screen DemoInPane::screen()
{
    // One tmux command list, so that the size and the cells belong to the same moment.
    const CommandResult captured =
        tmux({"display-message", "-p", "#{pane_width} #{pane_height}", ";", "capture-pane", "-p", "-e", "-N"});
    if (captured.status != 0) {
        throw std::runtime_error("tmux capture-pane failed: " + captured.err);
    }
    const std::size_t line_end = captured.out.find('\n');
    const std::string size = captured.out.substr(0, line_end);
    const std::size_t space = size.find(' ');
    const std::optional<int> columns = parse_int(size.substr(0, space));
    // Without a space there is no height. The check matters because npos + 1 wraps to 0, and the
    // width would be parsed a second time as the height.
    const std::optional<int> rows = space == std::string::npos ? std::nullopt : parse_int(size.substr(space + 1));
    if (!columns || !rows || line_end == std::string::npos) {
        throw std::runtime_error("tmux did not say the pane's size: " + captured.out.substr(0, 80));
    }
    return parse_capture(std::string_view(captured.out).substr(line_end + 1), *columns, *rows);
}

// Lets tmux expand a format such as #{pane_pid} for the pane and strips the line end. The status
// is not checked, so callers must be ready for an answer that is not what they asked for.
std::string DemoInPane::query(std::string_view format)
{
    std::string answer = tmux({"display-message", "-p", std::string(format)}).out;
    while (!answer.empty() && answer.back() == '\n') {
        answer.pop_back();
    }
    return answer;
}

// By default tmux looks up key names, so "Enter" presses that key; with 'literal' the same word is
// typed letter by letter.
void DemoInPane::send_keys(const std::vector<std::string>& keys, bool literal)
{
    std::vector<std::string> arguments{"send-keys"};
    if (literal) {
        arguments.emplace_back("-l");
    }
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    const CommandResult sent = tmux(arguments);
    if (sent.status != 0) {
        throw std::runtime_error("tmux send-keys failed: " + sent.err);
    }
}

// columns_ and rows_ keep the size given at the start; screen() asks tmux for the current one.
void DemoInPane::resize(int columns, int rows)
{
    const CommandResult resized =
        tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
    if (resized.status != 0) {
        throw std::runtime_error("tmux resize-window failed: " + resized.err);
    }
}

// Appends the raw bytes that the pane receives from now on to a file; earlier output is not
// included. Call it once: with -o, tmux closes a pipe that is already open instead of opening
// another.
void DemoInPane::record_output()
{
    const std::string file = (directory_.path() / "output.raw").string();
    const CommandResult piped = tmux({"pipe-pane", "-o", "cat >> " + shell_quoted(file)});
    if (piped.status != 0) {
        throw std::runtime_error("tmux pipe-pane failed: " + piped.err);
    }
}

// The file is filled by a separate cat process, so the newest output may arrive a little later.
std::string DemoInPane::recorded_output()
{
    return read_file("output.raw");
}

std::optional<int> DemoInPane::exit_status()
{
    return parse_int(read_file("exit-status"));
}

// No value until the subshell has written its id. The id stays readable after the program has
// ended, so check exit_status() before sending it a signal.
std::optional<pid_t> DemoInPane::program_id()
{
    const std::optional<int> id = parse_int(read_file("program-pid"));
    if (!id || *id <= 1) {
        return std::nullopt;
    }
    return static_cast<pid_t>(*id);
}

std::string DemoInPane::settings_before()
{
    return read_file("stty-before");
}

std::string DemoInPane::settings_after()
{
    return read_file("stty-after");
}

std::string DemoInPane::left_for_the_shell()
{
    return read_file("left-for-shell");
}

// When this returns true, settings_after() and, if it was asked for, left_for_the_shell() are
// complete, as the wrapper writes the exit status last.
bool DemoInPane::wait_for_exit()
{
    return eventually([&] { return exit_status().has_value(); });
}

// True from the moment the wrapper has saved the settings of the stopped terminal until it takes
// up a resume request. Needs job_control at the start.
bool DemoInPane::stopped()
{
    return std::filesystem::exists(directory_.path() / "stopped");
}

std::string DemoInPane::settings_while_stopped()
{
    return read_file("stty-stopped");
}

// The file's existence is the signal; it stays empty. The wrapper looks for it every 0.05 seconds,
// so the program is not yet running again when this returns, and stopped() may stay true for a
// moment.
void DemoInPane::resume()
{
    if (!std::ofstream(directory_.path() / "resume")) {
        throw std::runtime_error("cannot tell the wrapper to resume the program");
    }
}

// Gathers the state for a failure message. It can be called at any stage: settings that are not
// written yet show as an empty line.
std::string DemoInPane::describe()
{
    const auto line = [](std::string text) {
        if (!text.ends_with('\n')) {
            text += '\n';
        }
        return text;
    };
    const std::optional<int> status = exit_status();
    std::string described = "pane " + query("#{pane_width}x#{pane_height} alternate_on=#{alternate_on} "
                                            "cursor_flag=#{cursor_flag}");
    described += status ? ", the program ended with status " + std::to_string(*status) + "\n" : ", the program runs\n";
    described += "stty before: " + line(settings_before()) + "stty after: " + line(settings_after());
    described += "pane text:\n" + text() + "[end]";
    return described;
}

// Classifies each cell by its text and by the colours it shows. Positions with default colours are
// counted and then left out of all the colour figures, because their look depends on the terminal.
PictureSummary summarise(const Screen& screen)
{
    PictureSummary summary;
    for (int row = 0; row < screen.rows; ++row) {
        for (int column = 0; column < screen.columns; ++column) {
            const Cell& cell = screen.at(column, row);
            const bool half_block = cell.text == upper_half_block || cell.text == lower_half_block;
            if (half_block) {
                ++summary.half_blocks;
            } else if (cell.text != " ") {
                ++summary.other_characters;
            }
            // A space shows its background only; a half block its foreground above or below it.
            std::vector<std::optional<Colour>> shown{cell.background};
            bool default_colours = cell.background_default;
            if (half_block) {
                shown.push_back(cell.foreground);
                default_colours = default_colours || cell.foreground_default;
            }
            if (default_colours) {
                ++summary.cells_with_default_colours;
                continue;
            }
            bool lit = false, unknown = false, off_the_fire = false;
            std::optional<Colour> brightest;
            for (const std::optional<Colour>& colour : shown) {
                if (!colour) {
                    // Not default, yet without an RGB value. Such a cell counts as lit below,
                    // since it cannot be shown to be black.
                    unknown = true;
                    continue;
                }
                if (is_black(*colour)) {
                    continue;
                }
                lit = true;
                // Fire colours satisfy red >= green >= blue: (255, 128, 0) passes, (0, 0, 255)
                // does not. One such colour is enough to mark the cell.
                off_the_fire = off_the_fire || colour->red < colour->green || colour->green < colour->blue;
                const auto sum = [](const Colour& c) { return c.red + c.green + c.blue; };
                if (!brightest || sum(*colour) > sum(*brightest)) {
                    brightest = colour;
                }
            }
            if (unknown) {
                ++summary.cells_of_unknown_colour;
            }
            if (lit || unknown) {
                summary.lit.add(column, row);
                ++summary.lit_cells;
            }
            if (off_the_fire) {
                ++summary.cells_off_the_fire;
            }
            // Judged on the brightest colour of the cell: (200, 100, 90) is reddish, as 200 >=
            // 186, while the near white (255, 255, 200) is not, as 255 < 296.
            if (brightest && brightest->red >= brightest->blue + 96) {
                ++summary.reddish_cells;
            }
        }
    }
    return summary;
}

// One flag per cell, in the same row by row order as screen.cells, so two screens of equal size
// can be compared by index. A colour without an RGB value counts as dark here, unlike in
// summarise().
std::vector<bool> lit_cells(const Screen& screen)
{
    std::vector<bool> lit(screen.cells.size(), false);
    for (std::size_t i = 0; i < screen.cells.size(); ++i) {
        const Cell& cell = screen.cells[i];
        const auto shows = [](const std::optional<Colour>& colour) { return colour && !is_black(*colour); };
        lit[i] = shows(cell.background) || (cell.text == upper_half_block && shows(cell.foreground));
    }
    return lit;
}

// Measures on the first call and returns the same result afterwards. If the run fails the
// exception reaches the caller and the once_flag stays unset, so the next call tries again.
const TorusExtent& torus_extent()
{
    static std::once_flag measured;
    static TorusExtent extent;
    std::call_once(measured, [] {
        // A whole turn of the outline is well inside 200 frames (it comes back after 512, and
        // reaches its widest and tallest within the first 100).
        constexpr int frames = 200;
        e2e::TemporaryDirectory directory;
        e2e::copy_asset("torus.v10", directory.path());
        e2e::copy_asset("fire2.pal", directory.path());
        const e2e::RunResult run = e2e::run_program(
            directory.path(), {"--display", "headless", "--frames", std::to_string(frames), "--dump-frames", "frames"},
            "torus.v10\n");
        if (!run.exited || run.status != 0) {
            throw std::runtime_error("the headless run that measures the torus failed: " + e2e::describe(run));
        }
        // Frame 0 is read as well, so 201 images are looked at.
        for (int frame = 0; frame <= frames; ++frame) {
            const e2e::Png image = e2e::read_png(directory.path() / "frames" / e2e::frame_file_name(frame));
            // Guards the indexing below: one byte for each pixel, and three palette bytes for each
            // of the 256 values a pixel can have.
            if (image.pixels.size() != 320u * 200u || image.palette.size() < 256u * 3u) {
                throw std::runtime_error("frame " + std::to_string(frame) + " is not an indexed 320x200 image");
            }
            for (int y = 0; y < 200; ++y) {
                for (int x = 0; x < 320; ++x) {
                    // Pixel value 7 has its red, green and blue at 21, 22 and 23.
                    const std::size_t entry = std::size_t{image.pixels[static_cast<std::size_t>(y * 320 + x)]} * 3;
                    const int brightest =
                        std::max({image.palette[entry], image.palette[entry + 1], image.palette[entry + 2]});
                    if (brightest > 0) {
                        extent.any.add(x, y);
                    }
                    // Whatever palette a display maps it to, a colour this bright is never black.
                    if (brightest >= 64) {
                        extent.bright.add(x, y);
                    }
                }
            }
        }
    });
    return extent;
}

// Scales inclusive pixel bounds of a 320x200 picture to the cells of a rectangle at (left, top),
// rounding down. With a width of 80 and left 0, pixel column 319 gives 319 * 80 / 320 = 79, the
// last cell.
CellBounds cells_over(const CellBounds& pixels, int left, int top, int width, int height)
{
    return {left + pixels.left * width / 320, top + pixels.top * height / 200, left + pixels.right * width / 320,
            top + pixels.bottom * height / 200};
}

}  // namespace emberglass::terminal
