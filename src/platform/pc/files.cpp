// The demo's file reads (the object and the palette) on the host's files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/pc/machine.h"
#include "platform/pc/pc.h"

namespace emberglass::platform {
namespace {

// The phrase read_input_file puts after "it is" when the opened name turns out not to be a regular
// file.
const char* kind_of(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

// A failed read ends here: one line on stderr ("cannot open 'x': reason"), the descriptor closed
// if there is one (-1 for none), and a result of size 0.
FileRead refuse(FileStatus status, const char* what, const char* name, const char* reason, int error,
                int descriptor)
{
    std::fprintf(stderr, "emberglass: cannot %s '%s': %s\n", what, name, reason);
    if (descriptor >= 0) {
        close(descriptor);
    }
    return {status, 0, error};
}

// `error` is a copy of errno taken at the call, so the printing and the close cannot change the
// code returned.
FileRead refuse(FileStatus status, const char* what, const char* name, int error, int descriptor)
{
    return refuse(status, what, name, std::strerror(error), error, descriptor);
}

}  // namespace

FileRead read_input_file(InputFile which, const char* name, std::span<std::uint8_t> buffer)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    const int descriptor = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return refuse(FileStatus::cannot_open, "open", name, errno, -1);
    }
    // Asked of the descriptor and not the name, so the checks below are about the very file that
    // was opened.
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return refuse(FileStatus::cannot_open, "open", name, errno, descriptor);
    }
    // Opening a directory read-only succeeds, so it is caught here, with the error a read of it
    // would give.
    if (S_ISDIR(status.st_mode)) {
        return refuse(FileStatus::cannot_read, "read", name, EISDIR, descriptor);
    }
    if (!S_ISREG(status.st_mode)) {
        const std::string reason = std::string("it is ") + kind_of(status.st_mode) + ", not a regular file";
        return refuse(FileStatus::cannot_open, "open", name, reason.c_str(), 0, descriptor);
    }
    // Non-blocking mode was needed for the open alone; the reads below are ordinary ones.
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags >= 0) {
        fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    }

    std::size_t size = 0;
    // A read may return less than was asked, so it is repeated until the buffer is full or the
    // file ends. A file longer than the buffer is cut at buffer.size() and still counts as read.
    while (size < buffer.size()) {
        const ssize_t count = read(descriptor, buffer.data() + size, buffer.size() - size);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return refuse(FileStatus::cannot_read, "read", name, errno, descriptor);
        }
        if (count == 0) {
            break;
        }
        size += static_cast<std::size_t>(count);
    }
    close(descriptor);

    // Reached only after a successful read: a refused file leaves the identity recorded earlier as
    // it was.
    InputFileIdentity& identity = machine.input_files[static_cast<std::size_t>(which)];
    identity.known = true;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    identity.name.fill('\0');
    // At most size - 1 characters are copied over the zeros, so a longer name is cut but still
    // terminated.
    std::strncpy(identity.name.data(), name, identity.name.size() - 1);
    return {FileStatus::read, size, 0};
}

}  // namespace emberglass::platform
