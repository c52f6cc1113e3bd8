// Subtitles: message 59 to the registered receiver for voices with and without a cue, streamed
// strings and movies, the times of sub-string 0, strings of unloaded packages, strings that do
// not exist or whose times are out of order, a receiver whose object went away, and a looping
// cue played through the voice manager announcing its line at its start and at each loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/Languages.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Sound/Sound.h"
#include "Tools/Lib/soundbank/MemorySample.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Engine/Audio/ADCue.h"
#include "Engine/Audio/ADSubtitleInfos.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Hud/3ds/HUDMgrImp.h"
#include "Engine/Hud/HUDSubtitles.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Support/LogRecorder.h"
#include "Support/LogicTestEnv.h"
#include "Support/RecorderLogic.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

constexpr uint32_t kSubPackage = 5;

// Package 5 loaded with one table of every language: row 0 a single timed line, row 1 two
// timed sub-strings, row 2 a line without times, row 3 a sub-string ending before its start,
// row 4 a line without an end time (-1), rows 5 and 6 a start that is not a number or negative.
class HUDSubtitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::RecorderLogic::Register();
        gpHUDMgrPtr = &mHud;
        tools::PakStringTable t;
        t.name = "Voices";
        t.languageMask = 0xFFFFFFFFu;
        t.rows.push_back({"Hello", {u"Hello"}, {{0.25f, 1.5f}}});
        t.rows.push_back({"Speech", {u"one", u"two"}, {{0.5f, 2.0f}, {2.0f, 3.5f}}});
        t.rows.push_back({"Plain", {u"plain"}, {}});
        const float nan = std::numeric_limits<float>::quiet_NaN();
        t.rows.push_back({"Backwards", {u"a", u"b"}, {{1.0f, 2.0f}, {3.0f, 2.5f}}});
        t.rows.push_back({"Open", {u"open"}, {{0.5f, -1.0f}}});
        t.rows.push_back({"NotANumber", {u"nan"}, {{nan, 1.0f}}});
        t.rows.push_back({"Negative", {u"neg"}, {{-0.5f, 1.0f}}});
        tools::PakWriter w;
        w.FileHeader();
        tools::WritePackageHeader(w, kSubPackage, "test", "subtitles");
        tools::WriteStringTableLibrary(w, {t});
        tools::WriteStreamedDataStart(w);
        const std::vector<uint8_t> bytes = w.Data();
        ASSERT_NE(gpPackageMgrPtr->InstallPackageFromMemory(kSubPackage, bytes.data(), bytes.size(),
                                                            PKPackageMgrBC::kInstall_Loaded),
                  nullptr);
        mpReceiver = mEnv.MakeObject("Receiver", "RecorderLogic");
        ASSERT_NE(mpReceiver, nullptr);
        Txt().ResetSubtitleReceiverForTest();
    }
    void TearDown() override {
        gpPackageMgrPtr->RemoveInstalledPackage(kSubPackage);
        gpHUDMgrPtr = nullptr;
    }
    static HUDTxtMgrBC& Txt() { return GetHUDTxtMgr(); }
    static std::vector<AudioSubTitle_MsgData> Sent() {
        std::vector<AudioSubTitle_MsgData> out;
        for (const test::RecorderLogic::Received& r : test::RecorderLogic::Log()) {
            if (r.uiMessage != kMsg_AudioSubTitle || r.payload.size() != sizeof(AudioSubTitle_MsgData)) continue;
            AudioSubTitle_MsgData m;
            std::memcpy(&m, r.payload.data(), sizeof m);
            out.push_back(m);
        }
        return out;
    }

    test::LogicTestEnv mEnv;
    HUDMgrImp mHud;
    GOGameObj* mpReceiver = nullptr;
};

TEST_F(HUDSubtitleTest, VoicesAndMoviesReachTheReceiverWithTheirTimes) {
    test::LogRecorder log({"subtitle"});
    ADSubtitleInfos speech;
    speech.hString = MakeStringHandle(kSubPackage, 0, 1);
    speech.uiFlags = 0x100;
    speech.fDuration = 4.0f;
    // Without a receiver nothing is sent.
    Txt().CheckForSubtitle(speech, nullptr, 3, 0);
    EXPECT_EQ(test::RecorderLogic::Count(kMsg_AudioSubTitle), 0);

    Txt().SetSubtitleReceiver(mpReceiver->GetHandle(), nullptr);
    EXPECT_EQ(Txt().GetSubtitleReceiver(), mpReceiver->GetHandle());
    ADCue cue;
    cue.Set(0x1234, 0x00050007);
    cue.SetTotalLoops(2, 6);
    ADSubtitleInfos plain = speech;
    plain.hString = MakeStringHandle(kSubPackage, 0, 2);
    ADSubtitleInfos streamed = speech;
    streamed.hString = 0x00002;
    ADSubtitleInfos unloaded = speech;
    unloaded.hString = MakeStringHandle(6, 0, 0);
    ADSubtitleInfos none = speech;
    none.hString = kInvalidStringHandle;

    struct Case {
        const char* name;
        ADSubtitleInfos* infos;
        ADCue* cue;
        uint32_t counter, track;
        bool sent;
        AudioSubTitle_MsgData want;
    } const cases[] = {
        {"voice with a cue", &speech, &cue, 3, 2, true,
         {0x1234, 0x00050007, speech.hString, 2, 0x100, 0.5f, 2.0f, 4.0f, 3, 6}},
        {"voice without a cue: the counter twice", &speech, nullptr, 7, 2, true,
         {kInvalidAudioHandle, kInvalidResourceHandle, speech.hString, 2, 0x100, 0.5f, 2.0f, 4.0f, 7, 7}},
        {"a line without times", &plain, nullptr, 1, 0, true,
         {kInvalidAudioHandle, kInvalidResourceHandle, plain.hString, 1, 0x100, 0.0f, 0.0f, 4.0f, 1, 1}},
        {"a streamed string without sub-strings (no stream table yet) is still sent", &streamed, &cue, 2, 9, true,
         {0x1234, 0x00050007, 0x2, 0, 0x100, 0.0f, 0.0f, 4.0f, 2, 0}},
        {"a package that is not loaded", &unloaded, &cue, 1, 0, false, {}},
        {"no string", &none, &cue, 1, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecorderLogic::Log().clear();
        Txt().CheckForSubtitle(*c.infos, c.cue, c.counter, c.track);
        const std::vector<AudioSubTitle_MsgData> sent = Sent();
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (!c.sent) continue;
        const AudioSubTitle_MsgData& m = sent[0];
        EXPECT_EQ(m.hCue, c.want.hCue);
        EXPECT_EQ(m.hCueResource, c.want.hCueResource);
        EXPECT_EQ(m.hString, c.want.hString);
        EXPECT_EQ(m.uiSubStringCount, c.want.uiSubStringCount);
        EXPECT_EQ(m.uiFlags, c.want.uiFlags);
        EXPECT_EQ(m.fStart, c.want.fStart);
        EXPECT_EQ(m.fEnd, c.want.fEnd);
        EXPECT_EQ(m.fDuration, c.want.fDuration);
        EXPECT_EQ(m.uiSequence, c.want.uiSequence);
        EXPECT_EQ(m.uiLoops, c.want.uiLoops);
    }

    struct MovieCase {
        const char* name;
        StringHandle h;
        bool sent;
        uint32_t count;
        float start, end;
    } const movies[] = {
        {"a movie's line", MakeStringHandle(kSubPackage, 0, 0), true, 1, 0.25f, 1.5f},
        {"handle 0", 0, false, 0, 0, 0},
        {"handle -1", kInvalidStringHandle, false, 0, 0, 0},
        {"a package that is not loaded", MakeStringHandle(6, 0, 0), false, 0, 0, 0},
    };
    for (const MovieCase& c : movies) {
        SCOPED_TRACE(c.name);
        test::RecorderLogic::Log().clear();
        Txt().CheckForSubtitleInMovie(c.h, 0x8, 12.5f);
        const std::vector<AudioSubTitle_MsgData> sent = Sent();
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (!c.sent) continue;
        const AudioSubTitle_MsgData& m = sent[0];
        EXPECT_EQ(m.hCue, kInvalidAudioHandle);
        EXPECT_EQ(m.hCueResource, kInvalidResourceHandle);
        EXPECT_EQ(m.hString, c.h);
        EXPECT_EQ(m.uiSubStringCount, c.count);
        EXPECT_EQ(m.uiFlags, 0x8u);
        EXPECT_EQ(m.fStart, c.start);
        EXPECT_EQ(m.fEnd, c.end);
        EXPECT_EQ(m.fDuration, 12.5f);
        EXPECT_EQ(m.uiSequence, 0u);
        EXPECT_EQ(m.uiLoops, 0u);
    }
    EXPECT_EQ(log.Count(" parts "), 5);
    EXPECT_EQ(log.Count("package not loaded, not announced"), 2);
}

TEST_F(HUDSubtitleTest, ReceiverThatWentAwayGetsNothing) {
    test::LogRecorder log({"subtitle"});
    GOGameObj* other = mEnv.MakeObject("Other", "RecorderLogic");
    Txt().SetSubtitleReceiver(other->GetHandle(), nullptr);
    const GameObjHandle registered = other->GetHandle();
    // An unresolvable handle leaves the receiver as it was.
    Txt().SetSubtitleReceiver(0x7FFF0001u, nullptr);
    EXPECT_EQ(Txt().GetSubtitleReceiver(), registered);
    ASSERT_TRUE(gpGameObjMgrPtr->PushObjKillRequest(other));
    mEnv.Frame();
    test::RecorderLogic::Log().clear();
    ADSubtitleInfos speech;
    speech.hString = MakeStringHandle(kSubPackage, 0, 1);
    Txt().CheckForSubtitle(speech, nullptr, 1, 0);
    Txt().CheckForSubtitleInMovie(speech.hString, 0, 1.0f);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(log.Count("is gone"), 2);
    // A new registration works again.
    Txt().SetSubtitleReceiver(mpReceiver->GetHandle(), nullptr);
    Txt().CheckForSubtitle(speech, nullptr, 1, 0);
    EXPECT_EQ(Sent().size(), 1u);
}

// Level data the receiver could not use: a string that does not exist, or sub-string times out
// of order, is not announced and logs one line; a line without an end time is announced.
TEST_F(HUDSubtitleTest, StringsThatDoNotExistOrRunBackwardsAreNotAnnounced) {
    Txt().SetSubtitleReceiver(mpReceiver->GetHandle(), nullptr);
    struct Case {
        const char* name;
        StringHandle h;
        bool sent;
        const char* why;
    } const cases[] = {
        {"a row past the table", MakeStringHandle(kSubPackage, 0, 9), false, "no such string"},
        {"a table past the package's", MakeStringHandle(kSubPackage, 3, 0), false, "no such string"},
        {"a sub-string ending before its start", MakeStringHandle(kSubPackage, 0, 3), false, "ending before its start"},
        {"no end time", MakeStringHandle(kSubPackage, 0, 4), true, nullptr},
        {"a start that is not a number", MakeStringHandle(kSubPackage, 0, 5), false, "time out of range"},
        {"a negative start", MakeStringHandle(kSubPackage, 0, 6), false, "time out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool movie : {false, true}) {
            SCOPED_TRACE(movie ? "movie" : "voice");
            test::LogRecorder log({"subtitle"});
            test::RecorderLogic::Log().clear();
            ADSubtitleInfos infos;
            infos.hString = c.h;
            if (movie) Txt().CheckForSubtitleInMovie(c.h, 1, 3.0f, "Intro");
            else Txt().CheckForSubtitle(infos, nullptr, 0, 0, 0xABCD1234u);
            EXPECT_EQ(Sent().size(), c.sent ? 1u : 0u);
            const std::vector<std::string> lines = log.Lines("subtitle");
            ASSERT_EQ(lines.size(), 1u);
            if (c.why) EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find(movie ? "movie Intro string " : "cue ABCD1234 string "), std::string::npos) << lines[0];
        }
    }
    // A streaming string slot past the audio manager's 32; movies take package strings only.
    test::LogRecorder log({"subtitle"});
    test::RecorderLogic::Log().clear();
    ADSubtitleInfos slot;
    slot.hString = 40;
    Txt().CheckForSubtitle(slot, nullptr, 0, 0);
    Txt().CheckForSubtitleInMovie(2, 1, 3.0f, "Intro");
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(log.Count("cue none string 00000028: no such string, not announced"), 1);
    EXPECT_EQ(log.Count("movie Intro string 00000002: not a package string, not announced"), 1);
}

// A tool without game objects takes the announcements through its function while no receiver
// object is registered; a registered receiver gets them instead.
std::vector<AudioSubTitle_MsgData> gToolSubtitles;
TEST_F(HUDSubtitleTest, ToolsWithoutObjectsTakeTheAnnouncementsThroughAFunction) {
    gToolSubtitles.clear();
    Txt().SetSubtitleFnForTools([](const AudioSubTitle_MsgData& m) { gToolSubtitles.push_back(m); });
    const StringHandle speech = MakeStringHandle(kSubPackage, 0, 1);
    Txt().CheckForSubtitleInMovie(speech, 1, 3.0f, "Intro");
    ASSERT_EQ(gToolSubtitles.size(), 1u);
    EXPECT_EQ(gToolSubtitles[0].hString, speech);
    EXPECT_EQ(gToolSubtitles[0].uiSubStringCount, 2u);
    EXPECT_EQ(gToolSubtitles[0].uiFlags, 1u);
    Txt().SetSubtitleReceiver(mpReceiver->GetHandle(), nullptr);
    ADSubtitleInfos infos;
    infos.hString = speech;
    Txt().CheckForSubtitle(infos, nullptr, 0, 0);
    EXPECT_EQ(gToolSubtitles.size(), 1u);
    EXPECT_EQ(Sent().size(), 1u);
    Txt().SetSubtitleFnForTools(nullptr);
    Txt().ResetSubtitleReceiverForTest();
    Txt().CheckForSubtitleInMovie(speech, 1, 3.0f, "Intro");
    EXPECT_EQ(gToolSubtitles.size(), 1u);
    EXPECT_EQ(Sent().size(), 1u);
}

// A subtitled cue played through the voice manager: the sound has the subtitle flag, its one
// play event plays a sample whose subtitle is a streaming string slot holding two timed lines.
class HUDSubtitleCueTest : public HUDSubtitleTest {
protected:
    void SetUp() override {
        HUDSubtitleTest::SetUp();
        gpAudioMgrPtr = new (guiAudioMgrBuf) ADAudioMgr();
        // A streams table of one language, which the slot's block is read for.
        soundbank::StreamsFile f;
        f.languages = {1};
        soundbank::Stream stream;
        stream.name = "Unused";
        f.perLanguage = {{stream}};
        std::vector<uint8_t> file = soundbank::StreamsDat(f);
        BUMemStream m;
        m.Open(file.data(), uint32_t(file.size()), BUStream::kAcc_Read);
        gpAudioMgrPtr->SetStreamsLanguage(kLanguage_English);
        ASSERT_TRUE(gpAudioMgrPtr->ParseStreamsFrom(m, file.size(), "test"));
        mSlot = gpAudioMgrPtr->GetStreamingStringFreeIndex(nullptr);
        ASSERT_GE(mSlot, 0);
        const std::vector<uint8_t> block =
            soundbank::SubtitleBlock({soundbank::SubtitleLanguageBlock({{0.0f, 0.05f, u"one"}, {0.05f, 0.1f, u"two"}})});
        ASSERT_TRUE(gpAudioMgrPtr->SetStreamingStringInfo(uint32_t(mSlot), block.data(), uint32_t(block.size()), nullptr));
        Mixer().SetOutputChannels(2);
        ADVoiceImp::SetOutputModeForTest(2);
        mpVoices = new (guiVoiceMgrBuf) ADVoiceMgr();
        gpVoiceMgrPtr = mpVoices;
        mpVoices->SetDeletionClockForTest(&muiClock);
        ASSERT_TRUE(mpVoices->Init());
        mCueRes.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2);
        std::vector<int16_t> pcm(4800);
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(8000.0 * std::sin(0.05 * double(i)));
        mpSample = std::make_unique<soundbank::MemorySample>(0x4242, pcm, 48000, 1, true);
    }
    void TearDown() override {
        if (mpEvent) mpEvent->auiData[10] = 0;  // the sample is the test's
        mpVoices->~ADVoiceMgr();
        gpVoiceMgrPtr = nullptr;
        ADVoiceImp::SetOutputModeForTest(0);
        mCueRes.SetSoundsForTest({}, {}, 0);
        if (mbPinned) gpResourceMgrPtr->ReleaseDiscardableData(&mCueRes, true);
        gpResourceMgrPtr->WaitForBackgroundWork();
        mCueRes.Unload();
        mSound.Unload();
        gpAudioMgrPtr->Terminate();
        gpAudioMgrPtr->~ADAudioMgr();
        gpAudioMgrPtr = nullptr;
        HUDSubtitleTest::TearDown();
    }
    static platform::SoundMixer& Mixer() { return platform::SoundGetMixer(); }
    // One track whose play event plays the test's sample, looping it forever when asked; the
    // sound's flags say whether it contains subtitles.
    void Load(uint32_t soundFlags, bool loop) {
        soundbank::Sound s;
        s.flags = soundFlags;
        soundbank::Event e;
        e.samples = {"unresolved"};
        s.tracks = {{1, 0, 0, 0, {e}}};
        ASSERT_TRUE(soundbank::LoadSound(mSound, s));
        mSound.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2);
        // The loader left the sample unresolved: the event is written again with the test's.
        AudioTrackData& tr = mSound.GetTrack(0);
        tr.uiEventCount = 1;
        mpEvent = &tr.pEvents[0];
        mpEvent->uiKind = AudioEventData::kPlay;
        const float words[] = {0, 0, 0, 0, 1, 1, 0, 0};
        std::memcpy(&mpEvent->auiData[1], words, sizeof words);
        mpEvent->auiData[0] = loop ? 1u << 2 : 0u;  // loop mode 1: for ever
        mpEvent->auiData[3] = 0;
        mpEvent->auiData[9] = 0;
        mSampleSlot = SPOf(mpSample.get());
        mpEvent->pSamples = &mSampleSlot;
        mpEvent->pfWeights = &mWeight;
        mpEvent->auiData[10] = 1;
        mCueRes.SetSoundsForTest({&mSound}, {1.0f}, 0);
        gpResourceMgrPtr->AcquireDiscardableData(&mCueRes, kResPriority_Normal, true);
        mbPinned = true;
    }
    // Plays the cue as a sound-track cue (which loops without an owner object).
    ADCue* Play() {
        auto* c = new ADCue(gpAudioMgrPtr->NewAudioHandle(), kInvalidResourceHandle, 0xFFFFFFFFu, ~0u, 0xFFFFFFFFu, 0);
        c->SetResourcesForTest(&mCueRes, nullptr);
        EXPECT_EQ(c->Play(kPlayCue_2D, ADCue::kFlag_SoundTrack, false, false, false), 1);
        return c;
    }
    // One game frame of 1/60 s: the cue steps, the mixer renders 5 frames of 160 samples.
    void Frame(ADCue* c) {
        c->Update(1.0f / 60.0f);
        Mixer().RenderFrames(5);
        mpVoices->Update(1.0f / 60.0f);
    }

    int32_t mSlot = -1;
    ADVoiceMgr* mpVoices = nullptr;
    uint32_t muiClock = 0;
    RZAudioSound mSound{0x5151};
    RZAudioCue mCueRes{0x6161};
    std::unique_ptr<soundbank::MemorySample> mpSample;
    AudioEventData* mpEvent = nullptr;
    SamplePtr mSampleSlot;
    float mWeight = 1.0f;
    bool mbPinned = false;
};

// Started, looped twice, stopped: three announcements, the first a start (word 8 zero), the
// loops continuing it (word 8 nonzero), each with the line's two sub-strings; nothing more once
// the cue has stopped.
TEST_F(HUDSubtitleCueTest, LoopingCueAnnouncesItsStartAndEachLoop) {
    test::LogRecorder log({"subtitle"});
    Txt().SetSubtitleReceiver(mpReceiver->GetHandle(), nullptr);
    mpSample->SetSubtitle(mSlot, 0x77);
    Load(RZAudioSound::kFlag_Subtitles, true);
    std::unique_ptr<ADCue> c(Play());
    int f = 0;
    for (; f < 120 && Sent().size() < 3; ++f) Frame(c.get());
    EXPECT_EQ(Sent().size(), 3u) << "after " << f << " frames";
    c->Finish(kCueEnd_Stopped);
    for (int k = 0; k < 20; ++k) Frame(c.get());
    const std::vector<AudioSubTitle_MsgData> sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].hCue, c->GetHandle());
        EXPECT_EQ(sent[i].hString, StringHandle(mSlot));
        EXPECT_EQ(sent[i].uiSubStringCount, 2u);
        EXPECT_EQ(sent[i].uiFlags, 0x77u);
        EXPECT_EQ(sent[i].fStart, 0.0f);
        EXPECT_EQ(sent[i].fEnd, 0.05f);
        EXPECT_NEAR(sent[i].fDuration, 0.1f, 1e-6f);
        EXPECT_EQ(sent[i].uiSequence != 0, i > 0);
    }
    const std::vector<std::string> lines = log.Lines("subtitle", "cue 00006161");
    ASSERT_EQ(lines.size(), 3u);
    const char* continues[] = {"continue 0", "continue 1", "continue 1"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(lines[i].find("parts 2 " + std::string(continues[i])), std::string::npos) << lines[i];
    }
}

// Cues whose sound or sample carries no subtitle announce nothing; a sound marked subtitled
// whose sample has no string says so on the subtitle channel.
TEST_F(HUDSubtitleCueTest, CueWithoutASubtitleStringAnnouncesNothing) {
    Txt().SetSubtitleReceiver(mpReceiver->GetHandle(), nullptr);
    struct Case {
        const char* name;
        uint32_t soundFlags;
        int32_t slot;
        bool reported;
    } const cases[] = {
        {"a sound without the subtitle flag", 0, 0, false},
        {"a sample without a subtitle", RZAudioSound::kFlag_Subtitles, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogRecorder log({"subtitle"});
        test::RecorderLogic::Log().clear();
        mpSample->SetSubtitle(c.slot < 0 ? -1 : mSlot, 0x77);
        if (mpEvent) mpEvent->auiData[10] = 0;
        mCueRes.SetSoundsForTest({}, {}, 0);
        if (mbPinned) gpResourceMgrPtr->ReleaseDiscardableData(&mCueRes, true);
        mbPinned = false;
        gpResourceMgrPtr->WaitForBackgroundWork();
        mSound.Unload();
        Load(c.soundFlags, false);
        ADCue* cue = Play();
        for (int f = 0; f < 30; ++f) Frame(cue);
        EXPECT_TRUE(Sent().empty());
        EXPECT_EQ(log.Count(": no subtitle string"), c.reported ? 1 : 0);
        delete cue;
    }
}

}  // namespace
