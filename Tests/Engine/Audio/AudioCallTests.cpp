// Queued audio calls (order, bounds, records submitted while processing, owners that do not
// resolve, many threads submitting, unknown types) and the sound-track channels (pending
// requests, replaced requests, bringing back a cue that fades out).
#include <gtest/gtest.h>

#include <map>
#include <new>
#include <thread>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADSoundTrackMgrBC.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Resources/TexResTestEnv.h"
#include "Support/LogicTestEnv.h"
#include "Support/LogRecorder.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace {

struct CallMsg {
    AudioHandle cue;
    uint32_t id, reason;
};
// Filled by RecordCall in the order the manager sends messages; SetUp empties it, so a test sees
// its own messages alone.
std::vector<CallMsg> gMsgs;
std::map<ResourceHandle, RZAudioCue*> gCues;
// Optional hook that RecordCall runs on a cue's start message, which lets a test submit a call
// from inside ProcessAPICalls.
void (*gOnStart)(AudioHandle) = nullptr;

// The payload is read as CueEnd_MsgData for the end message alone; other messages are stored with
// reason 0.
void RecordCall(ADCue* cue, uint32_t id, void* payload) {
    gMsgs.push_back({cue->GetHandle(), id, id == kMsg_CueEnd ? static_cast<CueEnd_MsgData*>(payload)->uiReason : 0u});
    if (id == kMsg_CueStart && gOnStart) gOnStart(cue->GetHandle());
}
// Stands in for the resource lookup: a handle that SetUp did not register gives null.
RZAudioCue* ResolveCue(ResourceHandle h) {
    auto it = gCues.find(h);
    return it == gCues.end() ? nullptr : it->second;
}

bool LoadCallSound(RZAudioSound& s, const soundbank::Sound& desc) {
    if (!soundbank::LoadSound(s, desc)) return false;
    s.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2);
    return true;
}

class AudioCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager is built by placement new in a static buffer, so TearDown has to run its
        // destructor by hand instead of deleting it.
        gpAudioMgrPtr = new (guiAudioMgrBuf) ADAudioMgr();
        gMsgs.clear();
        ADCue::spMessageSink = RecordCall;
        ADCue::spResolveCue = ResolveCue;
        soundbank::Sound once;
        once.tracks = {{1, 0, 0, 0, {soundbank::Event{}}}};
        once.tracks[0].events[0].samples = {};
        ASSERT_TRUE(LoadCallSound(plain, once));
        // The description is reused after plain has been loaded from it, so the loop count affects
        // the second sound alone.
        once.tracks[0].events[0].loops = 3;
        ASSERT_TRUE(LoadCallSound(looping, once));
        for (uint32_t i = 0; i < 4; ++i) {
            // Handles 0xA0 to 0xA2 play the plain sound and 0xA3 the looping one; tests choose a
            // cue by this rule.
            cues[i].SetSoundsForTest({i == 3 ? &looping : &plain}, {1.0f}, 0);
            cues[i].SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2);
            gCues[0xA0 + i] = &cues[i];
        }
    }
    // The manager is terminated while the message and resolve callbacks are still set. The cues
    // are unloaded before the two sounds they refer to.
    void TearDown() override {
        gpAudioMgrPtr->Terminate();
        gpAudioMgrPtr->~ADAudioMgr();
        gpAudioMgrPtr = nullptr;
        ADCue::spMessageSink = nullptr;
        ADCue::spResolveCue = nullptr;
        gOnStart = nullptr;
        gCues.clear();
        for (RZAudioCue& c : cues) c.Unload();
        plain.Unload();
        looping.Unload();
    }
    // The handle is allocated before the record is queued, so a caller can address the cue in
    // further calls before ProcessAPICalls has created it. Reading the record after submission
    // relies on nothing processing the queue in between.
    static AudioHandle SubmitPlay(ResourceHandle cue, uint32_t owner = 0x80000006u, uint32_t notify = 0xFFFFFFFFu) {
        auto* r = new APIAudioParameters;
        r->uiType = kAudioCall_PlayCue;
        r->hHandle = gpAudioMgrPtr->NewAudioHandle();
        r->args.play = ADPlayCueParameters{};
        r->args.play.hCue = cue;
        r->args.play.hOwner = owner;
        r->args.play.hNotify = notify;
        r->args.play.uiMode = kPlayCue_2D;
        r->args.play.afPosition[0] = 3.0f;
        gpAudioMgrPtr->SubmitAPICall(r);
        return r->hHandle;
    }
    static void Submit(uint32_t type, AudioHandle h, float value = 0.0f) {
        auto* r = new APIAudioParameters;
        r->uiType = type;
        r->hHandle = h;
        r->args.fValue = value;
        gpAudioMgrPtr->SubmitAPICall(r);
    }
    // Declared first, so it is built before the sounds and cues below and destroyed after them.
    test::TexResEnv env;
    RZAudioSound plain{0x11}, looping{0x12};
    RZAudioCue cues[4] = {RZAudioCue(0x21), RZAudioCue(0x22), RZAudioCue(0x23), RZAudioCue(0x24)};
};

// Both records sit in the queue before anything is processed. The stop can therefore take effect
// only if the play ahead of it creates the cue within the same pass.
TEST_F(AudioCallTest, PlayThenStopInOneFrameCreatesThenStops) {
    const AudioHandle h = SubmitPlay(0xA0);
    auto* stop = new APIAudioParameters;
    stop->uiType = kAudioCall_StopHandle;
    stop->hHandle = h;
    stop->args.stop.uiMode = 0;
    gpAudioMgrPtr->SubmitAPICall(stop);
    gpAudioMgrPtr->ProcessAPICalls();
    ASSERT_EQ(gMsgs.size(), 2u);
    EXPECT_EQ(gMsgs[0].id, kMsg_CueStart);
    EXPECT_EQ(gMsgs[1].id, kMsg_CueEnd);
    EXPECT_EQ(gMsgs[1].reason, uint32_t(kCueEnd_Stopped));
    EXPECT_EQ(gMsgs[0].cue, h);
    EXPECT_EQ(gpAudioMgrPtr->GetQueueHead(), nullptr);
}

// The rows run in order on one cue, and an ignored value shows as the one before it. 1.0001 still
// reads 1.0 from the first row, and -0.0001 still reads 0.0 from the third.
TEST_F(AudioCallTest, VariableBoundsAreAcceptedAndJustOutsideIgnored) {
    gpAudioMgrPtr->CreateRPCVariable(0x77, 0.5f, 0.0f, 1.0f);
    const AudioHandle h = SubmitPlay(0xA0);
    gpAudioMgrPtr->ProcessAPICalls();
    ADCue* c = gpAudioMgrPtr->GetCueGlobal(h);
    ASSERT_NE(c, nullptr);
    struct Row {
        float value;
        float expect;
    } rows[] = {{1.0f, 1.0f}, {1.0001f, 1.0f}, {0.0f, 0.0f}, {-0.0001f, 0.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        auto* v = new APIAudioParameters;
        v->uiType = kAudioCall_Variable;
        v->hHandle = h;
        v->args.variable.uiCRC = 0x77;
        v->args.variable.fValue = r.value;
        gpAudioMgrPtr->SubmitAPICall(v);
        gpAudioMgrPtr->ProcessAPICalls();
        // Starts outside the variable's range of 0 to 1, so an output left unwritten cannot pass
        // for a result.
        float got = -5.0f;
        ASSERT_TRUE(c->GetVariable(0x77, got));
        EXPECT_EQ(got, r.expect);
    }
}

TEST_F(AudioCallTest, ARecordSubmittedWhileProcessingWaitsAFrame) {
    // The start message arrives while the play record is being processed, so this volume record
    // joins the queue during that pass.
    gOnStart = [](AudioHandle h) { Submit(kAudioCall_Volume, h, 0.25f); };
    const AudioHandle h = SubmitPlay(0xA0);
    gpAudioMgrPtr->ProcessAPICalls();
    ADCue* c = gpAudioMgrPtr->GetCueGlobal(h);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(gpAudioMgrPtr->GetQueueHead(), nullptr) << "waits for the next frame";
    EXPECT_EQ(c->mfAPIVolume, 1.0f);
    // The hook is removed before the second pass, which then has just the waiting volume record to
    // apply.
    gOnStart = nullptr;
    gpAudioMgrPtr->ProcessAPICalls();
    EXPECT_EQ(c->mfAPIVolume, 0.25f);
    EXPECT_EQ(gpAudioMgrPtr->GetQueueHead(), nullptr);
}

// The two calls differ in the sound: the plain cue falls back to the x of 3 that SubmitPlay put in
// the record, while the looping cue is ended, since it would otherwise have no owner to end it.
TEST_F(AudioCallTest, AnOwnerThatDoesNotResolvePlaysAtThePositionAndALoopEndsOwnerGone) {
    const AudioHandle a = SubmitPlay(0xA0, 0x00001234u);
    const AudioHandle b = SubmitPlay(0xA3, 0x00001235u, 0x00001236u);  // told (an object to notify)
    gpAudioMgrPtr->ProcessAPICalls();
    ADCue* c = gpAudioMgrPtr->GetCueGlobal(a);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetPosition().x, 3.0f);
    EXPECT_TRUE(c->GetFlags() & ADCue::kFlag_FixedPosition);
    EXPECT_EQ(gpAudioMgrPtr->GetCueGlobal(b), nullptr);
    ASSERT_FALSE(gMsgs.empty());
    EXPECT_EQ(gMsgs.back().reason, uint32_t(kCueEnd_OwnerGone));
}

TEST_F(AudioCallTest, FourThreadsLoseNoCallAndKeepTheirOrder) {
    constexpr uint32_t kPerThread = 2500;
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            // The handle carries the thread in its upper bits and the sequence number in the lower
            // 20: thread 2, call 5 gives 0x200005. 2500 calls stay far below the 2^20 limit.
            for (uint32_t i = 0; i < kPerThread; ++i) Submit(kAudioCall_Volume, (t << 20) | i, 0.5f);
        });
    }
    // All submitters have to finish before the list is walked, since the walk below follows pNext
    // without a lock.
    for (std::thread& th : threads) th.join();
    uint32_t next[4] = {};
    uint32_t total = 0;
    for (APIAudioParameters* r = gpAudioMgrPtr->GetQueueHead(); r; r = r->pNext) {
        const uint32_t t = r->hHandle >> 20, i = r->hHandle & 0xFFFFF;
        ASSERT_LT(t, 4u);
        // Calls of different threads may interleave in any way, but within one thread the numbers
        // must run 0, 1, 2 without a gap or a repeat.
        ASSERT_EQ(i, next[t]) << "thread " << t;
        ++next[t];
        ++total;
    }
    EXPECT_EQ(total, 4 * kPerThread);
    // The counter is compared as a difference, so calls processed earlier do not matter. These
    // handles name no cue, yet the calls still count as processed.
    const uint32_t before = gpAudioMgrPtr->GetProcessedCallCount();
    gpAudioMgrPtr->ProcessAPICalls();
    EXPECT_EQ(gpAudioMgrPtr->GetProcessedCallCount() - before, 4 * kPerThread);
}

TEST_F(AudioCallTest, AnUnknownCallTypeIsDroppedWithOneLine) {
    test::LogRecorder log({"audio"});
    Submit(0x80000000u, kInvalidAudioHandle);
    gpAudioMgrPtr->ProcessAPICalls();
    EXPECT_EQ(log.Count("unknown type"), 1);
}

TEST_F(AudioCallTest, SoundTrackRequestsPendReplaceAndComeBack) {
    std::vector<std::pair<uint32_t, uint32_t>> answers;
    // The sink is a plain function pointer, so its lambda cannot capture; it reaches the local
    // vector through this static pointer, set again on each run.
    static std::vector<std::pair<uint32_t, uint32_t>>* sAnswers = nullptr;
    sAnswers = &answers;
    ADSoundTrackMgrBC::spIgnoredSink = [](uint32_t object, ResourceHandle, CueEnds_e reason) {
        sAnswers->push_back({object, uint32_t(reason)});
    };
    ADSoundTrackMgrBC tracks;
    tracks.Init();
    // The global pointer is swapped for the local manager and restored at the end, because the
    // local one dies with the test.
    ADSoundTrackMgrBC* saved = gpSoundTrackMgrPtr;
    gpSoundTrackMgrPtr = &tracks;
    auto request = [&](ResourceHandle cue, uint32_t owner) {
        const ADPlaySoundTrackParameters p{0, 0, cue, 0.5f, 0.5f, owner};
        tracks.Play(0, &p);
    };
    request(0xA0, 100);
    // One step of 1.0 is longer than the 0.5 in the request, so the first cue is fully in before
    // the next requests.
    gpAudioMgrPtr->UpdateCues(1.0f);  // settles
    ASSERT_NE(tracks.GetChannel(0)->pCurrent, nullptr);
    EXPECT_EQ(tracks.GetChannel(0)->pCurrent->GetState(), kCueState_Playing);
    // With A0 current, A1 becomes the incoming cue and A2 has to wait. A3 then takes the one
    // pending place, and A2's owner, 102, is told that its request was replaced.
    request(0xA1, 101);
    request(0xA2, 102);
    request(0xA3 - 1 + 1, 103);  // the third replaces the pending second
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::make_pair(102u, uint32_t(kCueEnd_SoundTrackReplaced)));
    EXPECT_EQ(tracks.GetChannel(0)->mPending.hCue, 0xA3u);
    EXPECT_EQ(tracks.GetChannel(0)->pIncoming->GetResourceHandle(), 0xA1u);
    // Four steps of 0.2 add up to 0.8, past the 0.5 of the cross-fade.
    for (int i = 0; i < 4; ++i) gpAudioMgrPtr->UpdateCues(0.2f);
    // The first cross-fade ended: A1 is current and the pending A3 comes in.
    ASSERT_NE(tracks.GetChannel(0)->pCurrent, nullptr);
    EXPECT_EQ(tracks.GetChannel(0)->pCurrent->GetResourceHandle(), 0xA1u);
    ASSERT_NE(tracks.GetChannel(0)->pIncoming, nullptr);
    EXPECT_EQ(tracks.GetChannel(0)->pIncoming->GetResourceHandle(), 0xA3u);
    EXPECT_FALSE(tracks.GetChannel(0)->HasPending());
    // Asking again for the cue that fades out brings it back.
    request(0xA1, 104);
    // No second cue is created for A1: the new requester, 104, gets this answer, and the existing
    // cue changes direction, becoming the incoming one after the next update.
    EXPECT_EQ(answers.back(), std::make_pair(104u, uint32_t(kCueEnd_SoundTrackAlreadyPlaying)));
    gpAudioMgrPtr->UpdateCues(0.1f);
    const ADCue* back = tracks.GetChannel(0)->pIncoming;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetResourceHandle(), 0xA1u);
    // A cue still marked to stop after its fade would fall silent once it was back, so the state
    // that follows the fade is checked too.
    EXPECT_EQ(back->GetStateAfterFade(), kCueState_Playing);
    tracks.Terminate();
    gpSoundTrackMgrPtr = saved;
    // The sink writes into the local answers vector, so it must not outlive this test.
    ADSoundTrackMgrBC::spIgnoredSink = nullptr;
}

TEST_F(AudioCallTest, ACueFollowsItsOwnerPausesWithItAndEndsWhenItGoes) {
    test::LogicTestEnv logic;
    GOGameObj* o = logic.MakeObject("Lantern", "NoSuchClass");
    // The object is both the owner and the one to notify, which is why freeing it leaves no
    // receiver for the end message.
    const AudioHandle h = SubmitPlay(0xA3, o->GetHandle(), o->GetHandle());
    gpAudioMgrPtr->ProcessAPICalls();
    ADCue* c = gpAudioMgrPtr->GetCueGlobal(h);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetOwner(), o);
    EXPECT_EQ(o->CueListHead(), c);
    EXPECT_EQ(o->GetAudioHandle(0xA3), h);
    o->SetPackagePaused(true);
    EXPECT_EQ(c->GetState(), kCueState_Paused);
    o->SetPackagePaused(false);
    EXPECT_EQ(c->GetState(), kCueState_Playing);
    // Drops the start message, so the emptiness check at the end covers what Free causes and
    // nothing earlier.
    gMsgs.clear();
    o->Free();
    EXPECT_EQ(o->CueListHead(), nullptr);
    EXPECT_EQ(c->GetOwner(), nullptr);
    EXPECT_EQ(c->GetState(), kCueState_Finished);
    EXPECT_TRUE(gMsgs.empty()) << "the notify handle was the owner's: nobody left to tell";
}

}  // namespace
