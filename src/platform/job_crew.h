// Helper threads that compute frames ahead beside the thread that shows them. A round of jobs
// gives every thread its job: job(0) to the caller, job(i) to helper i, always the same one.
// Between rounds the helpers spin for a while (a round follows soon when the demo runs flat out)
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

    // Calls job(0) on this thread and job(i) on helper i for every helper, side by side, and
    // returns when all have returned.
    void run(Job job);
    // The helpers' part of a round without the caller's: start hands job(i) to helper i and
    // returns at once, so the caller can do other work meanwhile; wait returns when they have all
    // returned. A round must be waited for before the next starts.
    void start(Job job);
    void wait();

private:
    // What the caller and one helper tell each other, on a cache line of its own: a round
    // announced to all helpers on one line would reach them one after another, and their
    // answers on one line would queue for it.
    struct alignas(64) Slot {
        std::atomic<std::uint32_t> round{0};  // the latest round handed to this helper
        std::atomic<std::uint32_t> done{0};   // the latest round this helper has finished
    };

    void help(int index);

    std::vector<Slot> slots_;  // slot i - 1 for helper i
    std::vector<std::thread> helpers_;
    std::atomic<Job> job_{nullptr};
    std::uint32_t round_ = 0;  // the caller's count of rounds
    std::atomic<bool> stopping_{false};
    // Helpers that gave up spinning wait here; the count spares every frame a call into the
    // system when nobody sleeps.
    std::mutex sleep_mutex_;
    std::condition_variable wake_;
    std::atomic<int> sleepers_{0};
};

// Threads that compute frames when the command line names none: one per processor but the one
// the demo's own thread shows them on, at most 12 (1: the demo's thread computes them itself).
int default_job_threads();

}  // namespace emberglass::platform
