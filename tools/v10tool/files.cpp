#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <cstring>
#include <optional>
#include <utility>

#include "errors.h"
#include "output_files/file_kind.h"
#include "output_files/output_file.h"

namespace emberglass::tools {
namespace {

std::string reason(int error)
{
    return std::strerror(error);
}

// Standard input and output as v10tool was given them: closed ones are held by /dev/null
// (hold_standard_streams), which must read as closed all the same.
bool standard_input_was_closed = false;
bool standard_output_was_closed = false;

bool is_open(int fd)
{
    return ::fcntl(fd, F_GETFD) >= 0 || errno != EBADF;
}

// Closes the descriptor when it goes out of scope; `release` hands it back to be closed by hand,
// where the close's own result matters.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A FIFO, a device or a socket could block the read or never end it: only regular files are read.
void refuse_unless_regular(const std::string& path, const struct stat& status)
{
    if (S_ISDIR(status.st_mode)) {
        throw Failure("cannot read " + path + ": " + reason(EISDIR));
    }
    if (!S_ISREG(status.st_mode)) {
        throw Failure("cannot read " + path + ": not a regular file but " + output_files::file_kind(status.st_mode));
    }
}

// Reads `fd` to its end, failing with `too_large` past `most` bytes; `expected` sizes the first
// read. One byte more than the most is read, to tell an input longer than the most (a file that
// grew since it was looked at, a pipe) from one that ends there.
std::vector<std::uint8_t> read_bounded(int fd, const std::string& name, std::size_t expected, std::size_t most,
                                       const std::string& too_large)
{
    std::vector<std::uint8_t> bytes(std::min(most, std::max<std::size_t>(expected, 4096)) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > most) {
                throw Failure(too_large);
            }
            bytes.resize(std::min(most + 1, filled * 2));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Failure("cannot read " + name + ": " + reason(errno));
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled > most) {
        throw Failure(too_large);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> read_input_file(const std::string& path, std::size_t most, const std::string& most_means)
{
    // Looked at before it is opened: opening a FIFO waits for a writer, and a device may act on
    // being opened.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw Failure("cannot open " + path + ": " + reason(errno));
    }
    refuse_unless_regular(path, status);
    // Non-blocking, and looked at again once open, in case the path was changed in between.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        throw Failure("cannot open " + path + ": " + reason(errno));
    }
    if (::fstat(file.get(), &status) != 0) {
        throw Failure("cannot read " + path + ": " + reason(errno));
    }
    refuse_unless_regular(path, status);
    const std::string too_large = "cannot read " + path + ": it is larger than " + most_means;
    if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > most) {
        throw Failure(too_large);
    }

    return read_bounded(file.get(), path, static_cast<std::size_t>(status.st_size), most, too_large);
}

std::vector<std::uint8_t> read_standard_input(std::size_t most, const std::string& most_means)
{
    const std::string name = input_name(standard_stream);
    if (standard_input_was_closed) {
        throw Failure("cannot read " + name + ": " + reason(EBADF));
    }
    return read_bounded(STDIN_FILENO, name, 0, most, "cannot read " + name + ": it is larger than " + most_means);
}

namespace {

// The input as a file no output may be: none for standard input that is no regular file (a
// terminal, a pipe), which nothing could write over.
std::vector<output_files::ReadFile> reading(const std::string& input, const std::string& refusal)
{
    std::optional<output_files::ReadFile> file;
    if (input == standard_stream) {
        struct stat status {};
        if (::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) {
            file = output_files::read_file_on(STDIN_FILENO, refusal);
        }
    } else {
        file = output_files::read_file_at(input, refusal);
    }
    return file ? std::vector<output_files::ReadFile>{*file} : std::vector<output_files::ReadFile>{};
}

}  // namespace

void refuse_output_over_input(const std::string& input, const std::string& output)
{
    const std::string refusal = "it is the file being read (" + input_name(input) + ")";
    const std::vector<output_files::ReadFile> read = reading(input, refusal);
    if (read.empty()) {
        return;
    }
    struct stat status {};
    const bool exists = output == standard_stream ? ::fstat(STDOUT_FILENO, &status) == 0
                                                  : ::stat(output.c_str(), &status) == 0;
    if (exists && static_cast<std::uint64_t>(status.st_dev) == read[0].device &&
        static_cast<std::uint64_t>(status.st_ino) == read[0].inode) {
        throw Failure("cannot write " + output_name(output) + ": " + refusal);
    }
}

void write_output_file(const std::string& path, std::span<const std::uint8_t> bytes, const std::string& input)
{
    const std::string shown = output_name(path);
    if (path == standard_stream && standard_output_was_closed) {
        throw Failure("cannot write " + shown + ": " + reason(EBADF));
    }
    const std::vector<output_files::ReadFile> read =
        input.empty() ? std::vector<output_files::ReadFile>{}
                      : reading(input, "it is the file being read (" + input_name(input) + ")");
    struct stat status {};
    const bool existed = path == standard_stream || ::lstat(path.c_str(), &status) == 0;
    output_files::OutputFile file;
    if (const std::string problem = file.begin(path, read); !problem.empty()) {
        // Nothing there, and nothing could be made: say so as the shell does.
        throw Failure((existed ? "cannot write " : "cannot create ") + shown + ": " + problem);
    }
    if (const int error = file.write(bytes.data(), bytes.size()); error != 0) {
        throw Failure("cannot write " + shown + ": " + reason(error));
    }
    if (const std::string problem = file.finish(); !problem.empty()) {
        throw Failure("cannot write " + shown + ": " + problem);
    }
}

void hold_standard_streams()
{
    standard_input_was_closed = !is_open(STDIN_FILENO);
    standard_output_was_closed = !is_open(STDOUT_FILENO);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (!is_open(fd)) {
            ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
}

bool standard_output_closed()
{
    return standard_output_was_closed;
}

std::string input_name(const std::string& path)
{
    return path == standard_stream ? "standard input" : path;
}

std::string output_name(const std::string& path)
{
    return path == standard_stream ? "standard output" : path;
}

std::ostream& report_stream(const std::string& output)
{
    return output == standard_stream ? std::cerr : std::cout;
}

}  // namespace emberglass::tools
