// Cutscene sound tracks on the engine's fed voices: a streamed cue's ADPCM data reaches a voice in
// blocks of at most 8,192 bytes and is heard through the mixer, the voice measures the track's
// advance, a cut stop silences it at once and a stop without cut lets it end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Animation/ANCutScene.h"
#include "Engine/Animation/ANCutSceneSoundtrack.h"
#include "Engine/Audio/ADAdpcm.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Resources/TexResTestEnv.h"
#include "Platform/Sound/Sound.h"
#include "Tools/Lib/animwriter/CutsceneWriter.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace {

constexpr uint32_t kVoxRate = 32000;

// The mixer captures, a voice manager of the test's own.
class CutsceneVoiceTest : public testing::Test {
protected:
    test::TexResEnv res;
    void SetUp() override {
        mixer().SetOutputChannels(2);
        mixer().SetCapture(true);
        mixer().ClearCapture();
        ADVoiceImp::SetOutputModeForTest(2);
        mgr = new (guiVoiceMgrBuf) ADVoiceMgr();
        gpVoiceMgrPtr = mgr;
        mgr->SetDeletionClockForTest(&clock);
        ASSERT_TRUE(mgr->Init());
    }
    void TearDown() override {
        mgr->~ADVoiceMgr();
        gpVoiceMgrPtr = nullptr;
        ADVoiceImp::SetOutputModeForTest(0);
        mixer().SetCapture(false);
        mixer().ClearCapture();
    }
    static platform::SoundMixer& mixer() { return platform::SoundGetMixer(); }
    // One game frame (1/30 s): the mixer renders, the voices update, the track moves on.
    float Frame(ANCutSceneSoundtrack& t) {
        mixer().RenderFrames(10);
        mgr->Update(10.0f / 300.0f);
        const float a = t.Update(soundClock, kCutsceneStatus_Playing);
        soundClock += a >= 0.0f ? a : 1.0f / 30.0f;
        return a;
    }
    // RMS of the captured left channel from sample `from` on.
    static double Rms(size_t from) {
        const auto& c = mixer().GetCapture();
        double s = 0;
        size_t n = 0;
        for (size_t i = from * 2; i < c.size(); i += 2, ++n) s += double(c[i]) * c[i];
        return n ? std::sqrt(s / double(n)) : 0.0;
    }
    static size_t Captured() { return mixer().GetCapture().size() / 2; }

    // A track holding one streamed cue of `seconds` of a 440 Hz tone, its data in the ring.
    void Queue(ANCutSceneSoundtrack& t, float seconds) {
        std::vector<int16_t> pcm(size_t(seconds * kVoxRate));
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(std::lround(12000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * double(i) / kVoxRate)));
        ADDspAdpcmHeader h;
        adpcm = soundbank::EncodeAdpcm(pcm, kVoxRate, h);
        uint8_t headers[2][96] = {};
        h.Write(headers[0]);
        const std::vector<uint8_t> payload =
            tools::CutscenePlayCuePayloadWithHeaders(uint32_t(pcm.size()), 1, uint32_t(adpcm.size()), headers, "Line");
        t.Init(4096);
        ANPlayCueInfos cue;
        cue.fTime = 0.0f;
        cue.hCue = 5;
        cue.uiIdentifier = 77;
        cue.pPayload = new uint8_t[payload.size()];
        std::memcpy(cue.pPayload, payload.data(), payload.size());
        cue.uiPayloadSize = uint32_t(payload.size());
        t.QueueNextCue(cue);
        t.Update(0.0f, kCutsceneStatus_Preparing);
        Load(t, 3);
    }
    // The loader thread's part: up to `nodes` node-sized pieces of the data into the ring.
    void Load(ANCutSceneSoundtrack& t, int nodes) {
        for (int i = 0; i < nodes && loaded < adpcm.size(); ++i) {
            const uint32_t n = uint32_t(std::min<size_t>(4096, adpcm.size() - loaded));
            if (t.GetReadyBytes() + n > t.GetNodeSize() * 2) break;
            BUMemStream s;
            s.Open(adpcm.data() + loaded, n, BUStream::kAcc_Read);
            if (!t.LoadChunk(s, n, 77, 0.0f)) break;
            loaded += n;
        }
    }

    ADVoiceMgr* mgr = nullptr;
    uint32_t clock = 0;
    float soundClock = 0.0f;
    std::vector<uint8_t> adpcm;
    size_t loaded = 0;
};

}  // namespace

TEST_F(CutsceneVoiceTest, TrackSoundsAndMeasuresItsAdvance) {
    ANCutSceneSoundtrack t;
    Queue(t, 1.0f);
    const size_t start = Captured();
    float measured = 0.0f;
    int frames = 0;
    for (; frames < 60 && (t.GetVoice() || frames == 0); ++frames) {
        const float a = Frame(t);
        if (a > 0.0f) measured += a;
        Load(t, 2);
    }
    EXPECT_EQ(t.GetTriggeredCount(), 1u);
    EXPECT_EQ(t.GetFedBytes(), uint32_t(adpcm.size())) << "every byte reached the voice";
    EXPECT_GE(t.GetSubmittedBlocks(), uint32_t((adpcm.size() + 8191) / 8192));
    // The tone is heard (a 12,000 sine has an RMS near 0.26 of full scale, halved or so by the
    // centred mono gain), and the voice's played time drove the sound clock.
    EXPECT_GT(Rms(start), 0.05);
    EXPECT_NEAR(measured, 1.0f, 0.1f);
    EXPECT_EQ(t.GetVoice(), nullptr) << "the voice went once the sound ended";
}

TEST_F(CutsceneVoiceTest, CutStopSilencesLetEndStopPlaysOut) {
    struct Row {
        const char* name;
        bool cut;
        bool heardAfter;
    };
    const Row rows[] = {{"cut", true, false}, {"let end", false, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        loaded = 0;
        soundClock = 0.0f;
        ANCutSceneSoundtrack t;
        Queue(t, 0.5f);
        Load(t, 4);
        for (int f = 0; f < 4; ++f) {
            Frame(t);
            Load(t, 2);
        }
        ASSERT_NE(t.GetVoice(), nullptr);
        EXPECT_GT(Rms(Captured() - 1600), 0.05) << "sounding before the stop";
        if (!r.cut) {
            // A stop without cut keeps the sound only once every byte is submitted.
            for (int f = 0; f < 20 && t.Current().uiBytesLeft; ++f) {
                Frame(t);
                Load(t, 2);
            }
            ASSERT_EQ(t.Current().uiBytesLeft, 0u);
        }
        t.Stop(r.cut);
        EXPECT_EQ(t.GetVoice() != nullptr, !r.cut);
        const size_t after = Captured();
        mixer().RenderFrames(5);
        mgr->Update(5.0f / 300.0f);
        if (r.heardAfter) EXPECT_GT(Rms(after), 0.05);
        else EXPECT_LT(Rms(after + 160), 1e-4);  // silent after at most one mixer frame
        for (int f = 0; f < 30; ++f) {
            mixer().RenderFrames(10);
            mgr->Update(10.0f / 300.0f);
            t.CheckForCueFinished();
        }
        EXPECT_EQ(t.GetVoice(), nullptr);
        mixer().ClearCapture();
    }
}
