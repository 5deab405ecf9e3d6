// Helper threads that take a frame's jobs (its bands of rows, the fire) beside the thread that
// draws it. Every thread, the caller's too, takes the next job not yet taken until none is left.
// Between frames the helpers spin for a while (a frame follows soon when the demo runs flat out)
// and then sleep until the next one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "basics/jobs.h"

namespace emberglass::platform {

class JobCrew {
public:
    // `threads` threads in all, the caller's included: threads - 1 helpers, started here with
    // every signal blocked, so that signals still reach the main thread only.
    explicit JobCrew(int threads);
    ~JobCrew();
    JobCrew(const JobCrew&) = delete;
    JobCrew& operator=(const JobCrew&) = delete;

    int threads() const { return static_cast<int>(helpers_.size()) + 1; }

    // Makes this crew the one the demo core hands its jobs to (`job_runner`), until the crew is
    // destroyed.
    void take_core_jobs();

    // Calls job(0) .. job(count - 1), each once (count 1..65535), on this thread and the
    // helpers, and returns when all have returned.
    void run(int count, Job job);

private:
    void help();
    // Takes and runs jobs of round `round` until none is left.
    void take_jobs(std::uint32_t round);

    std::vector<std::thread> helpers_;
    // The round of jobs (upper 32 bits), its job count (next 16) and the next job to take (low
    // 16): one word, so a helper that comes late to a round takes nothing of the next one.
    std::atomic<std::uint64_t> ticket_{0};
    std::atomic<std::uint32_t> round_{0};  // the latest round handed out
    std::atomic<Job> job_{nullptr};
    std::atomic<int> jobs_done_{0};
    std::atomic<bool> stopping_{false};
    // Helpers that gave up spinning wait here; the count spares every frame a call into the
    // system when nobody sleeps.
    std::mutex sleep_mutex_;
    std::condition_variable wake_;
    std::atomic<int> sleepers_{0};
};

// Threads for the crew when the command line names none: one per processor, at most 4.
int default_job_threads();

}  // namespace emberglass::platform
