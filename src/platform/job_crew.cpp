#include "platform/job_crew.h"

#include <algorithm>
#include <chrono>
#include <csignal>

#include <pthread.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace emberglass::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How long a helper keeps looking for the next round before it sleeps: a frame painted flat
// out follows within some microseconds, one paced at 70 a second 14 ms later.
constexpr auto spin_time = std::chrono::microseconds(50);
// How long the drawing thread waits for the last jobs on a busy processor before it gives
// its time away between looks.
constexpr auto patient_time = std::chrono::microseconds(50);

void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// The crew that takes the core's jobs: job_runner holds a plain function.
JobCrew* core_crew = nullptr;
// Every crew that takes the core's jobs gets a number of its own (job_runner.crew), from 1.
std::uint64_t crews_taken = 0;

}  // namespace

JobCrew::JobCrew(int threads) : slots_(static_cast<std::size_t>(std::max(threads - 1, 0)))
{
    // Helpers start with every signal blocked (a new thread takes its creator's mask), so the
    // program's handlers keep running where they always have.
    sigset_t all{};
    sigset_t kept{};
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kept);
    for (int i = 1; i < threads; ++i) {
        helpers_.emplace_back([this, i] { help(i); });
    }
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

JobCrew::~JobCrew()
{
    if (core_crew == this) {
        job_runner = {};
        core_crew = nullptr;
    }
    stopping_.store(true);
    {
        const std::lock_guard lock(sleep_mutex_);
    }
    wake_.notify_all();
    for (std::thread& helper : helpers_) {
        helper.join();
    }
}

void JobCrew::help(int index)
{
    Slot& slot = slots_[static_cast<std::size_t>(index - 1)];
    std::uint32_t seen = 0;
    for (;;) {
        const auto spin_end = Clock::now() + spin_time;
        std::uint32_t round = slot.round.load(std::memory_order_acquire);
        for (int looks = 0; round == seen && !stopping_.load(std::memory_order_relaxed); ++looks) {
            if (looks % 64 == 63 && Clock::now() > spin_end) {
                std::unique_lock lock(sleep_mutex_);
                sleepers_.fetch_add(1);
                wake_.wait(lock, [&] { return slot.round.load() != seen || stopping_.load(); });
                sleepers_.fetch_sub(1);
            }
            relax();
            round = slot.round.load(std::memory_order_acquire);
        }
        if (stopping_.load()) {
            return;
        }
        // The caller waits for every helper before it starts another round, so each round is
        // seen exactly once and its job is still the one stored for it.
        seen = round;
        job_.load(std::memory_order_acquire)(index);
        slot.done.store(round, std::memory_order_release);
    }
}

void JobCrew::start(Job job)
{
    const std::uint32_t round = ++round_;
    job_.store(job, std::memory_order_relaxed);
    for (Slot& slot : slots_) {
        slot.round.store(round);
    }
    // Ordered after the stores: a helper counted as asleep after this look has seen its round.
    if (sleepers_.load() > 0) {
        {
            const std::lock_guard lock(sleep_mutex_);
        }
        wake_.notify_all();
    }
}

void JobCrew::wait()
{
    const auto patience_end = Clock::now() + patient_time;
    for (Slot& slot : slots_) {
        for (int looks = 0; slot.done.load(std::memory_order_acquire) != round_; ++looks) {
            if (looks % 64 == 63 && Clock::now() > patience_end) {
                std::this_thread::yield();
            } else {
                relax();
            }
        }
    }
}

void JobCrew::run(Job job)
{
    start(job);
    job(0);
    wait();
}

void JobCrew::take_core_jobs()
{
    core_crew = this;
    job_runner = {threads(), [](Job job) { core_crew->run(job); }, [](Job job) { core_crew->start(job); },
                  [] {
                      // Once the crew is gone its helpers have finished: nothing to wait for.
                      if (core_crew != nullptr) {
                          core_crew->wait();
                      }
                  },
                  ++crews_taken};
}

int default_job_threads()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(processors, 2u, 13u)) - 1;
}

}  // namespace emberglass::platform
