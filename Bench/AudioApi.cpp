// The audio call queue: four threads submitting records beside a std::mutex + std::deque queue
// of the same records (same work: allocate, fill, append; the consumer drains after the run),
// and the main thread applying 1,000 queued plays into cues.
#include <benchmark/benchmark.h>

#include <deque>
#include <mutex>
#include <new>

#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Resources/RZResourceMgr.h"

namespace {

ADAudioMgr& Mgr() {
    static ADAudioMgr* m = [] {
        if (!gpResourceMgrPtr) {
            gpResourceMgrPtr = new RZResourceMgr();
            gpResourceMgrPtr->Init();
        }
        RZAudioCue::StaticInit();
        gpAudioMgrPtr = new (guiAudioMgrBuf) ADAudioMgr();
        return gpAudioMgrPtr;
    }();
    return *m;
}

void BM_SubmitAPICall4Threads(benchmark::State& state) {
    ADAudioMgr& mgr = Mgr();
    for (auto _ : state) {
        auto* r = new APIAudioParameters;
        r->uiType = kAudioCall_Volume;
        r->hHandle = 1;
        r->args.fValue = 0.5f;
        mgr.SubmitAPICall(r);
    }
}
BENCHMARK(BM_SubmitAPICall4Threads)->Threads(4)->Teardown([](const benchmark::State&) { Mgr().ProcessAPICalls(); });

std::mutex gMutex;
std::deque<APIAudioParameters*> gDeque;

void BM_MutexDequeQueue(benchmark::State& state) {
    Mgr();
    for (auto _ : state) {
        auto* r = new APIAudioParameters;
        r->uiType = kAudioCall_Volume;
        r->hHandle = 1;
        r->args.fValue = 0.5f;
        std::lock_guard<std::mutex> lock(gMutex);
        gDeque.push_back(r);
    }
}
BENCHMARK(BM_MutexDequeQueue)->Threads(4)->Teardown([](const benchmark::State&) {
    for (APIAudioParameters* r : gDeque) delete r;
    gDeque.clear();
});

RZAudioCue* gBenchCue = nullptr;
RZAudioCue* ResolveBenchCue(ResourceHandle) { return gBenchCue; }

void BM_ProcessAPICalls(benchmark::State& state) {
    ADAudioMgr& mgr = Mgr();
    // A cue resource without sounds: each play is applied (cue made, refused NoSound, deleted).
    static RZAudioCue* cue = [] {
        auto* c = new RZAudioCue(0x77);
        c->Get();  // the benchmark's own reference
        c->SetSoundsForTest({}, {}, 0);
        return c;
    }();
    gBenchCue = cue;
    ADCue::spResolveCue = ResolveBenchCue;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 1000; ++i) {
            auto* r = new APIAudioParameters;
            r->uiType = kAudioCall_PlayCue;
            r->hHandle = mgr.NewAudioHandle();
            r->args.play = ADPlayCueParameters{};
            r->args.play.hCue = 0x1;
            mgr.SubmitAPICall(r);
        }
        state.ResumeTiming();
        mgr.ProcessAPICalls();
    }
    ADCue::spResolveCue = nullptr;
}
BENCHMARK(BM_ProcessAPICalls);

}  // namespace
