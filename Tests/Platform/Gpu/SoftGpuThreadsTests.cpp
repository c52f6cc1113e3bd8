// The software GPU's drawing threads: every job of every step runs exactly once, whatever the
// number of jobs and whether the workers were spinning or asleep when the step came.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Platform/Gpu/SoftGpuThreads.h"

namespace {

using platform::GpuSoftThreadPool;

struct CountingJobs {
    std::vector<std::atomic<unsigned>> runs;
    explicit CountingJobs(unsigned n) : runs(n) {}
};

void CountJob(void* ctx, unsigned job) { static_cast<CountingJobs*>(ctx)->runs[job].fetch_add(1); }

TEST(GpuSoftThreadPoolTest, EveryJobRunsOnceInEveryStep) {
    struct Case {
        const char* name;
        unsigned threads;
        bool sleepBetween;  // long enough between steps for the workers to fall asleep
        bool split;         // Start, then Wait, instead of Run
    };
    const Case cases[] = {
        {"one thread", 1, false, false},
        {"two threads, back to back", 2, false, false},
        {"four threads, back to back", 4, false, false},
        {"four threads, asleep between steps", 4, true, false},
        {"eight threads, asleep between steps", 8, true, false},
        {"two threads, started then waited for", 2, false, true},
        {"four threads, started then waited for after a sleep", 4, true, true},
    };
    const unsigned sizes[] = {1, 2, 3, 4, 7, 30, 64, 1000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuSoftThreadPool pool(c.threads);
        EXPECT_EQ(pool.Threads(), c.threads);
        for (unsigned round = 0; round < (c.sleepBetween ? 6u : 100u); ++round) {
            for (unsigned jobs : sizes) {
                SCOPED_TRACE(jobs);
                CountingJobs counts(jobs);
                if (c.split) {
                    pool.Start(jobs, CountJob, &counts);
                    pool.Wait();
                } else {
                    pool.Run(jobs, CountJob, &counts);
                }
                unsigned wrong = 0;
                for (const std::atomic<unsigned>& r : counts.runs) wrong += r.load() != 1;
                EXPECT_EQ(wrong, 0u) << "jobs not run exactly once";
                if (c.sleepBetween) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        // A step of one job runs on the caller alone; larger steps go to the workers.
        const uint64_t shared = pool.SharedSteps();
        CountingJobs one(1);
        pool.Run(1, CountJob, &one);
        EXPECT_EQ(pool.SharedSteps(), shared);
        pool.Run(0, CountJob, nullptr);
        EXPECT_EQ(pool.SharedSteps(), shared);
    }
}

}  // namespace
