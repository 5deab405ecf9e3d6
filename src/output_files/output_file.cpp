#include "output_files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "output_files/file_kind.h"

namespace emberglass::output_files {
namespace {

std::string reason(int error)
{
    return std::strerror(error);
}

// Temporary names differ within the process by this number and between processes by the id.
std::atomic<unsigned> temporary_number{0};

// Files of a writer that can no longer finish them, left by a process that is gone (a SIGKILL,
// a lost power): ".NAME.part-PID-N", regular, of this user. Looked for once a process in each
// directory, where the file system cannot make a file without a name.
void remove_stale_temporary_files(int directory)
{
    struct stat own {};
    if (fstat(directory, &own) != 0) {
        return;
    }
    static std::mutex swept_mutex;
    static std::vector<std::pair<dev_t, ino_t>> swept;
    {
        const std::lock_guard lock(swept_mutex);
        const std::pair<dev_t, ino_t> identity{own.st_dev, own.st_ino};
        if (std::find(swept.begin(), swept.end(), identity) != swept.end()) {
            return;
        }
        swept.push_back(identity);
    }
    const int listed = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listed >= 0 ? fdopendir(listed) : nullptr;
    if (entries == nullptr) {
        if (listed >= 0) {
            close(listed);
        }
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        const std::string_view name = entry->d_name;
        const std::size_t part = name.rfind(".part-");
        if (name.size() < 2 || name[0] != '.' || part == std::string_view::npos || part == 0) {
            continue;
        }
        const std::string_view numbers = name.substr(part + 6);
        long process = 0;
        const auto [after_process, process_error] =
            std::from_chars(numbers.data(), numbers.data() + numbers.size(), process);
        if (process_error != std::errc{} || process <= 0 || after_process == numbers.data() + numbers.size() ||
            *after_process != '-' || process == getpid()) {
            continue;
        }
        unsigned number = 0;
        const char* end = numbers.data() + numbers.size();
        const auto [after_number, number_error] = std::from_chars(after_process + 1, end, number);
        if (number_error != std::errc{} || after_number != end || after_process + 1 == end) {
            continue;
        }
        struct stat status {};
        if (kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH ||
            fstatat(directory, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != geteuid()) {
            continue;
        }
        unlinkat(directory, entry->d_name, 0);
    }
    closedir(entries);
}

// The name the system gives an open descriptor, which links an unnamed file into a directory.
std::string descriptor_name(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
}

// Whether the system follows the symbolic link `link` (in `directory`) on open: not one in a
// sticky directory that everyone may write to, unless the link is the user's or the directory
// owner's, so that a link planted there by another user cannot turn the output onto a file of
// the user's own.
bool followed_by_the_system(const struct stat& link, const struct stat& directory)
{
    const bool shared = (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == geteuid() || link.st_uid == directory.st_uid;
}

std::string parent_of(const std::filesystem::path& path)
{
    const std::string parent = path.parent_path().string();
    return parent.empty() ? "." : parent;
}

// `path` with every symbolic link of its last part followed, or why it cannot be; `status` then
// tells what is there (lstat), `exists` whether anything is.
std::string through_links(const std::string& path, std::string& target, struct stat& status, bool& exists)
{
    target = path;
    for (int links = 0;; ++links) {
        if (lstat(target.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                return reason(errno);
            }
            exists = false;
            return {};
        }
        if (!S_ISLNK(status.st_mode)) {
            exists = true;
            return {};
        }
        if (links == 40) {
            return reason(ELOOP);
        }
        struct stat directory {};
        const std::string parent = parent_of(target);
        if (stat(parent.c_str(), &directory) != 0) {
            return reason(errno);
        }
        if (!followed_by_the_system(status, directory)) {
            return "it is a symbolic link of another user's in a directory open to all (" + target + ")";
        }
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(target, error);
        if (error) {
            return error.message();
        }
        target = link.is_absolute() ? link.string() : (std::filesystem::path(parent) / link).string();
    }
}

// What a path names as an output: a regular file (or none yet), a FIFO or a character device,
// found through links; anything else is refused with why.
std::string find_target(const std::string& path, std::string& target, struct stat& status, bool& exists)
{
    if (std::string problem = through_links(path, target, status, exists); !problem.empty()) {
        return problem;
    }
    if (exists && S_ISDIR(status.st_mode)) {
        return reason(EISDIR);
    }
    if (exists && !S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode) && !S_ISCHR(status.st_mode)) {
        return "it is neither a regular file, a FIFO nor a character device";
    }
    return {};
}

const ReadFile* among(std::span<const ReadFile> reading, const struct stat& status)
{
    const auto found = std::find_if(reading.begin(), reading.end(), [&](const ReadFile& file) {
        return file.device == static_cast<std::uint64_t>(status.st_dev) &&
               file.inode == static_cast<std::uint64_t>(status.st_ino);
    });
    return found == reading.end() ? nullptr : &*found;
}

}  // namespace

std::optional<ReadFile> read_file_at(const std::string& path, std::string refusal)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return ReadFile{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                    std::move(refusal)};
}

std::optional<ReadFile> read_file_on(int descriptor, std::string refusal)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    return ReadFile{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                    std::move(refusal)};
}

std::string directory_problem(const std::string& path)
{
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? std::string() : reason(errno);
    }
    if (S_ISLNK(status.st_mode)) {
        return "it is a symbolic link, not a directory";
    }
    return S_ISDIR(status.st_mode) ? std::string() : "not a directory";
}

std::string path_problem(const std::string& path)
{
    if (path == OutputFile::standard_output_name) {
        const int flags = fcntl(STDOUT_FILENO, F_GETFL);
        return flags < 0 || (flags & O_ACCMODE) == O_RDONLY ? "standard output is not open for writing"
                                                            : std::string();
    }
    std::string target;
    struct stat status {};
    bool exists = false;
    if (std::string problem = find_target(path, target, status, exists); !problem.empty()) {
        return problem;
    }
    // A file that may not be written is not replaced either; a new one is made in the directory.
    if (exists && access(target.c_str(), W_OK) != 0) {
        return reason(errno);
    }
    if (exists && !S_ISREG(status.st_mode)) {
        return {};
    }
    return access(parent_of(target).c_str(), W_OK | X_OK) == 0 ? std::string() : reason(errno);
}

OutputDirectory::~OutputDirectory()
{
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

std::string OutputDirectory::open(const std::string& path, bool make)
{
    if (descriptor_ >= 0) {
        return {};
    }
    if (std::string problem = directory_problem(path); !problem.empty()) {
        return problem;
    }
    std::error_code failure;
    if (make) {
        std::filesystem::create_directories(path, failure);
    }
    if (failure) {
        return failure.message();
    }
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor_ < 0) {
        const int error = errno;
        // Replaced by a link since it was looked at.
        return error == ELOOP || error == ENOTDIR ? directory_problem(path) : reason(error);
    }
    return {};
}

std::string OutputFile::begin(int directory, const std::string& name, AtTheName at,
                              std::span<const ReadFile> reading)
{
    discard();
    directory_ = directory;
    name_ = name;
    at_ = at;
    return begin_replacing(at, reading);
}

std::string OutputFile::begin(const std::string& path, std::span<const ReadFile> reading,
                              const std::function<void()>& waiting)
{
    discard();
    if (path == standard_output_name) {
        // Standard output may be a file being read itself (">> torus.v10").
        struct stat status {};
        if (fstat(STDOUT_FILENO, &status) != 0) {
            return reason(errno);
        }
        if (const ReadFile* read = among(reading, status)) {
            return read->refusal;
        }
        descriptor_ = STDOUT_FILENO;
        replacing_ = false;
        return {};
    }
    std::string target;
    struct stat status {};
    bool exists = false;
    if (std::string problem = find_target(path, target, status, exists); !problem.empty()) {
        return problem;
    }
    if (exists && (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode))) {
        // A FIFO opened without a reader would wait unseen: say so, then wait.
        descriptor_ = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (descriptor_ < 0 && errno == ENXIO && S_ISFIFO(status.st_mode)) {
            if (waiting) {
                waiting();
            }
            descriptor_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        }
        if (descriptor_ < 0) {
            return reason(errno);
        }
        const int flags = fcntl(descriptor_, F_GETFL);
        struct stat opened {};
        if (flags < 0 || fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK) != 0 || fstat(descriptor_, &opened) != 0) {
            const int error = errno;
            discard();
            return reason(error);
        }
        if (const ReadFile* read = among(reading, opened)) {
            discard();
            return read->refusal;
        }
        replacing_ = false;
        return {};
    }
    const std::filesystem::path file(target);
    own_directory_ = ::open(parent_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own_directory_ < 0) {
        return reason(errno);
    }
    directory_ = own_directory_;
    directory_path_ = parent_of(file);
    name_ = file.filename().string();
    at_ = AtTheName::replace;
    return begin_replacing(AtTheName::replace, reading);
}

std::string OutputFile::begin_replacing(AtTheName at, std::span<const ReadFile> reading)
{
    replacing_ = true;
    struct stat old {};
    bool replacing = false;
    if (fstatat(directory_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (at == AtTheName::keep) {
            return name_taken;
        }
        if (!S_ISREG(old.st_mode)) {
            return std::string("it is ") + file_kind(old.st_mode) + ", not a regular file";
        }
        if (const ReadFile* read = among(reading, old)) {
            return read->refusal;
        }
        replacing = true;
    } else if (errno != ENOENT) {
        return reason(errno);
    }

    // A file without a name: nothing is left of it whatever ends the process. Usable only where
    // the system can link it into the directory at the end.
    descriptor_ = openat(directory_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor_ >= 0 && access(descriptor_name(descriptor_).c_str(), F_OK) != 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
    unnamed_ = descriptor_ >= 0;
    if (!unnamed_) {
        remove_stale_temporary_files(directory_);
        for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
            const std::string candidate = make_temporary_name();
            const EndingSignalsHeld held;
            if (!partial_.name(directory_, candidate)) {
                return reason(ENAMETOOLONG);
            }
            if (!partial_.creating()) {
                return "the run is ending";
            }
            descriptor_ = openat(directory_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 0666);
            if (descriptor_ < 0) {
                const int error = errno;
                partial_.gone();
                if (error != EEXIST) {
                    return reason(error);
                }
                continue;
            }
            temporary_ = candidate;
            partial_.created();
        }
        if (descriptor_ < 0) {
            return "no free temporary name beside it";
        }
    }
    // The usual permissions (0666 less the umask) for a new file; a replaced one keeps its own,
    // so a private file stays private, and root gives it back to its owner.
    if (replacing && ((geteuid() == 0 && fchown(descriptor_, old.st_uid, old.st_gid) != 0) ||
                      fchmod(descriptor_, old.st_mode & 07777) != 0)) {
        const int error = errno;
        discard();
        return reason(error);
    }
    return {};
}

std::string OutputFile::make_temporary_name()
{
    // Hidden, beside the file, short enough for any file system's 255-byte names.
    return "." + name_.substr(0, 200) + ".part-" + std::to_string(getpid()) + "-" +
           std::to_string(temporary_number++);
}

std::string OutputFile::readable_name() const
{
    if (!replaces()) {
        return {};
    }
    if (unnamed_) {
        return descriptor_name(descriptor_);
    }
    return (directory_path_.empty() ? descriptor_name(directory_) : directory_path_) + "/" + temporary_;
}

int OutputFile::write(const std::uint8_t* bytes, std::size_t count)
{
    if (descriptor_ < 0) {
        return EBADF;
    }
    for (std::size_t done = 0; done < count;) {
        const ssize_t written = ::write(descriptor_, bytes + done, count - done);
        if (written < 0 && errno != EINTR) {
            return errno;
        }
        if (written > 0) {
            done += static_cast<std::size_t>(written);
        }
    }
    return 0;
}

std::string OutputFile::put_in_place()
{
    const EndingSignalsHeld held;
    if (unnamed_) {
        const std::string source = descriptor_name(descriptor_);
        if (at_ == AtTheName::keep) {
            if (linkat(AT_FDCWD, source.c_str(), directory_, name_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                return errno == EEXIST ? name_taken : reason(errno);
            }
            return {};
        }
        // No link replaces a name: the file gets a hidden one for as long as the rename takes.
        for (int attempt = 0; temporary_.empty(); ++attempt) {
            const std::string candidate = make_temporary_name();
            if (!partial_.name(directory_, candidate)) {
                return reason(ENAMETOOLONG);
            }
            if (!partial_.creating()) {
                return "the run is ending";
            }
            if (linkat(AT_FDCWD, source.c_str(), directory_, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temporary_ = candidate;
                partial_.created();
            } else {
                const int error = errno;
                partial_.gone();
                if (error != EEXIST || attempt == 100) {
                    return reason(error);
                }
            }
        }
    }
    if (at_ == AtTheName::keep) {
        // Linked, so that a name taken meanwhile is not replaced; where the file system has no
        // links, renamed the same way.
        int result = linkat(directory_, temporary_.c_str(), directory_, name_.c_str(), 0);
#if defined(RENAME_NOREPLACE)  // not in every C library (the page's has none)
        if (result != 0 && (errno == EPERM || errno == EOPNOTSUPP)) {
            result = renameat2(directory_, temporary_.c_str(), directory_, name_.c_str(), RENAME_NOREPLACE);
        }
#endif
        const int error = result == 0 ? 0 : errno;
        unlinkat(directory_, temporary_.c_str(), 0);
        temporary_.clear();
        partial_.gone();
        return error == 0 ? std::string() : error == EEXIST ? name_taken : reason(error);
    }
    const int result = renameat(directory_, temporary_.c_str(), directory_, name_.c_str());
    const int error = result == 0 ? 0 : errno;
    if (result != 0) {
        unlinkat(directory_, temporary_.c_str(), 0);
    }
    temporary_.clear();
    partial_.gone();
    return error == 0 ? std::string() : reason(error);
}

std::string OutputFile::finish()
{
    if (descriptor_ < 0) {
        return reason(EBADF);
    }
    if (!replacing_) {
        const int descriptor = std::exchange(descriptor_, -1);
        const bool closed = descriptor == STDOUT_FILENO || close(descriptor) == 0;
        const int error = errno;
        discard();
        return closed ? std::string() : reason(error);
    }
    std::string problem;
    if (unnamed_) {
        // A file system that can make unnamed files reports write failures at the writes, not at
        // the close: the file is linked into place while it is open.
        problem = put_in_place();
        close(std::exchange(descriptor_, -1));
    } else if (close(std::exchange(descriptor_, -1)) != 0) {
        problem = reason(errno);
    } else {
        problem = put_in_place();
    }
    discard();
    return problem;
}

void OutputFile::discard()
{
    if (descriptor_ >= 0 && descriptor_ != STDOUT_FILENO) {
        close(descriptor_);
    }
    descriptor_ = -1;
    if (!temporary_.empty()) {
        const EndingSignalsHeld held;
        unlinkat(directory_, temporary_.c_str(), 0);
        temporary_.clear();
        partial_.gone();
    }
    if (own_directory_ >= 0) {
        close(own_directory_);
        own_directory_ = -1;
    }
    directory_ = -1;
    directory_path_.clear();
    unnamed_ = false;
}

}  // namespace emberglass::output_files
