// The wiring of the emulated PC, for main() and the tests: the display backend, the console and
// the observers behind the demo's calls, and the run's limits. The demo core never sees it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "output_files/output_file.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pc.h"

namespace emberglass::platform {

// Assigning a machine also puts `adapter` (which stands outside this record, see pc.h) back to
// its state at power-on, so that `machine = {}` starts the whole PC afresh.
struct AdapterReset {
    AdapterReset() = default;
    AdapterReset(const AdapterReset&) = default;
    AdapterReset& operator=(const AdapterReset&)
    {
        adapter.reset();
        return *this;
    }
    ~AdapterReset() = default;
};

// A file found elsewhere: the PC's open of `name` opens `path` instead. Unset: none.
struct FileRedirect {
    const char* name = nullptr;
    const char* path = nullptr;
};

// A file the demo has read (the object, the palette), by device and inode, so that an output
// can refuse to overwrite it; `name` as the demo opened it (the name found whatever its case, or
// the palette's path from the command line, which may be long).
struct InputFileIdentity {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::array<char, 4096> name{};
};

struct Machine {
    AdapterReset adapter_reset;
    Keyboard keyboard;
    Host* host = nullptr;        // null: a display that shows nothing and never waits
    Console* console = nullptr;  // null: standard output and standard input
    std::array<DisplayObserver*, 4> observers{};
    std::int64_t frames_presented = 0;
    std::int64_t frame_limit = 0;  // after this many animated frames Escape is pressed; 0: never
    std::int64_t hold_frame = 0;   // this animated frame stands until a key is pressed; 0: none
    // The first animated frame shown (--from): before it, the fade and the frames are made as fast
    // as they can be, neither shown nor paced, and the observers still see every one; 0: all shown.
    std::int64_t first_shown_frame = 0;
    FileRedirect redirect{};       // --palette: fire2.pal from another place
    bool retrace_toggle = false;   // without a display: the status bit flips on every read
    std::array<InputFileIdentity, 2> input_files{};  // by InputFile: the object, the palette
    int standard_output_error = 0;  // errno of the first failed write to standard output; 0: none
    bool exiting = false;                    // the way out has begun: it is taken once
    bool standard_output_finished = false;  // flushed and closed: once
    // A reason waiting for the demo's own line about it (report_error.h), zero-terminated; empty:
    // none. A fixed array, so that the machine stays a constant-initialized record everywhere.
    std::array<char, 1024> held_error{};
};

inline constinit Machine machine{};

void add_observer(DisplayObserver& observer);

// The files the demo has read (the object, the palette), which no output may replace or write
// into: "it is the object being loaded ('torus.v10')".
std::vector<output_files::ReadFile> files_being_read();

}  // namespace emberglass::platform
