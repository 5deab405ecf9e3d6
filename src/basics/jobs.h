// Work that may be spread over threads: `run` calls job(0) .. job(count - 1), each once, in any
// order and side by side if it likes, and returns when all have returned; `threads` is how many
// it runs at once. Unset, the jobs run one after the other on the calling thread, in order. The
// core only hands out jobs that share no written byte; the program wires `run` to its threads.
#pragma once

namespace emberglass {

using Job = void (*)(int index);

struct JobRunner {
    int threads = 1;
    void (*run)(int count, Job job) = nullptr;
};

inline constinit JobRunner job_runner{};

inline void run_jobs(int count, Job job)
{
    if (job_runner.run != nullptr && count > 1) {
        job_runner.run(count, job);
        return;
    }
    for (int index = 0; index < count; ++index) {
        job(index);
    }
}

}  // namespace emberglass
