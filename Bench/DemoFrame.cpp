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

#include <chrono>

#include "Bench/Support/GpuFrameCapture.h"
#include "Engine/KNEngineMgr.h"
#include "Platform/Gpu/GpuCommandList.h"

namespace {

using DemoFrameClock = std::chrono::steady_clock;

double DemoFrameSeconds(DemoFrameClock::time_point from, DemoFrameClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The one engine of the program, on the demo data with 70 frames before the captured one.
bench::GpuFrameEngine& DemoFrameEngine() {
    static bench::GpuFrameEngine e;
    if (e.warmUpFrames == 0) {
        e.name = "bench_DemoFrame";
        e.options.romDir = VK_BENCH_DEMO_DIR;
        e.warmUpFrames = 70;
        e.nothingDrawn = "the demo scene drew nothing in its first frames";
    }
    return e;
}

void BM_DemoFrame(benchmark::State& state) { bench::GpuFrameBenchmark(state, DemoFrameEngine()); }
BENCHMARK(BM_DemoFrame)->Unit(benchmark::kMillisecond)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(0)->UseRealTime();

void BM_DemoFrameGameAndRecord(benchmark::State& state) {
    bench::GpuFrameEngine& e = DemoFrameEngine();
    if (!bench::GpuFrameStart(e)) {
        state.SkipWithError(e.error.c_str());
        return;
    }
    platform::GpuSetCommandExecutor(nullptr);
    double total = 0, cpu = 0;
    for (auto _ : state) {
        const auto t0 = DemoFrameClock::now();
        const double c0 = bench::GpuFrameCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const bool more = gpEngineMgrPtr->RunFrame();
        cpu += bench::GpuFrameCpuSeconds(CLOCK_THREAD_CPUTIME_ID) - c0;
        total += DemoFrameSeconds(t0, DemoFrameClock::now());
        if (!more) {
            state.SkipWithError("the main loop ended");
            break;
        }
    }
    platform::GpuSetCommandExecutor(&e.sink);
    const double n = double(state.iterations() ? state.iterations() : 1);
    state.counters["game_and_record_ms"] = total * 1e3 / n;
    state.counters["main_cpu_ms"] = cpu * 1e3 / n;
}
BENCHMARK(BM_DemoFrameGameAndRecord)->Unit(benchmark::kMillisecond);

}  // namespace

// The engine outlives the benchmarks and is ended before the program returns.
int main(int argc, char** argv) { return bench::GpuFrameMain(argc, argv, DemoFrameEngine()); }
