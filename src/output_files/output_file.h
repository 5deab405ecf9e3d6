// How every output of the demo and of v10tool is written (frames, stills, screenshots, clips,
// objects): a new file, made without a name where the file system allows it (O_TMPFILE) or else
// under a hidden temporary one, and put under its own name only once it is whole, so that a
// failure, a file size limit or a signal leaves the name as it was and no partial file. What
// stands at the name is replaced, never written through: a symbolic link, a FIFO, a device or a
// directory there is refused, and so is any file the program is reading (by device and inode,
// whatever its name). A replaced file keeps its permissions, and its owner when run as root.
// Knows nothing of what is written, and nothing of the demo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "output_files/partial_file.h"

namespace emberglass::output_files {

// A file the program reads, which no output may replace or write into.
struct ReadFile {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string refusal;  // what a refusal says: "it is the palette being loaded"
};

// The file at `path` (links followed) or open on `descriptor`; none when there is none.
std::optional<ReadFile> read_file_at(const std::string& path, std::string refusal);
std::optional<ReadFile> read_file_on(int descriptor, std::string refusal);

// Why `path` cannot be a directory that outputs are written in, without making or opening
// anything: a symbolic link there, or something other than a directory. Empty when it can (also
// when nothing is there yet).
std::string directory_problem(const std::string& path);

// Why the file a command line names (as OutputFile::begin(path) takes it) cannot be written,
// looked at without creating, opening or changing anything. Empty when it can.
std::string path_problem(const std::string& path);

// A directory of outputs, opened once and refusing a symbolic link: the files are made relative
// to it, so a link put in its place later changes nothing.
class OutputDirectory {
public:
    OutputDirectory() = default;
    ~OutputDirectory();
    OutputDirectory(const OutputDirectory&) = delete;
    OutputDirectory& operator=(const OutputDirectory&) = delete;

    // Makes `path` (and its parents) when it does not exist and `make`, then opens it. Empty on
    // success, else why not.
    std::string open(const std::string& path, bool make = true);
    int descriptor() const { return descriptor_; }

private:
    int descriptor_ = -1;
};

// What may stand at the name: a regular file, which the new one replaces, or nothing at all.
enum class AtTheName { replace, keep };

// What begin() and finish() say when AtTheName::keep finds the name taken; nothing was changed.
inline constexpr const char* name_taken = "the file exists";

class OutputFile {
public:
    // The name of standard output on a command line.
    static constexpr const char* standard_output_name = "-";

    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // A file to be called `name` in `directory` (a descriptor, open until the file is finished or
    // discarded). Refuses, with the reason, any entry at the name but a regular file that is none
    // of `reading` (AtTheName::replace) or any entry at all (keep). Empty on success.
    std::string begin(int directory, const std::string& name, AtTheName at, std::span<const ReadFile> reading);

    // The file a command line names, where it may also be a stream: "-" is standard output, and a
    // FIFO or a character device is written in place, opened here (a FIFO with no reader waits
    // here for one, after calling `waiting`). A symbolic link is followed, so that the file it
    // names gets the output and the link stays, except a link the system would not follow either
    // (one in a sticky directory open to all, owned by another user). Then as above, in the
    // file's own directory. Empty on success, else why not.
    std::string begin(const std::string& path, std::span<const ReadFile> reading,
                      const std::function<void()>& waiting = {});

    // A regular file is being made: it can be gone back in, and read.
    bool replaces() const { return descriptor_ >= 0 && replacing_; }
    int descriptor() const { return descriptor_; }
    // A name to open the file by, to read back what was written, while it is being made.
    std::string readable_name() const;

    // Every byte, going on after short writes: 0, or errno of the failed write.
    int write(const std::uint8_t* bytes, std::size_t count);

    // Closes the file and puts it under its name. Empty on success, else why not (name_taken for
    // AtTheName::keep when another file took the name meanwhile), and then nothing is left and
    // the name is as it was.
    std::string finish();
    // Drops the file: nothing is left, the name is as it was. The ending signals are handed back
    // when the OutputFile goes.
    void discard();

private:
    std::string begin_replacing(AtTheName at, std::span<const ReadFile> reading);
    std::string make_temporary_name();
    std::string put_in_place();

    int directory_ = -1;
    int own_directory_ = -1;  // opened by begin(path), closed with the file
    std::string directory_path_;  // its path, as begin(path) found it
    std::string name_;        // in directory_
    AtTheName at_ = AtTheName::replace;
    bool replacing_ = false;  // else a stream, written in place
    bool unnamed_ = false;    // made with O_TMPFILE: only linking it gives it a name
    std::string temporary_;   // the hidden name in directory_, while one exists
    PartialFile partial_;     // temporary_, for the signals that end the run
    int descriptor_ = -1;
};

}  // namespace emberglass::output_files
