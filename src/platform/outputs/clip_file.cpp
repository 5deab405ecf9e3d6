#include "platform/outputs/clip_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/machine.h"
#include "platform/report_error.h"

namespace emberglass::platform {
namespace {

constexpr std::size_t output_chunk = 1 << 16;

}  // namespace

std::string ClipFile::prepare()
{
    if (path_ == standard_output_name) {
        target_kind_ = Target::standard_output;
        const int flags = fcntl(STDOUT_FILENO, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            return "standard output is not open for writing";
        }
        return {};  // a terminal there is refused with the command line, before any display opens
    }
    // Follow symbolic links to the file they name, so that the link itself is kept.
    target_ = path_;
    struct stat status {};
    bool exists = false;
    for (int links = 0;; ++links) {
        if (lstat(target_.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                return std::strerror(errno);
            }
            break;
        }
        if (!S_ISLNK(status.st_mode)) {
            exists = true;
            break;
        }
        if (links == 40) {
            return std::strerror(ELOOP);
        }
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(target_, error);
        if (error) {
            return error.message();
        }
        target_ = link.is_absolute() ? link.string() : (std::filesystem::path(target_).parent_path() / link).string();
    }
    if (exists && S_ISDIR(status.st_mode)) {
        return std::strerror(EISDIR);
    }
    if (exists && (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode))) {
        target_kind_ = Target::in_place;
        return access(target_.c_str(), W_OK) == 0 ? std::string{} : std::strerror(errno);
    }
    if (exists && !S_ISREG(status.st_mode)) {
        return "it is neither a regular file, a FIFO nor a character device";
    }
    target_kind_ = Target::replace_file;
    // A file that may not be written is not replaced either.
    if (exists && access(target_.c_str(), W_OK) != 0) {
        return std::strerror(errno);
    }
    std::string directory = std::filesystem::path(target_).parent_path().string();
    if (directory.empty()) {
        directory = ".";
    }
    // The clip is made in the file's directory and renamed into place there.
    if (access(directory.c_str(), W_OK | X_OK) != 0) {
        return std::strerror(errno);
    }
    return {};
}

void ClipFile::refuse_input_files() const
{
    // Standard output may be the object itself (">> torus.v10"); a new file is none of them.
    struct stat status {};
    const bool exists = target_kind_ == Target::standard_output ? fstat(STDOUT_FILENO, &status) == 0
                                                                : stat(target_.c_str(), &status) == 0;
    if (!exists) {
        return;
    }
    const std::optional<InputFile> which =
        input_file_at(static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino));
    if (which) {
        const InputFileIdentity& file = machine.input_files[static_cast<std::size_t>(*which)];
        const std::string shown = target_kind_ == Target::standard_output ? "standard output" : "'" + path_ + "'";
        report_error("cannot record to " + shown + ": it is the " + input_file_role(*which) + " being loaded ('" +
                     file.name.data() + "')");
        exit_process(1);
    }
}

void ClipFile::keep_owner_and_mode()
{
    // The clip replaces a file in place of its owner's choosing: root gives it the old owner, and
    // everyone the old permissions (a private clip stays private).
    struct stat old {};
    if (stat(target_.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
        return;
    }
    if (geteuid() == 0 && fchown(descriptor_, old.st_uid, old.st_gid) != 0) {
        fail(std::strerror(errno));
    }
    if (fchmod(descriptor_, old.st_mode & 07777) != 0) {
        fail(std::strerror(errno));
    }
}

void ClipFile::open()
{
    refuse_input_files();
    if (target_kind_ == Target::standard_output) {
        descriptor_ = STDOUT_FILENO;
        return;
    }
    if (target_kind_ == Target::in_place) {
        // A FIFO waits here for its reader; a device takes the bytes as they come.
        descriptor_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor_ < 0) {
            fail(std::strerror(errno));
        }
        return;
    }
    const std::filesystem::path target(target_);
    // A hidden name beside the file, short enough for any file system's 255-byte names.
    const std::string base = target.filename().string().substr(0, 200);
    const std::string stem = (target.parent_path() / ("." + base + ".part-" + std::to_string(getpid()) + "-")).string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = stem + std::to_string(attempt);
        const EndingSignalsHeld held;
        if (!partial_.name(AT_FDCWD, candidate)) {
            fail(std::strerror(ENAMETOOLONG));
        }
        // The usual permissions (0666 less the umask) for a new file; a replaced one keeps its own.
        descriptor_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor_ >= 0) {
            temporary_ = candidate;
            partial_.created();
            keep_owner_and_mode();
            return;
        }
        if (errno != EEXIST) {
            fail(std::strerror(errno));
        }
    }
    fail("no free temporary name beside it");
}

bool ClipFile::flush()
{
    std::size_t done = 0;
    while (done < output_.size() && write_error_ == 0) {
        const ssize_t written = write(descriptor_, output_.data() + done, output_.size() - done);
        if (written < 0 && errno != EINTR) {
            write_error_ = errno;
        } else if (written > 0) {
            done += static_cast<std::size_t>(written);
        }
    }
    output_.clear();
    return write_error_ == 0;
}

bool ClipFile::put(const std::uint8_t* bytes, std::size_t count)
{
    if (write_error_ != 0 || descriptor_ < 0) {
        return false;
    }
    output_.insert(output_.end(), bytes, bytes + count);
    return output_.size() < output_chunk || flush();
}

std::int64_t ClipFile::seek(std::int64_t offset, int whence)
{
    if (!seekable()) {
        return -ESPIPE;
    }
    if (!flush()) {
        return -write_error_;
    }
    const off_t position = lseek(descriptor_, static_cast<off_t>(offset), whence);
    return position < 0 ? -errno : static_cast<std::int64_t>(position);
}

void ClipFile::finish()
{
    if (!flush()) {
        fail(std::strerror(write_error_));
    }
    if (target_kind_ != Target::standard_output) {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        if (close(descriptor) != 0) {
            write_error_ = errno;
            fail(std::strerror(write_error_));
        }
    }
    descriptor_ = -1;
    if (target_kind_ == Target::replace_file) {
        const EndingSignalsHeld held;
        if (rename(temporary_.c_str(), target_.c_str()) != 0) {
            fail(std::strerror(errno));
        }
        temporary_.clear();
        partial_.gone();
    }
    partial_.release();
}

void ClipFile::fail(const std::string& what)
{
    const std::string reason = write_error_ != 0 ? std::strerror(write_error_) : what;
    report_error("cannot record to '" + path_ + "': " + reason);
    discard();  // and no further calls from the exit path
    exit_process(1);
}

void ClipFile::discard()
{
    output_.clear();
    if (descriptor_ >= 0 && target_kind_ != Target::standard_output) {
        close(descriptor_);
    }
    descriptor_ = -1;
    temporary_.clear();
    partial_.release();
}

}  // namespace emberglass::platform
