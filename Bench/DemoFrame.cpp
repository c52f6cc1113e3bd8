// Whole-frame time of the game's demo scene (courtyard, models, particles, HUD), run headless on
// the demo ROM on the frame clock (one display period per vertical sync, the work of the
// loading threads done at fixed points), so every process reaches the same state. The engine
// is started once for the whole program and run 70 frames before measuring, so the package
// script has loaded the level; the next frame is then captured: every register write the
// software GPU received and every fill, transfer and copy, in order, and the GPU's memory
// (both VRAM banks and device memory) as the frame left it. Every process captures the same
// frame: frame_hash (the bytes both VRAM banks hold after it is drawn on one thread, 32 bits)
// shows it.
//   BM_DemoFrame/threads:N: the captured frame drawn again by the software GPU with N drawing
//     threads (0: the cores available up to 8), on the GPU memory as captured: the same frame
//     on every iteration and in every run, both eyes and the lower screen, its fills, copies
//     and display transfers included. The time is the wall time (draw_ms the same);
//     main_cpu_ms is the calling thread's CPU time, process_cpu_ms that of every thread of the
//     process; same_bytes_as_1 is 1 when both VRAM banks hold the same bytes as after the
//     single-threaded drawing (a mismatch is an error).
//   BM_DemoFrameGameAndRecord: live frames with no executor installed: the game's own work
//     and the recording of its command lists (checked and counted, not drawn), wall time and
//     main_cpu_ms beside it.
// Counters are milliseconds per frame.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/KNEngineMgr.h"
#include "Platform/Gpu/GpuCmdDecoder.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuTransfer.h"
#include "Platform/Gpu/SoftGpu.h"
#include "Platform/Options.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Memory.h"
#include "Tools/Lib/ToolSupport/HeadlessEngine.h"

namespace {

using DemoFrameClock = std::chrono::steady_clock;

constexpr uint32_t kDemoFrameWarmUp = 70;

double DemoFrameSeconds(DemoFrameClock::time_point from, DemoFrameClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// One step of the GPU's work in a frame: a register write or a memory operation.
struct DemoFrameEvent {
    bool write;
    platform::GpuRegWrite w;
    platform::GpuMemoryOperation op;
};

// Forwards everything to the software GPU and, while capturing, records the writes.
class DemoFrameCaptureSink : public platform::GpuCmdSink {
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
    std::vector<DemoFrameEvent>* mCapture = nullptr;

private:
    platform::GpuSoftExecutor mGpu;
};

void DemoFrameObserveMemory(void* ctx, const platform::GpuMemoryOperation& op) {
    static_cast<std::vector<DemoFrameEvent>*>(ctx)->push_back({false, {}, op});
}

// The one engine of the program: started on first use, stopped by main after the benchmarks.
struct DemoFrameEngine {
    platform::Options options;
    DemoFrameCaptureSink sink;
    std::vector<DemoFrameEvent> frame;  // the captured frame
    std::vector<uint8_t> vram, device;  // the GPU memory as the frame left it
    uint64_t vramHash = 0;              // both VRAM banks after the frame drawn on one thread
    bool vramStable = false;            // two single-threaded replays left the same bytes
    std::string dir;
    bool tried = false;
    bool started = false;  // the engine is up and must be stopped
    bool running = false;  // and the demo scene is drawing
    std::string error;
};

DemoFrameEngine gDemoFrameEngine;

bool DemoFrameStart() {
    DemoFrameEngine& e = gDemoFrameEngine;
    if (e.tried) return e.running;
    e.tried = true;
    e.options.romDir = VK_BENCH_DEMO_DIR;
    e.options.frameClock = true;
    platform::GpuSetCommandExecutor(&e.sink);
    if (!tools::StartHeadlessEngine("bench_DemoFrame", e.options, nullptr, &e.dir)) {
        platform::GpuSetCommandExecutor(nullptr);
        e.error = "the engine did not start on the demo data (is the demo_data target built?)";
        return false;
    }
    e.started = e.running = true;
    for (uint32_t frame = 0; frame < kDemoFrameWarmUp && e.running; ++frame) e.running = gpEngineMgrPtr->RunFrame();
    if (e.running) {
        e.sink.mCapture = &e.frame;
        platform::GpuSetMemoryObserver(DemoFrameObserveMemory, &e.frame);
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
        e.error = "the demo scene drew nothing in its first frames";
        e.running = false;
    }
    return e.running;
}

// FNV-1a over both VRAM banks (the targets, the depth buffers and the display buffers).
uint64_t DemoFrameVramHash() {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint32_t area : {platform::kGpuArea_VramA, platform::kGpuArea_VramB}) {
        const uint8_t* p = platform::GpuGetVramStartAddr(area);
        for (uint32_t i = 0; i < platform::kVramBankSize; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    }
    return h;
}

// Puts the GPU memory back as the captured frame left it (live frames since then changed it).
void DemoFrameRestoreMemory() {
    const DemoFrameEngine& e = gDemoFrameEngine;
    std::memcpy(platform::GpuGetVramStartAddr(platform::kGpuArea_VramA), e.vram.data(), e.vram.size());
    if (uint8_t* device = platform::GetDeviceMemoryAddress()) {
        std::memcpy(device, e.device.data(), std::min(e.device.size(), platform::GetDeviceMemorySize()));
    }
}

void DemoFrameStop() {
    DemoFrameEngine& e = gDemoFrameEngine;
    if (!e.started) return;
    tools::StopHeadlessEngine("bench_DemoFrame", e.dir);
    platform::GpuSetCommandExecutor(nullptr);
}

// Draws the captured frame again on the executor that drew it (its registers, constants and
// tables as the frame left them, which is how the next frame finds them).
void DemoFrameReplay(platform::GpuSoftExecutor& gpu, const std::vector<DemoFrameEvent>& frame) {
    // One run, as the frame's list: the draws between two memory operations may be drawn on
    // the drawing threads while the next ones are set up.
    gpu.OnRunStart();
    for (const DemoFrameEvent& ev : frame) {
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

// CPU time of the calling thread in seconds: on a shared machine the drawing thread's own
// time (with one drawing thread, all of the drawing) is steadier than the wall clock.
double DemoFrameThreadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// CPU time of every thread of the process in seconds.
double DemoFrameProcessSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void BM_DemoFrame(benchmark::State& state) {
    if (!DemoFrameStart()) {
        state.SkipWithError(gDemoFrameEngine.error.c_str());
        return;
    }
    DemoFrameEngine& e = gDemoFrameEngine;
    platform::GpuSoftExecutor& gpu = e.sink.Gpu();
    if (!e.vramHash) {  // the single-threaded picture every thread count must give
        gpu.SetThreads(1);
        DemoFrameRestoreMemory();
        DemoFrameReplay(gpu, e.frame);
        const uint64_t first = DemoFrameVramHash();
        DemoFrameRestoreMemory();
        DemoFrameReplay(gpu, e.frame);
        e.vramHash = DemoFrameVramHash();
        e.vramStable = first == e.vramHash;
    }
    gpu.SetThreads(unsigned(state.range(0)));
    DemoFrameRestoreMemory();
    DemoFrameReplay(gpu, e.frame);  // warm-up: threads started, caches filled
    // The bytes must be those of one thread (when the frame gives the same bytes each time).
    if (e.vramStable && DemoFrameVramHash() != e.vramHash) {
        gpu.SetThreads(0);
        state.SkipWithError("the frame drawn with this thread count differs from the single-threaded one");
        return;
    }
    const uint32_t trianglesBefore = gpu.TriangleCount(), drawsBefore = gpu.DrawCount();
    double total = 0, cpu = 0, process = 0;
    for (auto _ : state) {
        const auto t0 = DemoFrameClock::now();
        const double c0 = DemoFrameThreadSeconds(), p0 = DemoFrameProcessSeconds();
        DemoFrameReplay(gpu, gDemoFrameEngine.frame);
        cpu += DemoFrameThreadSeconds() - c0;
        process += DemoFrameProcessSeconds() - p0;
        total += DemoFrameSeconds(t0, DemoFrameClock::now());
    }
    gpu.SetThreads(0);
    const double n = double(state.iterations() ? state.iterations() : 1);
    state.counters["draw_ms"] = total * 1e3 / n;
    state.counters["main_cpu_ms"] = cpu * 1e3 / n;
    state.counters["process_cpu_ms"] = process * 1e3 / n;
    state.counters["same_bytes_as_1"] = e.vramStable ? 1 : -1;  // -1: the frame is not repeatable
    state.counters["frame_hash"] = double(uint32_t(e.vramHash ^ (e.vramHash >> 32)));
    state.counters["draws"] = double(gpu.DrawCount() - drawsBefore) / n;
    state.counters["triangles"] = double(gpu.TriangleCount() - trianglesBefore) / n;
}
BENCHMARK(BM_DemoFrame)->Unit(benchmark::kMillisecond)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(0)->UseRealTime();

void BM_DemoFrameGameAndRecord(benchmark::State& state) {
    if (!DemoFrameStart()) {
        state.SkipWithError(gDemoFrameEngine.error.c_str());
        return;
    }
    platform::GpuSetCommandExecutor(nullptr);
    double total = 0, cpu = 0;
    for (auto _ : state) {
        const auto t0 = DemoFrameClock::now();
        const double c0 = DemoFrameThreadSeconds();
        const bool more = gpEngineMgrPtr->RunFrame();
        cpu += DemoFrameThreadSeconds() - c0;
        total += DemoFrameSeconds(t0, DemoFrameClock::now());
        if (!more) {
            state.SkipWithError("the main loop ended");
            break;
        }
    }
    platform::GpuSetCommandExecutor(&gDemoFrameEngine.sink);
    const double n = double(state.iterations() ? state.iterations() : 1);
    state.counters["game_and_record_ms"] = total * 1e3 / n;
    state.counters["main_cpu_ms"] = cpu * 1e3 / n;
}
BENCHMARK(BM_DemoFrameGameAndRecord)->Unit(benchmark::kMillisecond);

}  // namespace

// The engine outlives the benchmarks and is ended before the program returns.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DemoFrameStop();
    return 0;
}
