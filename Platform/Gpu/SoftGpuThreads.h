// The software GPU's drawing threads: a small pool that runs the jobs of one step of a draw
// (triangle set-up by shares of the triangles, then bands of target rows) on several threads,
// the calling thread taking part, and returns when all are done. Which thread runs a job does
// not matter for the pixels: a job owns its share of the output.
//
// The workers stay up between steps: after a step they spin for a short while (draws follow
// each other closely within a frame) before they sleep, so a frame's draws mostly find them
// awake and cost no system call. A step of one job runs on the caller and wakes no one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// The number of drawing threads software GPUs use (--gpu-threads): n from 1 to 64, or 0 for
// the cores available up to 8. Any thread.
void GpuSetSoftGpuThreads(unsigned n);
// The resolved number (1 or more).
unsigned GpuSoftGpuThreads();

class GpuSoftThreadPool {
public:
    using JobFn = void (*)(void* ctx, unsigned job);

    // threads counts the caller: threads - 1 workers are started.
    explicit GpuSoftThreadPool(unsigned threads);
    ~GpuSoftThreadPool();
    GpuSoftThreadPool(const GpuSoftThreadPool&) = delete;
    GpuSoftThreadPool& operator=(const GpuSoftThreadPool&) = delete;

    unsigned Threads() const { return unsigned(mWorkers.size()) + 1; }
    // Runs fn(ctx, j) once for every j in [0, jobs), spread over the workers and the caller;
    // returns when every call has returned. One caller at a time. More than 65,535 jobs run
    // on the caller alone.
    void Run(unsigned jobs, JobFn fn, void* ctx);
    // Run in two halves: Start hands the jobs to the workers and returns at once (the caller
    // takes none of them); Wait runs the jobs no worker took yet and returns when all are done.
    // Start needs workers and 1 to 65,535 jobs; every Start is followed by one Wait before the
    // next Start or Run.
    void Start(unsigned jobs, JobFn fn, void* ctx);
    void Wait();
    // Steps handed to the workers, and how many of them had to wake a sleeping worker (tests).
    uint64_t SharedSteps() const { return mSharedSteps.load(std::memory_order_relaxed); }
    uint64_t Wakes() const { return mWakes.load(std::memory_order_relaxed); }

private:
    void Publish(unsigned jobs, JobFn fn, void* ctx);
    void WorkerMain();
    // Takes and runs jobs of step `step` until none is left or a newer one started.
    void RunJobs(uint32_t step);

    std::vector<std::thread> mWorkers;
    // The current step: its number (bumped to publish a step), what it runs, its jobs, the
    // next one to take and how many are done.
    std::atomic<uint32_t> mStep{0};
    JobFn mFn = nullptr;
    void* mCtx = nullptr;
    std::atomic<uint64_t> mNext{0};  // step << 32 | jobs << 16 | next job
    std::atomic<unsigned> mCompleted{0};
    uint32_t mActiveStep = 0;  // the step Wait finishes (caller only)
    unsigned mActiveJobs = 0;
    std::atomic<bool> mStop{false};
    // Sleeping workers wait here; Run only takes the lock when one may be asleep.
    std::atomic<unsigned> mSleepers{0};
    std::mutex mMutex;
    std::condition_variable mWake;
    // The caller, when it sleeps until the step's last job is done.
    std::atomic<bool> mCallerWaiting{false};
    std::mutex mDoneMutex;
    std::condition_variable mDone;
    std::atomic<uint64_t> mSharedSteps{0}, mWakes{0};
};

}  // namespace platform
