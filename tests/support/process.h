// Starting another program from a test: its command line, environment, working directory and
// standard input chosen here, its output streams collected, and an end that never blocks a test
// (a run past its time limit is killed). Used by every helper that runs a real process: the demo,
// v10tool, tmux and Xvfb.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace emberglass::test_process {

struct Launch {
    // A path, or a bare name looked up on PATH.
    std::filesystem::path program;
    // What follows the program's own name on its command line.
    std::vector<std::string> arguments;
    // Its working directory; empty: the tests' own.
    std::filesystem::path directory;
    // Its environment is the tests' own without these variables (names, no '=') ...
    std::vector<std::string> unset;
    // ... and with these "NAME=value" entries, each in place of any entry of the same name.
    std::vector<std::string> environment;
    // Written to its standard input, which is then closed; none: it reads /dev/null.
    std::optional<std::string> input;
    // Empty: its standard output and error are collected. Otherwise both are appended to this file.
    std::filesystem::path output_file;
    // With no output_file: both go into one pipe, collected as `out` in the order they were
    // written (`err` stays empty).
    bool one_pipe = false;
    // Descriptors of the tests' that it gets too, under the same numbers, though opened close-on-exec.
    std::vector<int> inherited;
    // It gets SIGTERM when the thread that started it ends, even when the tests are killed (a
    // ctest time-out), rather than stay behind.
    bool ends_with_tests = false;
};

struct Result {
    bool exited = false;  // false: ended by a signal
    int status = -1;      // the exit status, when exited
    int signal = 0;       // the signal, when not exited
    bool timed_out = false;
    // Of the program and of every process of its that it waited for (the kernel's account of a
    // reaped child): the most resident memory any of them had, and their processor time together.
    long peak_resident_kib = 0;
    double processor_seconds = 0;
    std::string out;
    std::string err;
};

// How a run ended and what it wrote, for failure messages.
std::string describe(const Result& result);

// A started program. Killed and reaped when destroyed, if it has not ended by then.
class Process {
public:
    // Throws std::runtime_error saying why when the program cannot be started (not found, not
    // executable, no such directory): the reason comes back from the child before it would run.
    explicit Process(const Launch& launch);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Feeds the input and collects output for at most `timeout`, returning sooner when the
    // program writes or reads something. With nothing left to watch it just waits out `timeout`.
    void pump(std::chrono::milliseconds timeout);
    // What it has written so far.
    const std::string& out() const { return result_.out; }
    const std::string& err() const { return result_.err; }
    // False once the process has ended (it is then reaped; its output may still be collected).
    bool running();
    // Its process id, to look at it in /proc or to send it a signal; not to be waited for.
    pid_t id() const { return child_; }
    // Collects output until the program has closed its streams and ended. After `limit` it is
    // killed and the result says timed_out.
    Result wait(std::chrono::milliseconds limit);
    // Asks it to end (SIGTERM) and waits; after `grace` it is killed.
    Result stop(std::chrono::milliseconds grace);

private:
    void close_input();
    void reap(bool block);

    pid_t child_ = -1;
    int input_ = -1;   // write end of its standard input; -1 once all is given
    int output_ = -1;  // read ends of its standard output and error; -1 once closed or not collected
    int error_ = -1;
    std::string input_text_;
    std::size_t written_ = 0;
    bool reaped_ = false;
    Result result_;
};

// Starts the program and waits for its end, killing it after `limit`.
Result run(const Launch& launch, std::chrono::milliseconds limit);

}  // namespace emberglass::test_process
