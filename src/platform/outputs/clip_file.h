// Where a recording goes, whatever its format (GIF, video): a regular file (or a new one) is
// written under a temporary name beside it and renamed over it only once the clip is complete,
// so that a run that fails or is interrupted leaves what was there as it was, and no partial
// clip; a symbolic link is followed, so that its target gets the clip and the link stays. A FIFO,
// a character device or standard output ("-") is written in place. The file the demo is loading
// (the object, the palette) is never overwritten, also when it is standard output. A replaced
// file keeps its permissions, and its owner when the program runs as root. Knows nothing of what
// is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/outputs/partial_file.h"

namespace emberglass::platform {

class ClipFile {
public:
    // The name "-" for standard output.
    static constexpr const char* standard_output_name = "-";

    explicit ClipFile(std::string path) : path_(std::move(path)) {}
    ~ClipFile() { discard(); }
    ClipFile(const ClipFile&) = delete;
    ClipFile& operator=(const ClipFile&) = delete;

    // Before the dialogue: finds where the clip will go and checks that it can be written there,
    // without creating, opening or changing anything. Empty on success, else why not.
    std::string prepare();

    // When the clip begins: refuses the files being loaded, then makes the temporary file or
    // opens the FIFO or device (a FIFO waits here for its reader). Ends the run on failure.
    void open();
    bool is_open() const { return descriptor_ >= 0; }
    // A regular file, written under its temporary name: the writer may go back in it, and read it.
    bool seekable() const { return target_kind_ == Target::replace_file && descriptor_ >= 0; }
    // The temporary file's name while it is being written (for a writer that reads it back).
    const std::string& temporary_name() const { return temporary_; }
    const std::string& path() const { return path_; }

    // Bytes to write, kept until a chunk is full; false once a write has failed (or the file is
    // closed), and from then on nothing more is written.
    bool put(const std::uint8_t* bytes, std::size_t count);
    bool flush();
    // Moves the write position of a seekable file (lseek's whence), after flushing: the new
    // position, or a negative errno.
    std::int64_t seek(std::int64_t offset, int whence);
    // errno of the first failed write, or 0.
    int write_error() const { return write_error_; }

    // The clip is complete: flushed, closed and renamed into place. Ends the run on failure.
    void finish();
    // Reports "cannot record to 'PATH': ..." (the failed write's reason first), drops the clip
    // and ends the run with status 1.
    [[noreturn]] void fail(const std::string& what);
    // Drops what was written: the temporary file removed, nothing more written.
    void discard();

private:
    enum class Target {
        replace_file,     // a regular file or a new one: written beside it, then renamed over it
        in_place,         // a FIFO or a character device
        standard_output,  // "-"
    };

    void refuse_input_files() const;
    void keep_owner_and_mode();

    std::string path_;
    Target target_kind_ = Target::replace_file;
    std::string target_;     // path_ with symbolic links followed
    std::string temporary_;  // beside target_, while the clip is being written there
    PartialFile partial_;    // temporary_, for the signals that end the run
    int descriptor_ = -1;
    std::vector<std::uint8_t> output_;  // bytes not yet written
    int write_error_ = 0;
};

}  // namespace emberglass::platform
