#include "e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace emberglass::e2e {
namespace {

// Far beyond any run of these tests (the longest takes well under a second): only a program
// that hangs reaches it.
constexpr auto run_time_limit = std::chrono::seconds(30);

[[noreturn]] void fail_with_errno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// A pipe whose two ends are closed on exec; dup2 onto 0, 1 or 2 clears the flag in the child.
struct Pipe {
    int read_end = -1;
    int write_end = -1;

    Pipe()
    {
        std::array<int, 2> ends{};
        if (pipe2(ends.data(), O_CLOEXEC) != 0) {
            fail_with_errno("pipe2");
        }
        read_end = ends[0];
        write_end = ends[1];
    }
    ~Pipe()
    {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void close_read()
    {
        if (read_end >= 0) {
            ::close(read_end);
            read_end = -1;
        }
    }
    void close_write()
    {
        if (write_end >= 0) {
            ::close(write_end);
            write_end = -1;
        }
    }
};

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

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void become_program(const char* directory, char* const* argv, char* const* environment, int input,
                                 int output, int error)
{
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &default_action, nullptr);
    if (chdir(directory) != 0 || dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
        dup2(error, STDERR_FILENO) < 0) {
        _exit(126);
    }
    execve(argv[0], argv, environment);
    _exit(127);
}

// The PNG reader's part that libpng may leave by longjmp: no object with a destructor is created
// between setjmp and the end, and nothing local is changed after setjmp. Returns an empty string
// on success, otherwise why the file could not be read.
std::string read_png_stream(std::FILE* file, Png& image)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "out of memory";
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return "libpng cannot decode it";
    }
    png_init_io(png, file);
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.bit_depth = png_get_bit_depth(png, info);
    image.colour_type = png_get_color_type(png, info);
    png_colorp entries = nullptr;
    int entry_count = 0;
    if (png_get_PLTE(png, info, &entries, &entry_count) != 0) {
        for (int i = 0; i < entry_count; ++i) {
            image.palette.push_back(entries[i].red);
            image.palette.push_back(entries[i].green);
            image.palette.push_back(entries[i].blue);
        }
    }
    if (image.colour_type == PNG_COLOR_TYPE_PALETTE && image.bit_depth == 8 &&
        png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
        image.pixels.resize(std::size_t{image.width} * image.height);
        for (std::uint32_t y = 0; y < image.height; ++y) {
            png_read_row(png, image.pixels.data() + std::size_t{y} * image.width, nullptr);
        }
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
}

// The tests' environment without its graphical display (SDL_VIDEODRIVER would name one too),
// then the extra entries, each in place of any entry of the same name.
std::vector<std::string> program_environment(const EnvironmentEntries& extra_environment)
{
    std::vector<std::string> kept;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        const std::size_t equals = entry.find('=');
        const std::string_view name = entry.substr(0, equals == entry.npos ? entry.size() : equals + 1);  // with '='
        const bool displays = name == "DISPLAY=" || name == "WAYLAND_DISPLAY=" || name == "SDL_VIDEODRIVER=";
        const bool replaced =
            equals != entry.npos && std::any_of(extra_environment.begin(), extra_environment.end(),
                                                [&](const std::string& extra) { return extra.starts_with(name); });
        if (!displays && !replaced) {
            kept.emplace_back(entry);
        }
    }
    kept.insert(kept.end(), extra_environment.begin(), extra_environment.end());
    return kept;
}

}  // namespace

RunningProgram::RunningProgram(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                               std::string_view input, const EnvironmentEntries& extra_environment,
                               const std::filesystem::path& program_to_run)
    : input_text_(input)
{
    // Writing to a program that has stopped reading must give EPIPE here, not end the tests.
    struct sigaction ignore_action {};
    ignore_action.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore_action, nullptr);

    const std::string program = program_to_run.string();
    const std::string directory_name = directory.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    std::vector<std::string> entries = program_environment(extra_environment);
    std::vector<char*> environment;
    for (std::string& entry : entries) {
        environment.push_back(entry.data());
    }
    environment.push_back(nullptr);

    Pipe to_input;
    Pipe from_output;
    Pipe from_error;
    const pid_t child = fork();
    if (child < 0) {
        fail_with_errno("fork");
    }
    if (child == 0) {
        become_program(directory_name.c_str(), argv.data(), environment.data(), to_input.read_end,
                       from_output.write_end, from_error.write_end);
    }
    child_ = child;
    to_input.close_read();
    from_output.close_write();
    from_error.close_write();
    set_non_blocking(to_input.write_end);
    set_non_blocking(from_output.read_end);
    set_non_blocking(from_error.read_end);
    std::swap(input_, to_input.write_end);
    std::swap(output_, from_output.read_end);
    std::swap(error_, from_error.read_end);
    if (input_text_.empty()) {
        close_input();
    }
}

RunningProgram::~RunningProgram()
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

void RunningProgram::close_input()
{
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

void RunningProgram::pump(std::chrono::milliseconds timeout)
{
    std::array<pollfd, 3> watched{{{input_, POLLOUT, 0}, {output_, POLLIN, 0}, {error_, POLLIN, 0}}};
    // A negative descriptor is skipped by poll.
    if (poll(watched.data(), watched.size(), static_cast<int>(timeout.count())) < 0) {
        if (errno == EINTR) {
            return;
        }
        fail_with_errno("poll");
    }
    if (watched[0].revents != 0) {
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

void RunningProgram::reap(bool block)
{
    int wait_status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child_, &wait_status, block ? 0 : WNOHANG)) < 0) {
        if (errno != EINTR) {
            fail_with_errno("waitpid");
        }
    }
    if (ended == 0) {
        return;
    }
    reaped_ = true;
    if (WIFEXITED(wait_status)) {
        result_.exited = true;
        result_.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        result_.signal = WTERMSIG(wait_status);
    }
}

bool RunningProgram::running()
{
    if (!reaped_) {
        reap(false);
    }
    return !reaped_;
}

RunResult RunningProgram::wait(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output_ >= 0 || error_ >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (!reaped_) {
                kill(child_, SIGKILL);
            }
            result_.timed_out = true;
            break;
        }
        pump(left);
    }
    if (!reaped_) {
        reap(true);
    }
    return result_;
}

RunResult run_program(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                      std::string_view input, const EnvironmentEntries& extra_environment)
{
    RunningProgram program(directory, arguments, input, extra_environment);
    return program.wait(run_time_limit);
}

RunResult run_executable(const std::filesystem::path& program, const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments, std::string_view input)
{
    RunningProgram running(directory, arguments, input, {}, program);
    return running.wait(run_time_limit);
}

std::string describe(const RunResult& result)
{
    std::string text;
    if (result.timed_out) {
        text += "killed: it was still running after the time limit\n";
    } else if (result.exited) {
        text += "exit status " + std::to_string(result.status) + "\n";
    } else {
        text += "ended by signal " + std::to_string(result.signal) + "\n";
    }
    text += "standard output:\n" + result.out + "\n[end]\nstandard error:\n" + result.err + "\n[end]";
    return text;
}

TemporaryDirectory::TemporaryDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "emberglass-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        fail_with_errno("mkdtemp " + pattern);
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot open " + path.string());
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void copy_asset(std::string_view name, const std::filesystem::path& directory)
{
    std::filesystem::copy_file(assets_directory / name, directory / name);
}

std::vector<std::string> entry_names(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    if (!std::filesystem::exists(directory)) {
        return names;
    }
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string frame_file_name(int frame)
{
    std::array<char, 32> name{};
    std::snprintf(name.data(), name.size(), "frame-%05d.png", frame);
    return name.data();
}

Png read_png(const std::filesystem::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
    }
    Png image;
    const std::string problem = read_png_stream(file, image);
    std::fclose(file);
    if (!problem.empty()) {
        throw std::runtime_error("cannot read " + path.string() + ": " + problem);
    }
    return image;
}

std::uint64_t fnv1a_64(std::span<const std::uint8_t> bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3u;
    }
    return hash;
}

}  // namespace emberglass::e2e
