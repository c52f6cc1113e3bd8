// sounddemo --scene stops: one cue stopped with each stop mode through the queued stop call, 1 s
// after it starts, one after the other on the frame clock (1/60 s a game frame):
//   a looping 440 Hz tone whose track fades out over 0.5 s, stopped with mode 0;
//   an intro (220 Hz, 0.2 s) / loop (330 Hz, 0.25 s, looping) / outro (262 Hz, 0.2 s) chain,
//   stopped with modes 0, 1, 2, 3 (its sound without, then with, the end-after-the-sample flag)
//   and 9 (outside the table).
// For each the WAV tells where the cue went silent: at once, after its fade, after the outro
// started at once, or at the end of the loop sample playing then (and its outro).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "Engine/Audio/ADAudioCalls.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Platform/Sound/Sound.h"
#include "Tools/Lib/soundbank/MemorySample.h"
#include "Tools/Lib/soundbank/PlayEventSamples.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace {

class StopTone : public soundbank::MemorySample {
public:
    StopTone(float hz, float seconds)
        : MemorySample(soundbank::Crc("stoptone"), soundbank::Sine(hz, seconds, 48000, 0.4f), 48000, 1, true) {}
};

soundbank::Event StopPlay(uint32_t flags) {
    soundbank::Event e;
    e.flags = flags;
    e.samples = {"stoptone"};  // slots filled with the scene's tones
    return e;
}

struct StopRow {
    const char* name;
    uint8_t mode;
    bool chain;
    uint32_t soundFlags;
    const char* where;
    double after0, after1;  // silent this long after the stop (seconds)
};

}  // namespace

int SceneStops() {
    platform::SoundMixer& mixer = platform::SoundGetMixer();
    const float dt = 1.0f / 60.0f;
    StopTone loopTone(440, 1.0f), intro(220, 0.2f), loop(330, 0.25f), outro(262, 0.2f);
    // The loop pass playing at the stop ends 1.2 s after the start (0.2 s intro, 0.25 s passes).
    const StopRow rows[] = {
        {"fading track, mode 0", 0, false, 0, "after its fade", 0.45, 0.55},
        {"chain, mode 0", 0, true, 0, "immediately", 0.0, 0.03},
        {"chain, mode 1", 1, true, 0, "after the outro, started at once", 0.17, 0.24},
        {"chain, mode 2", 2, true, 0, "at its sample's end, then the outro", 0.37, 0.44},
        {"chain, mode 3 (sound without the flag)", 3, true, 0, "after the outro, started at once", 0.17, 0.24},
        {"chain, mode 3 (sound with the flag)", 3, true, 1, "at its sample's end, then the outro", 0.37, 0.44},
        {"chain, mode 9 (outside the table)", 9, true, 0, "immediately", 0.0, 0.03},
    };
    static RZAudioCue cueRes(soundbank::Crc("DemoStopsCue"));
    cueRes.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2);
    bool ok = true;
    for (const StopRow& r : rows) {
        static RZAudioSound sound(soundbank::Crc("DemoStops"));
        soundbank::Sound s;
        s.flags = r.soundFlags;
        std::vector<std::vector<RZAudioSample*>> samples;
        if (r.chain) {
            s.tracks = {{1, 0, 0, 0, {StopPlay(1u << 11), StopPlay((2u << 11) | (1u << 2)), StopPlay(3u << 11)}}};
            samples = {{&intro}, {&loop}, {&outro}};
        } else {
            s.tracks = {{1, 0, 0.5f, 2, {StopPlay(1u << 2)}}};  // fade-out 0.5 s, sine
            samples = {{&loopTone}};
        }
        soundbank::PlayEventSamples events;
        if (!events.Load(sound, s, samples)) {
            std::fprintf(stderr, "sounddemo: the stops sound was refused\n");
            return 1;
        }
        cueRes.SetSoundsForTest({&sound}, {1.0f}, 0);
        cueRes.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2);
        auto* cue = new ADCue(gpAudioMgrPtr->NewAudioHandle(), kInvalidResourceHandle, 0xFFFFFFFFu, ~0u, 0xFFFFFFFFu, 0);
        cue->SetResourcesForTest(&cueRes, nullptr);
        const size_t start = mixer.GetCapture().size() / 2;
        // A sound-track cue: it loops without an owner and the scene deletes it.
        if (cue->Play(kPlayCue_2D, ADCue::kFlag_SoundTrack, false, false, false) != 1) {
            std::fprintf(stderr, "sounddemo: the stops cue did not play\n");
            return 1;
        }
        auto frame = [&] {
            cue->Update(dt);
            mixer.RenderFrames(5);
            gpVoiceMgrPtr->Update(dt);
        };
        for (int f = 0; f < 60; ++f) frame();
        const size_t stopAt = mixer.GetCapture().size() / 2;
        auto* stop = new APIAudioParameters;
        stop->uiType = kAudioCall_StopHandle;
        stop->hHandle = cue->GetHandle();
        stop->args.stop.uiMode = r.mode;
        gpAudioMgrPtr->SubmitAPICall(stop);
        gpAudioMgrPtr->ProcessAPICalls();
        for (int f = 0; f < 180 && cue->GetState() != kCueState_Finished; ++f) frame();
        const bool finished = cue->GetState() == kCueState_Finished;
        for (int f = 0; f < 18; ++f) frame();  // 0.3 s of silence between the cues
        cueRes.SetSoundsForTest({}, {}, 0);
        delete cue;
        events.Release();
        sound.Unload();
        const auto& cap = mixer.GetCapture();
        size_t last = start;
        for (size_t i = start; i < cap.size() / 2; ++i)
            if (cap[2 * i] != 0) last = i;
        const double after = double(last > stopAt ? last - stopAt : 0) / 48000.0;
        const bool rowOk = finished && after >= r.after0 && after <= r.after1;
        ok = ok && rowOk;
        std::printf("%s: stopped at %.3f s, silent %.3f s later: %s%s\n", r.name, double(stopAt) / 48000.0, after, r.where,
                    rowOk ? "" : " (NOT as expected)");
    }
    std::printf("summary: %s\n", ok ? "each stop mode ends its cue where it should" : "the stop modes differ");
    return ok ? 0 : 1;
}
