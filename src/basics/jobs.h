// Work spread over threads that each keep their own copy of the frame state: `run(job)` calls
// job(0) on the calling thread and job(1) .. job(threads - 1) on helper threads, always the same
// helper for the same index, side by side, and returns when all have returned. `start(job)` hands
// the helpers their jobs only and returns at once, `wait()` returns when they are done; a round
// is waited for before the next one starts. Unset, `threads` is 1 and only job(0) runs, on the
// calling thread. `crew` changes whenever the threads behind the calls do: new helpers start from
// an empty copy. The program wires the calls to its threads.
#pragma once

#include <cstdint>

namespace emberglass {

using Job = void (*)(int thread);

struct JobRunner {
    int threads = 1;
    void (*run)(Job job) = nullptr;
    void (*start)(Job job) = nullptr;
    void (*wait)() = nullptr;
    std::uint64_t crew = 0;
};

inline constinit JobRunner job_runner{};

// True when job_runner has helpers to run jobs on.
inline bool has_helper_threads()
{
    return job_runner.run != nullptr && job_runner.threads > 1;
}

}  // namespace emberglass
