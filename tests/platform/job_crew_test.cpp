#include "platform/job_crew.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace emberglass::platform {
namespace {

constexpr int most_jobs = 100;
std::array<std::atomic<int>, most_jobs> runs{};

void count_run(int band)
{
    runs[static_cast<std::size_t>(band)].fetch_add(1, std::memory_order_relaxed);
}

// The threads that took a job; each job waits (up to a bound that only ends a hang) until two
// threads have been seen, which only helpers woken for the frame can bring about.
std::mutex seen_mutex;
std::set<std::thread::id> seen_threads;

void count_run_awaiting_a_helper(int band)
{
    std::unique_lock lock(seen_mutex);
    seen_threads.insert(std::this_thread::get_id());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen_threads.size() < 2 && std::chrono::steady_clock::now() < limit) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        lock.lock();
    }
    count_run(band);
}

void expect_each_job_once(int count)
{
    for (int band = 0; band < most_jobs; ++band) {
        EXPECT_EQ(runs[static_cast<std::size_t>(band)].exchange(0), band < count ? 1 : 0)
            << "job " << band << " of " << count;
    }
}

TEST(JobCrew, EveryJobRunsExactlyOnceInEveryRound)
{
    for (const int threads : {1, 2, 5}) {
        SCOPED_TRACE(threads);
        JobCrew crew(threads);
        EXPECT_EQ(crew.threads(), threads);
        for (int frame = 0; frame < 3000; ++frame) {
            const int count = 1 + frame % most_jobs;
            crew.run(count, count_run);
            expect_each_job_once(count);
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

TEST(JobCrew, HelpersTakeJobsAndWakeForARoundAfterSleeping)
{
    JobCrew crew(3);
    for (int round = 0; round < 3; ++round) {
        // Long past the helpers' spinning: they sleep, and the frame must wake them.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        seen_threads.clear();
        crew.run(12, count_run_awaiting_a_helper);
        expect_each_job_once(12);
        EXPECT_GE(seen_threads.size(), 2u) << "no helper took a job";
    }
}

TEST(JobCrew, ACrewWhoseHelpersSleepStopsAtOnce)
{
    auto crew = std::make_unique<JobCrew>(4);
    crew->run(4, count_run);
    expect_each_job_once(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    crew.reset();  // joins the helpers: a hang here is the failure
    SUCCEED();
}

}  // namespace
}  // namespace emberglass::platform
