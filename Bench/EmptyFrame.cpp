// CPU cost of one frame of the main loop with every manager still empty and the sleeps
// injected away (a manual clock whose sleeps move its time without napping on the host, so the
// wall time is the frame's own work), as a baseline for the growth of the passes. The main
// package the loop loads before its first frame is a minimal one: a file header only.
#include <benchmark/benchmark.h>

#include <new>

#include "Bench/Support/BenchRomDir.h"
#include "Engine/KNEngineMgr.h"
#include "Platform/Applet/Applet.h"
#include "Platform/Os/Clock.h"

namespace {

// A manual clock whose sleeps only move it: ManualClock also gives the host processor up for
// up to 200 microseconds per sleep, four of which a frame's pauses would add to its wall time.
class EmptyFrameClock : public platform::ManualClock {
public:
    void SleepMicroseconds(int64_t us) override {
        if (us > 0) AdvanceTicks(us * platform::kTicksPerSecond / 1000000);
    }
};

void BM_EmptyFrame(benchmark::State& state) {
    BenchRomDir rom(false);
    // A file header and an empty package list (chunk 56): the least main package that starts.
    std::vector<uint8_t> main(24, 0);
    main[12] = 56;
    rom.WriteFile("Main.pak", main);
    rom.Mount();
    EmptyFrameClock clock;
    platform::SetClock(&clock);
    platform::AppletReset();
    KNEngineMgr* engine = new (guiEngineMgrBuf) KNEngineMgr();
    gpEngineMgrPtr = engine;
    if (!engine->Init() || !engine->BeginMainLoop()) {
        state.SkipWithError("engine start-up failed");
    } else {
        for (auto _ : state) {
            bool more = engine->RunFrame();
            benchmark::DoNotOptimize(more);
        }
        engine->EndMainLoop();
    }
    engine->Terminate();
    platform::AppletReset();
    platform::SetClock(nullptr);
}
BENCHMARK(BM_EmptyFrame);

}  // namespace
