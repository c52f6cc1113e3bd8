// The audio table on live objects: handles answer at once, per-cue values are checked, queued
// for a pending cue and read back, older PlayCueEx records are read over the defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Support/LogicTestEnv.h"

namespace {

// Lends a test an audio manager: it builds one only when the global pointer is null, and on exit
// tears down only the one it built, so a manager that already stood is left alone.
struct AudioScope {
    AudioScope() {
        owned = gpAudioMgrPtr == nullptr;
        if (owned) gpAudioMgrPtr = new (guiAudioMgrBuf) ADAudioMgr();
    }
    ~AudioScope() {
        if (!owned) return;
        gpAudioMgrPtr->Terminate();
        // The object was placed in guiAudioMgrBuf, not on the heap, so its destructor is called by
        // hand; delete would free storage the heap never gave out. Clearing the pointer afterwards
        // lets the next scope see null and build again.
        gpAudioMgrPtr->~ADAudioMgr();
        gpAudioMgrPtr = nullptr;
    }
    bool owned = false;
};

// Counts by walking the pending list from its head through pNext, so an empty queue gives 0.
uint32_t QueueLength() {
    uint32_t n = 0;
    for (APIAudioParameters* r = gpAudioMgrPtr->GetQueueHead(); r; r = r->pNext) ++n;
    return n;
}

TEST(APIAudioTable, PlayCueAnswersAtOnceAndPerCueValuesAreChecked) {
    test::LogicTestEnv env;
    // Declared after env so that it is destroyed first: the manager terminates while the
    // environment and its objects still exist.
    AudioScope audio;
    GOGameObj* o = env.MakeObject("Speaker", "NoSuchClass");
    EXPECT_EQ(gpAPIAudio->PlayCue(0x00FFFFF0u, nullptr, 0x1234, 1, false, 0, 0, nullptr), kInvalidAudioHandle);
    EXPECT_EQ(gpAPIAudio->PlayCue(o->GetHandle(), nullptr, kInvalidResourceHandle, 1, false, 0, 0, nullptr),
              kInvalidAudioHandle);
    EXPECT_EQ(QueueLength(), 0u) << "refused calls queue nothing";
    const AudioHandle h = gpAPIAudio->PlayCue(o->GetHandle(), nullptr, 0x1234, 1, false, 0, 0, nullptr);
    ASSERT_NE(h, kInvalidAudioHandle);
    EXPECT_EQ(gpAPIAudio->GetHandleState(h), 3u) << "a pending play answers playing";
    // The volume rows step just outside 0 to 1 on both sides; the pitch rows take -12 itself as
    // accepted and -12.5 as refused.
    struct Row {
        const char* name;
        bool pitch;
        float value;
        bool accepted;
    } rows[] = {{"volume 1.5", false, 1.5f, false},   {"volume -0.1", false, -0.1f, false},
                {"volume 0.25", false, 0.25f, true},  {"pitch -12", true, -12.0f, true},
                {"pitch -12.5", true, -12.5f, false}, {"pitch 1.5", true, 1.5f, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Accepted values stay queued, so the length is compared with the one before each row: the
        // play makes 1, volume 0.25 makes 2, pitch -12 makes 3.
        const uint32_t before = QueueLength();
        if (r.pitch) gpAPIAudio->SetPitchAtHandle(h, r.value);
        else gpAPIAudio->SetVolumeAtHandle(h, r.value);
        EXPECT_EQ(QueueLength(), before + (r.accepted ? 1u : 0u));
        if (r.accepted) {
            EXPECT_EQ(r.pitch ? gpAPIAudio->GetPitchAtHandle(h) : gpAPIAudio->GetVolumeAtHandle(h), r.value)
                << "a value queued for a pending cue reads back at once";
        }
    }
    EXPECT_EQ(gpAPIAudio->GetSilentDistance(kInvalidResourceHandle), 0.0f);
    EXPECT_TRUE(gpAPIAudio->IsCueResourceEmpty(kInvalidResourceHandle));
    EXPECT_FLOAT_EQ(gpAPIAudio->GetAPICategoryVolume(kInvalidResourceHandle), 1.0f);
    gpAudioMgrPtr->ProcessAPICalls();
}

TEST(APIAudioTable, OlderPlayCueExRecordsReadOverTheDefaults) {
    test::LogicTestEnv env;
    AudioScope audio;
    GOGameObj* o = env.MakeObject("Speaker", "NoSuchClass");
    // A record of a layout that ends after the cue resource: the rest are defaults.
    PlayCueExParams full;
    full.hObject = o->GetHandle();
    full.hCue = 0x4321;
    full.fVolume = 7.0f;  // past the short record's end: never read
    // The size is the offset of uiBone, so the record ends just before that field and everything
    // from it on must come from the defaults. That is why fVolume is expected as 1.0 and not 7.0.
    full.uiSize = uint32_t(offsetof(PlayCueExParams, uiBone));
    const AudioHandle h = gpAPIAudio->PlayCueEx(full);
    ASSERT_NE(h, kInvalidAudioHandle);
    // The entry can be inspected only while the call is pending, so this comes before
    // ProcessAPICalls.
    const APIAudioParameters* r = gpAudioMgrPtr->FindPendingAPIHandleCall(kAudioCall_PlayCue, h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->args.play.hCue, 0x4321u);
    EXPECT_EQ(r->args.play.fVolume, 1.0f);
    EXPECT_EQ(r->args.play.uiMode, uint8_t(kPlayCue_AsResource));
    // A foreign tag is refused; an invalid volume in a whole record too.
    PlayCueExParams bad = full;
    // The copy differs from the accepted record in its tag alone, so the refusal can come from
    // nothing else.
    bad.uiTag = 1;
    EXPECT_EQ(gpAPIAudio->PlayCueEx(bad), kInvalidAudioHandle);
    PlayCueExParams loud;
    loud.hObject = o->GetHandle();
    loud.hCue = 0x4321;
    // uiSize keeps its default here, so this volume is read and checked, unlike the 7.0 above.
    loud.fVolume = 1.5f;
    EXPECT_EQ(gpAPIAudio->PlayCueEx(loud), kInvalidAudioHandle);
    gpAudioMgrPtr->ProcessAPICalls();
}

TEST(APIAudioTable, ListenersAndSilentEntries) {
    test::LogicTestEnv env;
    AudioScope audio;
    GOGameObj* o = env.MakeObject("Ears", "NoSuchClass");
    EXPECT_EQ(gpAPIAudio->SetListener(0, o->GetHandle(), nullptr), 1u);
    EXPECT_EQ(gpAPIAudio->GetListener(0), o->GetHandle());
    EXPECT_EQ(gpAPIAudio->SetListener(5, o->GetHandle(), nullptr), o->GetHandle()) << "a bad index answers the handle";
    EXPECT_EQ(gpAPIAudio->GetListener(2), kInvalidGameObjHandle);
    // The refused index 5 added no listener.
    EXPECT_EQ(gpAudioMgrPtr->GetListenerCount(), 1u);
    gpAPIAudio->SetListenerVolume(0, 0.5f);
    EXPECT_EQ(gpAPIAudio->GetListenerVolume(0), 0.5f);
    EXPECT_EQ(gpAPIAudio->GetAudioMode(), 1u) << "stereo";
    ADReverbSettings3DS rs{};
    EXPECT_FALSE(gpAPIAudio->GetSFXReverbSettings(rs));
}

}  // namespace
