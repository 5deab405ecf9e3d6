// The demo's file reads (the object and the palette) on the host's files, by the names the demo
// is given, as DOS found them: a name matches a file whatever its case.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "output_files/file_kind.h"
#include "platform/file_names.h"
#include "platform/machine.h"
#include "platform/pc/pc.h"
#include "platform/report_error.h"

namespace emberglass::platform {
namespace {

// `name` opened for reading; when no file has exactly that name, the one file of the same
// directory whose name matches it in ASCII case folding. `opened` is set to the name of the file
// opened (or tried). -1 with errno set: with no such file, errno is the exact name's ENOENT;
// with two or more, `matches` holds their names, sorted.
int open_ignoring_case(const char* name, int flags, std::string& opened, std::vector<std::string>& matches)
{
    opened = name;
    const int exact = open(name, flags);
    if (exact >= 0 || errno != ENOENT) {
        return exact;  // the file is there, or there but unreadable: no other file stands in for it
    }
    const std::filesystem::path wanted(name);
    const std::string wanted_name = wanted.filename().string();
    const std::filesystem::path directory = wanted.parent_path().empty() ? "." : wanted.parent_path();
    std::error_code failure;
    for (std::filesystem::directory_iterator entry(directory, failure), end; !failure && entry != end;
         entry.increment(failure)) {
        const std::string entry_name = entry->path().filename().string();
        if (same_ignoring_case(entry_name, wanted_name)) {
            matches.push_back(entry_name);
        }
    }
    if (matches.size() != 1) {
        std::sort(matches.begin(), matches.end());
        errno = ENOENT;
        return -1;
    }
    opened = (wanted.parent_path() / matches.front()).string();
    matches.clear();
    return open(opened.c_str(), flags);
}

// "two files match it whatever the case (Torus.v10, torus.v10)"
std::string several_match(const std::vector<std::string>& matches)
{
    std::string text = (matches.size() == 2 ? std::string("two") : std::to_string(matches.size())) +
                       " files match it whatever the case (";
    for (std::size_t i = 0; i < matches.size(); ++i) {
        text += (i == 0 ? "" : ", ") + matches[i];
    }
    return text + ")";
}

FileRead refuse(FileStatus status, const char* what, const std::string& name, const char* reason, int error,
                int descriptor)
{
    hold_error(std::string("cannot ") + what + " '" + name + "': " + reason);  // the demo says ERROR first
    if (descriptor >= 0) {
        close(descriptor);
    }
    return {status, 0, error};
}

FileRead refuse(FileStatus status, const char* what, const std::string& name, int error, int descriptor)
{
    return refuse(status, what, name, std::strerror(error), error, descriptor);
}

}  // namespace

FileRead read_input_file(InputFile which, const char* name, std::span<std::uint8_t> buffer)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    std::string opened = name;
    int descriptor = -1;
    const FileRedirect& redirect = machine.redirect;
    if (redirect.name != nullptr && std::strcmp(redirect.name, name) == 0) {
        opened = redirect.path;  // a path from the command line: exactly that file
        descriptor = open(redirect.path, flags);
    } else {
        std::vector<std::string> matches;
        descriptor = open_ignoring_case(name, flags, opened, matches);
        if (descriptor < 0 && matches.size() > 1) {
            return refuse(FileStatus::cannot_open, "open", opened, several_match(matches).c_str(), ENOENT, -1);
        }
    }
    if (descriptor < 0 && which == InputFile::palette && errno == ENOENT && redirect.name == nullptr) {
        // The palette is looked for beside the demo, not beside an object named with a path at
        // the prompt: say where, and the two ways to another place.
        std::error_code failure;
        const std::string here = std::filesystem::current_path(failure).string();
        const std::string reason = std::string(std::strerror(ENOENT)) + " (looked for in " +
                                   (failure ? std::string("the current directory") : here) +
                                   "; --palette FILE names another, or give the object's path on the command line "
                                   "to run in its directory)";
        return refuse(FileStatus::cannot_open, "open", opened, reason.c_str(), ENOENT, -1);
    }
    if (descriptor < 0) {
        return refuse(FileStatus::cannot_open, "open", opened, errno, -1);
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return refuse(FileStatus::cannot_open, "open", opened, errno, descriptor);
    }
    if (S_ISDIR(status.st_mode)) {
        return refuse(FileStatus::cannot_read, "read", opened, EISDIR, descriptor);
    }
    if (!S_ISREG(status.st_mode)) {
        const std::string reason = std::string("it is ") + output_files::file_kind(status.st_mode) + ", not a regular file";
        return refuse(FileStatus::cannot_open, "open", opened, reason.c_str(), 0, descriptor);
    }
    const int descriptor_flags = fcntl(descriptor, F_GETFL);
    if (descriptor_flags >= 0) {
        fcntl(descriptor, F_SETFL, descriptor_flags & ~O_NONBLOCK);
    }

    std::size_t size = 0;
    while (size < buffer.size()) {
        const ssize_t count = read(descriptor, buffer.data() + size, buffer.size() - size);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return refuse(FileStatus::cannot_read, "read", opened, errno, descriptor);
        }
        if (count == 0) {
            break;
        }
        size += static_cast<std::size_t>(count);
    }
    close(descriptor);

    InputFileIdentity& identity = machine.input_files[static_cast<std::size_t>(which)];
    identity.known = true;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    identity.name.fill('\0');
    opened.copy(identity.name.data(), identity.name.size() - 1);
    return {FileStatus::read, size, 0};
}

}  // namespace emberglass::platform
