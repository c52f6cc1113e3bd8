// sounddemo's scenes of placed sound: a cue circling the listener (orbit), a cue behind the
// courtyard wall heard through the doorway (occlusion), and the instance limits of a cue
// resource (limits). They run on the same frame clock as the other scenes and measure their
// own output.
#include "Tools/Demos/sounddemo/SoundScenes3D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADAdpcm.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADOcclusionMap.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioRPC.h"
#include "Engine/Audio/RZAudioSample.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/Loading/LDChunk.h"
#include "Platform/Os/Log.h"
#include "Platform/Sound/Sound.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/soundbank/OcclusionWriter.h"
#include "Tools/Lib/soundbank/MemorySample.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace scene3d {

// Plays cues at positions around a listener and checks the result, printing a summary and
// returning 0 when it holds and 1 when it does not. The orbit and occlusion scenes share
// PlacedTone: Start builds a cue and its voice, Step recomputes the placement and then renders
// sound, Stop takes both down. Those scenes then read the mixer's capture from the position noted
// before their first step. The limits scene renders nothing itself and looks at cue states and
// instance counts. All use the global audio manager, voice manager and mixer, which must be set up
// before RunScene3D is called.
constexpr double kPi = 3.14159265358979323846;
constexpr int kFramesPerStep = 10;  // mixer frames (1/300 s each) a step
// 10 frames of 1/300 s make 1/30 s, so 30 steps are one second of sound.
constexpr float kStepSeconds = float(kFramesPerStep) / 300.0f;

platform::SoundMixer& Mixer() { return platform::SoundGetMixer(); }

// A looping mono tone as a sample resource.
std::vector<int16_t> LoopTone(double hz, uint32_t rate) {
    // One second of samples, so a tone of a whole number of hertz ends on a whole cycle and
    // repeats without a jump: 440 Hz gives exactly 440 cycles. A fractional hz would break the
    // phase at each repeat.
    std::vector<int16_t> pcm(rate);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(std::lround(0.5 * 32767 * std::sin(2 * kPi * hz * double(i) / double(rate))));
    return pcm;
}

class ToneSample : public soundbank::MemorySample {
public:
    ToneSample(double hz, uint32_t rate) : MemorySample(0x4242, LoopTone(hz, rate), rate) {}
};

// RMS of one channel (0 left, 1 right) between two times in seconds of a 48 kHz interleaved stereo
// capture. A range running past the end is measured on what there is, and an empty one gives 0.
double Rms(const std::vector<int16_t>& c, double t0, double t1, uint32_t ch) {
    double s = 0;
    size_t n = 0;
    for (size_t i = size_t(t0 * 48000); i < size_t(t1 * 48000) && 2 * i + ch < c.size(); ++i, ++n)
        s += double(c[2 * i + ch]) * c[2 * i + ch];
    return n ? std::sqrt(s / double(n)) : 0.0;
}

// Level against a full scale of 32767. Silence has no logarithm and gets -999, below any level the
// scenes compare. A sine peaking at half scale, as LoopTone makes, has an RMS near 11585 and comes
// out at about -9 dB.
double Db(double rms) { return rms > 0 ? 20 * std::log10(rms / 32767.0) : -999.0; }

void PlaceListener(const BUVector3& at) {
    // An identity matrix with the position in row 3: the listener is moved but not turned.
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, at);
    gpAudioMgrPtr->SetListenerMatrixForTest(0, m);
    gpAudioMgrPtr->UpdateListeners();
}

// A placed cue playing a looping tone on one voice.
struct PlacedTone {
    ToneSample sample{440.0, 32000};
    RZAudioCue res{0x99};
    // Owned: Start allocates it and Stop deletes it. There is no destructor, so a scene that has
    // started a tone has to call Stop.
    ADCue* cue = nullptr;
    ADVoice* voice = nullptr;
    // Points at this object's own sample, so a copy of the struct would still refer to the first
    // one's tone.
    SamplePtr sp{SamplePtr::kSample, &sample};

    bool Start(const BUVector3& at, float doppler, RZAudioRPC* curve) {
        soundbank::Cue desc;
        desc.doppler = doppler;
        // The 6 goes to both the writer and the reader of these bytes, so the two must be changed
        // together.
        const std::vector<uint8_t> body = soundbank::CueBody(desc, 6);
        if (!res.LoadBytes(body.data(), uint32_t(body.size()), 6)) return false;
        cue = new ADCue(gpAudioMgrPtr->NewAudioHandle(), kInvalidResourceHandle, 0xFFFFFFFFu, ~0u, 0xFFFFFFFFu, 0);
        cue->SetResourcesForTest(&res, nullptr);
        cue->SetPosition(at);
        cue->AddFlags(ADCue::kFlag_3D | (doppler > 0 ? ADCue::kFlag_Doppler : 0u));
        if (curve) cue->SetDistanceCurve(curve, true, true);
        cue->SetState(kCueState_Playing);
        gpAudioMgrPtr->AddToGlobalList(cue);
        // Placed before it sounds: the voice starts at the placed volume.
        cue->AddFlags(ADCue::kFlag_Moved);
        cue->Update3DVolume();
        voice = gpVoiceMgrPtr->CreateVoice(kVoiceType_Static, cue, 0, 0, 100, true, ~0u, 0.1f, kInvalidMovieHandle);
        if (!voice) return false;
        // The tone is both the sample to play and the one queued after it; Step keeps that queue
        // filled.
        voice->PlayEvent(false, false, false, false, 0, sp, sp, {}, ~0u, sp);
        return true;
    }
    // One step: the cue's placement recomputed, then a step of sound.
    void Step(bool traceRays) {
        // Velocity comes first because the Doppler shift depends on it. A scene that moves the cue
        // calls SetPosition before Step, and kStepSeconds has to match the frames rendered below.
        cue->CalculateVelocity(kStepSeconds);
        cue->RecalculateDopplerEffect();
        cue->SetFlags(cue->GetFlags() & ~ADCue::kFlag_VelocityChanged);
        // With traceRays the cue is marked as moved even when it stands still, so a change in the
        // walls around it is taken up as well.
        if (traceRays) {
            cue->AddFlags(ADCue::kFlag_Moved);
            cue->Update3DVolume();
        } else {
            cue->Calculate3DVolumes(false, 0xFFFFFFFFu);
        }
        // An empty slot means the queued tone has been taken; putting it back keeps the voice from
        // running out.
        if (SPIsNull(voice->GetNextSample())) voice->SetNextSample(sp);
        Mixer().RenderFrames(kFramesPerStep);
        gpVoiceMgrPtr->Update(kStepSeconds);
    }
    // The order follows who uses whom: the voice is finished and given a rendered step and an
    // update, then the cue it was created with is unlisted and deleted, and the resource the cue
    // was given is unloaded last.
    void Stop() {
        if (voice) voice->Finish(kVoiceState_Released);
        Mixer().RenderFrames(kFramesPerStep);
        gpVoiceMgrPtr->Update(kStepSeconds);
        if (cue) {
            gpAudioMgrPtr->RemoveFromGlobalList(cue->GetHandle());
            delete cue;
        }
        cue = nullptr;
        voice = nullptr;
        res.Unload();
    }
};

int SceneOrbit() {
    PlaceListener({0.0f, 0.0f, 0.0f});
    PlacedTone tone;
    if (!tone.Start({0.0f, 0.0f, 5.0f}, 1.0f, nullptr)) {
        std::fprintf(stderr, "sounddemo: the orbiting cue did not start\n");
        return 1;
    }
    // One turn in 4 s, clockwise seen from above: front, right, behind, left.
    const int steps = 4 * 30;
    // The capture is interleaved stereo, so half its size counts samples per channel. Sound
    // rendered before this point stays out of the measurements.
    const size_t start = Mixer().GetCapture().size() / 2;
    float maxShift = 0.0f;
    for (int i = 0; i <= steps; ++i) {
        // Step 0 is (0, 0, 5) in front, step 30, one second in, is (5, 0, 0) on the right, step 60
        // is behind and step 90 is (-5, 0, 0) on the left. Step 120 closes the circle.
        const float a = 2.0f * float(kPi) * float(i) / float(steps);
        tone.cue->SetPosition({5.0f * std::sin(a), 0.0f, 5.0f * std::cos(a)});
        tone.Step(false);
        maxShift = std::max(maxShift, std::fabs(tone.cue->GetDopplerShift()));
    }
    tone.Stop();
    const auto& c = Mixer().GetCapture();
    const double t0 = double(start) / 48000.0;
    // Each window surrounds the moment the cue passes that side: the right is reached at 1.0 s and
    // measured from 0.5 to 1.5 s. The front is split in two because the turn starts and ends
    // there.
    struct Quarter {
        const char* name;
        double from, to;
        int side;  // -1 left, 1 right, 0 front/behind
    } quarters[] = {{"front", 3.5, 4.0, 0}, {"front/right", 0.0, 0.5, 0}, {"right", 0.5, 1.5, 1},
                    {"behind", 1.5, 2.5, 0}, {"left", 2.5, 3.5, -1}};
    bool ok = true;
    for (const Quarter& q : quarters) {
        const double l = Rms(c, t0 + q.from, t0 + q.to, 0), r = Rms(c, t0 + q.from, t0 + q.to, 1);
        // Near side over far side. The floor of 1e-9 avoids dividing by zero when the far side is
        // silent; two silent channels give 0, which fails.
        const double ratio = q.side > 0 ? r / std::max(l, 1e-9) : q.side < 0 ? l / std::max(r, 1e-9) : 0.0;
        std::printf("orbit %-11s %.1f-%.1f s: L %6.1f dBFS R %6.1f dBFS", q.name, q.from, q.to, Db(l), Db(r));
        if (q.side) std::printf(", %s/%s RMS ratio %.1f", q.side > 0 ? "R" : "L", q.side > 0 ? "L" : "R", ratio);
        std::printf("\n");
        // A ratio of 4 is about 12 dB. The negated test also fails a NaN.
        if (q.side && !(ratio > 4.0)) ok = false;
    }
    std::printf("orbit Doppler: largest |shift| %.5f (a circle has no radial speed)\n", maxShift);
    std::printf("summary: %s\n", ok ? "the tone goes round: right side then left side" : "the orbit differs");
    return ok ? 0 : 1;
}

int SceneOcclusion() {
    // The courtyard: the listener south of the wall, the cue north of it, out of line with the
    // doorway (x 1..2). Three phases of 1.5 s: the wall without its propagation nodes (direct
    // sound through stone), the doorway's path open, the cue moved in line with the doorway.
    ADOcclusionMap wallOnly, courtyard;
    {
        soundbank::OcclusionParts full = soundbank::DemoCourtyardOcclusion();
        soundbank::OcclusionParts bare = full;
        std::vector<soundbank::OccTriangle> t;
        // The wall stands at z 0 in three pieces: left of the doorway, right of it, and a lintel
        // from height 3 to 4. The opening below the lintel is where sound at height 1.5 can pass.
        soundbank::AddWallZ(t, 0.0f, -10.0f, 1.0f, 0.0f, 4.0f, 0);
        soundbank::AddWallZ(t, 0.0f, 2.0f, 10.0f, 0.0f, 4.0f, 0);
        soundbank::AddWallZ(t, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 0);
        bare = soundbank::BuildOcclusionParts(t, {{1, -60.0f}}, {});
        auto load = [](ADOcclusionMap& m, const soundbank::OcclusionParts& p) {
            return m.LoadFromParts(p.header.data(), uint32_t(p.header.size()), p.data.data(), uint32_t(p.data.size()),
                                   p.uiDataVersion, p.graph.data(), uint32_t(p.graph.size()));
        };
        // Both maps are loaded before either is registered, so a refused one ends the scene before
        // the audio manager holds anything.
        if (!load(wallOnly, bare) || !load(courtyard, full) || wallOnly.IsRefused() || courtyard.IsRefused()) {
            std::fprintf(stderr, "sounddemo: the courtyard's occlusion map was refused\n");
            return 1;
        }
    }
    soundbank::Curve curve;
    curve.x = {0, 5, 30};
    curve.y = {0, -10, -60};
    curve.flags = AudioRPCCurveData::kFlag_CutOff;
    curve.cutOff = 40;
    RZAudioRPC rpc(0x77);
    if (!soundbank::LoadChunkBody(rpc, soundbank::RPCBody({curve}), 5001, 1)) {
        std::fprintf(stderr, "sounddemo: the distance curve was refused\n");
        return 1;
    }
    gpAudioMgrPtr->AddOcclusionMap(&wallOnly);
    PlaceListener({-3.0f, 1.5f, -3.0f});
    PlacedTone tone;
    // The straight line to the first position crosses z 0 at x -3.43, inside the left piece of
    // wall. The position in line is farther off, about 12.6 against 7.1, so its gain in level
    // cannot come from being nearer.
    const BUVector3 behind(-4.0f, 1.5f, 4.0f), inLine(7.5f, 1.5f, 4.0f);  // (-3,-3)->(7.5,4) crosses z 0 at x 1.5
    if (!tone.Start(behind, 0.0f, &rpc)) {
        std::fprintf(stderr, "sounddemo: the cue did not start\n");
        return 1;
    }
    const size_t start = Mixer().GetCapture().size() / 2;
    const char* names[] = {"behind the wall", "path through the doorway", "in line with the doorway"};
    float pathLength[3] = {0, 0, 0}, occlusion[3] = {1, 1, 1};
    for (int phase = 0; phase < 3; ++phase) {
        VK_LOG("audio", "occlusion scene: %s", names[phase]);
        if (phase == 1) {
            // The bare wall is taken out before the full courtyard goes in, so the two versions of
            // the same wall are not registered together.
            gpAudioMgrPtr->RemoveOcclusionMap(&wallOnly);
            gpAudioMgrPtr->AddOcclusionMap(&courtyard);
            PlaceListener({-3.0f, 1.5f, -3.01f});  // a listener move recomputes the node distances
        }
        if (phase == 2) tone.cue->SetPosition(inLine);
        if (phase) tone.cue->AddFlags(ADCue::kFlag_Trace);  // the occluders changed: trace again
        // 45 steps of 1/30 s make the 1.5 s of a phase; the measurement below finds each phase in
        // the capture by that length.
        for (int i = 0; i < 45; ++i) tone.Step(true);
        pathLength[phase] = tone.cue->GetPathLength();
        occlusion[phase] = tone.cue->GetOcclusionFactor();
    }
    // The tone is stopped before the curve is unloaded, because its cue was given the curve's
    // address.
    tone.Stop();
    gpAudioMgrPtr->RemoveOcclusionMap(&courtyard);
    rpc.Unload();
    const auto& c = Mixer().GetCapture();
    const double t0 = double(start) / 48000.0;
    double level[3];
    for (int p = 0; p < 3; ++p) {
        // The last second of each phase (the voice's volume ramp settled).
        const double l = Rms(c, t0 + 1.5 * p + 0.5, t0 + 1.5 * p + 1.5, 0), r = Rms(c, t0 + 1.5 * p + 0.5, t0 + 1.5 * p + 1.5, 1);
        // The channels are joined as mean power, so the verdict does not rest on which side the
        // cue is heard from.
        level[p] = Db(std::sqrt((l * l + r * r) / 2));
        std::printf("occlusion %-25s %.1f-%.1f s: L %6.1f dBFS R %6.1f dBFS (path %.2f, occlusion %.4f)\n", names[p],
                    1.5 * p, 1.5 * p + 1.5, Db(l), Db(r), pathLength[p], occlusion[p]);
    }
    // 6 dB is about twice the amplitude. Both later phases are held against the first, not against
    // each other.
    const bool ok = level[1] > level[0] + 6.0 && level[2] > level[0] + 6.0;
    std::printf("summary: %s\n", ok ? "quieter behind the wall, louder once the doorway's path opens"
                                    : "the occlusion differs");
    return ok ? 0 : 1;
}

// Tries four ways of handling one play too many on a single shared resource. Each block sets its
// limits and drops its cues at the end, so the next starts with no instances left over. A failed
// block clears ok but does not stop the later ones.
int SceneLimits() {
    RZAudioSound sound{0x5050};
    {
        soundbank::Sound s;
        s.tracks = {{1, 0, 0, 0, {soundbank::Event{}}}};
        s.tracks[0].events[0].samples = {};
        if (!soundbank::LoadChunkBody(sound, soundbank::SoundBody(s), 5001, 3)) {
            std::fprintf(stderr, "sounddemo: the sound resource was refused\n");
            return 1;
        }
        sound.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2);
    }
    RZAudioCue res{0x6060};
    res.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2);
    res.SetSoundsForTest({&sound}, {1.0f}, 0);
    PlaceListener({0.0f, 0.0f, 0.0f});
    // Cues are held by handle: the audio manager deletes the ones that end during its update.
    auto play = [&](PlayCue3dModes_e mode, const BUVector3* at) -> AudioHandle {
        ADCue* c = new ADCue(gpAudioMgrPtr->NewAudioHandle(), kInvalidResourceHandle, 0xFFFFFFFFu, ~0u, 0xFFFFFFFFu, 0);
        c->SetResourcesForTest(&res, nullptr);
        if (at) c->SetPosition(*at);
        const AudioHandle h = c->GetHandle();
        const int ok = c->Play(mode, 0, false, false, false);
        // A zero from Play is not enough to call the cue refused: one still listed under its
        // handle is kept and its handle returned. An unlisted one has no other owner here, so it
        // is deleted and 0 stands for the refusal.
        if (!ok && gpAudioMgrPtr->GetCueGlobal(h) != c) {
            delete c;
            return 0;
        }
        return h;
    };
    auto live = [](AudioHandle h) { return h ? gpAudioMgrPtr->GetCueGlobal(h) : nullptr; };
    // Looks the cue up first, so a refused play (handle 0) or a cue that has already ended is left
    // alone.
    auto drop = [&](AudioHandle h) {
        if (ADCue* c = live(h)) delete c;
    };
    // A cue the manager no longer lists counts as finished.
    auto state = [&](AudioHandle h) { return live(h) ? live(h)->GetState() : kCueState_Finished; };
    bool ok = true;
    {
        std::printf("limits behaviour 1 (refuse), at most 2: three plays\n");
        res.SetLimitsForTest(1, 2, 0, 0.0f, 0.0f);
        // The declarators run from left to right, so c is the third play, the one over the limit.
        const AudioHandle a = play(kPlayCue_2D, nullptr), b = play(kPlayCue_2D, nullptr), c = play(kPlayCue_2D, nullptr);
        std::printf("  instances %u, third %s\n", res.GetInstanceCount(), c ? "played" : "refused");
        ok = ok && a && b && !c && res.GetInstanceCount() == 2;
        drop(a), drop(b), drop(c);
    }
    {
        std::printf("limits behaviour 2 (wait), at most 1: the second waits, then plays\n");
        res.SetLimitsForTest(2, 1, 0, 0.0f, 0.0f);
        const AudioHandle a = play(kPlayCue_2D, nullptr), b = play(kPlayCue_2D, nullptr);
        const bool waited = b && state(b) == kCueState_WaitingInstance;
        // Ending the first frees the only place. No update runs before the next check, so the
        // waiting cue has to start from the deletion itself.
        drop(a);
        const bool played = b && state(b) == kCueState_Playing;
        std::printf("  second %s, then %s\n", waited ? "waits" : "does not wait", played ? "plays" : "does not play");
        ok = ok && waited && played;
        drop(b);
    }
    {
        std::printf("limits behaviour 3 (replace), at most 1: the first ends\n");
        res.SetLimitsForTest(3, 1, 0, 0.0f, 0.0f);
        const AudioHandle a = play(kPlayCue_2D, nullptr), b = play(kPlayCue_2D, nullptr);
        // The second cue's state and the count are taken now, before the updates below can change
        // them.
        const ADCueState_e sb = state(b);
        const uint32_t instances = res.GetInstanceCount();
        for (int i = 0; i < 3; ++i) gpAudioMgrPtr->UpdateCues(kStepSeconds);  // the replace fade runs out
        const ADCueState_e sa = state(a);
        std::printf("  first %s, second %s, instances %u\n",
                    sa == kCueState_Finished || sa == kCueState_FadingOut ? "ends" : "kept",
                    b && sb != kCueState_Finished ? "plays" : "refused", instances);
        ok = ok && b && sb != kCueState_Finished && instances == 1 && (sa == kCueState_Finished || sa == kCueState_FadingOut);
        drop(a), drop(b);
    }
    {
        std::printf("limits behaviour 4 (virtual), at most 1: the inaudible first becomes virtual\n");
        // The first argument is 20: behaviour 4 in the low three bits and a 2 in the bits above.
        res.SetLimitsForTest(4 | (2u << 3), 1, 0, 0.5f, 0.5f);
        const BUVector3 far(0.0f, 0.0f, 10.0f);
        const AudioHandle a = play(kPlayCue_3D, &far);
        // This has to happen before the second play, which is when the limit chooses what to do
        // with the first.
        if (ADCue* c = live(a)) c->mf3DVolume = 0.0f, c->mfStartTime = -1.0f;  // out of hearing, the oldest
        const AudioHandle b = play(kPlayCue_2D, nullptr);
        const bool virt = state(a) == kCueState_VirtualByCueLimit;
        std::printf("  first %s, instances %u\n", virt ? "virtual" : "not virtual", res.GetInstanceCount());
        drop(b);
        // Called directly because no audio manager update runs in this block. The cue may return
        // through a fade, so fading in counts as back.
        if (ADCue* c = live(a)) c->UpdateSilencedLimitInstance(0.0f);
        const bool back = state(a) == kCueState_FadingIn || state(a) == kCueState_Playing;
        std::printf("  the second gone: the first %s\n", back ? "comes back" : "stays away");
        ok = ok && virt && back;
        drop(a);
    }
    // The cue resource was given the sound's address, so it is unloaded first.
    res.Unload();
    sound.Unload();
    std::printf("summary: %s\n", ok ? "the four behaviours limit as asked" : "a behaviour differs");
    return ok ? 0 : 1;
}

}  // namespace scene3d

using namespace scene3d;

// The names must match those RunScene3D picks from.
bool IsScene3D(const std::string& scene) { return scene == "orbit" || scene == "occlusion" || scene == "limits"; }

int RunScene3D(const std::string& scene, bool trace3D) {
    ADCue::sbTrace3D = trace3D;
    // Any name but the first two runs the limits scene, so callers check with IsScene3D first.
    const int r = scene == "orbit" ? SceneOrbit() : scene == "occlusion" ? SceneOcclusion() : SceneLimits();
    // The switch is a static shared by all cues, so it is turned off again for whatever runs next.
    ADCue::sbTrace3D = false;
    return r;
}
