// The challenge controls in the logic sandbox (one engine per child process): the timer's medals and when its time runs, a
// story run that cannot count, a slower run that keeps the best, and the fewest-hits control's
// recent attackers; the challenge tracker's slots.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeTracker.h"
#include "GameAssets/GameLogic/Common/Challenges/MinimizeHitChallengeControl.h"
#include "GameAssets/GameLogic/Common/Challenges/TimerChallengeControl.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

// Challenge 1: checkpoint 1, the given type and limits (seconds or counts).
ChallengeDescArgs ControlRecord(uint32_t type, uint32_t l1, uint32_t l2, uint32_t l3) {
    // The result is a plain word array addressed by index. The three limits go from loosest to
    // tightest: with 60, 45 and 30 on the timer, word 9 bounds medal 3 and word 7 is the last one
    // before the run fails.
    ChallengeDescArgs r;
    // Must come before the assignments below, so that a word the tests do not set holds all ones
    // instead of an indeterminate value.
    for (uint32_t& w : r.auiWords) w = 0xFFFFFFFFu;
    r.auiWords[0] = 1;
    r.auiWords[2] = 0;
    r.auiWords[3] = 1;
    r.auiWords[6] = type;
    r.auiWords[7] = l1;
    r.auiWords[8] = l2;
    r.auiWords[9] = l3;
    r.auiWords[16] = 0;
    r.auiWords[17] = 0;
    return r;
}

// One challenge control in its own sandbox, with the static game state it reads. Construct it,
// adjust the statics if the test needs to, then call Begin() before Steps(). The member order
// matters: the directory and path are built before the sandbox that refers to them and destroyed
// after it.
struct ControlRig {
    testsupport::TestTempDir dir{"challenge-control"};
    std::string path = dir.Path();  // the sandbox keeps a reference to its directory
    LogicSandbox sb{path};
    sandbox::Obj control;
    // The frame time the engine answer below returns; Steps() rewrites it before it advances the
    // sandbox.
    float dt = 0.25f;
    uint32_t mask = 0;

    // The challenge and game manager statics are set before the control is spawned. A test that
    // wants a different stored status or best has to write it after this constructor, which resets
    // the challenge statics.
    ControlRig(const char* cls, const ChallengeDescArgs& record, uint32_t difficulty = 1) {
        ChallengeManager::ResetStatics();
        ChallengeManager::smTables.challenges = {record};
        ChallengeManager::InitializeChallenges(ChallengeManager::smTables.challenges);
        GameManager::smuiSpawnStatus = GameManager::kSpawn_Spawned;
        GameManager::smuiGameplayDifficulty = difficulty;
        GameManager::smiChallengeMode = 0;
        // Puts the gameplay input on top, without which the timer's time stands still. The handle
        // is kept so that the destructor can remove this same mask.
        mask = GameStateManager::smInputMask.AddMask(0x141, 1);
        control = sb.Spawn(cls);
        // The lambda captures the rig and reads dt at call time, so a changed step takes effect
        // without a new answer. It also means the rig must stay at its address while the sandbox
        // runs.
        sb.Answer("APIEngine.GetDeltaTime", [this](const sandbox::Call&) -> std::optional<sandbox::Value> {
            return sandbox::Value::Float(dt);
        });
    }
    // The body runs before the members are destroyed, so the sandbox still exists while the mask
    // is removed and the statics are put back.
    ~ControlRig() {
        GameStateManager::smInputMask.RemoveMask(mask);
        GameManager::smuiCurrentChallenge = 0;
        GameManager::smuiGameplayDifficulty = 1;
        ChallengeManager::ResetStatics();
    }
    // Starts the sandbox first and sends the record afterwards; if the start fails, nothing is
    // sent and the caller's ASSERT_TRUE ends the test.
    bool Begin() {
        if (!sb.Start()) return false;
        const ChallengeDescArgs* rec = &ChallengeManager::smTables.challenges[0];
        // The message carries the address of the record, not its contents: sizeof rec is the size
        // of a pointer. The record lives in the static table, so that vector must not be resized
        // while the control may still use the address.
        std::vector<uint8_t> payload(sizeof rec);
        std::memcpy(payload.data(), &rec, sizeof rec);
        sb.Send(control, kMsg_InitChallengeControl, payload);
        return true;
    }
    // Sets the engine's delta time and the sandbox step to the same value, so the two clocks
    // agree.
    void Steps(int n, float step) {
        dt = step;
        for (int i = 0; i < n; ++i) sb.Step(step);
    }
    template <class T>
    T* Logic() {
        return sandboxtest::LogicOf<T>(sb, control);
    }
};

// Steps of 0.25 s are exact in binary, so the sums land on 30, 45 and 60 without rounding and the
// limits can be tested as inclusive.
TEST(TimerChallengeControl, MedalsHoldUpToTheirLimitsAndTheRunFailsJustPastTheLast) {
    test::RunInChildProcess([] {
        ControlRig r("TimerChallengeControl", ControlRecord(0, 60, 45, 30));
        ASSERT_TRUE(r.Begin());
        TimerChallengeControl* t = r.Logic<TimerChallengeControl>();
        ASSERT_NE(t, nullptr);
        r.Steps(120, 0.25f);  // 30.00 s
        EXPECT_FLOAT_EQ(t->GetTime(), 30.0f);
        EXPECT_EQ(t->GetMedal(), 3u);
        // 30.25 s is past the 30 s limit, so medal 3 drops to 2; the 59 steps that follow add
        // 14.75 s and reach exactly 45 s.
        r.Steps(1, 0.25f);
        EXPECT_EQ(t->GetMedal(), 2u);
        r.Steps(59, 0.25f);  // 45.00 s
        EXPECT_EQ(t->GetMedal(), 2u);
        r.Steps(1, 0.25f);
        EXPECT_EQ(t->GetMedal(), 1u);
        r.Steps(59, 0.25f);  // 60.00 s
        EXPECT_EQ(t->GetMedal(), 1u);
        EXPECT_EQ(ChallengeManager::smChallengeDesc[1].uiStatus, 1u);
        // No end message is sent here: passing the last limit during a step is enough to fail the
        // run and clear the current challenge.
        r.Steps(1, 0.0125f);  // 60.0125 s: failed
        EXPECT_EQ(t->GetMedal(), 0u);
        EXPECT_EQ(ChallengeManager::smChallengeDesc[1].uiStatus, 2u) << "a failed run opens the challenge";
        EXPECT_EQ(ChallengeManager::smhCurrentChallenge, kInvalidGameObjHandle);
    });
}

// Each obstacle is removed before the next is added, so each is shown to stop the time by itself.
TEST(TimerChallengeControl, TimeStopsWhileBusyOrWithoutTheGameplayInputOnTop) {
    test::RunInChildProcess([] {
        ControlRig r("TimerChallengeControl", ControlRecord(0, 60, 45, 30));
        ASSERT_TRUE(r.Begin());
        TimerChallengeControl* t = r.Logic<TimerChallengeControl>();
        ASSERT_NE(t, nullptr);
        r.Steps(4, 0.25f);
        const float before = t->GetTime();
        EXPECT_GT(before, 0.0f);
        const uint32_t busy = GameStateManager::AddBusyFlag(kBusyFlag_Cinematic);
        r.Steps(4, 0.25f);
        EXPECT_FLOAT_EQ(t->GetTime(), before) << "busy kind 2";
        GameStateManager::RemoveBusyFlag(busy);
        const uint32_t menu = GameStateManager::smInputMask.AddMask(0x02, 5);
        r.Steps(4, 0.25f);
        EXPECT_FLOAT_EQ(t->GetTime(), before) << "a menu's mask on top";
        GameStateManager::smInputMask.RemoveMask(menu);
        r.Steps(4, 0.25f);
        // Four steps of 0.25 s add exactly one second, so the eight blocked steps were dropped and
        // not saved up.
        EXPECT_FLOAT_EQ(t->GetTime(), before + 1.0f);
    });
}

TEST(TimerChallengeControl, AStoryRunAtAnotherDifficultyCountsNothingAndASlowerRunKeepsTheBest) {
    test::RunInChildProcess([] {
        ControlRig r("TimerChallengeControl", ControlRecord(0, 60, 45, 30), 2);
        ASSERT_TRUE(r.Begin());
        TimerChallengeControl* t = r.Logic<TimerChallengeControl>();
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->IsCounted());
        // Two seconds would be well inside the 30 s limit for medal 3, so the medal 0 below comes
        // from the run not being counted.
        r.Steps(8, 0.25f);
        r.sb.Send(r.control, kMsg_EndChallenge);
        EXPECT_EQ(t->GetMedal(), 0u);
        EXPECT_EQ(ChallengeManager::smChallengeDesc[1].uiStatus, 2u) << "status 2 posted";
    });
    // A second child process, so the statics left by the first run cannot reach this one.
    test::RunInChildProcess([] {
        ControlRig r("TimerChallengeControl", ControlRecord(0, 60, 45, 30));
        ChallengeManager::smChallengeDesc[1].uiStatus = 5;
        // Best times are stored in hundredths of a second: 1000 is 10 s, and this run's 35 s would
        // be 3500.
        ChallengeManager::smChallengeDesc[1].uiBest = 1000;
        ASSERT_TRUE(r.Begin());
        r.Steps(140, 0.25f);  // 35 s: medal 2, slower than the 10 s best
        TimerChallengeControl* t = r.Logic<TimerChallengeControl>();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetMedal(), 2u);
        r.sb.Send(r.control, kMsg_EndChallenge);
        EXPECT_EQ(ChallengeManager::smChallengeDesc[1].uiBest, 1000u);
        EXPECT_EQ(ChallengeManager::smChallengeDesc[1].uiStatus, 5u);
    });
}

// Gives the same class for any handle, since the attackers in the test are plain numbers with no
// spawned object behind them.
uint32_t FastMeta(GameObjHandle) { return 7; }

// The count goes 1, 5, 5, 6, 7 and so stays below the tightest limit of 8.
TEST(MinimizeHitChallengeControl, AFastAttackerCountsOncePerSecondAndASixthIsNotCounted) {
    test::RunInChildProcess([] {
        ControlRig r("MinimizeHitChallengeControl", ControlRecord(1, 20, 10, 8));
        uint32_t (*const ask)(GameObjHandle) = MinimizeHitChallengeControl::spfnMetaClass;
        // Replaced before the first hit, so that each HandleHit() below sees the fast class; the
        // old function is put back at the end.
        MinimizeHitChallengeControl::spfnMetaClass = &FastMeta;
        ASSERT_TRUE(r.Begin());
        MinimizeHitChallengeControl* m = r.Logic<MinimizeHitChallengeControl>();
        ASSERT_NE(m, nullptr);
        m->HandleHit(11);
        m->HandleHit(11);
        EXPECT_EQ(m->GetHits(), 1u) << "the same attacker within a second";
        for (GameObjHandle a : {12u, 13u, 14u, 15u}) m->HandleHit(a);
        EXPECT_EQ(m->GetHits(), 5u);
        m->HandleHit(16);
        EXPECT_EQ(m->GetHits(), 5u) << "a sixth attacker while five are remembered";
        m->HandleHit(kInvalidGameObjHandle);
        EXPECT_EQ(m->GetHits(), 6u) << "an unknown attacker always counts";
        r.Steps(1, 1.0f);
        EXPECT_EQ(m->GetAttackerCount(), 0u) << "forgotten after a second";
        m->HandleHit(11);
        EXPECT_EQ(m->GetHits(), 7u);
        MinimizeHitChallengeControl::spfnMetaClass = ask;
    });
}

// ---- the challenge tracker ----
std::vector<uint8_t> ToggleBytes(uint32_t challenge, uint32_t flags) {
    // The 99s fill the two answer fields. A refused toggle leaves the slot untouched, which is why
    // the tests expect slot 99 with kResult_None.
    const ToggleChallengeTrackingData d{challenge, 99, flags, 99};
    std::vector<uint8_t> b(sizeof d);
    std::memcpy(b.data(), &d, sizeof d);
    return b;
}

struct TrackerRig {
    testsupport::TestTempDir dir{"challenge-tracker"};
    std::string path = dir.Path();
    LogicSandbox sb{path};
    sandbox::Obj tracker;
    ChallengeTracker* t = nullptr;

    bool Begin() {
        sb.Spawn("HUDManagerVK3380");
        tracker = sb.Spawn("ChallengeTracker");
        if (!sb.Start()) return false;
        // Fetched after the start and checked here, so a true result also promises that t can be
        // used.
        t = sandboxtest::LogicOf<ChallengeTracker>(sb, tracker);
        return t != nullptr;
    }
    // Toggles through the message; the answer's result and slot.
    std::pair<uint32_t, uint32_t> Toggle(uint32_t challenge, uint32_t flags) {
        // The same buffer carries the request out and the answer back; the handler writes its
        // result and slot over the 99s.
        std::vector<uint8_t> b = ToggleBytes(challenge, flags);
        sb.SendQuery(tracker, kMsg_ToggleChallengeTracking, &b);
        ToggleChallengeTrackingData d;
        std::memcpy(&d, b.data(), sizeof d);
        return {d.uiResult, d.uiSlot};
    }
    // Steps the tracker directly, without running a sandbox frame, so the frame counts in the
    // slide test are exact.
    void Steps(int n, float dt) {
        for (int i = 0; i < n; ++i) t->Step(dt);
    }
    uint32_t ChallengeIn(uint32_t slot) const { return t->GetSlot(slot).uiChallenge; }
};

TEST(ChallengeTracker, ToggleKeepsThreeSlotsAndAnswersWhatItDid) {
    test::RunInChildProcess([] {
        TrackerRig r;
        ASSERT_TRUE(r.Begin());
        using T = ChallengeTracker;
        struct Row {
            const char* what;
            uint32_t challenge, flags, result, slot;
        };
        // The rows run in order on one tracker and each builds on the slots left by those before.
        // No time passes between them, so challenge 9 is still sliding out of slot 1 when it is
        // tracked again and gets the same slot back.
        const Row rows[] = {
            {"track a new one", 4, T::kFlag_Track, T::kResult_Added, 0},
            {"track another", 9, T::kFlag_Track, T::kResult_Added, 1},
            {"untrack flag alone on a new one", 7, T::kFlag_Untrack, T::kResult_None, 99},
            {"track a third, for now", 7, T::kFlag_Track | T::kFlag_Temporary, T::kResult_Added, 2},
            {"a fourth while three are held", 8, T::kFlag_Track, T::kResult_None, 99},
            {"track again what is held", 9, T::kFlag_Track, T::kResult_None, 99},
            {"untrack one held", 9, T::kFlag_Untrack, T::kResult_Removed, 1},
            {"track it again while it slides out", 9, T::kFlag_Track, T::kResult_Added, 1},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            const auto [result, slot] = r.Toggle(row.challenge, row.flags);
            EXPECT_EQ(result, row.result);
            EXPECT_EQ(slot, row.slot);
        }
        EXPECT_EQ(r.t->GetSlot(1).ucState, T::kSlot_Appearing);
        r.sb.Send(r.tracker, kMsg_UntrackTemporaryChallenges);
        EXPECT_EQ(r.t->GetSlot(2).ucState, T::kSlot_Disappearing) << "the temporary one";
        EXPECT_EQ(r.t->GetSlot(0).ucState, T::kSlot_Appearing);
        // With 0 the reset just empties the slots, skipping the slide out; with 1, as in the last
        // test, it also fills them from the current level.
        r.sb.Send(r.tracker, kMsg_ResetChallengeTracker, {0});
        for (uint32_t i = 0; i < T::kSlotCount; ++i) {
            EXPECT_EQ(r.t->GetSlot(i).ucState, T::kSlot_Free);
            EXPECT_EQ(r.ChallengeIn(i), T::kNoChallenge);
            EXPECT_FLOAT_EQ(r.t->GetSlot(i).fX, T::kHiddenX) << "back at the hidden edge at once";
        }
    });
}

TEST(ChallengeTracker, SlidesInAndOutThenClosesTheGap) {
    test::RunInChildProcess([] {
        TrackerRig r;
        ASSERT_TRUE(r.Begin());
        using T = ChallengeTracker;
        for (uint32_t c : {3u, 5u, 6u}) r.Toggle(c, T::kFlag_Track);
        // Seven steps of 0.025 s are 0.175 s, half of the 0.35 s slide.
        r.Steps(7, 0.025f);
        EXPECT_EQ(r.t->GetSlot(0).ucState, T::kSlot_Appearing);
        EXPECT_NEAR(r.t->GetSlot(0).fX, 0.5f, 1e-4f) << "halfway in (no curve: linear; shown at x 0)";
        r.Steps(7, 0.025f);
        EXPECT_EQ(r.t->GetSlot(0).ucState, T::kSlot_Shown) << "in after 0.35 s";
        r.Toggle(3, T::kFlag_Untrack);
        // Five steps make 0.125 s, just short of the 0.15 s slide out; the sixth completes it.
        r.Steps(5, 0.025f);
        EXPECT_EQ(r.t->GetSlot(0).ucState, T::kSlot_Disappearing);
        r.Steps(1, 0.025f);
        EXPECT_EQ(r.t->GetSlot(0).ucState, T::kSlot_Free) << "out after 0.15 s";
        EXPECT_EQ(r.t->GetWantedState(), T::kTracker_Idle) << "the slide ended this frame: the move waits a frame";
        r.Steps(1, 0.025f);
        EXPECT_EQ(r.t->GetWantedState(), T::kTracker_Moving);
        EXPECT_EQ(r.Toggle(8, T::kFlag_Track).first, T::kResult_None) << "nothing while the move is wanted";
        // The wanted state becomes the current one a frame after it is set, and the move targets
        // are given out then.
        r.Steps(1, 0.025f);
        EXPECT_EQ(r.t->GetTrackerState(), T::kTracker_Moving);
        EXPECT_EQ(r.t->GetSlot(1).iMoveTarget, 0);
        EXPECT_EQ(r.t->GetSlot(2).iMoveTarget, 1);
        EXPECT_EQ(r.t->GetSlot(0).iMoveTarget, 2) << "the free slot takes the vacated place";
        // The contents change places once the move is done: 5 and 6 go down one slot and the empty
        // one ends up last, so the next toggle gets slot 2.
        r.Steps(1, 0.025f);
        EXPECT_EQ(r.ChallengeIn(0), 5u);
        EXPECT_EQ(r.ChallengeIn(1), 6u);
        EXPECT_EQ(r.ChallengeIn(2), T::kNoChallenge);
        EXPECT_EQ(r.t->GetWantedState(), T::kTracker_Idle);
        r.Steps(2, 0.025f);
        EXPECT_EQ(r.t->GetTrackerState(), T::kTracker_Idle);
        EXPECT_EQ(r.Toggle(8, T::kFlag_Track), std::make_pair(uint32_t(T::kResult_Added), 2u));
    });
}

TEST(ChallengeTracker, ResetTracksTheFirstThreeOfThisLevel) {
    test::RunInChildProcess([] {
        ChallengeManager::ResetStatics();
        GameManager::smuiCurrentLevel = 10;
        struct Row {
            uint32_t challenge, level;
            uint8_t flags;
        };
        // A row qualifies when its level is 10 and bit 0x10 is set. Challenge 6 has 0x11 to show
        // that another set bit does not matter; 4 fails on level, 5 on the flag, and 12 comes
        // after three are taken.
        for (const Row& row : {Row{2, 10, 0x10}, Row{4, 11, 0x10}, Row{5, 10, 0x00}, Row{6, 10, 0x11}, Row{9, 10, 0x10},
                               Row{12, 10, 0x10}}) {
            ChallengeManager::smChallengeDesc[row.challenge].uiLevel = row.level;
            ChallengeManager::smChallengeDesc[row.challenge].ucFlags = row.flags;
        }
        TrackerRig r;
        ASSERT_TRUE(r.Begin());
        // Challenge 30 holds slot 0 before the reset, which shows that the refill replaces what
        // was tracked.
        r.Toggle(30, ChallengeTracker::kFlag_Track);
        r.sb.Send(r.tracker, kMsg_ResetChallengeTracker, {1});
        EXPECT_EQ(r.ChallengeIn(0), 2u);
        EXPECT_EQ(r.ChallengeIn(1), 6u);
        EXPECT_EQ(r.ChallengeIn(2), 9u) << "another level's, an untracked one and the fourth left out";
        for (uint32_t i = 0; i < ChallengeTracker::kSlotCount; ++i) {
            EXPECT_EQ(r.t->GetSlot(i).ucState, ChallengeTracker::kSlot_Appearing);
            EXPECT_EQ(r.t->GetSlot(i).bTemporary, 0);
        }
        // Twelve frames are 0.4 s, enough for the 0.35 s slide. This goes through the sandbox and
        // not TrackerRig::Steps(), to show that the tracker is stepped by the frame itself.
        for (int i = 0; i < 12; ++i) r.sb.Step(1.0f / 30.0f);
        EXPECT_EQ(r.t->GetSlot(0).ucState, ChallengeTracker::kSlot_Shown) << "the frames drive the slides";
        ChallengeManager::ResetStatics();
    });
}

}  // namespace
