// Track event scheduling: 100 cues of 4 tracks each (a repeated play event, a marker repeated
// every 0.1 s and a volume envelope per track), played and stepped for 2 s of 60 frames a second,
// per run of 100 cues. No voices (no voice manager): what is measured is the cue's own work of
// setting up its track block, firing, re-inserting events and evaluating envelopes. No peer.
#include <benchmark/benchmark.h>

#include <new>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/Loading/LDChunk.h"
#include "Support/PackageTestEnv.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace {

void BM_TrackEvents(benchmark::State& state) {
    test::PackageTestEnv env(false);
    gpAudioMgrPtr = new (guiAudioMgrBuf) ADAudioMgr();
    soundbank::Sound s;
    for (int t = 0; t < 4; ++t) {
        soundbank::Track tr;
        soundbank::Event play;
        play.samples = {"absent"};
        play.repeat = 5;
        play.interval = 0.3f;
        soundbank::Event marker;
        marker.kind = 16;
        marker.repeat = 19;
        marker.interval = 0.1f;
        marker.start = 0.05f * float(t);
        soundbank::Event env4;
        env4.kind = 4;
        env4.times = {0.0f, 0.5f, 1.5f};
        env4.values = {1.0f, 0.5f, 0.8f};
        env4.duration = 1.5f;
        tr.events = {play, marker, env4};
        s.tracks.push_back(tr);
    }
    RZAudioSound sound(0x7171);
    RZAudioCue cueRes(0x7272);
    if (!soundbank::LoadSound(sound, s)) {
        state.SkipWithError("sound refused");
        return;
    }
    sound.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2);
    cueRes.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2);
    cueRes.SetSoundsForTest({&sound}, {1.0f}, 0);
    std::vector<ADCue*> cues(100);
    for (auto _ : state) {
        for (ADCue*& cue : cues) {
            cue = new ADCue(gpAudioMgrPtr->NewAudioHandle(), kInvalidResourceHandle, 0xFFFFFFFFu, ~0u, 0xFFFFFFFFu, 0);
            cue->SetResourcesForTest(&cueRes, nullptr);
            cue->Play(kPlayCue_2D, 0, false, false, false);
        }
        for (int f = 0; f < 120; ++f) {
            for (ADCue* cue : cues) cue->Update(1.0f / 60.0f);
        }
        benchmark::DoNotOptimize(cues[99]->GetCueTime());
        for (ADCue* cue : cues) delete cue;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 100);
    cueRes.Unload();
    sound.Unload();
    gpAudioMgrPtr->Terminate();
    gpAudioMgrPtr->~ADAudioMgr();
    gpAudioMgrPtr = nullptr;
}
BENCHMARK(BM_TrackEvents)->Unit(benchmark::kMillisecond);

}  // namespace
