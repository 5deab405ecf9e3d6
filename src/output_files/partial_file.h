// A file being written under a temporary name (see output_file.h) that a signal ending the process
// (Ctrl-C, SIGTERM, a hang-up) removes before the process ends; the exit path removes it through
// release(). Knows nothing of what is written.
#pragma once

#include <csignal>
#include <string_view>

namespace emberglass::output_files {

class PartialFile {
public:
    PartialFile() = default;
    ~PartialFile() { release(); }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // Names the file, in `directory` (a descriptor, or AT_FDCWD), and takes the ending signals
    // over. On any thread, while the file does not exist. False when there is no room for the
    // name, or no free slot.
    bool name(int directory, std::string_view name);
    // On a thread with the ending signals blocked, before the file is made: false when the run is
    // ending and it must not be made. created() or gone() follows.
    bool creating();
    // The file exists from now on, or no longer (renamed or removed). On any thread.
    void created();
    void gone();
    // Removes the file if it exists and hands the ending signals back.
    void release();

private:
    int slot_ = -1;
};

// Keeps the ending signals out while a temporary file and its record change together.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t before_{};
};

}  // namespace emberglass::output_files
