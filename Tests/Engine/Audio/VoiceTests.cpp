// Voices and the voice manager, rendered through the mixer on the frame clock with the sound
// thread in lock step: chaining without gaps, gains and pitch, silence, pause, bus admission
// and stealing, deletions, and the main thread changing the bus while the sound thread runs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "Engine/Audio/ADAdpcm.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioSample.h"
#include "Engine/Resources/TexResTestEnv.h"
#include "Platform/Os/Log.h"
#include "Platform/Sound/Sound.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/MemorySample.h"
#include "Tools/Lib/soundbank/ToneMeter.h"

namespace {

constexpr double kVoicePi = 3.14159265358979323846;

// A sample resource built in memory: DSP ADPCM of a PCM signal, one or two channels.
class VoiceTestSample : public soundbank::MemorySample {
public:
    VoiceTestSample(const std::vector<int16_t>& pcm, uint32_t rate, uint32_t channels = 1)
        : MemorySample(0x1234, pcm, rate, channels) {}
};

std::vector<int16_t> VoiceSine(double hz, uint32_t rate, double seconds, double amp = 0.5) {
    std::vector<int16_t> v(size_t(seconds * rate));
    for (size_t i = 0; i < v.size(); ++i) v[i] = int16_t(std::lround(amp * 32767 * std::sin(2 * kVoicePi * hz * i / rate)));
    return v;
}

double VoiceTone(const std::vector<float>& x, double hz) { return soundbank::ToneAmplitude(x.data(), x.size(), 1, hz); }

class VoiceTest : public testing::Test {
protected:
    test::TexResEnv res;  // the resource manager the samples enter
    // Samples outlive the voices (the manager is torn down first).
    std::vector<std::unique_ptr<VoiceTestSample>> samples;
    VoiceTestSample& Make(const std::vector<int16_t>& pcm, uint32_t rate, uint32_t channels = 1) {
        samples.push_back(std::make_unique<VoiceTestSample>(pcm, rate, channels));
        return *samples.back();
    }
    void SetUp() override {
        mixer().SetOutputChannels(2);
        mixer().SetCapture(true);
        mixer().ClearCapture();
        ADVoiceImp::SetOutputModeForTest(2);
        mgr = new (guiVoiceMgrBuf) ADVoiceMgr();
        gpVoiceMgrPtr = mgr;
        mgr->SetDeletionClockForTest(&clock);
        ASSERT_TRUE(mgr->Init());
        if (std::getenv("VOICE_LOG")) platform::LogEnableList("voice");
    }
    void TearDown() override {
        mgr->~ADVoiceMgr();
        gpVoiceMgrPtr = nullptr;
        ADVoiceImp::SetOutputModeForTest(0);
        mixer().SetCapture(false);
        mixer().ClearCapture();
    }
    static platform::SoundMixer& mixer() { return platform::SoundGetMixer(); }
    // One game step: the mixer renders `frames` frames (the sound thread handles each), then
    // the manager updates.
    void Step(uint32_t frames = 10) {
        mixer().RenderFrames(frames);
        mgr->Update(float(frames) / 300.0f);
    }
    std::vector<float> Left(size_t from = 0) const {
        std::vector<float> out;
        const auto& c = mixer().GetCapture();
        for (size_t i = from * 2; i < c.size(); i += 2) out.push_back(c[i]);
        return out;
    }
    ADVoice* Play(ADCue* cue, SamplePtr cur, SamplePtr next = {}, bool variation = false, uint32_t priority = 100,
                  ADVoiceType_e type = kVoiceType_Static) {
        ADVoice* v = mgr->CreateVoice(type, cue, 0, 0, priority, false, ~0u, 0.1f, kInvalidMovieHandle);
        v->PlayEvent(false, false, false, variation, 0, cur, next, {}, 0, cur);
        return v;
    }
    ADVoiceMgr* mgr = nullptr;
    uint32_t clock = 0;
};

// The first index from which `part` appears in `whole`, or -1.
long FindRun(const std::vector<float>& whole, const std::vector<int16_t>& part, size_t from = 0) {
    for (size_t i = from; i + part.size() <= whole.size(); ++i) {
        size_t k = 0;
        while (k < part.size() && whole[i + k] == part[k]) ++k;
        if (k == part.size()) return long(i);
    }
    return -1;
}

TEST_F(VoiceTest, ChainedSamplesJoinWithoutGap) {
    VoiceTestSample& a = Make(VoiceSine(440, 48000, 0.25), 48000);
    VoiceTestSample& b = Make(VoiceSine(660, 48000, 0.2), 48000);
    for (bool variation : {false, true}) {
        SCOPED_TRACE(variation ? "two voice sets" : "one voice set");
        mixer().ClearCapture();
        ADVoice* v = Play(nullptr, SPOf(&a), SPOf(&b), variation);
        EXPECT_EQ(v->GetVoiceSetCount(), variation ? 2 : 1);
        for (int i = 0; i < 60; ++i) Step(3);
        const std::vector<float> l = Left();
        const std::vector<int16_t> da = a.Decoded(), db = b.Decoded();
        const long at = FindRun(l, da);
        ASSERT_GE(at, 0);
        // The second sample starts on the sample after the first one's last: no gap, no overlap.
        EXPECT_EQ(FindRun(l, db, size_t(at)), at + long(da.size()));
        EXPECT_EQ(v->GetState(), kVoiceState_Idle);
        EXPECT_EQ(v->GetPlayedSamples(), da.size() + db.size());
        v->Finish(kVoiceState_Released);
        Step(1);
    }
}

// Samples at another rate than the output's sound for more output samples than their own count:
// the switch to the second set waits for the first one's last output sample, no gap, no overlap.
TEST_F(VoiceTest, ChainedSamplesAtAnotherRateJoinWithoutGap) {
    struct Row {
        uint32_t rate;
        float octaves;
    } rows[] = {{32000, 0}, {24000, 0}, {32728, 0}, {32000, 0.5f}, {48000, 0.5f}, {48000, -0.5f}, {32000, -0.3f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.rate << " Hz, " << r.octaves << " octave(s)");
        VoiceTestSample& a = Make(VoiceSine(440, r.rate, 0.25), r.rate);
        VoiceTestSample& b = Make(VoiceSine(660, r.rate, 0.2), r.rate);
        mixer().ClearCapture();
        ADCue cue(5);
        ADVoice* v = Play(&cue, SPOf(&a), SPOf(&b), true);
        v->SetPitchOffset(r.octaves);
        mgr->Update(0);  // the pitch before the voice starts at the first commit
        for (int i = 0; i < 80; ++i) Step(3);
        const std::vector<float> l = Left();
        size_t start = 0, end = l.size();
        while (start < end && l[start] == 0) ++start;
        while (end > start && l[end - 1] == 0) --end;
        const double step = std::pow(2.0, r.octaves) * r.rate / 48000.0;
        const double expected = double(a.GetSampleCount() + b.GetSampleCount()) / step;
        EXPECT_NEAR(double(end - start), expected, 3.0);
        size_t run = 0, longest = 0;
        for (size_t i = start; i < end; ++i) {
            run = l[i] == 0 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        // Both sines cross zero at the join: at most the two samples there are 0.
        EXPECT_LE(longest, 2u);
        EXPECT_EQ(v->GetPlayedSamples(), uint64_t(a.GetSampleCount() + b.GetSampleCount()));
        v->Finish(kVoiceState_Released);
        Step(1);
    }
}

TEST_F(VoiceTest, MonoGainsAndPitchClamps) {
    VoiceTestSample& a = Make(VoiceSine(440, 48000, 0.5), 48000);
    ADCue cue(7);
    ADVoice* v = Play(&cue, SPOf(&a));
    Step(30);
    const auto& c = mixer().GetCapture();
    const std::vector<int16_t> d = a.Decoded();
    // Unpanned mono in stereo: both fronts at 0.707 (volume 1: the gain is 1). The voice starts
    // at the first commit, after the first frame.
    for (size_t i = 0; i < 4000; ++i) {
        ASSERT_EQ(c[2 * (i + 160)], int16_t(std::nearbyint(d[i] * 0.707f))) << i;
        ASSERT_EQ(c[2 * (i + 160) + 1], c[2 * (i + 160)]) << i;
    }
    struct Row {
        float octaves;
        float ratio;
    } rows[] = {{0, 1}, {1, 2}, {3, 2}, {-1, 0.5f}, {-10, 1.0f / 1024}, {-20, 1.0f / 1024}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.octaves);
        v->SetPitchOffset(r.octaves);
        Step(1);
        EXPECT_NEAR(ADVoiceClampRatio(v->GetFrequency() / 48000.0f), r.ratio, 1e-6);
    }
    // At +1 octave the tone is heard an octave up.
    v->SetPitchOffset(1);
    Step(3);
    mixer().ClearCapture();
    Step(15);
    const std::vector<float> l = Left();
    EXPECT_GT(VoiceTone(l, 880), 10 * VoiceTone(l, 440));
    EXPECT_NEAR(ADVoiceGain(0.5f), std::pow(0.5f, 1.660964f), 1e-6);
    float g[4] = {0.2f, 0.3f, 0.4f, 0.5f};
    ADVoiceDownmix(g, 2);
    EXPECT_NEAR(g[0], 0.2f + 0.4f * 0.707f, 1e-6);
    EXPECT_NEAR(g[1], 0.3f + 0.5f * 0.707f, 1e-6);
    EXPECT_EQ(g[2], 0.0f);
    v->Finish(kVoiceState_Released);
}

TEST_F(VoiceTest, SilencePlaceholderAndPause) {
    VoiceTestSample& a = Make(VoiceSine(440, 48000, 0.1), 48000);
    VoiceTestSample& b = Make(VoiceSine(660, 48000, 0.1), 48000);
    ADVoice* v = mgr->CreateVoice(kVoiceType_Static, nullptr, 0, 0, 100, false, ~0u, 0.2f, kInvalidMovieHandle);
    v->PlayEvent(false, false, false, true, 0, SPOf(&a), SPSilence(), {}, 0, SPOf(&a));
    for (int i = 0; i < 60; ++i) {
        Step(3);
        if (v->GetState() == kVoiceState_SilenceWait && SPIsNull(v->GetNextSample())) v->SetNextSample(SPOf(&b));
    }
    const std::vector<float> l = Left();
    const long atA = FindRun(l, a.Decoded()), atB = FindRun(l, b.Decoded());
    ASSERT_GE(atA, 0);
    ASSERT_GT(atB, atA);
    const long gap = atB - (atA + long(a.Decoded().size()));
    // The silence lasts its duration, counted in the frame steps (3 mixer frames = 480 samples).
    EXPECT_GE(gap, long(0.2 * 48000) - 480);
    EXPECT_LE(gap, long(0.2 * 48000) + 960);
    for (long i = atA + long(a.Decoded().size()); i < atB; ++i) ASSERT_EQ(l[i], 0.0f) << i;
    v->Finish(kVoiceState_Released);
    Step(1);

    // Pause and resume: the sample resumes where it stopped.
    mixer().ClearCapture();
    ADVoice* p = Play(nullptr, SPOf(&a));
    Step(6);
    EXPECT_TRUE(p->Pause(true));
    EXPECT_EQ(p->GetState(), kVoiceState_Paused);
    Step(6);
    Step(6);
    p->Pause(false);
    EXPECT_EQ(p->GetState(), kVoiceState_LastSample);
    for (int i = 0; i < 10; ++i) Step(6);
    std::vector<float> heard;
    for (float s : Left()) {
        if (s != 0.0f || !heard.empty()) heard.push_back(s);
    }
    std::vector<float> nonzero;
    for (float s : heard) if (s != 0.0f) nonzero.push_back(s);
    size_t expectNonzero = 0;
    for (int16_t s : a.Decoded()) expectNonzero += s != 0;
    // Every sample heard once: the pause neither dropped nor repeated any.
    EXPECT_NEAR(double(nonzero.size()), double(expectNonzero), 4.0);
    EXPECT_EQ(p->GetPlayedSamples(), a.Decoded().size());
    p->Finish(kVoiceState_Released);

    // A voice paused while its stream header is read resumes in that state.
    ADVoice* s = mgr->CreateVoice(kVoiceType_Stream, nullptr, 0, 0, 1, false, ~0u, 0, kInvalidMovieHandle);
    s->SetState(kVoiceState_StreamOpenPlay);
    s->Pause(true);
    EXPECT_EQ(s->GetState(), kVoiceState_Paused);
    s->Pause(false);
    EXPECT_EQ(s->GetState(), kVoiceState_StreamOpenPlay);
    s->Finish(kVoiceState_Released);
}

TEST_F(VoiceTest, BusAdmissionAndStealing) {
    VoiceTestSample& a = Make(VoiceSine(440, 48000, 2.0), 48000);
    VoiceTestSample& st = Make(VoiceSine(440, 48000, 0.5), 48000, 2);
    std::vector<ADVoice*> voices;
    for (uint32_t i = 0; i < 24; ++i) voices.push_back(Play(nullptr, SPOf(&a), {}, false, 10 + i));
    EXPECT_EQ(mgr->GetFreeNonStreamedSlots(), 0u);
    EXPECT_EQ(mgr->GetFreePlatformVoices(), 0u);
    // The weakest new voice gets nothing.
    ADVoice* weak = Play(nullptr, SPOf(&a), {}, false, 5);
    EXPECT_EQ(weak->GetBusSlot(), -1);
    EXPECT_EQ(weak->GetState(), kVoiceState_Finished);
    // A stronger one stops the lowest priority.
    ADVoice* strong = Play(nullptr, SPOf(&a), {}, false, 200);
    EXPECT_GE(strong->GetBusSlot(), 0);
    EXPECT_EQ(voices[0]->GetState(), kVoiceState_Finished);
    EXPECT_EQ(voices[0]->GetBusSlot(), -1);
    for (size_t i = 1; i < voices.size(); ++i) EXPECT_GE(voices[i]->GetBusSlot(), 0) << i;
    const uint32_t offBus = mgr->GetOffBusCount();
    Step(1);  // finished voices without a cue are deleted in the same update
    EXPECT_EQ(mgr->GetOffBusCount(), offBus - 2);
    for (ADVoice* v : voices) if (v != voices[0]) v->Finish(kVoiceState_Released);
    strong->Finish(kVoiceState_Released);
    Step(1);
    EXPECT_EQ(mgr->GetFreePlatformVoices(), 24u);

    // Stereo takes two platform voices, stereo with two sets four.
    ADVoice* s1 = Play(nullptr, SPOf(&st));
    EXPECT_EQ(s1->GetPlatformVoiceCount(), 2u);
    ADVoice* s2 = Play(nullptr, SPOf(&st), SPOf(&st), true);
    EXPECT_EQ(s2->GetPlatformVoiceCount(), 4u);
    EXPECT_EQ(mgr->GetFreePlatformVoices(), 18u);
    s1->Finish(kVoiceState_Released);
    s2->Finish(kVoiceState_Released);
    Step(1);
}

TEST_F(VoiceTest, StreamedVoicesDisplaceOnlyStreamVoicesAndWaitForDeletion) {
    std::vector<ADVoice*> streams;
    ADVoice* multi = mgr->CreateVoice(kVoiceType_MultiStream, nullptr, 0, 0, 1, false, ~0u, 0, kInvalidMovieHandle);
    ASSERT_GE(mgr->AddVoiceToHardwareBus(multi, 1), 0);
    multi->SetState(kVoiceState_Playing);
    for (uint32_t i = 0; i < 15; ++i) {
        ADVoice* v = mgr->CreateVoice(kVoiceType_Stream, nullptr, 0, 0, 50 + i, false, ~0u, 0, kInvalidMovieHandle);
        ASSERT_GE(mgr->AddVoiceToHardwareBus(v, 1), 0);
        v->SetState(kVoiceState_Playing);
        streams.push_back(v);
    }
    ADVoice* stat = mgr->CreateVoice(kVoiceType_Static, nullptr, 0, 0, 0, false, ~0u, 0, kInvalidMovieHandle);
    ASSERT_GE(mgr->AddVoiceToHardwareBus(stat, 1), 0);
    stat->SetState(kVoiceState_Playing);
    EXPECT_EQ(mgr->GetFreeStreamedSlots(), 0u);
    ADVoice* v17 = mgr->CreateVoice(kVoiceType_Stream, nullptr, 0, 0, 100, false, ~0u, 0, kInvalidMovieHandle);
    EXPECT_GE(mgr->AddVoiceToHardwareBus(v17, 1), 0);
    EXPECT_EQ(streams[0]->GetState(), kVoiceState_Finished);  // the lowest stream voice
    EXPECT_GE(multi->GetBusSlot(), 0);
    EXPECT_GE(stat->GetBusSlot(), 0);
    // The stopped stream voice is deleted only once the render count has advanced by two.
    clock = 10;
    Step(1);
    EXPECT_EQ(mgr->GetDeletionCount(), 1u);
    clock = 11;
    Step(1);
    EXPECT_EQ(mgr->GetDeletionCount(), 1u);
    clock = 12;
    Step(1);
    EXPECT_EQ(mgr->GetDeletionCount(), 0u);
    EXPECT_EQ(ADVoiceMgr::CompareVoices(kFreeType_Kind, streams[1], stat), 0u);
    EXPECT_EQ(ADVoiceMgr::CompareVoices(kFreeType_None, streams[1], stat), 1u);
    EXPECT_EQ(ADVoiceMgr::CompareVoices(kFreeType_Priority, streams[1], stat), 0u);
}

TEST_F(VoiceTest, MainThreadChangesTheBusWhileTheSoundThreadRuns) {
    VoiceTestSample& a = Make(VoiceSine(300, 48000, 0.05), 48000);
    VoiceTestSample& b = Make(VoiceSine(500, 48000, 0.03), 48000);
    uint32_t seed = 1;
    auto rnd = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    std::vector<ADVoice*> live;
    mixer().SetCapture(false);
    for (int f = 0; f < 1000; ++f) {
        const uint32_t r = rnd() % 4;
        if (r == 0) live.push_back(Play(nullptr, SPOf(&a), SPOf(&b), rnd() % 2 == 0, rnd() % 50));
        if (r == 1 && !live.empty()) {
            const size_t i = rnd() % live.size();
            live[i]->Finish(kVoiceState_Released);
            live.erase(live.begin() + long(i));
        }
        Step(10);
        // Voices that stopped by themselves are released by their owner.
        for (size_t i = 0; i < live.size();) {
            const ADVoiceState_e s = live[i]->GetState();
            if (s == kVoiceState_Idle || s == kVoiceState_Finished) {
                live[i]->Finish(kVoiceState_Released);
                live.erase(live.begin() + long(i));
            } else {
                ++i;
            }
        }
    }
    EXPECT_EQ(mixer().GetFramesRendered() >= 10000u, true);
    for (ADVoice* v : live) v->Finish(kVoiceState_Released);
    Step(1);
    EXPECT_EQ(mgr->GetFreePlatformVoices(), 24u);
}

}  // namespace

#include <filesystem>

#include "Platform/Sound/SoundWav.h"

namespace {

// Sections written as a WAV in the test's own directory: 1 s of 440 Hz,
// 1 s an octave up (880 Hz), 0.5 s panned hard left then 0.5 s hard right, two chained samples
// (440 then 660 Hz, 0.5 s each), 0.5 s of silence. Each section's level and tone are measured.
TEST_F(VoiceTest, ScenesWrittenAsWav) {
    const testsupport::TestTempDir temp("VoiceTest");
    ASSERT_FALSE(temp.Path().empty());
    const std::filesystem::path dir = temp.Path();
    platform::SoundWavWriter wav;
    std::string error;
    ASSERT_TRUE(wav.Open((dir / "voices.wav").string(), 2, &error)) << error;
    mixer().AddSink(&wav);
    VoiceTestSample& tone = Make(VoiceSine(440, 32000, 1.0), 32000);
    VoiceTestSample& half = Make(VoiceSine(440, 32000, 0.5), 32000);
    VoiceTestSample& high = Make(VoiceSine(660, 32000, 0.5), 32000);
    ADCue cue(9);
    auto run = [&](ADVoice* v, int steps) {
        for (int i = 0; i < steps; ++i) Step(10);
        v->Finish(kVoiceState_Released);
        Step(10);  // one step of nothing between sections
    };
    run(Play(&cue, SPOf(&tone)), 30);
    ADVoice* up = Play(&cue, SPOf(&tone));
    up->SetPitchOffset(1);
    run(up, 15);  // 880 Hz: the second lasts half as long
    ADVoice* left = Play(&cue, SPOf(&half));
    left->Set2DVoiceParams(0, 1, 0);
    run(left, 15);
    ADVoice* right = Play(&cue, SPOf(&half));
    right->Set2DVoiceParams(0, 0, 1);
    run(right, 15);
    run(Play(&cue, SPOf(&half), SPOf(&high), true), 30);
    for (int i = 0; i < 15; ++i) Step(10);
    mixer().RemoveSink(&wav);
    ASSERT_TRUE(wav.Close());

    // Sections by output time (seconds), measured on the capture.
    const auto& c = mixer().GetCapture();
    auto section = [&](double t0, double t1, uint32_t ch) {
        std::vector<float> x;
        for (size_t i = size_t(t0 * 48000); i < size_t(t1 * 48000) && 2 * i + ch < c.size(); ++i) x.push_back(c[2 * i + ch]);
        return x;
    };
    auto rms = [](const std::vector<float>& x) {
        double s = 0;
        for (float v : x) s += double(v) * v;
        return x.empty() ? 0.0 : std::sqrt(s / x.size());
    };
    const double full = 0.5 * 32767 * 0.707 / std::sqrt(2.0);  // half-scale sine, mono in stereo
    struct Row {
        const char* name;
        double t0, t1, hz, rmsL, rmsR;
    } rows[] = {{"sine", 0.1, 0.9, 440, full, full},     {"pitch", 1.2, 1.5, 880, full, full},
                {"left", 1.8, 2.0, 440, full, 0},        {"right", 2.4, 2.6, 440, 0, full},
                {"chain a", 2.8, 3.1, 440, full, full}, {"chain b", 3.4, 3.6, 660, full, full},
                {"silence", 4.0, 4.4, 440, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<float> l = section(r.t0, r.t1, 0), rr = section(r.t0, r.t1, 1);
        EXPECT_NEAR(rms(l), r.rmsL, 0.02 * full + 1);
        EXPECT_NEAR(rms(rr), r.rmsR, 0.02 * full + 1);
        const std::vector<float>& loud = r.rmsL > 0 ? l : rr;
        if (r.rmsL > 0 || r.rmsR > 0) EXPECT_GT(VoiceTone(loud, r.hz) / std::sqrt(2.0), 0.97 * rms(loud));
    }
}

}  // namespace

namespace {

// An immediate forced change replaces the chain at once; silencing frees the platform voices and
// un-silencing plays the current sample again.
TEST_F(VoiceTest, ForcedChangeAndSilence) {
    VoiceTestSample& a = Make(VoiceSine(440, 48000, 0.5), 48000);
    VoiceTestSample& b = Make(VoiceSine(660, 48000, 0.2), 48000);
    VoiceTestSample& c = Make(VoiceSine(880, 48000, 0.1), 48000);
    ADVoice* v = Play(nullptr, SPOf(&a), SPOf(&b), true);
    Step(10);
    v->ForceChangeSample(&c, true);
    EXPECT_EQ(v->GetNextSample().p, &c);
    for (int i = 0; i < 20; ++i) Step(3);
    const std::vector<float> l = Left();
    EXPECT_GE(FindRun(l, c.Decoded()), 0);
    EXPECT_LT(FindRun(l, b.Decoded()), 0);
    EXPECT_TRUE(v->EndOfSound() || v->GetState() == kVoiceState_Idle);
    v->Finish(kVoiceState_Released);

    ADVoice* s = Play(nullptr, SPOf(&a));
    Step(3);
    EXPECT_EQ(mgr->GetFreePlatformVoices(), 23u);
    s->SetSilent(true, false);
    EXPECT_EQ(s->GetState(), kVoiceState_Virtual);
    EXPECT_EQ(mgr->GetFreePlatformVoices(), 24u);
    s->SetSilent(false, false);
    EXPECT_EQ(mgr->GetFreePlatformVoices(), 23u);
    EXPECT_NE(s->GetState(), kVoiceState_Virtual);
    EXPECT_FALSE(s->HasResourceToBeDeleted());
    s->Finish(kVoiceState_Released);
    Step(1);
}

}  // namespace

namespace {

// Fed voices: DSP ADPCM per channel or interleaved PCM16, fed in 8 KB blocks while the voice
// asks for data, plays the whole signal without a gap.
TEST_F(VoiceTest, FedVoicePlaysWhatItIsFedWithoutGap) {
    const std::vector<int16_t> pcm = VoiceSine(440, 48000, 1.0);
    ADDspAdpcmHeader header;
    const std::vector<uint8_t> adpcm = soundbank::EncodeAdpcm(pcm, 48000, header);
    std::vector<int16_t> decoded(pcm.size());
    {
        int16_t h1 = header.iHist1, h2 = header.iHist2;
        ADDecodeDspAdpcm(adpcm.data(), uint32_t(adpcm.size()), uint32_t(pcm.size()), header.aiCoefs, h1, h2, decoded.data());
    }
    ADIndirectSource src;
    src.pHeaders = &header;
    src.uiChannels = 1;
    ADVoice* v = mgr->CreateVoice(kVoiceType_Indirect, nullptr, 0, 0, 100, false, ~0u, 0, kInvalidMovieHandle);
    v->PlayEvent(false, false, false, false, 0, SPOfIndirect(&src), {}, {}, 0, SPOfIndirect(&src));
    EXPECT_EQ(v->GetState(), kVoiceState_StreamFillPlay);
    size_t fed = 0;
    uint32_t blocks = 0;
    for (int step = 0; step < 200 && v->GetState() != kVoiceState_Idle; ++step) {
        while (fed < adpcm.size() && v->IsDataNeeded()) {
            const uint32_t n = uint32_t(std::min<size_t>(ADVoiceIndirectState::kBufferBytes, adpcm.size() - fed));
            blocks = v->SubmitWavData(adpcm.data() + fed, n);
            fed += n;
        }
        if (fed == adpcm.size() && v->GetState() == kVoiceState_Playing) v->SetState(kVoiceState_LastSample);
        Step(3);
    }
    EXPECT_EQ(blocks, uint32_t((adpcm.size() + 8191) / 8192));
    EXPECT_EQ(v->GetState(), kVoiceState_Idle);
    const std::vector<float> l = Left();
    const long at = FindRun(l, decoded);
    EXPECT_GE(at, 0);
    v->Finish(kVoiceState_Released);
    Step(1);

    // Interleaved stereo PCM on one platform voice: left and right as fed.
    mixer().ClearCapture();
    const std::vector<int16_t> left = VoiceSine(440, 48000, 0.3), right = VoiceSine(660, 48000, 0.3);
    std::vector<int16_t> inter;
    for (size_t i = 0; i < left.size(); ++i) inter.push_back(left[i]), inter.push_back(right[i]);
    ADIndirectPcmInfo info{uint32_t(left.size()), 0, 48000};
    ADIndirectSource psrc;
    psrc.pHeaders = &info;
    psrc.uiFlags = ADIndirectSource::kFlag_Pcm;
    psrc.uiChannels = 2;
    ADVoice* p = mgr->CreateVoice(kVoiceType_Indirect, nullptr, 0, 0, 100, false, ~0u, 0, kInvalidMovieHandle);
    p->PlayEvent(false, false, false, false, 0, SPOfIndirect(&psrc), {}, {}, 0, SPOfIndirect(&psrc));
    EXPECT_EQ(p->GetPlatformVoiceCount(), 1u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(inter.data());
    const size_t total = inter.size() * 2;
    fed = 0;
    for (int step = 0; step < 200 && p->GetState() != kVoiceState_Idle; ++step) {
        while (fed < total && p->IsDataNeeded()) {
            const uint32_t n = uint32_t(std::min<size_t>(8192, total - fed));
            p->SubmitWavData(bytes + fed, n);
            fed += n;
        }
        if (fed == total && p->GetState() == kVoiceState_Playing) p->SetState(kVoiceState_LastSample);
        Step(3);
    }
    const auto& c = mixer().GetCapture();
    std::vector<float> capL, capR;
    for (size_t i = 0; i + 1 < c.size(); i += 2) capL.push_back(c[i]), capR.push_back(c[i + 1]);
    const long atL = FindRun(capL, left), atR = FindRun(capR, right);
    EXPECT_GE(atL, 0);
    EXPECT_EQ(atR, atL);
    p->Finish(kVoiceState_Released);
    Step(1);
}

TEST_F(VoiceTest, FedVoiceWithThreeQueuedBuffersNeedsNoData) {
    const std::vector<int16_t> pcm = VoiceSine(440, 48000, 0.2);
    ADDspAdpcmHeader header;
    const std::vector<uint8_t> adpcm = soundbank::EncodeAdpcm(pcm, 48000, header);
    ADIndirectSource src;
    src.pHeaders = &header;
    ADVoice* v = mgr->CreateVoice(kVoiceType_Indirect, nullptr, 0, 0, 100, false, ~0u, 0, kInvalidMovieHandle);
    v->PlayEvent(false, false, false, true, 0, SPOfIndirect(&src), {}, {}, 0, SPOfIndirect(&src));
    EXPECT_TRUE(v->IsDataNeeded());
    EXPECT_EQ(v->SubmitWavData(adpcm.data(), 800), 1u);
    EXPECT_EQ(v->SubmitWavData(adpcm.data() + 800, 800), 2u);
    EXPECT_TRUE(v->IsDataNeeded());
    EXPECT_EQ(v->SubmitWavData(adpcm.data() + 1600, 800), 3u);
    EXPECT_FALSE(v->IsDataNeeded());
    // A fourth block has no free buffer; too much or no data is refused too.
    EXPECT_EQ(v->SubmitWavData(adpcm.data() + 2400, 800), 3u);
    EXPECT_EQ(v->SubmitWavData(adpcm.data(), 0), 3u);
    std::vector<uint8_t> big(8193);
    EXPECT_EQ(v->SubmitWavData(big.data(), uint32_t(big.size())), 3u);
    // Once the first has played (800 bytes: 1,400 samples), data is needed again.
    mixer().ClearCapture();
    for (int i = 0; i < 4; ++i) Step(3);
    EXPECT_FALSE(v->IsDataNeeded());  // 1,280 samples played since the start at the first commit
    Step(3);
    EXPECT_TRUE(v->IsDataNeeded());
    EXPECT_EQ(v->SubmitWavData(adpcm.data() + 2400, 800), 4u);
    v->Finish(kVoiceState_Released);
    Step(1);
}

}  // namespace
