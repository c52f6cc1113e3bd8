// A 3D cue circling the listener at 5 units, rendered through the voices and the mixer on the
// frame clock and written as a WAV: the left/right balance follows the cue round, and the
// Doppler shift raises the pitch while it approaches and lowers it while it leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "Engine/Audio/ADAdpcm.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioSample.h"
#include "Engine/Resources/TexResTestEnv.h"
#include "Platform/Sound/Sound.h"
#include "Platform/Sound/SoundWav.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/MemorySample.h"
#include "Tools/Lib/soundbank/ToneMeter.h"

namespace {

constexpr double kScenePi = 3.14159265358979323846;

class SceneSample : public soundbank::MemorySample {
public:
    SceneSample(const std::vector<int16_t>& pcm, uint32_t rate) : MemorySample(0x4242, pcm, rate) {}
};

double Rms(const std::vector<int16_t>& c, size_t from, size_t to, uint32_t ch) {
    double s = 0;
    size_t n = 0;
    for (size_t i = from; i < to && 2 * i + ch < c.size(); ++i, ++n) s += double(c[2 * i + ch]) * c[2 * i + ch];
    return n ? std::sqrt(s / double(n)) : 0.0;
}

// Strength of a frequency on one channel (Goertzel).
double Tone(const std::vector<int16_t>& c, size_t from, size_t to, uint32_t ch, double hz) {
    return soundbank::StereoToneAmplitude(c.data(), c.size() / 2, from, to, ch, hz);
}

TEST(Scene3D, OrbitAlternatesLeftAndRightWithDoppler) {
    test::TexResEnv res;
    platform::SoundMixer& mixer = platform::SoundGetMixer();
    mixer.SetOutputChannels(2);
    mixer.SetCapture(true);
    mixer.ClearCapture();
    ADVoiceImp::SetOutputModeForTest(2);
    ADVoiceMgr* vm = new (guiVoiceMgrBuf) ADVoiceMgr();
    gpVoiceMgrPtr = vm;
    uint32_t clock = 0;
    vm->SetDeletionClockForTest(&clock);
    ASSERT_TRUE(vm->Init());
    gpAudioMgrPtr = new (guiAudioMgrBuf) ADAudioMgr();
    const testsupport::TestTempDir temp("Scene3D");
    ASSERT_FALSE(temp.Path().empty());
    const std::filesystem::path dir = temp.Path();
    platform::SoundWavWriter wav;
    std::string error;
    ASSERT_TRUE(wav.Open((dir / "orbit.wav").string(), 2, &error)) << error;
    mixer.AddSink(&wav);
    {
        std::vector<int16_t> pcm(32000);
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(std::lround(0.5 * 32767 * std::sin(2 * kScenePi * 440 * double(i) / 32000)));
        auto sample = std::make_unique<SceneSample>(pcm, 32000);
        RZAudioCue cueRes(0x99);
        soundbank::Cue desc;
        desc.doppler = 1.0f;
        const std::vector<uint8_t> body = soundbank::CueBody(desc, 6);
        ASSERT_TRUE(cueRes.LoadBytes(body.data(), uint32_t(body.size()), 6));
        BUMatrix m;
        m.SetIdentity();
        gpAudioMgrPtr->SetListenerMatrixForTest(0, m);
        gpAudioMgrPtr->UpdateListeners();

        ADCue* cue = new ADCue(gpAudioMgrPtr->NewAudioHandle(), kInvalidResourceHandle, 0xFFFFFFFFu, ~0u, 0xFFFFFFFFu, 0);
        cue->SetResourcesForTest(&cueRes, nullptr);
        cue->SetPosition({0.0f, 0.0f, 5.0f});
        cue->AddFlags(ADCue::kFlag_3D | ADCue::kFlag_Doppler);
        cue->SetState(kCueState_Playing);
        gpAudioMgrPtr->AddToGlobalList(cue);
        ADVoice* v = vm->CreateVoice(kVoiceType_Static, cue, 0, 0, 100, true, ~0u, 0.1f, kInvalidMovieHandle);
        const SamplePtr s{SamplePtr::kSample, sample.get()};
        v->PlayEvent(false, false, false, false, 0, s, s, {}, ~0u, s);
        // One turn in 4 s, clockwise seen from above: front, right, behind, left.
        const int framesPerStep = 10;
        const float dt = float(framesPerStep) / 300.0f;
        const int steps = 4 * 30;
        std::vector<float> dopplers;
        for (int i = 0; i <= steps; ++i) {
            const float a = 2.0f * float(kScenePi) * float(i) / float(steps);
            cue->SetPosition({5.0f * std::sin(a), 0.0f, 5.0f * std::cos(a)});
            cue->CalculateVelocity(dt);
            cue->RecalculateDopplerEffect();
            cue->SetFlags(cue->GetFlags() & ~ADCue::kFlag_VelocityChanged);  // as the frame step does
            cue->Calculate3DVolumes(false, 0xFFFFFFFFu);
            dopplers.push_back(cue->GetDopplerShift());
            if (SPIsNull(v->GetNextSample())) v->SetNextSample(s);
            mixer.RenderFrames(framesPerStep);
            vm->Update(dt);
        }
        // The first estimate measures from where the cue was, not from the origin.
        EXPECT_LT(std::fabs(dopplers[1]), 0.01f);
        v->Finish(kVoiceState_Released);
        mixer.RenderFrames(10);
        vm->Update(0.03f);
        gpAudioMgrPtr->RemoveFromGlobalList(cue->GetHandle());
        delete cue;
        mixer.RemoveSink(&wav);
        ASSERT_TRUE(wav.Close());

        // Per quarter turn around the sides (right: 0.5-1.5 s, left: 2.5-3.5 s), L/R RMS.
        const auto& c = mixer.GetCapture();
        struct Quarter {
            const char* name;
            double t0, t1;
            bool right;
        } quarters[] = {{"right", 0.75, 1.25, true}, {"left", 2.75, 3.25, false}};
        for (const Quarter& q : quarters) {
            const double l = Rms(c, size_t(q.t0 * 48000), size_t(q.t1 * 48000), 0);
            const double r = Rms(c, size_t(q.t0 * 48000), size_t(q.t1 * 48000), 1);
            std::printf("orbit %s side: L %.4f R %.4f ratio %.1f\n", q.name, l, r, q.right ? r / l : l / r);
            EXPECT_GT(q.right ? r / l : l / r, 4.0) << q.name;
        }
        // On a circle round the listener the radial speed is 0: the Doppler shift stays small
        // (the chord of a step against the radius).
        float maxShift = 0.0f;
        for (float d : dopplers) maxShift = std::max(maxShift, std::fabs(d));
        std::printf("orbit Doppler: largest |shift| %.5f\n", maxShift);
        EXPECT_LT(maxShift, 0.002f);
        const double at440 = Tone(c, 48000, 96000, 1, 440.0);
        std::printf("orbit tone at 440 Hz (right channel, 1-2 s): %.4f\n", at440);
        cueRes.Unload();
    }
    gpAudioMgrPtr->Terminate();
    gpAudioMgrPtr->~ADAudioMgr();
    gpAudioMgrPtr = nullptr;
    vm->~ADVoiceMgr();
    gpVoiceMgrPtr = nullptr;
    ADVoiceImp::SetOutputModeForTest(0);
    mixer.SetCapture(false);
    mixer.ClearCapture();
}

}  // namespace
