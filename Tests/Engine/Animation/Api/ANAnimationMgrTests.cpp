// The animation manager: calls recorded during the animation pass and replayed at its end
// (after the deferred slot stops, before the cutscene post-update), tree handles, procedural
// resources, and the records a recorded play copies. Handlers, cues and blenders are stand-ins
// installed through the manager's table of tree calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Animation/AnimType/ANAnimSlot.h"
#include "Engine/Animation/Procedural/ANProceduralAutoAdd.h"
#include "Engine/Animation/RZAnimProc.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Multithread/MTThreadData.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Support/LogicTestEnv.h"

namespace {

// What happened, in order.
std::vector<std::string> sMgrEvents;

// Stand-ins: a handler per object, cues named by id; the slot values of cue 1.
struct MgrFake {
    // Only the address of this buffer is used: every object gets it as its handler, and the fakes
    // below never read the bytes through the handler type.
    static uint8_t sHandler[64];
    static float sFactor, sTime, sSpeed;
    static uint32_t sPlayState, sFlags;
    static std::vector<uint32_t> sOverrideBones;  // bones of the last bone-transition play
    static std::vector<std::string> sPlayed;      // tag, size word and last word of each replayed play
};
std::vector<std::string> MgrFake::sPlayed;
uint8_t MgrFake::sHandler[64];
float MgrFake::sFactor, MgrFake::sTime, MgrFake::sSpeed;
uint32_t MgrFake::sPlayState, MgrFake::sFlags;
std::vector<uint32_t> MgrFake::sOverrideBones;

// Cue pointers are invented addresses, 16 bytes apart from 0x1000: cue 3 is 0x1030, and IdOf turns
// that back into 3. They may be compared and decoded but must never be dereferenced.
ANAnimCue* CueOf(uint32_t id) { return reinterpret_cast<ANAnimCue*>(uintptr_t(0x1000 + id * 16)); }
uint32_t IdOf(ANAnimCue* c) { return uint32_t((reinterpret_cast<uintptr_t>(c) - 0x1000) / 16); }

// Starts from the inert table and replaces just the entries these tests reach. The lambdas capture
// nothing, so whatever they observe goes into sMgrEvents or the static members of MgrFake.
ANMgrTreeOps MgrFakeOps() {
    ANMgrTreeOps ops = ANMgrTreeOpsInert;
    ops.HandlerOf = [](GO3dObj&) { return reinterpret_cast<ANAnimationHandler*>(MgrFake::sHandler); };
    ops.HasTree = [](ANAnimationHandler&) { return true; };
    // Fills the fast access the way a later call needs it: AnimCuePlay and AnimCueStop read the
    // cue back from a.pNode. Id 0xFFFFFFFF is refused, which gives the tests a selection that
    // matches nothing.
    ops.ValidateAnimCue = [](ANAnimationHandler&, const AnimCueGetParams& sel, ANOperationFastAccess& a, bool) -> ANAnimCue* {
        if (sel.uiId == 0xFFFFFFFFu) return nullptr;
        a.hTree = 0x10001;
        a.pNode = CueOf(sel.uiId);
        return static_cast<ANAnimCue*>(a.pNode);
    };
    ops.AnimCuePlay = [](ANAnimationHandler&, ANOperationFastAccess& a, AnimCuePlayParams* p, uint32_t) -> uint32_t {
        sMgrEvents.push_back("play " + std::to_string(IdOf(static_cast<ANAnimCue*>(a.pNode))));
        char line[64];
        // The last word is read only for the two tags whose record type is known here; for other
        // tags it stays 0. The tag must be checked before the cast, since p may point to a shorter
        // record.
        const uint32_t last = p->uiTag == kTag_ProcUser ? static_cast<const AnimCueProcUser*>(static_cast<AnimCueParams*>(p))->uiUserId
                              : p->uiTag == kTag_ProcAutoAdd ? static_cast<const AnimCueProcAutoAdd*>(static_cast<AnimCueParams*>(p))->uiAimFlags
                                                             : 0u;
        std::snprintf(line, sizeof(line), "%08X %u %u", p->uiTag, p->uiSize, last);
        MgrFake::sPlayed.push_back(line);
        if (p->uiTag == kTag_AnimBoneTransition) {
            const AnimBoneTransitionParams* b = static_cast<const AnimBoneTransitionParams*>(p);
            // The bone ids are taken out during the call, so the test can compare them after the
            // replay, whatever becomes of the array. A count without an array leaves the list
            // empty.
            MgrFake::sOverrideBones.clear();
            for (uint32_t i = 0; i < b->uiOverrideCount && b->pOverrides; ++i)
                MgrFake::sOverrideBones.push_back(b->pOverrides[i].uiBone);
        }
        // Differs from the 0xFFFFFFFF the manager returns for a recorded or refused play, so a
        // test can tell from the result whether the play ran at once.
        return 0x10001;
    };
    ops.AnimCueStop = [](ANAnimationHandler&, ANOperationFastAccess& a) { sMgrEvents.push_back("stop " + std::to_string(IdOf(static_cast<ANAnimCue*>(a.pNode)))); };
    // A value kind other than add factor or time falls through to the speed. SlotSet picks its
    // target by the same rule, so a value written with one kind is read back with that kind.
    ops.SlotGet = [](ANAnimCue&, ANMgrSlotValue_e w, float& out) {
        out = w == kANSlot_AddFactor ? MgrFake::sFactor : w == kANSlot_Time ? MgrFake::sTime : MgrFake::sSpeed;
        return true;
    };
    ops.SlotSet = [](ANAnimCue&, ANMgrSlotValue_e w, float v) {
        (w == kANSlot_AddFactor ? MgrFake::sFactor : w == kANSlot_Time ? MgrFake::sTime : MgrFake::sSpeed) = v;
    };
    ops.SlotSetPlayState = [](ANAnimCue&, uint32_t s) { MgrFake::sPlayState = s; };
    ops.SlotSetFlags = [](ANAnimCue&, uint32_t f) { MgrFake::sFlags = f; };
    return ops;
}

// Logs both its stop and its destruction, so a test sees that the manager deletes the slot it was
// handed, and does so after stopping it.
struct MgrTestSlot : ANAnimSlot {
    explicit MgrTestSlot(int id) : ANAnimSlot(kAnimType_KF), miId(id) {}
    ~MgrTestSlot() override { sMgrEvents.push_back("destroy slot " + std::to_string(miId)); }
    void Stop(ANAnimationHandler&) override { sMgrEvents.push_back("slot stop " + std::to_string(miId)); }
    float GetDuration() const override { return 1.0f; }
    int miId;
};

class ANAnimationMgrTest : public ::testing::Test {
protected:
    // The table of tree calls is installed before the manager is constructed, and the previous
    // manager pointer is kept for TearDown. The slot values start from known numbers because they
    // are static and would otherwise carry over from the test before.
    void SetUp() override {
        sMgrEvents.clear();
        mEnv = std::make_unique<test::LogicTestEnv>();
        MgrFake::sFactor = 0.5f, MgrFake::sTime = 0.0f, MgrFake::sSpeed = 1.0f;
        MgrFake::sPlayState = 0, MgrFake::sFlags = 0;
        gANMgrTreeOps = MgrFakeOps();
        MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
        ASSERT_TRUE(td);
        // A thread's work buffer outlives a single test, so it is set up only when it still has no
        // size.
        if (td->mWorkBuffer.GetSize() == 0) ASSERT_TRUE(td->mWorkBuffer.Init(256 * 1024));
        // Level of the scratch buffer before the manager exists. TearDown compares against it once
        // everything is gone, so scratch memory a pass takes and does not return fails the test.
        mTop = td->mWorkBuffer.GetTop();
        mSaved = gpAnimationMgrPtr;
        // Built in the fixture's own buffer with placement new, so its destructor has to be called
        // by hand and the pointer must not be deleted.
        gpAnimationMgrPtr = new (mBuf) ANAnimationMgr();
        ANAnimationMgr::spfnCutscenePostUpdate = [] { sMgrEvents.push_back("cutscene post-update"); };
        mObj = new GO3dObj(1);
        mObj->GetHandle();
        // The update-list flag is what makes calls on this object wait during the pass; a test
        // below clears it and gets an immediate play.
        mObj->AddFlags(kGOFlag_Running | kGOFlag_InGOMgrList);
    }
    // Takes things down in reverse: the object goes while the manager is still installed, then the
    // manager, then the environment. The default tree calls come back only after all three, so
    // none of them runs against the real table.
    void TearDown() override {
        delete mObj;
        gpAnimationMgrPtr->~ANAnimationMgr();
        gpAnimationMgrPtr = mSaved;
        mEnv.reset();
        ANAnimationMgr::spfnCutscenePostUpdate = nullptr;
        gANMgrTreeOps = ANMgrTreeOpsDefault;
        EXPECT_EQ(MTThreadMgr::GetCurrentThreadData()->mWorkBuffer.GetTop(), mTop) << "scratch given back";
    }
    ANAnimationMgr& Mgr() { return *gpAnimationMgrPtr; }
    static AnimCueGetParams Cue(uint32_t id) {
        AnimCueGetParams p;
        p.uiId = id;
        return p;
    }

    // Raw storage for the manager, aligned to 16 bytes because a plain char array promises no
    // alignment of its own.
    alignas(16) unsigned char mBuf[sizeof(ANAnimationMgr)];
    ANAnimationMgr* mSaved = nullptr;
    std::unique_ptr<test::LogicTestEnv> mEnv;
    GO3dObj* mObj = nullptr;
    uint32_t mTop = 0;
};

TEST_F(ANAnimationMgrTest, PlayOutsideThePassActsAtOnce) {
    AnimCuePlayParams play;
    EXPECT_EQ(Mgr().AnimCuePlay(mObj, Cue(1), &play), 0x10001u);
    EXPECT_EQ(sMgrEvents, (std::vector<std::string>{"play 1"}));
    // The result is the same 0xFFFFFFFF a recorded play gives, so outside the pass it means that
    // no cue was found.
    EXPECT_EQ(Mgr().AnimCuePlay(mObj, AnimCueGetParams(), &play), 0xFFFFFFFFu) << "default selection: nothing";
}

TEST_F(ANAnimationMgrTest, PlaysInThePassReplayInOrderAfterStopsBeforePostUpdate) {
    Mgr().AnimUpdateStart(1.0f / 30.0f);
    AnimCuePlayParams play;
    EXPECT_EQ(Mgr().AnimCuePlay(mObj, Cue(1), &play), 0xFFFFFFFFu) << "recorded";
    EXPECT_EQ(Mgr().AnimCuePlay(mObj, Cue(2), &play), 0xFFFFFFFFu);
    // Handed over after both plays, yet expected first in the event list: stops are kept apart
    // from the recorded calls and run before them.
    Mgr().StopAnim(*reinterpret_cast<ANAnimationHandler*>(MgrFake::sHandler), new MgrTestSlot(7));
    EXPECT_EQ(Mgr().AnimCuePlayProc(mObj, Cue(3), &play, 0), 0xFFFFFFFFu) << "update 0 in the pass: nothing";
    EXPECT_TRUE(sMgrEvents.empty()) << "nothing applied during the pass";
    Mgr().AnimUpdateEnd();
    EXPECT_EQ(sMgrEvents, (std::vector<std::string>{"slot stop 7", "destroy slot 7", "play 1", "play 2",
                                                    "cutscene post-update"}));
    // An object outside the update list acts at once even during the pass.
    sMgrEvents.clear();
    // Only the list flag goes; the running flag stays, so this one flag decides between recording
    // and acting at once.
    mObj->RemoveFlags(kGOFlag_InGOMgrList);
    Mgr().AnimUpdateStart(0.0f);
    EXPECT_EQ(Mgr().AnimCuePlay(mObj, Cue(4), &play), 0x10001u);
    Mgr().AnimUpdateEnd();
}

// A recorded play is validated again when it is replayed: it plays the cue its selection names
// then (an earlier replay may have changed that), and nothing once the object may no longer be
// animated.
int sMgrValidations = 0;
// Added to the selected id by the validation fake. Raising it between recording and replay makes
// the same selection name another cue: id 3 with a shift of 1 gives cue 4.
uint32_t sMgrCueShift = 0;
TEST_F(ANAnimationMgrTest, ReplayedPlayIsValidatedAgain) {
    struct Case {
        const char* name;
        uint32_t shiftBeforeReplay;
        bool noHandlerFlag;
        // Two when the play is looked up once on recording and once on replay; one when the replay
        // gives up before it looks for the cue.
        int validations;
        const char* played;
    } const cases[] = {
        {"nothing changed: the same cue", 0, false, 2, "play 3"},
        {"the selection names another cue by then", 1, false, 2, "play 4"},
        {"object lost its animation: nothing played", 0, true, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sMgrEvents.clear();
        sMgrValidations = 0;
        sMgrCueShift = 0;
        // The whole table is set afresh for each case and then one entry replaced, so no case
        // depends on the one before it.
        gANMgrTreeOps = MgrFakeOps();
        gANMgrTreeOps.ValidateAnimCue = [](ANAnimationHandler&, const AnimCueGetParams& sel, ANOperationFastAccess& a,
                                           bool) -> ANAnimCue* {
            ++sMgrValidations;
            a.hTree = 0x10001;
            a.pNode = CueOf(sel.uiId + sMgrCueShift);
            return static_cast<ANAnimCue*>(a.pNode);
        };
        AnimCuePlayParams play;
        Mgr().AnimUpdateStart(0.0f);
        EXPECT_EQ(Mgr().AnimCuePlay(mObj, Cue(3), &play), 0xFFFFFFFFu);
        // The change has to fall between the recording and AnimUpdateEnd; made earlier, it would
        // already affect the first validation and prove nothing about the second.
        sMgrCueShift = c.shiftBeforeReplay;
        if (c.noHandlerFlag) mObj->Add3dFlags(0x4);
        Mgr().AnimUpdateEnd();
        // Clears the flag for the next case; without this, later cases added to the table would
        // have their plays refused.
        mObj->Remove3dFlags(0x4);
        EXPECT_EQ(sMgrValidations, c.validations);
        std::vector<std::string> expected;
        if (c.played) expected.push_back(c.played);
        expected.push_back("cutscene post-update");
        EXPECT_EQ(sMgrEvents, expected);
    }
}

TEST_F(ANAnimationMgrTest, StopOutsideThePassIsImmediate) {
    Mgr().StopAnim(*reinterpret_cast<ANAnimationHandler*>(MgrFake::sHandler), new MgrTestSlot(3));
    EXPECT_EQ(sMgrEvents, (std::vector<std::string>{"slot stop 3", "destroy slot 3"}));
}

// The list of deferred stops holds 256 entries. One more is neither lost nor queued: it is stopped
// and destroyed during the pass, ahead of those that came earlier.
TEST_F(ANAnimationMgrTest, DeferredStopBeyondTheListRunsAtOnce) {
    Mgr().AnimUpdateStart(0.0f);
    ANAnimationHandler& h = *reinterpret_cast<ANAnimationHandler*>(MgrFake::sHandler);
    for (int i = 0; i < 256; ++i) Mgr().StopAnim(h, new MgrTestSlot(i));
    EXPECT_TRUE(sMgrEvents.empty());
    Mgr().StopAnim(h, new MgrTestSlot(999));
    EXPECT_EQ(sMgrEvents, (std::vector<std::string>{"slot stop 999", "destroy slot 999"}));
    Mgr().AnimUpdateEnd();
    // Two events for slot 999, two for each of the 256 listed slots and one for the post-update:
    // 515.
    EXPECT_EQ(sMgrEvents.size(), 2u + 2u * 256u + 1u);
    EXPECT_EQ(sMgrEvents.back(), "cutscene post-update");
}

// Outside the pass the values reach the slot at once, after limiting: speed -1 becomes 0, add
// factor 3 becomes 1, and of the flags 0x9 only 0x1 gets through. Inside the pass the slot keeps
// its old values until the end.
TEST_F(ANAnimationMgrTest, SettersValidateAndRecord) {
    Mgr().AnimCueSetSpeed(mObj, Cue(1), -1.0f);
    EXPECT_EQ(MgrFake::sSpeed, 0.0f);
    Mgr().AnimCueSetAddFactor(mObj, Cue(1), 3.0f);
    EXPECT_EQ(MgrFake::sFactor, 1.0f);
    Mgr().AnimCuePause(mObj, Cue(1), true);
    EXPECT_EQ(MgrFake::sPlayState, 4u);
    Mgr().AnimCueChangeFlags(mObj, Cue(1), 0x9);
    EXPECT_EQ(MgrFake::sFlags, 0x1u);
    Mgr().AnimUpdateStart(0.0f);
    Mgr().AnimCueSetTime(mObj, Cue(1), 0.75f);
    Mgr().AnimCuePause(mObj, Cue(1), false);
    EXPECT_EQ(MgrFake::sTime, 0.0f);
    EXPECT_EQ(MgrFake::sPlayState, 4u);
    // Setters take a record each, even when they concern the same cue; they are not merged.
    EXPECT_EQ(Mgr().GetStack().GetCount(), 2u);
    Mgr().AnimUpdateEnd();
    EXPECT_EQ(MgrFake::sTime, 0.75f);
    EXPECT_EQ(MgrFake::sPlayState, 0u);
}

TEST_F(ANAnimationMgrTest, ReplayedBoneTransitionUsesTheCopiedArray) {
    Mgr().AnimUpdateStart(0.0f);
    // The array is overwritten and freed before the replay, and the pointer in the caller's record
    // is cleared. Bones 5 and 9 can then come only from a copy made when the play was recorded.
    auto* overrides = new ANBoneOverride[2]{{5, {}}, {9, {}}};
    AnimBoneTransitionParams play;
    play.uiTag = kTag_AnimBoneTransition;
    play.uiSize = 108;
    play.uiOverrideCount = 2;
    play.pOverrides = overrides;
    EXPECT_EQ(Mgr().AnimCuePlay(mObj, Cue(1), &play), 0xFFFFFFFFu);
    overrides[0].uiBone = 0xDEAD;
    delete[] overrides;
    play.pOverrides = nullptr;
    Mgr().AnimUpdateEnd();
    EXPECT_EQ(MgrFake::sOverrideBones, (std::vector<uint32_t>{5, 9}));
}

// Three records that must not enter the stack: an unknown tag, a size word of 12 that is too small
// for a play, and a tag that OperationAdd turns away. The count of 0 shows that a refusal leaves
// no empty record behind.
TEST_F(ANAnimationMgrTest, RecordsAreCheckedByTagBeforeTheyAreCopied) {
    Mgr().AnimUpdateStart(0.0f);
    AnimCuePlayParams play;
    play.uiTag = 0xD4E50042u;  // unknown
    EXPECT_EQ(Mgr().AnimCuePlay(mObj, Cue(1), &play), 0xFFFFFFFFu);
    AnimCuePlayParams shortRecord;
    shortRecord.uiSize = 12;
    EXPECT_EQ(Mgr().AnimCuePlay(mObj, Cue(2), &shortRecord), 0xFFFFFFFFu);
    AnimCuePlayParams inertia;
    inertia.uiTag = kTag_AnimProcInertia;
    // Goes straight to OperationAdd, which answers with the refused tag itself, where AnimCuePlay
    // gives 0xFFFFFFFF.
    EXPECT_EQ(Mgr().OperationAdd(mObj, kANOp_AnimCuePlay, nullptr, 0, 0.0f, &inertia), kTag_AnimProcInertia);
    EXPECT_EQ(Mgr().GetStack().GetCount(), 0u);
    Mgr().AnimUpdateEnd();
    EXPECT_EQ(sMgrEvents, (std::vector<std::string>{"cutscene post-update"}));
}

TEST_F(ANAnimationMgrTest, ProceduralPlaysAreCopiedAsFarAsTheirSizeWord) {
    MgrFake::sPlayed.clear();
    Mgr().AnimUpdateStart(0.0f);
    // A 48-byte user record in a 48-byte allocation: copied as far as it goes, the rest zero.
    std::unique_ptr<uint8_t[]> shortUser(new uint8_t[48]);
    AnimCuePlayParams head;
    head.uiTag = kTag_ProcUser;
    head.uiSize = 48;
    // The allocation ends exactly where the size word says, so a copy by the full size of the user
    // record would read past the end of it.
    std::memcpy(shortUser.get(), &head, 48);
    EXPECT_EQ(Mgr().AnimCuePlay(mObj, Cue(1), reinterpret_cast<AnimCuePlayParams*>(shortUser.get())), 0xFFFFFFFFu);
    AnimCueProcAutoAdd aim;
    aim.uiAimFlags = 1;
    EXPECT_EQ(Mgr().AnimCuePlay(mObj, Cue(2), &aim), 0xFFFFFFFFu);
    AnimCueProcBoneTrack track;
    EXPECT_EQ(Mgr().AnimCuePlay(mObj, Cue(3), &track), 0xFFFFFFFFu);
    // Refused: a size word beyond the record, below its shortest version, a kind without record.
    AnimCueProcUser tooLong;
    tooLong.uiSize = 60;
    EXPECT_EQ(Mgr().AnimCuePlay(mObj, Cue(4), &tooLong), 0xFFFFFFFFu);
    AnimCueProcAutoAdd tooShort;
    tooShort.uiSize = 132;
    EXPECT_EQ(Mgr().AnimCuePlay(mObj, Cue(5), &tooShort), 0xFFFFFFFFu);
    AnimCuePlayParams rigid;
    rigid.uiTag = kTag_ProcRigidBody;
    EXPECT_EQ(Mgr().AnimCuePlay(mObj, Cue(6), &rigid), 0xFFFFFFFFu);
    // Six plays were tried; the three with a wrong size or without a record type left nothing.
    EXPECT_EQ(Mgr().GetStack().GetCount(), 3u);
    // Freed before the replay, so the replayed record cannot be the caller's memory.
    shortUser.reset();
    aim.uiAimFlags = 7;  // the copy keeps what the record held when queued
    Mgr().AnimUpdateEnd();
    // The user record shows 0 as its last word because the part beyond 48 bytes is zero-filled.
    // The aim record shows 1, the value at recording, and not the 7 written afterwards.
    EXPECT_EQ(MgrFake::sPlayed, (std::vector<std::string>{"D4E50015 48 0", "D4E5000D 140 1", "D4E50009 92 0"}));
}

TEST_F(ANAnimationMgrTest, PlayWhoseRecordWasNotCopiedIsDropped) {
    Mgr().AnimUpdateStart(0.0f);
    // Leaves 48 bytes in the data area, too few for the copy of this play. The record itself still
    // gets its place, but with a null pData, and the replay has to skip it.
    Mgr().GetStack().SetDataUsedForTest(ANAnimationMgr::kOperationData - 48);
    AnimCuePlayParams play;
    EXPECT_EQ(Mgr().AnimCuePlay(mObj, Cue(1), &play), 0xFFFFFFFFu);
    ASSERT_EQ(Mgr().GetStack().GetCount(), 1u);
    EXPECT_EQ(Mgr().GetStack().GetRecord(0)->pData, nullptr);
    // A stop carries no data, so it still fits and must replay normally after the dropped play.
    Mgr().AnimCueStop(mObj, Cue(2));
    Mgr().AnimUpdateEnd();
    EXPECT_EQ(sMgrEvents, (std::vector<std::string>{"stop 2", "cutscene post-update"}));
}

TEST_F(ANAnimationMgrTest, UnknownOperationCodesReplayAsNothing) {
    // Codes 0 and 17 name no operation. The object handle is valid, so the code alone is the
    // reason that nothing happens.
    for (uint8_t code : {uint8_t(0), uint8_t(17)}) {
        ANOperationNode n;
        n.ucOperation = code;
        n.hObject = mObj->GetHandle();
        APICallbackAnim(&n);
    }
    EXPECT_TRUE(sMgrEvents.empty());
}

TEST_F(ANAnimationMgrTest, TreeHandlesGoStaleWhenTheSlotIsReused) {
    ANTreeUtil treeA, treeB;
    ANTree* ta = &treeA;
    ANTree* tb = &treeB;
    // References, because registering and unregistering rewrite the handle inside the tree; a and
    // b always show the current value, while old below is a copy that goes stale.
    const uint32_t& a = treeA.mHandle;
    const uint32_t& b = treeB.mHandle;
    ANAnimationMgr::TreeRegister(ta);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(ANAnimationMgr::TreeGetFromHandle(a), ta);
    const uint32_t old = a;
    ANAnimationMgr::TreeUnregister(ta);
    EXPECT_EQ(a, 0xFFFFFFFFu);
    ANAnimationMgr::TreeRegister(tb);
    // The upper 16 bits are the slot and the lower 16 the serial. Reusing a slot changes the
    // serial, which is how a handle to the earlier tree is recognised and answered with null.
    EXPECT_EQ(b >> 16, old >> 16) << "same slot";
    EXPECT_NE(b, old);
    EXPECT_EQ(ANAnimationMgr::TreeGetFromHandle(old), nullptr);
    EXPECT_EQ(ANAnimationMgr::TreeGetFromHandle(b), tb);
    EXPECT_EQ(ANAnimationMgr::TreeGetFromHandle(0x20000001u), nullptr) << "slot 0x2000";
    // 65,535 reuses bring the serial from 0xFFFF back to 1.
    uint32_t serials = 0;
    // Serial 0 is skipped, so the serial repeats after 65,535 reuses, and 65,536 rounds must meet
    // the value 1 at least once. The loop stops early at the second one.
    for (uint32_t i = 0; i < 0x10000u && serials < 2; ++i) {
        ANAnimationMgr::TreeUnregister(tb);
        ANAnimationMgr::TreeRegister(tb);
        ASSERT_NE(b & 0xFFFFu, 0u);
        if ((b & 0xFFFFu) == 1u) ++serials;
    }
    EXPECT_GE(serials, 1u);
    // The tree lives on the stack, so it has to leave the manager's table before the test returns.
    ANAnimationMgr::TreeUnregister(tb);
}

// Types 14 and 3 have no resource and give null. Type 4 is made on the first request and the same
// pointer returned on the next, so callers share it; type 16 has a resource of its own.
TEST_F(ANAnimationMgrTest, ProceduralResourcesAreMadeOnceByType) {
    EXPECT_EQ(Mgr().GetAnimProcRes(14), nullptr);
    EXPECT_EQ(Mgr().GetAnimProcRes(3), nullptr);
    RZAnimProc* r = Mgr().GetAnimProcRes(4);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Mgr().GetAnimProcRes(4), r);
    EXPECT_EQ(r->GetType(), 19u);
    EXPECT_EQ(r->GetAnimType(), 4u);
    EXPECT_NE(Mgr().GetAnimProcRes(16), r);
}

TEST_F(ANAnimationMgrTest, BuiltInTreesAreBuilt) {
    // SetUp does not call Init, so the other tests run without the built-in trees.
    EXPECT_TRUE(Mgr().Init());
    ASSERT_NE(Mgr().GetDefaultTree(0), nullptr);
    ASSERT_NE(Mgr().GetDefaultTree(1), nullptr);
    EXPECT_EQ(Mgr().GetDefaultTree(0)->GetCueCount(), 2u);
    EXPECT_EQ(Mgr().GetDefaultTree(1)->GetCueCount(), 1u);
    EXPECT_EQ(Mgr().GetDefaultTree(0)->GetBlenderCount(), 1u);
}

}  // namespace
