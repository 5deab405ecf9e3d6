#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "errors.h"

namespace emberglass::tools {
namespace {

std::string reason(int error)
{
    return std::strerror(error);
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

// What a file that is not regular is, for a message.
std::string kind_of(const struct stat& status)
{
    if (S_ISFIFO(status.st_mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(status.st_mode)) {
        return "a character device";
    }
    if (S_ISBLK(status.st_mode)) {
        return "a block device";
    }
    if (S_ISSOCK(status.st_mode)) {
        return "a socket";
    }
    return "not a regular file";
}

// A FIFO, a device or a socket could block the read or never end it: only regular files are read.
void refuse_unless_regular(const std::string& path, const struct stat& status)
{
    if (S_ISDIR(status.st_mode)) {
        throw Failure("cannot read " + path + ": " + reason(EISDIR));
    }
    if (!S_ISREG(status.st_mode)) {
        throw Failure("cannot read " + path + ": not a regular file but " + kind_of(status));
    }
}

// Writes every byte, going on after short writes; false with errno set on a failure.
bool write_all(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// The file a path names once every symbolic link on its last part is followed, so that the
// finished file replaces what the link names and not the link; a dangling link gives the path it
// would create.
std::filesystem::path through_links(const std::string& path)
{
    std::filesystem::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return target;
        }
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(target, error);
        if (error) {
            throw Failure("cannot write " + path + ": " + error.message());
        }
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    throw Failure("cannot write " + path + ": " + reason(ELOOP));
}

// A FIFO or a device takes the bytes as it is: it cannot be replaced, and must not be.
void write_in_place(const std::string& path, std::span<const std::uint8_t> bytes)
{
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        throw Failure("cannot write " + path + ": " + reason(errno));
    }
    if (!write_all(file.get(), bytes)) {
        throw Failure("cannot write " + path + ": " + reason(errno));
    }
    if (::close(file.release()) != 0) {
        throw Failure("cannot write " + path + ": " + reason(errno));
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
    return read_bounded(STDIN_FILENO, name, 0, most, "cannot read " + name + ": it is larger than " + most_means);
}

void refuse_output_over_input(const std::string& input, const std::string& output)
{
    if (input == standard_stream || output == standard_stream) {
        return;  // a stream the program was given is no file it opens
    }
    struct stat read_status {}, write_status {};
    if (::stat(input.c_str(), &read_status) == 0 && ::stat(output.c_str(), &write_status) == 0 &&
        read_status.st_dev == write_status.st_dev && read_status.st_ino == write_status.st_ino) {
        throw Failure("cannot write " + output + ": it is the file being read (" + input + ")");
    }
}

void write_output_file(const std::string& path, std::span<const std::uint8_t> bytes)
{
    if (path == standard_stream) {
        if (!write_all(STDOUT_FILENO, bytes)) {
            throw Failure("cannot write " + output_name(path) + ": " + reason(errno));
        }
        return;
    }
    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) {
        throw Failure("cannot create " + path + ": " + reason(errno));
    }
    if (exists && S_ISDIR(status.st_mode)) {
        throw Failure("cannot write " + path + ": " + reason(EISDIR));
    }
    if (exists && !S_ISREG(status.st_mode)) {
        write_in_place(path, bytes);
        return;
    }

    // A regular file, or none yet: written in full beside the target, then renamed over it.
    const std::filesystem::path target = through_links(path);
    const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) {
        throw Failure("cannot create " + path + ": " + reason(errno));
    }
    const auto fail = [&](int error) {
        if (const int fd = file.release(); fd >= 0) {
            ::close(fd);
        }
        ::unlink(temporary.c_str());
        throw Failure("cannot write " + path + ": " + reason(error));
    };
    // The permissions a new file would get, or those of the file it replaces.
    mode_t mode = 0;
    if (exists) {
        mode = status.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(file.get(), mode) != 0 || !write_all(file.get(), bytes) || ::fsync(file.get()) != 0) {
        fail(errno);
    }
    if (::close(file.release()) != 0) {
        fail(errno);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        fail(errno);
    }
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
