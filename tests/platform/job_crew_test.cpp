#include "platform/job_crew.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

namespace emberglass::platform {
namespace {

constexpr int most_threads = 8;
std::array<std::atomic<int>, most_threads> runs{};
std::array<std::thread::id, most_threads> ran_on{};

void record_run(int thread)
{
    runs[static_cast<std::size_t>(thread)].fetch_add(1, std::memory_order_relaxed);
    ran_on[static_cast<std::size_t>(thread)] = std::this_thread::get_id();
}

void expect_each_job_once(int threads)
{
    for (int job = 0; job < most_threads; ++job) {
        EXPECT_EQ(runs[static_cast<std::size_t>(job)].exchange(0), job < threads ? 1 : 0)
            << "job " << job << " of " << threads;
    }
}

// Every thread keeps its own copy of the frame state, so job i must go to the same thread in
// every round, job 0 to the caller's, and no two jobs to one thread.
TEST(JobCrew, EveryThreadRunsItsOwnJobOnceInEveryRound)
{
    for (const int threads : {1, 2, 5, most_threads}) {
        SCOPED_TRACE(threads);
        JobCrew crew(threads);
        EXPECT_EQ(crew.threads(), threads);
        crew.run(record_run);
        expect_each_job_once(threads);
        const std::array<std::thread::id, most_threads> first = ran_on;
        EXPECT_EQ(first[0], std::this_thread::get_id());
        EXPECT_EQ(std::set(first.begin(), first.begin() + threads).size(), static_cast<std::size_t>(threads));
        for (int round = 0; round < 3000; ++round) {
            crew.run(record_run);
            expect_each_job_once(threads);
            ASSERT_EQ(ran_on, first) << "round " << round;
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

TEST(JobCrew, HelpersWakeForARoundAfterSleeping)
{
    JobCrew crew(3);
    crew.run(record_run);
    expect_each_job_once(3);
    const std::array<std::thread::id, most_threads> first = ran_on;
    for (int round = 0; round < 3; ++round) {
        // Long past the helpers' spinning: they sleep, and the round must wake them.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        crew.run(record_run);
        expect_each_job_once(3);
        EXPECT_EQ(ran_on, first);
    }
}

TEST(JobCrew, ACrewWhoseHelpersSleepStopsAtOnce)
{
    auto crew = std::make_unique<JobCrew>(4);
    crew->run(record_run);
    expect_each_job_once(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    crew.reset();  // joins the helpers: a hang here is the failure
    SUCCEED();
}

// Each crew that takes the core's jobs is told apart from the one before, even at the same
// address: the core must not take a new crew's empty copies for the old one's.
TEST(JobCrew, EveryCrewThatTakesTheCoreJobsHasANewNumber)
{
    std::uint64_t previous = 0;
    for (int i = 0; i < 3; ++i) {
        JobCrew crew(2);
        crew.take_core_jobs();
        EXPECT_EQ(job_runner.threads, 2);
        EXPECT_GT(job_runner.crew, previous);
        previous = job_runner.crew;
    }
    EXPECT_EQ(job_runner.run, nullptr) << "a crew gone still takes the core's jobs";
}

}  // namespace
}  // namespace emberglass::platform
