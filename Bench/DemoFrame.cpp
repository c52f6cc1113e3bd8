// Whole-frame time of the game's demo scene (courtyard, models, particles, HUD), run headless on
// the demo ROM with the manual vertical-sync clock, split into the engine's recording of the
// command lists and the software GPU's execution of them. The engine is started once for the
// whole program and run 70 frames before measuring, so the package script has loaded the level.
//   BM_DemoFrame: the software GPU draws every list; its time is taken inside the executor
//     (a timing wrapper around it) and the rest of the frame is the recording.
//   BM_DemoFrameRecordOnly: no executor installed: the lists are only checked and counted.
// Counters are milliseconds per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "Engine/KNEngineMgr.h"
#include "Platform/Gpu/GpuCmdDecoder.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/SoftGpu.h"
#include "Platform/Options.h"
#include "Platform/Os/Clock.h"
#include "Tools/Lib/ToolSupport/HeadlessEngine.h"

namespace {

using DemoFrameClock = std::chrono::steady_clock;

constexpr uint32_t kDemoFrameWarmUp = 70;

double DemoFrameSeconds(DemoFrameClock::time_point from, DemoFrameClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Forwards everything to the software GPU and adds up the time spent inside it.
class DemoFrameTimingSink : public platform::GpuCmdSink {
public:
    void OnRegWrite(const platform::GpuRegWrite& w) override {
        const auto t0 = DemoFrameClock::now();
        mGpu.OnRegWrite(w);
        mSeconds += DemoFrameSeconds(t0, DemoFrameClock::now());
    }
    void OnRequest(uint32_t list, uint32_t index, const platform::GpuRequestInfo& info, unsigned depth) override {
        const auto t0 = DemoFrameClock::now();
        mGpu.OnRequest(list, index, info, depth);
        mSeconds += DemoFrameSeconds(t0, DemoFrameClock::now());
    }
    void OnCallEnd(unsigned depth) override { mGpu.OnCallEnd(depth); }
    void OnError(const char* what, uint32_t wordOffset) override { mGpu.OnError(what, wordOffset); }

    double Seconds() const { return mSeconds; }
    const platform::GpuSoftExecutor& Gpu() const { return mGpu; }

private:
    platform::GpuSoftExecutor mGpu;
    double mSeconds = 0;
};

// The one engine of the program: started on first use, stopped by main after the benchmarks.
struct DemoFrameEngine {
    platform::ManualClock clock;
    platform::Options options;
    DemoFrameTimingSink sink;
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
    platform::GpuSetCommandExecutor(&e.sink);
    if (!tools::StartHeadlessEngine("bench_DemoFrame", e.options, &e.clock, &e.dir)) {
        platform::GpuSetCommandExecutor(nullptr);
        e.error = "the engine did not start on the demo data (is the demo_data target built?)";
        return false;
    }
    e.started = e.running = true;
    for (uint32_t frame = 0; frame < kDemoFrameWarmUp && e.running; ++frame) e.running = gpEngineMgrPtr->RunFrame();
    if (!e.running) {
        e.error = "the main loop ended during the warm-up frames";
    } else if (e.sink.Gpu().TriangleCount() == 0) {
        e.error = "the demo scene drew nothing in its first frames";
        e.running = false;
    }
    return e.running;
}

void DemoFrameStop() {
    DemoFrameEngine& e = gDemoFrameEngine;
    if (!e.started) return;
    tools::StopHeadlessEngine("bench_DemoFrame", e.dir);
    platform::GpuSetCommandExecutor(nullptr);
}

// Runs one frame per iteration; the wall time of all of them in seconds.
double DemoFrameRunFrames(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        const auto t0 = DemoFrameClock::now();
        const bool more = gpEngineMgrPtr->RunFrame();
        total += DemoFrameSeconds(t0, DemoFrameClock::now());
        if (!more) {
            state.SkipWithError("the main loop ended");
            break;
        }
    }
    return total;
}

void BM_DemoFrame(benchmark::State& state) {
    if (!DemoFrameStart()) {
        state.SkipWithError(gDemoFrameEngine.error.c_str());
        return;
    }
    DemoFrameTimingSink& sink = gDemoFrameEngine.sink;
    platform::GpuSetCommandExecutor(&sink);
    const double gpuBefore = sink.Seconds();
    const uint32_t trianglesBefore = sink.Gpu().TriangleCount(), drawsBefore = sink.Gpu().DrawCount();
    const double total = DemoFrameRunFrames(state);
    const double n = double(state.iterations() ? state.iterations() : 1);
    const double gpu = sink.Seconds() - gpuBefore;
    state.counters["total_ms"] = total * 1e3 / n;
    state.counters["record_ms"] = (total - gpu) * 1e3 / n;
    state.counters["gpu_ms"] = gpu * 1e3 / n;
    state.counters["draws"] = double(sink.Gpu().DrawCount() - drawsBefore) / n;
    state.counters["triangles"] = double(sink.Gpu().TriangleCount() - trianglesBefore) / n;
}
BENCHMARK(BM_DemoFrame)->Unit(benchmark::kMillisecond);

void BM_DemoFrameRecordOnly(benchmark::State& state) {
    if (!DemoFrameStart()) {
        state.SkipWithError(gDemoFrameEngine.error.c_str());
        return;
    }
    platform::GpuSetCommandExecutor(nullptr);
    const double total = DemoFrameRunFrames(state);
    platform::GpuSetCommandExecutor(&gDemoFrameEngine.sink);
    const double n = double(state.iterations() ? state.iterations() : 1);
    state.counters["record_ms"] = total * 1e3 / n;
}
BENCHMARK(BM_DemoFrameRecordOnly)->Unit(benchmark::kMillisecond);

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
