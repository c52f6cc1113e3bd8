// sounddemo --scene tracks: one cue whose sound has four tracks of timed events, played on the
// frame clock (1/60 s a game frame) into the WAV:
//   track 0: a 440 Hz beep at 0.1 s repeated twice 0.5 s apart, under a volume envelope from
//            1.0 to 0.3 over 1.2 s;
//   track 1: a shuffled playlist of three tones (550, 660, 770 Hz) at 0.3 s, repeated three times
//            0.4 s apart, and a marker (7) at 1.0 s;
//   track 2: a 990 Hz tick at 0.2 s with a chance of silence of 0.5, repeated five times 0.3 s
//            apart;
//   track 3: an intro (220 Hz) / loop (330 Hz) / outro (262 Hz) chain, ended at 2.2 s.
// Every play event prints `[audio] message 30 ...` and each is then found in the WAV: the level
// of its tone just before and just after its time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADAdpcm.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioSample.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/Loading/LDChunk.h"
#include "Platform/Os/Log.h"
#include "Platform/Sound/Sound.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/MemorySample.h"
#include "Tools/Lib/soundbank/PlayEventSamples.h"
#include "Tools/Lib/soundbank/ToneMeter.h"

namespace {

// A sample resource made in memory (DSP ADPCM of a generated tone).
class ToneSample : public soundbank::MemorySample {
public:
    ToneSample(float hz, float seconds)
        : MemorySample(soundbank::Crc("tone"), soundbank::Sine(hz, seconds, 48000, 0.4f), 48000, 1, true) {}
};

struct Heard {
    uint32_t track;
    float t;
};
std::vector<Heard> gHeard;
uint32_t gMarkers = 0;
void Sink(ADCue* cue, uint32_t id, void* payload) {
    if (id == ADCue::kMsg_PlayEvent) gHeard.push_back({static_cast<ADCue::PlayEvent_MsgData*>(payload)->uiTrack, cue->GetCueTime()});
    if (id == ADCue::kMsg_Marker) ++gMarkers;
}

double Level(const std::vector<int16_t>& c, double from, double to, double hz) {
    return soundbank::StereoToneAmplitude(c.data(), c.size() / 2, size_t(std::max(0.0, from) * 48000), size_t(to * 48000), 0, hz);
}

double Db(double amplitude) { return soundbank::Dbfs(amplitude); }

soundbank::Event Play(float start, uint32_t samples) {
    soundbank::Event e;
    e.start = start;
    e.samples.assign(samples, "tone");  // slots filled below
    return e;
}

}  // namespace

int SceneTracks() {
    platform::SoundMixer& mixer = platform::SoundGetMixer();
    std::vector<std::unique_ptr<ToneSample>> tones;
    auto tone = [&](float hz, float s) {
        tones.push_back(std::make_unique<ToneSample>(hz, s));
        return tones.back().get();
    };
    // The sound.
    soundbank::Sound s;
    soundbank::Event beep = Play(0.1f, 1);
    beep.repeat = 2;
    beep.interval = 0.5f;
    soundbank::Event env;
    env.kind = 4;
    env.times = {0.0f, 1.2f};
    env.values = {1.0f, 0.3f};
    env.duration = 1.2f;
    soundbank::Event shuffled = Play(0.3f, 3);
    shuffled.flags = 2u << 4;
    shuffled.repeat = 3;
    shuffled.interval = 0.4f;
    soundbank::Event marker;
    marker.kind = 16;
    marker.start = 1.0f;
    marker.marker = 7;
    soundbank::Event tick = Play(0.2f, 1);
    tick.silenceChance = 0.5f;
    tick.repeat = 5;
    tick.interval = 0.3f;
    soundbank::Event intro = Play(0.0f, 1), loop = Play(0.0f, 1), outro = Play(0.0f, 1);
    intro.flags = 1u << 11;
    loop.flags = (2u << 11) | (1u << 2);
    outro.flags = 3u << 11;
    s.tracks = {{1, 0, 0, 0, {beep, env}}, {1, 0, 0, 0, {shuffled, marker}}, {1, 0, 0, 0, {tick}}, {1, 0, 0, 0, {intro, loop, outro}}};
    const std::vector<std::vector<ToneSample*>> samples = {
        {tone(440, 0.1f)}, {tone(550, 0.15f), tone(660, 0.15f), tone(770, 0.15f)}, {tone(990, 0.08f)},
        {tone(220, 0.3f)}, {tone(330, 0.2f)}, {tone(262, 0.4f)}};
    const float trackHz[4][3] = {{440}, {550, 660, 770}, {990}, {220}};
    static RZAudioSound sound(soundbank::Crc("DemoTracks"));
    // The samples are made here, not found by name: each play event is written again with them.
    std::vector<std::vector<RZAudioSample*>> lists;
    for (const auto& l : samples) lists.emplace_back(l.begin(), l.end());
    soundbank::PlayEventSamples events;
    if (!events.Load(sound, s, lists)) {
        std::fprintf(stderr, "sounddemo: the tracks sound was refused\n");
        return 1;
    }
    static RZAudioCue cueRes(soundbank::Crc("DemoTracksCue"));
    cueRes.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2);
    cueRes.SetSoundsForTest({&sound}, {1.0f}, 0x80000000u);
    ADCue::spMessageSink = Sink;
    auto* cue = new ADCue(gpAudioMgrPtr->NewAudioHandle(), kInvalidResourceHandle, 0xFFFFFFFFu, ~0u, 0xFFFFFFFFu, 0);
    cue->SetResourcesForTest(&cueRes, nullptr);
    int result = 1;
    if (cue->Play(kPlayCue_2D, 0, false, false, false) == 1) {
        const float dt = 1.0f / 60.0f;
        int frame = 0;
        bool ended = false;
        for (; frame < 600 && cue->GetState() != kCueState_Finished; ++frame) {
            if (frame == 132 && !ended) {  // 2.2 s
                cue->EndEventChains(false);
                ended = true;
            }
            cue->Update(dt);
            mixer.RenderFrames(5);
            gpVoiceMgrPtr->Update(dt);
        }
        const float endedAt = float(frame) * dt;
        for (int i = 0; i < 6; ++i) mixer.RenderFrames(5), gpVoiceMgrPtr->Update(dt);
        // Each play event in the WAV: cue time t sounds from t - dt (the cue steps before the
        // mixer renders its frame).
        const std::vector<int16_t>& cap = mixer.GetCapture();
        uint32_t found = 0, perTrack[4] = {};
        for (const Heard& h : gHeard) {
            const double at = h.t - dt;
            double before = 0, after = 0, hz = 0;
            for (float f : trackHz[h.track]) {
                if (f == 0) continue;
                const double a = Level(cap, at + 0.005, at + 0.045, f);
                if (a > after) after = a, hz = f, before = Level(cap, at - 0.045, at - 0.005, f);
            }
            const bool ok = after > 4 * before && Db(after) > -40;
            found += ok;
            ++perTrack[h.track];
            std::printf("play t=%.3f track %u: %.0f Hz at %.1f dBFS after, %.1f dBFS before: %s\n", h.t, h.track, hz,
                        Db(after), Db(before), ok ? "heard" : "NOT heard");
        }
        const double outroLevel = Level(cap, 2.25, 2.45, 262), loopLevel = Level(cap, 1.5, 2.1, 330);
        std::printf("plays per track: %u %u %u (track 2: %u of 6 ticks, chance of silence 0.5; the chain of track 3 sends none); %u marker message(s)\n",
                    perTrack[0], perTrack[1], perTrack[2], perTrack[2], gMarkers);
        std::printf("chain: loop 330 Hz at %.1f dBFS until 2.2 s, outro 262 Hz at %.1f dBFS after; cue ended at %.3f s\n",
                    Db(loopLevel), Db(outroLevel), endedAt);
        const bool ok = found == gHeard.size() && perTrack[0] == 3 && perTrack[1] == 4 && perTrack[3] == 0 && gMarkers == 1 &&
                        Db(loopLevel) > -20 &&
                        Db(outroLevel) > -40 && endedAt < 3.0f;
        std::printf("summary: %s\n", ok ? "every play event is heard at its time; the chain ends with its outro"
                                        : "the tracks differ");
        result = ok ? 0 : 1;
    } else {
        std::fprintf(stderr, "sounddemo: the tracks cue did not play\n");
    }
    // The cue resource lets go of this scene's sound first, so the cue's end hands none of the
    // scene's own samples to the loader thread for unloading.
    cueRes.SetSoundsForTest({}, {}, 0);
    delete cue;
    ADCue::spMessageSink = nullptr;
    events.Release();  // the tones are this scene's
    return result;
}
