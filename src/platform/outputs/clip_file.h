// Where a recording goes, whatever its format (GIF, video): written as output_file.h writes every
// output, so that a run that fails or is interrupted leaves what was there as it was, and no
// partial clip. A symbolic link is followed, so that its target gets the clip and the link stays.
// A FIFO, a character device or standard output ("-") is written in place. The file the demo is
// loading (the object, the palette) is never overwritten, also when it is standard output. Adds
// the buffering and the going back that the encoders want; knows nothing of what is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "output_files/output_file.h"

namespace emberglass::platform {

class ClipFile {
public:
    // The name "-" for standard output.
    static constexpr const char* standard_output_name = output_files::OutputFile::standard_output_name;

    explicit ClipFile(std::string path) : path_(std::move(path)) {}
    ~ClipFile() { discard(); }
    ClipFile(const ClipFile&) = delete;
    ClipFile& operator=(const ClipFile&) = delete;

    // Before the dialogue: finds where the clip will go and checks that it can be written there,
    // without creating, opening or changing anything. Empty on success, else why not.
    std::string prepare();

    // When the clip begins: refuses the files being loaded, then makes the new file or opens the
    // FIFO or device (a FIFO without a reader waits here for one, and says so). Ends the run on
    // failure.
    void open();
    bool is_open() const { return file_.descriptor() >= 0; }
    // A regular file is being made: the writer may go back in it, and read it.
    bool seekable() const { return file_.replaces(); }
    // A name to read the file back by while it is being written (MP4's faststart).
    std::string temporary_name() const { return file_.readable_name(); }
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

    // The clip is complete: flushed, closed and put in place. Ends the run on failure.
    void finish();
    // Reports "cannot record to 'PATH': ..." (the failed write's reason first), drops the clip
    // and ends the run with status 1.
    [[noreturn]] void fail(const std::string& what);
    // Drops what was written: nothing is left of a new file, nothing more is written.
    void discard();

private:
    std::string path_;
    output_files::OutputFile file_;
    std::vector<std::uint8_t> output_;  // bytes not yet written
    int write_error_ = 0;
};

}  // namespace emberglass::platform
