// One frame of a headless engine run captured for the software GPU benchmarks: the engine is
// started on a ROM (on the frame clock, so every process reaches the same state), run a number
// of frames, and the next frame is captured: every register write the software GPU received
// and every fill, transfer and copy, in order, and the GPU's memory (both VRAM banks and device
// memory) as the frame left it. The frame can then be drawn again, as often as wanted, on the
// same memory, with any number of drawing threads.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Engine/KNEngineMgr.h"
#include "Platform/Gpu/GpuCmdDecoder.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuTransfer.h"
#include "Platform/Gpu/SoftGpu.h"
#include "Platform/Options.h"
#include "Platform/Os/Memory.h"
#include "Tools/Lib/ToolSupport/HeadlessEngine.h"

namespace bench {

// Storage from the host's allocator: while the engine runs, operator new allocates from the
// game's own heap, which a frame's capture (tens of megabytes of GPU memory) would exhaust.
template <class T>
struct GpuFrameHostAllocator {
    using value_type = T;
    GpuFrameHostAllocator() = default;
    template <class U>
    GpuFrameHostAllocator(const GpuFrameHostAllocator<U>&) {}
    T* allocate(size_t n) {
        void* p = std::malloc(n * sizeof(T));
        if (!p) std::abort();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { std::free(p); }
    template <class U>
    bool operator==(const GpuFrameHostAllocator<U>&) const {
        return true;
    }
};

// One step of the GPU's work in a frame: a register write or a memory operation.
struct GpuFrameEvent {
    bool write;
    platform::GpuRegWrite w;
    platform::GpuMemoryOperation op;
};

using GpuFrameEvents = std::vector<GpuFrameEvent, GpuFrameHostAllocator<GpuFrameEvent>>;

// Forwards everything to the software GPU and, while capturing, records the writes.
class GpuFrameCaptureSink : public platform::GpuCmdSink {
public:
    void OnRegWrite(const platform::GpuRegWrite& w) override {
        if (mCapture) mCapture->push_back({true, w, {}});
        mGpu.OnRegWrite(w);
    }
    void OnRequest(uint32_t list, uint32_t index, const platform::GpuRequestInfo& info, unsigned depth) override {
        mGpu.OnRequest(list, index, info, depth);
    }
    void OnCallEnd(unsigned depth) override { mGpu.OnCallEnd(depth); }
    void OnRunStart() override { mGpu.OnRunStart(); }
    void OnRunEnd() override { mGpu.OnRunEnd(); }
    void OnSync() override { mGpu.OnSync(); }
    void OnError(const char* what, uint32_t wordOffset) override { mGpu.OnError(what, wordOffset); }

    platform::GpuSoftExecutor& Gpu() { return mGpu; }
    GpuFrameEvents* mCapture = nullptr;

private:
    platform::GpuSoftExecutor mGpu;
};

inline void GpuFrameObserveMemory(void* ctx, const platform::GpuMemoryOperation& op) {
    static_cast<GpuFrameEvents*>(ctx)->push_back({false, {}, op});
}

// The engine of a benchmark program and its captured frame: started on first use, stopped by
// the program's main after the benchmarks (one engine per process).
struct GpuFrameEngine {
    const char* name = "bench";
    platform::Options options;     // romDir, inputFile and the like set by the caller
    uint32_t warmUpFrames = 0;     // frames run before the captured one
    const char* nothingDrawn = "";  // the error when the first frames drew nothing
    GpuFrameCaptureSink sink;
    GpuFrameEvents frame;                                       // the captured frame
    std::vector<uint8_t, GpuFrameHostAllocator<uint8_t>> vram, device;  // the GPU memory as it left it
    uint64_t vramHash = 0;              // both VRAM banks after the frame drawn on one thread
    bool vramStable = false;            // two single-threaded replays left the same bytes
    std::string dir, saveDir;
    bool tried = false;
    bool started = false;  // the engine is up and must be stopped
    bool running = false;  // and the frame is captured
    std::string error;
};

// Starts the engine with e.options, runs the warm-up frames and captures the next one. False,
// with e.error set, when the engine does not start, the main loop ends or nothing was drawn.
inline bool GpuFrameStart(GpuFrameEngine& e) {
    if (e.tried) return e.running;
    e.tried = true;
    e.options.frameClock = true;
    if (e.options.saveDir.empty()) {  // a save directory of its own, removed at the stop
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + e.name + ".XXXXXX";
        if (const char* made = mkdtemp(pattern.data())) e.saveDir = e.options.saveDir = made;
    }
    platform::GpuSetCommandExecutor(&e.sink);
    if (!tools::StartHeadlessEngine(e.name, e.options, nullptr, &e.dir)) {
        platform::GpuSetCommandExecutor(nullptr);
        e.error = "the engine did not start on " + e.options.romDir + " (is its data target built?)";
        return false;
    }
    e.started = e.running = true;
    for (uint32_t frame = 0; frame < e.warmUpFrames && e.running; ++frame) e.running = gpEngineMgrPtr->RunFrame();
    if (e.running) {
        e.sink.mCapture = &e.frame;
        platform::GpuSetMemoryObserver(GpuFrameObserveMemory, &e.frame);
        e.running = gpEngineMgrPtr->RunFrame();
        platform::GpuSetMemoryObserver(nullptr, nullptr);
        e.sink.mCapture = nullptr;
        const uint8_t* vram = platform::GpuGetVramStartAddr(platform::kGpuArea_VramA);
        e.vram.assign(vram, vram + 2 * platform::kVramBankSize);
        if (const uint8_t* device = platform::GetDeviceMemoryAddress()) {
            e.device.assign(device, device + platform::GetDeviceMemorySize());
        }
    }
    if (!e.running) {
        e.error = "the main loop ended during the warm-up frames";
    } else if (e.sink.Gpu().TriangleCount() == 0) {
        e.error = e.nothingDrawn;
        e.running = false;
    }
    return e.running;
}

inline void GpuFrameStop(GpuFrameEngine& e) {
    if (e.started) {
        tools::StopHeadlessEngine(e.name, e.dir);
        platform::GpuSetCommandExecutor(nullptr);
    }
    if (!e.saveDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(e.saveDir, ec);
    }
}

// FNV-1a over both VRAM banks (the targets, the depth buffers and the display buffers).
inline uint64_t GpuFrameVramHash() {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint32_t area : {platform::kGpuArea_VramA, platform::kGpuArea_VramB}) {
        const uint8_t* p = platform::GpuGetVramStartAddr(area);
        for (uint32_t i = 0; i < platform::kVramBankSize; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    }
    return h;
}

// Puts the GPU memory back as the captured frame left it (live frames since then changed it).
inline void GpuFrameRestoreMemory(const GpuFrameEngine& e) {
    std::memcpy(platform::GpuGetVramStartAddr(platform::kGpuArea_VramA), e.vram.data(), e.vram.size());
    if (uint8_t* device = platform::GetDeviceMemoryAddress()) {
        std::memcpy(device, e.device.data(), std::min(e.device.size(), platform::GetDeviceMemorySize()));
    }
}

// Draws the captured frame again on the executor that drew it (its registers, constants and
// tables as the frame left them, which is how the next frame finds them).
inline void GpuFrameReplay(platform::GpuSoftExecutor& gpu, const GpuFrameEvents& frame) {
    // One run, as the frame's list: the draws between two memory operations may be drawn on
    // the drawing threads while the next ones are set up.
    gpu.OnRunStart();
    for (const GpuFrameEvent& ev : frame) {
        if (ev.write) {
            gpu.OnRegWrite(ev.w);
            continue;
        }
        gpu.OnSync();
        switch (ev.op.kind) {
            case platform::GpuMemoryOperation::kFill: platform::GpuRunFill(ev.op.fill); break;
            case platform::GpuMemoryOperation::kB2LTransfer: platform::GpuRunB2LTransfer(ev.op.transfer); break;
            case platform::GpuMemoryOperation::kBlockCopy: platform::GpuRunBlockCopy(ev.op.copy); break;
        }
    }
    gpu.OnRunEnd();
}

// Seconds on a clock: the wall (CLOCK_MONOTONIC), or the CPU time of the calling thread
// (CLOCK_THREAD_CPUTIME_ID) or of every thread of the process (CLOCK_PROCESS_CPUTIME_ID).
inline double GpuFrameCpuSeconds(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The hash every thread count must give: the frame drawn twice on one thread from the
// captured memory (vramStable when both left the same bytes).
inline void GpuFrameReference(GpuFrameEngine& e) {
    if (e.vramHash) return;
    platform::GpuSoftExecutor& gpu = e.sink.Gpu();
    gpu.SetThreads(1);
    GpuFrameRestoreMemory(e);
    GpuFrameReplay(gpu, e.frame);
    const uint64_t first = GpuFrameVramHash();
    GpuFrameRestoreMemory(e);
    GpuFrameReplay(gpu, e.frame);
    e.vramHash = GpuFrameVramHash();
    e.vramStable = first == e.vramHash;
}

// Draws the captured frame with state.range(0) drawing threads (0: the cores available up to
// 8) on every iteration, on the GPU memory as captured. The time is the wall time (draw_ms the
// same); main_cpu_ms is the calling thread's CPU time, process_cpu_ms that of every thread of
// the process; same_bytes_as_1 is 1 when both VRAM banks hold the same bytes as after the
// single-threaded drawing (a mismatch is an error), -1 when the frame is not repeatable;
// frame_hash shows which frame was captured.
inline void GpuFrameBenchmark(benchmark::State& state, GpuFrameEngine& e) {
    if (!GpuFrameStart(e)) {
        state.SkipWithError(e.error.c_str());
        return;
    }
    platform::GpuSoftExecutor& gpu = e.sink.Gpu();
    GpuFrameReference(e);
    gpu.SetThreads(unsigned(state.range(0)));
    GpuFrameRestoreMemory(e);
    GpuFrameReplay(gpu, e.frame);  // warm-up: threads started, caches filled
    if (e.vramStable && GpuFrameVramHash() != e.vramHash) {
        gpu.SetThreads(0);
        state.SkipWithError("the frame drawn with this thread count differs from the single-threaded one");
        return;
    }
    const uint32_t trianglesBefore = gpu.TriangleCount(), drawsBefore = gpu.DrawCount();
    double total = 0, cpu = 0, process = 0;
    for (auto _ : state) {
        const double t0 = GpuFrameCpuSeconds(CLOCK_MONOTONIC);
        const double c0 = GpuFrameCpuSeconds(CLOCK_THREAD_CPUTIME_ID), p0 = GpuFrameCpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        GpuFrameReplay(gpu, e.frame);
        cpu += GpuFrameCpuSeconds(CLOCK_THREAD_CPUTIME_ID) - c0;
        process += GpuFrameCpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0;
        total += GpuFrameCpuSeconds(CLOCK_MONOTONIC) - t0;
    }
    gpu.SetThreads(0);
    const double n = double(state.iterations() ? state.iterations() : 1);
    state.counters["draw_ms"] = total * 1e3 / n;
    state.counters["main_cpu_ms"] = cpu * 1e3 / n;
    state.counters["process_cpu_ms"] = process * 1e3 / n;
    state.counters["same_bytes_as_1"] = e.vramStable ? 1 : -1;
    state.counters["frame_hash"] = double(uint32_t(e.vramHash ^ (e.vramHash >> 32)));
    state.counters["draws"] = double(gpu.DrawCount() - drawsBefore) / n;
    state.counters["triangles"] = double(gpu.TriangleCount() - trianglesBefore) / n;
}

// A benchmark program's main when it captures a frame: the engine outlives the benchmarks and
// is ended before the program returns.
inline int GpuFrameMain(int argc, char** argv, GpuFrameEngine& e) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    GpuFrameStop(e);
    return 0;
}

}  // namespace bench
