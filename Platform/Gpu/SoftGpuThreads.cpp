// The software GPU's drawing threads.
#include "Platform/Gpu/SoftGpuThreads.h"

#include <sched.h>

#include <algorithm>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace platform {

namespace {

std::atomic<unsigned> sSoftGpuThreads{0};

// How long a worker keeps looking for the next step before it sleeps: long enough to cover
// the gap between two draws of a frame, short enough to cost nothing between frames.
constexpr auto kSpin = std::chrono::microseconds(100);
// How long the caller spins for the last jobs of a step before it sleeps until they are done.
constexpr auto kCallerSpin = std::chrono::microseconds(50);

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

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
    mStop.store(true);
    {
        std::lock_guard<std::mutex> lock(mMutex);
    }
    mWake.notify_all();
    for (std::thread& t : mWorkers) t.join();
}

void GpuSoftThreadPool::Run(unsigned jobs, JobFn fn, void* ctx) {
    if (jobs == 0) return;
    if (jobs == 1 || mWorkers.empty() || jobs > 0xFFFF) {
        for (unsigned j = 0; j < jobs; ++j) fn(ctx, j);
        return;
    }
    Publish(jobs, fn, ctx);
    Wait();
}

void GpuSoftThreadPool::Start(unsigned jobs, JobFn fn, void* ctx) { Publish(jobs, fn, ctx); }

void GpuSoftThreadPool::Publish(unsigned jobs, JobFn fn, void* ctx) {
    // Workers read the step's function, context and job count only after they claimed one of
    // its jobs (release here, acquire in the claim), and claim only jobs of the current step.
    const uint32_t step = mStep.load(std::memory_order_relaxed) + 1;
    mFn = fn, mCtx = ctx;
    mActiveStep = step, mActiveJobs = jobs;
    mCompleted.store(0, std::memory_order_relaxed);
    mNext.store(uint64_t(step) << 32 | uint64_t(jobs) << 16, std::memory_order_release);
    mStep.store(step, std::memory_order_seq_cst);
    mSharedSteps.fetch_add(1, std::memory_order_relaxed);
    // A worker counts itself among the sleepers before it looks at the step a last time, so
    // either it sees this step or this sees it asleep.
    if (mSleepers.load(std::memory_order_seq_cst) != 0) {
        mWakes.fetch_add(1, std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> lock(mMutex);
        }
        mWake.notify_all();
    }
}

void GpuSoftThreadPool::Wait() {
    const unsigned jobs = mActiveJobs;
    RunJobs(mActiveStep);
    // The last jobs run on other threads: wait for them, spinning a short while, then asleep
    // (a worker preempted on a busy machine gets the processor rather than a spinning caller).
    if (mCompleted.load(std::memory_order_acquire) == jobs) return;
    const auto until = std::chrono::steady_clock::now() + kCallerSpin;
    for (unsigned i = 1; mCompleted.load(std::memory_order_acquire) != jobs; ++i) {
        Pause();
        if ((i & 63) == 0 && std::chrono::steady_clock::now() >= until) {
            // The caller says it waits before it looks at the count a last time; the worker
            // ending the step counts first, then looks whether anyone waits.
            std::unique_lock<std::mutex> lock(mDoneMutex);
            mCallerWaiting.store(true, std::memory_order_seq_cst);
            mDone.wait(lock, [&] { return mCompleted.load(std::memory_order_seq_cst) == jobs; });
            mCallerWaiting.store(false, std::memory_order_relaxed);
            break;
        }
    }
}

void GpuSoftThreadPool::RunJobs(uint32_t step) {
    uint64_t v = mNext.load(std::memory_order_relaxed);
    for (;;) {
        const unsigned job = unsigned(v & 0xFFFF);
        if (uint32_t(v >> 32) != step || job >= unsigned((v >> 16) & 0xFFFF)) return;
        if (!mNext.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) continue;
        // Claimed: the step cannot end before this job does, so its function and context stay.
        mFn(mCtx, job);
        const unsigned jobs = unsigned((v >> 16) & 0xFFFF);
        if (mCompleted.fetch_add(1, std::memory_order_seq_cst) + 1 == jobs &&
            mCallerWaiting.load(std::memory_order_seq_cst)) {
            std::lock_guard<std::mutex> lock(mDoneMutex);
            mDone.notify_one();
        }
        v = mNext.load(std::memory_order_relaxed);
    }
}

void GpuSoftThreadPool::WorkerMain() {
    uint32_t seen = 0;
    for (;;) {
        uint32_t step = mStep.load(std::memory_order_acquire);
        if (step == seen && !mStop.load(std::memory_order_relaxed)) {
            // Spin a while for the next step, looking at the clock now and then.
            const auto until = std::chrono::steady_clock::now() + kSpin;
            for (unsigned i = 1;; ++i) {
                Pause();
                step = mStep.load(std::memory_order_acquire);
                if (step != seen || mStop.load(std::memory_order_relaxed)) break;
                if ((i & 63) == 0 && std::chrono::steady_clock::now() >= until) break;
            }
        }
        if (step == seen && !mStop.load(std::memory_order_relaxed)) {
            std::unique_lock<std::mutex> lock(mMutex);
            mSleepers.fetch_add(1, std::memory_order_seq_cst);
            mWake.wait(lock, [&] {
                step = mStep.load(std::memory_order_seq_cst);
                return step != seen || mStop.load();
            });
            mSleepers.fetch_sub(1, std::memory_order_relaxed);
        }
        if (mStop.load()) return;
        seen = step;
        RunJobs(step);
    }
}

}  // namespace platform
