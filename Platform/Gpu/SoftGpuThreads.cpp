// The software GPU's drawing threads.
#include "Platform/Gpu/SoftGpuThreads.h"

#include <sched.h>

#include <algorithm>

namespace platform {

namespace {

std::atomic<unsigned> sSoftGpuThreads{0};

}  // namespace

void GpuSetSoftGpuThreads(unsigned n) { sSoftGpuThreads.store(std::min(n, 64u)); }

unsigned GpuSoftGpuThreads() {
    const unsigned n = sSoftGpuThreads.load();
    if (n) return n;
    // The processors this process may run on (a process held to two by its affinity mask
    // draws on two threads, not on one per processor of the machine), asked once: every draw
    // reads the count.
    static const unsigned sDefault = [] {
        cpu_set_t set;
        unsigned cpus = 0;
        if (sched_getaffinity(0, sizeof(set), &set) == 0) cpus = unsigned(CPU_COUNT(&set));
        if (cpus == 0) cpus = std::thread::hardware_concurrency();
        return std::clamp(cpus, 1u, 8u);
    }();
    return sDefault;
}

GpuSoftThreadPool::GpuSoftThreadPool(unsigned threads) {
    for (unsigned i = 1; i < threads; ++i) mWorkers.emplace_back([this] { WorkerMain(); });
}

GpuSoftThreadPool::~GpuSoftThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    for (std::thread& t : mWorkers) t.join();
}

void GpuSoftThreadPool::Run(unsigned jobs, JobFn fn, void* ctx) {
    if (jobs == 0) return;
    uint32_t gen;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        gen = ++mGeneration;
        mFn = fn, mCtx = ctx, mJobs = jobs;
        mCompleted.store(0);
        mNext.store(uint64_t(gen) << 32);
    }
    if (jobs > 1) mWake.notify_all();
    RunJobs(gen, fn, ctx, jobs);
    std::unique_lock<std::mutex> lock(mMutex);
    mDone.wait(lock, [&] { return mCompleted.load() == jobs; });
}

void GpuSoftThreadPool::RunJobs(uint32_t gen, JobFn fn, void* ctx, unsigned jobs) {
    // A job is claimed only while its generation is the current one, so a worker waking late
    // never runs an old generation's function on a new generation's jobs.
    uint64_t v = mNext.load();
    for (;;) {
        if (uint32_t(v >> 32) != gen || uint32_t(v) >= jobs) return;
        if (!mNext.compare_exchange_weak(v, v + 1)) continue;
        fn(ctx, uint32_t(v));
        if (mCompleted.fetch_add(1) + 1 == jobs) {
            std::lock_guard<std::mutex> lock(mMutex);
            mDone.notify_one();
        }
        v = mNext.load();
    }
}

void GpuSoftThreadPool::WorkerMain() {
    uint32_t seen = 0;
    for (;;) {
        JobFn fn;
        void* ctx;
        unsigned jobs;
        uint32_t gen;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mWake.wait(lock, [&] { return mStop || mGeneration != seen; });
            if (mStop) return;
            seen = gen = mGeneration;
            fn = mFn, ctx = mCtx, jobs = mJobs;
        }
        RunJobs(gen, fn, ctx, jobs);
    }
}

}  // namespace platform
