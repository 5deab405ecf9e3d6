/*
 * Gathers a clip's bytes in memory and hands them to the output file in large writes. put() and
 * flush() report failure by returning false and seek() by a negative errno, while open() and
 * finish() go through fail(), which ends the process. The first write error is kept and blocks
 * later writes.
 */
#include "platform/outputs/clip_file.h"

#include <unistd.h>

#include <cstring>

#include "platform/machine.h"
#include "platform/report_error.h"

namespace emberglass::platform {
namespace {

constexpr std::size_t output_chunk = 1 << 16;

}  // namespace

std::string ClipFile::prepare()
{
    return output_files::path_problem(path_);
}

void ClipFile::open()
{
    const std::vector<output_files::ReadFile> reading = files_being_read();
    const std::string problem = file_.begin(path_, reading, [this] {
        report_error("'" + path_ + "' is a FIFO with no reader yet: the run waits until one opens it");
    });
    if (!problem.empty()) {
        fail(problem);
    }
}

bool ClipFile::flush()
{
    if (write_error_ == 0) {
        write_error_ = file_.write(output_.data(), output_.size());
    }
    // Emptied after a failure too, so a broken output cannot make the buffer grow.
    output_.clear();
    return write_error_ == 0;
}

bool ClipFile::put(const std::uint8_t* bytes, std::size_t count)
{
    if (write_error_ != 0 || !is_open()) {
        return false;
    }
    output_.insert(output_.end(), bytes, bytes + count);
    // With 65,000 bytes held, 1,000 more make 66,000, past the 65,536 limit, and all go out
    // together.
    return output_.size() < output_chunk || flush();
}

std::int64_t ClipFile::seek(std::int64_t offset, int whence)
{
    if (!seekable()) {
        return -ESPIPE;
    }
    // Held bytes belong at the old position, so they go out before it moves.
    if (!flush()) {
        return -write_error_;
    }
    const off_t position = lseek(file_.descriptor(), static_cast<off_t>(offset), whence);
    return position < 0 ? -errno : static_cast<std::int64_t>(position);
}

void ClipFile::finish()
{
    // fail() does not return, so a clip with a failed write is never put in place.
    if (!flush()) {
        fail(std::strerror(write_error_));
    }
    if (const std::string problem = file_.finish(); !problem.empty()) {
        fail(problem);
    }
}

void ClipFile::fail(const std::string& what)
{
    const std::string reason = write_error_ != 0 ? std::strerror(write_error_) : what;
    const std::string shown = path_ == standard_output_name ? "standard output" : "'" + path_ + "'";
    report_error("cannot record to " + shown + ": " + reason);
    discard();  // and no further calls from the exit path
    exit_process(1);
}

void ClipFile::discard()
{
    output_.clear();
    file_.discard();
}

}  // namespace emberglass::platform
