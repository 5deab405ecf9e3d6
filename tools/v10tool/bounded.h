// Work that may need more memory or time than it is worth, done in a child process under a ceiling
// of both: the child gets a limit on its address space (or, under AddressSanitizer, which reserves
// terabytes of it, a watch on the allocator's heap) and on its processor time, and the parent a
// deadline in wall time. What the work returns comes back through a pipe, and so do the stages it
// marks on its way; how the child ended says whether it ran out of either, and the last stage
// marked where. Knows nothing of what the work is.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace emberglass::tools {

struct Bounds {
    std::size_t memory_bytes;           // the child's address space, libraries and inherited heap included
    int processor_seconds;              // the child's user and system time
    std::chrono::milliseconds wall;     // from the start, however busy the machine
};

struct BoundedResult {
    enum class Ending { finished, out_of_memory, out_of_processor_time, out_of_wall_time, crashed };
    Ending ending = Ending::crashed;
    std::vector<std::uint8_t> bytes;    // what the work returned, when finished
    std::string crash;                  // how it ended otherwise ("Segmentation fault", "status 9")
    int stage = 0;                      // the last stage the work marked, however it ended; 0: none
};

// Tells the parent, at once, that the work has reached `stage` (1 to 255).
using MarkStage = std::function<void(int stage)>;

// Runs `work` in a child process within `bounds`. The work must not write to standard output or
// error; it may throw std::bad_alloc, which counts as running out of memory. Throws Failure only
// when no child can be started.
BoundedResult run_bounded(const Bounds& bounds, const std::function<std::vector<std::uint8_t>(const MarkStage&)>& work);

}  // namespace emberglass::tools
