// voicedemo --wav FILE [--scene all|sine|pitch|pan|chain|pause|silence|steal]: samples played
// straight on voices through the voice manager and the software mixer, rendered on a frame
// clock of its own (ten mixer frames a step) into a 48 kHz stereo WAV. The voice lines
// (states, buffers, bus, steals) go to the `voice` channel (on by default); each scene's section
// of the output is measured and summarised: its dominant tone and its level per channel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Engine/Audio/ADAdpcm.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioSample.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"
#include "Platform/Sound/Sound.h"
#include "Platform/Sound/SoundWav.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/MemorySample.h"
#include "Tools/Lib/soundbank/ToneMeter.h"

namespace {

constexpr uint32_t kRate = 32000;  // the demo samples' rate
constexpr uint32_t kStep = 10;     // mixer frames a step (1/30 s)

const char kUsage[] =
    "usage: voicedemo --wav FILE [--scene all|sine|pitch|pan|chain|pause|silence|steal] [--log CHANNELS]\n"
    "Plays samples on voices through the software mixer (frame clock) into a 48 kHz stereo WAV.\n";

// A sample resource made in memory: DSP ADPCM of a generated signal.
class DemoSample : public soundbank::MemorySample {
public:
    DemoSample(uint32_t crc, const std::vector<int16_t>& pcm) : MemorySample(crc, pcm, kRate) {}
};

struct Section {
    std::string name;
    uint64_t from = 0, to = 0;  // output samples
    double expectHz = 0;        // 0: the section should be exact silence
};

class Demo {
public:
    explicit Demo(platform::SoundMixer& m) : mixer(m) {}
    platform::SoundMixer& mixer;
    ADVoiceMgr* mgr = nullptr;
    std::vector<std::unique_ptr<DemoSample>> samples;
    std::vector<Section> sections;

    DemoSample* Make(const char* name, const std::vector<int16_t>& pcm) {
        samples.push_back(std::make_unique<DemoSample>(soundbank::Crc(name), pcm));
        return samples.back().get();
    }
    uint64_t Now() const { return mixer.GetFramesRendered() * platform::kSoundFrameSamples; }
    void Step(uint32_t n = 1) {
        for (uint32_t i = 0; i < n; ++i) {
            mixer.RenderFrames(kStep);
            mgr->Update(float(kStep) / float(platform::kSoundFramesPerSecond));
        }
    }
    // The voices' owner: a cue at full volume (mono voices sound at 0.707 on each front speaker).
    ADCue cue{9};
    ADVoice* Play(SamplePtr cur, SamplePtr next = {}, bool twoSets = false, uint32_t priority = 100, float silence = 0.1f,
                  bool owned = true) {
        ADVoice* v = mgr->CreateVoice(kVoiceType_Static, owned ? &cue : nullptr, 0, 0, priority, false, ~0u, silence, kInvalidMovieHandle);
        v->PlayEvent(false, false, false, twoSets, 0, cur, next, {}, 0, cur);
        return v;
    }
    void Release(ADVoice* v) {
        v->Finish(kVoiceState_Released);
        Step();
    }
    // Steps until the voice stopped by itself (at most `limit` steps).
    void RunOut(ADVoice* v, uint32_t limit = 300) {
        for (uint32_t i = 0; i < limit; ++i) {
            const ADVoiceState_e s = v->GetState();
            if (s == kVoiceState_Idle || s == kVoiceState_Finished) break;
            Step();
        }
    }
    void Mark(const char* name, uint64_t from, double hz) {
        sections.push_back({name, from, Now(), hz});
        std::printf("scene %s: %.3f s to %.3f s\n", name, double(from) / 48000.0, double(Now()) / 48000.0);
    }

    void Sine() {
        DemoSample* s = Make("DemoTone440", soundbank::Sine(440, 1.0f, kRate, 0.5f));
        const uint64_t t = Now();
        ADVoice* v = Play(SPOf(s));
        RunOut(v);
        Mark("sine", t, 440);
        Release(v);
    }
    void Pitch() {
        DemoSample* s = Make("DemoTone440Long", soundbank::Sine(440, 2.0f, kRate, 0.5f));
        const uint64_t t = Now();
        ADVoice* v = Play(SPOf(s));
        v->SetPitchOffset(1.0f);  // an octave up: 880 Hz, the 2 s sample lasts 1 s
        RunOut(v);
        Mark("pitch", t, 880);
        Release(v);
    }
    void Pan() {
        DemoSample* s = Make("DemoTone440Half", soundbank::Sine(440, 0.5f, kRate, 0.5f));
        for (int side = 0; side < 2; ++side) {
            const uint64_t t = Now();
            ADVoice* v = Play(SPOf(s));
            v->Set2DVoiceParams(0, side == 0 ? 1.0f : 0.0f, side == 0 ? 0.0f : 1.0f);
            RunOut(v);
            Mark(side == 0 ? "pan left" : "pan right", t, 440);
            Release(v);
        }
    }
    void Chain() {
        DemoSample* a = Make("DemoChainA", soundbank::Sine(440, 0.5f, kRate, 0.5f));
        DemoSample* b = Make("DemoChainB", soundbank::Sine(660, 0.5f, kRate, 0.5f));
        const uint64_t t = Now();
        ADVoice* v = Play(SPOf(a), SPOf(b), true);
        RunOut(v);
        // The join: the two tones meet with no gap (the longest run of zeros near it is printed).
        Mark("chain", t, 0);
        sections.back().expectHz = -1;  // two tones: measured in halves
        Release(v);
    }
    void Pause() {
        DemoSample* s = Make("DemoPause", soundbank::Sine(440, 0.6f, kRate, 0.5f));
        const uint64_t t = Now();
        ADVoice* v = Play(SPOf(s));
        Step(6);
        v->Pause(true);
        std::printf("scene pause: paused at %.3f s\n", double(Now()) / 48000.0);
        Step(6);
        v->Pause(false);
        std::printf("scene pause: resumed at %.3f s\n", double(Now()) / 48000.0);
        RunOut(v);
        Mark("pause", t, 440);
        std::printf("scene pause: %llu of %u samples played\n", static_cast<unsigned long long>(v->GetPlayedSamples()),
                    s->GetSampleCount());
        Release(v);
    }
    void Silence() {
        const uint64_t t = Now();
        ADVoice* v = Play(SPSilence(), {}, false, 100, 0.5f);
        RunOut(v);
        Mark("silence", t, 0);
        Release(v);
    }
    void Steal() {
        DemoSample* s = Make("DemoStealTone", soundbank::Sine(220, 1.0f, kRate, 0.01f));
        DemoSample* loud = Make("DemoStealLoud", soundbank::Sine(550, 0.5f, kRate, 0.5f));
        const uint64_t t = Now();
        std::vector<ADVoice*> voices;
        for (uint32_t i = 0; i < ADVoiceMgrBC::kPlatformVoices; ++i) voices.push_back(Play(SPOf(s), {}, false, 10 + i, 0.1f, false));
        Step(3);
        std::printf("scene steal: %u platform voices free with 24 voices playing\n", mgr->GetFreePlatformVoices());
        ADVoice* weak = Play(SPOf(loud), {}, false, 5, 0.1f, false);
        std::printf("scene steal: a 25th voice weaker than all gets bus slot %d\n", weak->GetBusSlot());
        ADVoice* strong = Play(SPOf(loud), {}, false, 200, 0.1f, false);
        std::printf("scene steal: a 25th voice of priority 200 gets bus slot %d; the priority-10 voice is %s\n",
                    strong->GetBusSlot(), voices[0]->GetBusSlot() < 0 ? "stopped" : "still playing");
        (void)weak;
        RunOut(strong);
        Mark("steal", t, 550);
        // The stopped voices (the stolen one, the refused one) were finished without an owner:
        // the manager deleted them.
        for (ADVoice* v : voices) {
            if (v != voices[0]) v->Finish(kVoiceState_Released);
        }
        Release(strong);
    }
};

double Rms(const std::vector<float>& x) {
    double s = 0;
    for (float v : x) s += double(v) * v;
    return x.empty() ? 0.0 : std::sqrt(s / double(x.size()));
}

// Amplitude of the tone at `hz` (Goertzel), as a sine's peak.
double ToneAt(const std::vector<float>& x, double hz) { return soundbank::ToneAmplitude(x.data(), x.size(), 1, hz); }

// The dominant frequency between 50 and 4,000 Hz: the strongest 5 Hz step, refined to 0.1 Hz.
double PeakHz(const std::vector<float>& x) {
    double best = 0, bestHz = 0;
    for (double hz = 50; hz <= 4000; hz += 5) {
        const double a = ToneAt(x, hz);
        if (a > best) best = a, bestHz = hz;
    }
    const double coarse = bestHz;
    for (double hz = coarse - 5; hz <= coarse + 5; hz += 0.1) {
        const double a = ToneAt(x, hz);
        if (a > best) best = a, bestHz = hz;
    }
    return bestHz;
}

std::string Db(double rms) {
    char b[32];
    if (rms <= 0) return "-inf dBFS";
    std::snprintf(b, sizeof(b), "%.1f dBFS", 20 * std::log10(rms / 32768.0));
    return b;
}

// Prints a summary per section from the capture; false when a section misses what it shows.
bool Summarise(const Demo& d, const std::vector<int16_t>& cap) {
    bool ok = true;
    auto channel = [&](uint64_t a, uint64_t b, int c) {
        std::vector<float> x;
        for (uint64_t i = a; i < b && 2 * i + 1 < cap.size(); ++i) x.push_back(cap[2 * i + uint64_t(c)]);
        return x;
    };
    for (const Section& s : d.sections) {
        // The middle of the section (the edges hold the start at the commit and the tail).
        const uint64_t len = s.to - s.from, a = s.from + len / 10, b = s.to - len / 10;
        std::vector<float> l = channel(a, b, 0), r = channel(a, b, 1);
        const std::vector<float>& loud = Rms(l) >= Rms(r) ? l : r;
        if (s.expectHz < 0) {
            // Chain: each half and the join.
            const uint64_t mid = (s.from + s.to) / 2;
            const double h1 = PeakHz(channel(s.from + len / 10, mid - len / 10, 0));
            const double h2 = PeakHz(channel(mid + len / 10, s.to - len / 10, 0));
            std::vector<float> all = channel(s.from, s.to, 0);
            size_t start = 0, end = 0;
            while (start < all.size() && all[start] == 0) ++start;
            end = all.size();
            while (end > start && all[end - 1] == 0) --end;
            size_t run = 0, longest = 0;
            for (size_t i = start; i < end; ++i) run = all[i] == 0 ? run + 1 : 0, longest = run > longest ? run : longest;
            // Two 0.5 s samples: 48,000 output samples (one either way: the last one's tail).
            const bool joined = longest <= 2 && end - start >= 47998 && end - start <= 48002;
            std::printf("section chain: %.1f Hz then %.1f Hz, %zu samples sounding, longest zero run inside %zu: %s\n", h1,
                        h2, end - start, longest, joined ? "no gap at the join" : "a gap at the join");
            ok = ok && std::fabs(h1 - 440) < 5 && std::fabs(h2 - 660) < 5 && joined;
            continue;
        }
        if (s.expectHz == 0) {
            size_t nonzero = 0;
            for (float v : channel(s.from, s.to, 0)) nonzero += v != 0;
            for (float v : channel(s.from, s.to, 1)) nonzero += v != 0;
            std::printf("section %s: %.3f s, %zu non-zero samples (exact silence: %s)\n", s.name.c_str(),
                        double(s.to - s.from) / 48000.0, nonzero, nonzero == 0 ? "yes" : "no");
            ok = ok && nonzero == 0;
            continue;
        }
        const double hz = PeakHz(loud);
        std::printf("section %s: %.1f Hz rms L %s R %s\n", s.name.c_str(), hz, Db(Rms(l)).c_str(), Db(Rms(r)).c_str());
        ok = ok && std::fabs(hz - s.expectHz) < 0.01 * s.expectHz + 1;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string wavPath, scene = "all", log;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        std::string* target = a == "--wav" ? &wavPath : a == "--scene" ? &scene : a == "--log" ? &log : nullptr;
        if (!target || i + 1 >= argc) {
            std::fprintf(stderr, "voicedemo: %s '%s'\n%s", target ? "a value is missing after" : "unknown argument",
                         a.c_str(), kUsage);
            return 2;
        }
        *target = argv[++i];
    }
    const char* const kScenes[] = {"all", "sine", "pitch", "pan", "chain", "pause", "silence", "steal"};
    bool known = false;
    for (const char* s : kScenes) known = known || scene == s;
    if (!known) {
        std::fprintf(stderr, "voicedemo: unknown scene '%s'\n%s", scene.c_str(), kUsage);
        return 2;
    }
    if (wavPath.empty()) {
        std::fprintf(stderr, "voicedemo: --wav FILE is required\n%s", kUsage);
        return 2;
    }
    // Without --log its own channel is on, quietly (the demo's output is those lines).
    if (log.empty()) platform::LogSetEnabled("voice", true);
    else platform::LogEnableList(log.c_str());
    platform::SoundMixer& mixer = platform::SoundGetMixer();
    mixer.SetOutputChannels(2);
    mixer.SetCapture(true);
    ADVoiceImp::SetOutputModeForTest(2);
    platform::SoundWavWriter wav;
    std::string error;
    if (!wav.Open(wavPath, 2, &error)) {
        std::fprintf(stderr, "voicedemo: %s\n", error.c_str());
        return 1;
    }
    mixer.AddSink(&wav);
    gpResourceMgrPtr = new RZResourceMgr();
    Demo d(mixer);
    d.mgr = new (guiVoiceMgrBuf) ADVoiceMgr();
    gpVoiceMgrPtr = d.mgr;
    uint32_t renderClock = 0;
    d.mgr->SetDeletionClockForTest(&renderClock);
    if (!d.mgr->Init()) {
        std::fprintf(stderr, "voicedemo: the voice manager did not start\n");
        return 1;
    }
    auto want = [&](const char* s) { return scene == "all" || scene == s; };
    if (want("sine")) d.Sine(), d.Step(3);
    if (want("pitch")) d.Pitch(), d.Step(3);
    if (want("pan")) d.Pan(), d.Step(3);
    if (want("chain")) d.Chain(), d.Step(3);
    if (want("pause")) d.Pause(), d.Step(3);
    if (want("silence")) d.Silence(), d.Step(3);
    if (want("steal")) d.Steal(), d.Step(3);
    for (int i = 0; i < 4; ++i) renderClock += 1, d.Step();
    d.mgr->~ADVoiceMgr();
    gpVoiceMgrPtr = nullptr;
    mixer.RemoveSink(&wav);
    const bool written = wav.Close();
    const bool ok = Summarise(d, mixer.GetCapture());
    std::printf("wrote %s: %.3f s, 48000 Hz, 2 channels\n", wavPath.c_str(), double(wav.GetFramesWritten()) / 48000.0);
    d.samples.clear();
    delete gpResourceMgrPtr;
    gpResourceMgrPtr = nullptr;
    if (!written) {
        std::fprintf(stderr, "voicedemo: %s could not be written whole\n", wavPath.c_str());
        return 1;
    }
    std::printf("summary: %s\n", ok ? "every section as expected" : "a section differs from what it shows");
    return ok ? 0 : 1;
}
