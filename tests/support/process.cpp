/*
 * Runs another program with fork and execve, feeds its standard input and gathers its output
 * through non-blocking pipes, then records its exit status and resource use. The constructor
 * prepares every string, array and descriptor before the fork, then reads a report pipe: end of
 * file means the program was entered, a StartError names the step that failed. After that, wait()
 * repeats pump(), which moves bytes, and reap(), which asks the kernel whether the child has
 * ended; both fill result_. Once reaped_ is set no signal is sent to child_, because the kernel
 * may give that number to another process.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace emberglass::test_process {
namespace {

// While nothing is left to read, how often wait() looks whether the process has ended.
constexpr std::chrono::milliseconds reap_interval{10};

// To be called directly after the failed system call: errno is read only here, and another call in
// between could overwrite it.
[[noreturn]] void fail_with_errno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// A descriptor closed when it goes out of scope, unless released.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    ~Descriptor() { reset(); }
    // The source is left at -1, so a descriptor has one owner and is closed once.
    Descriptor(Descriptor&& other) noexcept : descriptor_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        // Without this test a self-move would close the descriptor and leave the object empty.
        if (this != &other) {
            reset();
            descriptor_ = other.release();
        }
        return *this;
    }

    int get() const { return descriptor_; }
    // The caller takes over closing the descriptor.
    int release() { return std::exchange(descriptor_, -1); }
    void reset()
    {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }

private:
    int descriptor_;
};

// A pipe whose two ends are closed on exec; dup2 onto 0, 1 or 2 clears the flag in the child.
struct Pipe {
    Descriptor read_end;
    Descriptor write_end;

    Pipe()
    {
        std::array<int, 2> ends{};
        // The flag matters for the ends the program has no use for: if it kept the write end of
        // its own input pipe, it would never see end of file there.
        if (pipe2(ends.data(), O_CLOEXEC) != 0) {
            fail_with_errno("pipe2");
        }
        read_end = Descriptor(ends[0]);
        write_end = Descriptor(ends[1]);
    }
};

// Keeps the other status flags. A pipe's two ends have separate flags, so the program's own end
// still blocks as it would expect.
void set_non_blocking(int descriptor)
{
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) != 0) {
        fail_with_errno("fcntl");
    }
}

// Moves what a pipe holds into `text`; returns false once the writer has closed it.
bool drain(int descriptor, std::string& text)
{
    // The descriptor must be non-blocking: the loop leaves a still open pipe only through EAGAIN,
    // and a blocking read would hang once the pipe is empty.
    std::array<char, 65536> chunk{};
    for (;;) {
        const ssize_t count = ::read(descriptor, chunk.data(), chunk.size());
        if (count > 0) {
            text.append(chunk.data(), static_cast<std::size_t>(count));
        } else if (count == 0) {
            return false;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN) {
            return true;
        } else {
            fail_with_errno("read from the program");
        }
    }
}

// A bare name is looked up on PATH, as a shell does; a name with a slash is taken as it is.
std::filesystem::path find_program(const std::filesystem::path& program)
{
    const std::string name = program.string();
    if (name.find('/') != std::string::npos) {
        return program;
    }
    // This is the tests' own PATH, even when the launch gives the program another one.
    const char* path = std::getenv("PATH");
    std::string_view directories = path != nullptr ? path : "/usr/bin:/bin";
    for (;;) {
        // An empty entry means the current directory: "/a::/b" tries /a, then ".", then /b. With
        // no colon left, substr takes the whole rest and this is the last round.
        const std::size_t colon = directories.find(':');
        const std::string_view directory = directories.substr(0, colon);
        const std::filesystem::path candidate = std::filesystem::path(directory.empty() ? "." : directory) / name;
        struct stat status {};
        // Directories usually carry execute permission too, so access() alone could pick a
        // directory of that name.
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string_view::npos) {
            break;
        }
        directories.remove_prefix(colon + 1);
    }
    throw std::runtime_error("cannot run " + name + ": not found on PATH");
}

// The tests' environment without the unset names, then the added entries, each in place of any
// entry of the same name.
std::vector<std::string> environment_of(const Launch& launch)
{
    std::vector<std::string> kept;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        const std::size_t equals = entry.find('=');
        const std::string_view name = entry.substr(0, equals);
        const auto same_name = [&](const std::string& added) {
            // The length test keeps the index in range, and the '=' test demands the whole name:
            // PATH matches "PATH=/bin" but not "PATHS=/bin".
            return added.size() > name.size() && added.starts_with(name) && added[name.size()] == '=';
        };
        const bool unset = std::find(launch.unset.begin(), launch.unset.end(), name) != launch.unset.end();
        const bool replaced = std::any_of(launch.environment.begin(), launch.environment.end(), same_name);
        if (!unset && !replaced) {
            kept.emplace_back(entry);
        }
    }
    // Added last and unfiltered, so a name that is both unset and added ends up set.
    kept.insert(kept.end(), launch.environment.begin(), launch.environment.end());
    return kept;
}

// What the child reports on the error pipe when it cannot become the program.
struct StartError {
    // Small enough for a pipe to take in one piece, so the parent never sees half of one from a
    // successful write.
    int step = 0;  // index into start_steps
    int error = 0;
};
// The order must match the step numbers that become_program passes to fail_in_child.
constexpr std::array<const char*, 5> start_steps{"set up the child", "change to its directory", "set up its streams",
                                                 "keep its descriptors", "execute it"};

// Everything the child needs, made before fork: after it only async-signal-safe calls are made.
struct ChildPlan {
    // The pointers are borrowed from the constructor's locals and the Launch; the child reads them
    // in its own copy of the memory until execve replaces it.
    const char* program = nullptr;
    char* const* argv = nullptr;
    char* const* environment = nullptr;
    const char* directory = nullptr;  // null: stay
    std::array<int, 3> streams{};     // become 0, 1 and 2
    const std::vector<int>* inherited = nullptr;
    bool ends_with_tests = false;
    pid_t tests = -1;
    int report = -1;  // the error pipe's write end
};

[[noreturn]] void fail_in_child(int report, int step)
{
    // errno is saved before write() can change it.
    const StartError failure{step, errno};
    [[maybe_unused]] const ssize_t written = ::write(report, &failure, sizeof failure);
    // _exit skips the exit handlers and the stdio buffers copied from the tests, which would
    // otherwise be run and flushed a second time.
    _exit(127);
}

[[noreturn]] void become_program(const ChildPlan& plan)
{
    // An ignored signal stays ignored across execve, unlike a handled one, so the default has to
    // be put back by hand.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &default_action, nullptr);  // the tests ignore it; the program must not
    // The parent may have ended before prctl took effect, and then no signal would ever come; a
    // changed parent id reveals that.
    if (plan.ends_with_tests && (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != plan.tests)) {
        fail_in_child(plan.report, 0);
    }
    if (plan.directory != nullptr && chdir(plan.directory) != 0) {
        fail_in_child(plan.report, 1);
    }
    for (int target = 0; target < 3; ++target) {
        const int source = plan.streams[static_cast<std::size_t>(target)];
        // dup2 onto itself would leave the close-on-exec flag set.
        if (source == target ? fcntl(source, F_SETFD, 0) != 0 : dup2(source, target) < 0) {
            fail_in_child(plan.report, 2);
        }
    }
    for (const int descriptor : *plan.inherited) {
        // Clears the flag in the child's own descriptor table only; in the tests the descriptor
        // stays close-on-exec.
        if (fcntl(descriptor, F_SETFD, 0) != 0) {
            fail_in_child(plan.report, 3);
        }
    }
    // Returns only on failure. On success close-on-exec shuts the report pipe, which is what the
    // waiting parent takes as the sign of a good start.
    execve(plan.program, plan.argv, plan.environment);
    fail_in_child(plan.report, 4);
}

}  // namespace

Process::Process(const Launch& launch) : input_text_(launch.input.value_or(std::string()))
{
    const std::string program = find_program(launch.program).string();
    const std::string directory = launch.directory.string();
    // The program sees its resolved path as argument 0, not the bare name that was asked for.
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
    // Points into the strings of `arguments`, which must not grow or change from here until the
    // fork.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> entries = environment_of(launch);
    std::vector<char*> environment;
    for (std::string& entry : entries) {
        environment.push_back(entry.data());
    }
    environment.push_back(nullptr);

    std::optional<Pipe> to_input, from_output, from_error;
    Descriptor nothing, output_file;
    if (launch.input) {
        // Writing to a program that has stopped reading must give EPIPE here, not end the tests.
        struct sigaction ignore_action {};
        ignore_action.sa_handler = SIG_IGN;
        // This holds for the whole test process and is not undone afterwards.
        sigaction(SIGPIPE, &ignore_action, nullptr);
        to_input.emplace();
    } else {
        nothing = Descriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (nothing.get() < 0) {
            fail_with_errno("open /dev/null");
        }
    }
    if (launch.output_file.empty()) {
        from_output.emplace();
        // With one_pipe, from_error stays empty and the error stream gets the output pipe's write
        // end below.
        if (!launch.one_pipe) {
            from_error.emplace();
        }
    } else {
        // Both streams share this one open file, and appending keeps what earlier runs wrote.
        output_file = Descriptor(open(launch.output_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        if (output_file.get() < 0) {
            fail_with_errno("open " + launch.output_file.string());
        }
    }
    Pipe report;

    ChildPlan plan;
    plan.program = program.c_str();
    plan.argv = argv.data();
    plan.environment = environment.data();
    plan.directory = directory.empty() ? nullptr : directory.c_str();
    // Two pipes give {input, output, error}; one_pipe gives {input, output, output}; an output
    // file gives {input, file, file}.
    plan.streams = {to_input ? to_input->read_end.get() : nothing.get(),
                    from_output ? from_output->write_end.get() : output_file.get(),
                    from_error ? from_error->write_end.get()
                    : from_output ? from_output->write_end.get()
                                  : output_file.get()};
    plan.inherited = &launch.inherited;
    plan.ends_with_tests = launch.ends_with_tests;
    // Taken before the fork, for the child to compare with its parent id.
    plan.tests = getpid();
    plan.report = report.write_end.get();

    const pid_t child = fork();
    if (child < 0) {
        fail_with_errno("fork");
    }
    if (child == 0) {
        become_program(plan);
    }
    child_ = child;
    // While the parent held this end open, the read below could never reach end of file after a
    // good start.
    report.write_end.reset();
    // From here the child is ours: a failure kills and collects it, as the destructor would.
    try {
        StartError failure;
        ssize_t count = 0;
        // Blocks until the child has either become the program or reported a failure.
        while ((count = ::read(report.read_end.get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
        }
        if (count != 0) {
            // It never became the program; say why.
            const std::string why = count == static_cast<ssize_t>(sizeof failure)
                                        ? std::string(start_steps[static_cast<std::size_t>(failure.step)]) + ": " +
                                              std::strerror(failure.error)
                                        : std::string("the child did not say why");
            throw std::runtime_error("cannot run " + program + ": " + why);
        }
        if (to_input) {
            set_non_blocking(to_input->write_end.get());
            // Released from the Pipe, whose destructor would otherwise close it when the
            // constructor returns. The child's ends stay with their Pipes and are closed then,
            // which lets drain() see the end of the output.
            input_ = to_input->write_end.release();
            // An empty input differs from none: the program gets a pipe that is at its end at
            // once, without waiting for pump().
            if (input_text_.empty()) {
                close_input();
            }
        }
        if (from_output) {
            set_non_blocking(from_output->read_end.get());
            output_ = from_output->read_end.release();
        }
        if (from_error) {
            set_non_blocking(from_error->read_end.get());
            error_ = from_error->read_end.release();
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the child has to
        // be ended here.
        kill(child_, SIGKILL);
        reap(true);
        close_input();
        throw;
    }
}

Process::~Process()
{
    if (!reaped_) {
        kill(child_, SIGKILL);
        reap(true);
    }
    close_input();
    for (int* descriptor : {&output_, &error_}) {
        if (*descriptor >= 0) {
            ::close(*descriptor);
            *descriptor = -1;
        }
    }
}

void Process::close_input()
{
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

void Process::pump(std::chrono::milliseconds timeout)
{
    // poll reports hang-ups and errors even when not asked for, so the tests below are for any
    // event: a closed pipe must be noticed too.
    std::array<pollfd, 3> watched{{{input_, POLLOUT, 0}, {output_, POLLIN, 0}, {error_, POLLIN, 0}}};
    // A negative descriptor is skipped by poll.
    if (poll(watched.data(), watched.size(), static_cast<int>(timeout.count())) < 0) {
        if (errno == EINTR) {
            return;
        }
        fail_with_errno("poll");
    }
    if (watched[0].revents != 0) {
        // A write may take only part: of 100000 bytes, 65536 may fit now, and the other 34464 go
        // out from written_ on in later calls.
        const ssize_t count = ::write(input_, input_text_.data() + written_, input_text_.size() - written_);
        if (count > 0) {
            written_ += static_cast<std::size_t>(count);
        }
        // The whole input is given, or the program will read no more of it.
        if (written_ == input_text_.size() || (count < 0 && errno != EAGAIN && errno != EINTR)) {
            close_input();
        }
    }
    if (watched[1].revents != 0 && !drain(output_, result_.out)) {
        ::close(output_);
        output_ = -1;
    }
    if (watched[2].revents != 0 && !drain(error_, result_.err)) {
        ::close(error_);
        error_ = -1;
    }
}

// With `block` false it returns at once if the child is still running, leaving reaped_ false. The
// status can be collected only once, so callers check reaped_ first.
void Process::reap(bool block)
{
    int wait_status = 0;
    pid_t ended = 0;
    struct rusage usage {};
    while ((ended = wait4(child_, &wait_status, block ? 0 : WNOHANG, &usage)) < 0) {
        if (errno != EINTR) {
            reaped_ = true;  // not our child any more (ECHILD): nothing is left to wait for
            return;
        }
    }
    if (ended == 0) {
        return;
    }
    reaped_ = true;
    result_.peak_resident_kib = usage.ru_maxrss;
    // User and system time together: 1 s 250000 µs and 0 s 500000 µs give 1.75.
    result_.processor_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (WIFEXITED(wait_status)) {
        result_.exited = true;
        result_.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        result_.signal = WTERMSIG(wait_status);
    }
}

bool Process::running()
{
    if (!reaped_) {
        reap(false);
    }
    return !reaped_;
}

Result Process::wait(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Open streams come first: a program that has ended may have left output in the pipes. A
        // process it started that keeps them open also prolongs the wait, up to the limit.
        const bool streams_open = output_ >= 0 || error_ >= 0;
        if (!streams_open && !running()) {
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // The program may have been reaped by an earlier running() while its streams are still
            // open; the result says timed_out all the same.
            if (!reaped_) {
                kill(child_, SIGKILL);
            }
            result_.timed_out = true;
            break;
        }
        // Open streams wake poll by themselves, but nothing signals the end of the process, so
        // then it sleeps 10 ms at most, or 3 ms if only 3 are left.
        pump(streams_open ? left : std::min(left, reap_interval));
    }
    // After a kill this waits for the death to be recorded. Output is no longer pumped, so the
    // result holds what was collected up to the limit.
    if (!reaped_) {
        reap(true);
    }
    return result_;
}

// A program that does not catch SIGTERM comes back with signal 15. If it was reaped already, only
// its remaining output is collected.
Result Process::stop(std::chrono::milliseconds grace)
{
    if (!reaped_) {
        kill(child_, SIGTERM);
    }
    return wait(grace);
}

Result run(const Launch& launch, std::chrono::milliseconds limit)
{
    Process process(launch);
    return process.wait(limit);
}

std::string describe(const Result& result)
{
    std::string text;
    // Tested first, because a run killed at the limit usually also carries signal 9, which would
    // hide the reason.
    if (result.timed_out) {
        text += "killed: it was still running after the time limit\n";
    } else if (result.exited) {
        text += "exit status " + std::to_string(result.status) + "\n";
    } else {
        text += "ended by signal " + std::to_string(result.signal) + "\n";
    }
    // The [end] marks show whether a stream finished with a line break or was empty.
    text += "standard output:\n" + result.out + "\n[end]\nstandard error:\n" + result.err + "\n[end]";
    return text;
}

}  // namespace emberglass::test_process
