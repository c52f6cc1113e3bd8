// The software GPU's drawing threads: a small pool that runs the jobs of one draw (bands of
// target rows) on several threads, the calling thread taking part, and returns when all are
// done. Which thread runs a job does not matter for the pixels: a job owns its rows.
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
    // returns when every call has returned. One caller at a time.
    void Run(unsigned jobs, JobFn fn, void* ctx);

private:
    void WorkerMain();
    // Takes and runs jobs of generation gen until none is left or a newer one started.
    void RunJobs(uint32_t gen, JobFn fn, void* ctx, unsigned jobs);

    std::vector<std::thread> mWorkers;
    std::mutex mMutex;
    std::condition_variable mWake, mDone;
    uint32_t mGeneration = 0;
    bool mStop = false;
    JobFn mFn = nullptr;
    void* mCtx = nullptr;
    unsigned mJobs = 0;
    std::atomic<uint64_t> mNext{0};  // generation << 32 | next job
    std::atomic<unsigned> mCompleted{0};
};

}  // namespace platform
