// Subtitles: message 59 to the registered receiver for voices with and without a cue, streamed
// strings and movies, the times of sub-string 0, strings of unloaded packages, and a receiver
// whose object went away.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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
// timed sub-strings, row 2 a line without times.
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
    streamed.hString = 0x00042;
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
         {0x1234, 0x00050007, 0x42, 0, 0x100, 0.0f, 0.0f, 4.0f, 2, 0}},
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
    EXPECT_EQ(log.Count("message 59 to"), 5);
    EXPECT_EQ(log.Count("package not loaded"), 1);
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

}  // namespace
