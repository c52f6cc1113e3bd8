// The special ability's bars, the time paradox's flux and the special attack's display in the
// logic sandbox: the managers driven by their messages, their statics read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDSpecialAttack.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/WebOfChallenge/RewardTypes.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/TimeParadoxManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/AbilityBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using SatSam = SpecialAbilityManager;

using SatSamElement = tools::AbilitySettingsElement;

// Spawns ability, flux and HUD objects in a logic sandbox, sends them messages and checks the
// results in their public statics or in the sandbox's trace text. Those statics are process-wide,
// so the sandbox cases run in child processes, and cases sharing a child must put back the values
// they depend on. The usual order is spawn, Start, one Step, then messages; statics a test needs
// at fixed values are mostly written after that first frame. A Send is checked straight away,
// while a Post is given a Step first. The attack time table needs no sandbox, because that
// function gets its inputs as arguments.
void SatPut32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Copies the value in the host's byte order. The result serves both as a one-word message payload
// and as the expected bytes of a query's answer.
std::vector<uint8_t> SatWord(uint32_t v) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &v, 4);
    return bytes;
}

// A started manager of universe 0 at the given upgrade level.
struct SatSamRig {
    // The statics, reward levels and universe are set before the spawn, so that the manager starts
    // from known values. Callers must assert `started` before they read any bar. Level 0 leaves
    // the overflow bar without a maximum, level 1 gives it 50.
    SatSamRig(const std::string& dir, const std::vector<SatSamElement>& elements, uint32_t level = 1) : sb(dir) {
        SatSam::ResetStatics();
        // Clears all reward types first, so that type 6 is the only one with a level.
        for (uint32_t c = 0; c < rewards::kRewardTypeCount; ++c) rewards::SetTypeStatus(c, 0, 0);
        rewards::SetTypeStatus(6, level, 3);
        UniverseManager::smuiControlledUniverse = 0;
        mgr = sb.Spawn("SpecialAbilityManager", tools::AbilitySettingsBlock(elements));
        // A failed Start skips the step and leaves `started` false, which the test's ASSERT then
        // reports.
        started = sb.Start() && sb.Step();
        // Goes out only after the start and is followed by a frame, so the tests find the bars
        // already set up.
        sb.Send(mgr, kMsg_SavingActive);
        sb.Step();
    }
    // Frames until every toggle timer passed the minimum toggle time.
    void Wait(uint32_t frames) {
        // At the 30 frames a second used in the HUD test, the usual 4 frames are about 0.13 s:
        // enough for the next toggle to be accepted.
        for (uint32_t i = 0; i < frames; ++i) sb.Step();
    }
    // Built from the directory path before the constructor body runs, so the caller's temporary
    // directory has to be declared before the rig and outlive it.
    LogicSandbox sb;
    sandbox::Obj mgr;
    bool started = false;
};

// Bar 0 is the main bar and bar 1 the overflow. With level 1 and a full main bar, the manager
// starts with the overflow as the bar in use.
TEST(SpecialAbilityManager, SettingsByLevelAndGains) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("special-gain");
        SatSamRig rig(dir.Path(), {SatSamElement()});
        ASSERT_TRUE(rig.started);
        EXPECT_EQ(SatSam::smMainAbilityEnergyHelper[0].GetMaximum(), 100u);
        EXPECT_EQ(SatSam::smMainAbilityEnergyHelper[1].GetMaximum(), 50u) << "level 1's overflow maximum";
        EXPECT_EQ(SatSam::smMainAbilityEnergyHelper[0].GetCurrent(), 100u);
        EXPECT_EQ(SatSam::smuiCurrentMainAbilityEnergyHelper, 1u);
        EXPECT_EQ(SatSam::smiCurrentStatus, SatSam::kStatus_Ready);
        EXPECT_EQ(SatSam::smuiSpecialEnergyRewardType, 6u);
        struct Case {
            const char* name;
            uint8_t bar;
            uint32_t main, gain, mainAfter, overflowAfter;
            uint8_t barAfter;
        } cases[] = {
            {"main full: the overflow takes it", 0, 100, 30, 100, 30, 1},
            {"main 90: 10 fit, 20 overflow", 0, 90, 30, 100, 20, 1},
            {"main 50: all fit, main stays in use", 0, 50, 30, 80, 0, 0},
            {"overflow in use: straight in, capped", 1, 100, 70, 100, 50, 1},
        };
        // A gain goes to the bar in use, and what the main bar can't hold moves on to the overflow
        // and switches the index. From 90, a gain of 30 puts 10 in the main bar and 20 in the
        // overflow, index 1. From 50 it all fits, giving 80, and the index stays 0. With the
        // overflow in use, 70 is cut to its maximum of 50 and 20 are lost.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Index and both bars are written anew because the previous case's result is still in
            // the statics. The overflow starts at 0, so its expected value comes from this gain
            // alone.
            SatSam::smuiCurrentMainAbilityEnergyHelper = c.bar;
            SatSam::smMainAbilityEnergyHelper[0].SetCurrentEnergy(c.main);
            SatSam::smMainAbilityEnergyHelper[1].SetCurrentEnergy(0);
            rig.sb.Send(rig.mgr, kMsg_AddSpecialEnergy, SatWord(c.gain));
            EXPECT_EQ(SatSam::smMainAbilityEnergyHelper[0].GetCurrent(), c.mainAfter);
            EXPECT_EQ(SatSam::smMainAbilityEnergyHelper[1].GetCurrent(), c.overflowAfter);
            EXPECT_EQ(SatSam::smuiCurrentMainAbilityEnergyHelper, c.barAfter);
        }
        std::vector<uint8_t> out = SatWord(0);
        // The answer uses level 3's figures, not the bars as they stand: the current maxima of 100
        // and 50 would add up to 150.
        rig.sb.SendQuery(rig.mgr, kMsg_GetMaxSpecialEnergy, &out);
        EXPECT_EQ(out, SatWord(160)) << "level-3 overflow 60 + level-3 main 100";
        // The overflow in use loses damage x 0.5; with the main bar in use nothing.
        SatSam::smuiCurrentMainAbilityEnergyHelper = 1;
        SatSam::smMainAbilityEnergyHelper[1].SetCurrentEnergy(40);
        // 20 x 0.5 takes 10 off the overflow, 40 to 30. The same damage is sent again below with
        // index 0 and must leave the 30 alone.
        rig.sb.Send(rig.mgr, kMsg_PlayerDamaged, SatWord(20));
        EXPECT_EQ(SatSam::smMainAbilityEnergyHelper[1].GetCurrent(), 30u);
        SatSam::smuiCurrentMainAbilityEnergyHelper = 0;
        rig.sb.Send(rig.mgr, kMsg_PlayerDamaged, SatWord(20));
        EXPECT_EQ(SatSam::smMainAbilityEnergyHelper[1].GetCurrent(), 30u);
        // A short payload and an unknown type do nothing.
        rig.sb.Post(rig.mgr, 0, kMsg_AddSpecialEnergy, {1, 0});
        rig.sb.Send(rig.mgr, kMsg_StartSpecialAbility, SatWord(5));
        // Gives the posted two-byte payload a frame to be handled before the checks; a gain
        // message needs four bytes.
        rig.sb.Step();
        EXPECT_EQ(SatSam::smMainAbilityEnergyHelper[1].GetCurrent(), 30u);
        EXPECT_EQ(SatSam::smCurrentUsedAbility, 0u);
    });
}

// The used abilities form a bit mask, one bit per type: type 0 is 0x1, type 4 is 0x10, both
// together 0x11. Starting and stopping both count as toggles for the minimum time.
TEST(SpecialAbilityManager, TogglesConsumptionAndPerfect) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("special-toggle");
        SatSamRig rig(dir.Path(), {SatSamElement()});
        ASSERT_TRUE(rig.started);
        rig.sb.Send(rig.mgr, kMsg_StartSpecialAbility, SatWord(0));
        EXPECT_EQ(SatSam::smCurrentUsedAbility, 0u) << "toggle timers start at 0: inside the minimum";
        rig.Wait(4);
        rig.sb.Send(rig.mgr, kMsg_StartSpecialAbility, SatWord(0));
        // Refused for lack of overflow energy although the main bar has some. The same message
        // succeeds once 40 is written to the overflow below.
        rig.sb.Send(rig.mgr, kMsg_StartSpecialAbility, SatWord(4));
        EXPECT_EQ(SatSam::smCurrentUsedAbility, 0x1u) << "type 4 checks the overflow bar: empty";
        SatSam::smMainAbilityEnergyHelper[1].SetCurrentEnergy(40);
        rig.sb.Send(rig.mgr, kMsg_StartSpecialAbility, SatWord(4));
        EXPECT_EQ(SatSam::smCurrentUsedAbility, 0x11u);
        EXPECT_EQ(SatSam::smiCurrentStatus, SatSam::kStatus_InUse);
        EXPECT_EQ(SatSam::smMainAbilityEnergyHelper[0].GetConsumeRate(), 3000u) << "0 and 4: (2 + 1) x 1000";
        rig.sb.Send(rig.mgr, kMsg_StopSpecialAbility, SatWord(0));
        // The rate is the sum over the running types: type 0 accounts for 2000 of the 3000, so
        // stopping it leaves type 4's 1000.
        EXPECT_EQ(SatSam::smMainAbilityEnergyHelper[0].GetConsumeRate(), 1000u);
        rig.sb.Send(rig.mgr, kMsg_StartSpecialAbility, SatWord(0));
        EXPECT_EQ(SatSam::smCurrentUsedAbility, 0x10u) << "a second toggle within the minimum time is ignored";
        // The perfect window: 0.31 s after the toggle answers 0, 0.2 s answers 1 with a refund.
        rig.Wait(4);
        rig.sb.Send(rig.mgr, kMsg_StartSpecialAbility, SatWord(0));
        // Tests bit 0 only, since type 4 was started earlier and its bit may be set as well.
        ASSERT_EQ(SatSam::smCurrentUsedAbility & 1u, 1u);
        // The timer is written directly, so the age is exact and doesn't depend on how many frames
        // have run.
        SatSam::smfAbilityLastToggleTime[0] = 0.31f;
        // Seeded with 7, which is neither possible answer, so a 0 afterwards must come from the
        // query.
        std::vector<uint8_t> answer = {7};
        rig.sb.SendQuery(rig.mgr, kMsg_TryPerfect, &answer);
        EXPECT_EQ(answer[0], 0u);
        SatSam::smfAbilityLastToggleTime[0] = 0.2f;
        SatSam::smuiCurrentMainAbilityEnergyHelper = 0;
        // With 50 in the main bar the refund of 200 splits: 50 fill it to 100, the overflow stops
        // at its maximum of 50, and the rest is lost.
        SatSam::smMainAbilityEnergyHelper[0].SetCurrentEnergy(50);
        rig.sb.SendQuery(rig.mgr, kMsg_TryPerfect, &answer);
        EXPECT_EQ(answer[0], 1u);
        EXPECT_EQ(SatSam::smMainAbilityEnergyHelper[0].GetCurrent(), 100u) << "refund 200: 50 fill the main bar";
        EXPECT_EQ(SatSam::smMainAbilityEnergyHelper[1].GetCurrent(), 50u) << "and the overflow to its maximum";
        EXPECT_FLOAT_EQ(SatSam::smfPerfectFreeTime, 1.0f);
        // No frame has passed, so the timer still reads 0.2 s and lies inside the window; the
        // running free time alone makes the answer 0.
        rig.sb.SendQuery(rig.mgr, kMsg_TryPerfect, &answer);
        EXPECT_EQ(answer[0], 0u) << "not while the free time runs";
        // Free time: nothing is consumed.
        const uint32_t before = SatSam::smMainAbilityEnergyHelper[SatSam::smuiCurrentMainAbilityEnergyHelper].GetCurrent();
        // Three frames are about 0.1 s, well within the 1 s of free time. The bar is read through
        // the index because the refund can change which one is in use.
        rig.Wait(3);
        EXPECT_EQ(SatSam::smMainAbilityEnergyHelper[SatSam::smuiCurrentMainAbilityEnergyHelper].GetCurrent(), before);
    });
}

// Runs the main bar dry and follows the status until it is ready again, without a hero object to
// notify.
TEST(SpecialAbilityManager, ExhaustionRegenerationAndFull) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("special-exhaust");
        SatSamElement s;
        // The refill has to reach full within the 40 frames the loop below allows.
        s.uiRegenRate = 600;
        SatSamRig rig(dir.Path(), {s}, 0);  // level 0: no overflow bar to fill
        ASSERT_TRUE(rig.started);
        SatSam::smhVelkarManObj = 0x7FFF0001u;  // a hero handle that names no living object
        rig.Wait(4);
        SatSam::smMainAbilityEnergyHelper[0].SetCurrentEnergy(40);
        rig.sb.Send(rig.mgr, kMsg_StartSpecialAbility, SatWord(0));
        ASSERT_EQ(SatSam::smiCurrentStatus, SatSam::kStatus_InUse);
        std::vector<int32_t> statuses;
        // Records a status only when it differs from the last one, so the list shows the order of
        // changes and not their length. Ready ends the loop, and the limit of 40 frames keeps a
        // manager that never gets there from hanging the test.
        for (uint32_t i = 0; i < 40 && (statuses.empty() || statuses.back() != SatSam::kStatus_Ready); ++i) {
            rig.sb.Step();
            if (statuses.empty() || statuses.back() != SatSam::smiCurrentStatus) statuses.push_back(SatSam::smiCurrentStatus);
        }
        EXPECT_EQ(statuses, (std::vector<int32_t>{0, 1, 2, 3}));
        EXPECT_EQ(rig.sb.TraceText().find("kMsg_SpecialAbilityChanged ->"), std::string::npos) << "no hero: nothing sent";
        EXPECT_EQ(SatSam::smCurrentUsedAbility, 0u);
        EXPECT_TRUE(SatSam::smMainAbilityEnergyHelper[0].IsFull());
        EXPECT_NE(rig.sb.TraceText().find("[special]"), std::string::npos);
        // A one-shot type pays at once: status 2 afterwards (the overflow is empty: the main bar pays).
        SatSam::smMainAbilityEnergyHelper[1].SetMaximum(50);
        SatSam::smMainAbilityEnergyHelper[1].SetCurrentEnergy(30);
        SatSam::smuiCurrentMainAbilityEnergyHelper = 1;
        // The 30 in bar 1 drop to 10 within the message itself: the cost of 20 is taken at once,
        // with no frame stepped in between.
        rig.sb.Send(rig.mgr, kMsg_StartSpecialAbility, SatWord(2));
        EXPECT_EQ(SatSam::smMainAbilityEnergyHelper[1].GetCurrent(), 10u);
        EXPECT_EQ(SatSam::smiCurrentStatus, SatSam::kStatus_Regenerating);
    });
}

// Three ways to end up without settings: a universe out of range, a universe without an element,
// and an empty block. In all of them the maximum must stay 0, the query must answer 0 and the
// trace must hold a settings line.
TEST(SpecialAbilityManager, MissingSettingsAreRefused) {
    struct Case {
        const char* name;
        uint32_t universe;
        bool emptyBlock;
    } cases[] = {{"universe 2", 2, false}, {"no element for universe 1", 1, false}, {"no block", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("special-bad");
            // The rig isn't used here because it always picks universe 0 and passes a block; its
            // reset has to be repeated by hand before the spawn.
            SatSam::ResetStatics();
            UniverseManager::smuiControlledUniverse = c.universe;
            LogicSandbox sb(dir.Path());
            const sandbox::Obj mgr =
                sb.Spawn("SpecialAbilityManager", c.emptyBlock ? std::vector<uint8_t>{} : tools::AbilitySettingsBlock({SatSamElement()}));
            ASSERT_TRUE(sb.Start());
            sb.Send(mgr, kMsg_SavingActive);
            sb.Step();
            sb.Step();
            EXPECT_EQ(SatSam::smMainAbilityEnergyHelper[0].GetMaximum(), 0u);
            // Nothing is checked for the bonus itself; the manager just has to get through it
            // without settings and still answer the query.
            sb.Send(mgr, kMsg_AddSpecialEnergyBonus);
            // Starts at 9, so that the expected 0 can't be a leftover of the buffer.
            std::vector<uint8_t> out = SatWord(9);
            sb.SendQuery(mgr, kMsg_GetMaxSpecialEnergy, &out);
            EXPECT_EQ(out, SatWord(0));
            EXPECT_NE(sb.TraceText().find("settings:"), std::string::npos);
        });
    }
}

using SatTpm = TimeParadoxManager;

// The time runs linearly from 2 at the share to 8 at a full bar. For 70 of 100 with share 0.25, t
// is (70 - 25) / (100 - 25) = 0.6, and 2 + 0.6 x 6 = 5.6. Where the maximum equals the share's
// amount, as with share 1 or an empty bar, that division would be by zero, and t counts as 1.
TEST(TimeParadoxManager, AttackTimeIsClamped) {
    struct Case {
        const char* name;
        uint32_t flux, maximum;
        float share, expected;
    } cases[] = {
        {"full", 100, 100, 0.25f, 8.0f},
        {"70", 70, 100, 0.25f, 5.6f},
        {"at the share", 25, 100, 0.25f, 2.0f},
        {"below the share: t 0, not negative", 10, 100, 0.25f, 2.0f},
        {"share 1: maximum = m, t 1", 50, 100, 1.0f, 8.0f},
        {"empty bar", 0, 0, 0.25f, 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(SatTpm::AttackTime(c.flux, c.maximum, 8.0f, 2.0f, c.share), c.expected, 1e-5f);
    }
}

TEST(TimeParadoxManager, FluxRulesAndRespawn) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("flux-rules");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj mgr = sb.Spawn("TimeParadoxManager", tools::FluxBlock());
        ASSERT_TRUE(sb.Start());
        sb.Step();
        // Lock, cheat, challenge state and reward flag are set after the first frame, so nothing
        // the start may have written to them affects the rules under test.
        SatTpm::smbLocked = 0;
        SatTpm::smbInfiniteFluxCheatOn = 0;
        GameManager::smiChallengeMode = 0;
        GameManager::smuiCurrentChallenge = 0;
        ChallengeManager::smRewardDesc[rewards::kReward_TimeParadoxFlux].ucFlags = 0;
        sb.Send(mgr, kMsg_AddFlux, SatWord(10));
        EXPECT_EQ(SatTpm::smTimeParadoxFluxBar.GetCurrent(), 0u) << "reward 65 locked";
        ChallengeManager::smRewardDesc[rewards::kReward_TimeParadoxFlux].ucFlags = 1;
        sb.Send(mgr, kMsg_AddFlux, SatWord(10));
        EXPECT_EQ(SatTpm::smTimeParadoxFluxBar.GetCurrent(), 10u);
        EXPECT_EQ(PlayerData::smuiTimeParadoxFluxCount, 10u) << "saved outside challenge mode 1";
        sb.Send(mgr, kMsg_SetFlux, SatWord(100));
        sb.Send(mgr, kMsg_AddFlux, SatWord(10));
        EXPECT_NE(sb.TraceText().find("add 10 refused: full"), std::string::npos);
        // Brings the bar to 40, a value that neither the refused add (50) nor the refused set (90)
        // would leave behind.
        sb.Send(mgr, kMsg_SetFlux, SatWord(40));
        // Locked: add, set, fill and empty are refused.
        sb.Send(mgr, kMsg_DoAction);  // no record: nothing
        SatTpm::smbLocked = 1;
        sb.Send(mgr, kMsg_AddFlux, SatWord(10));
        sb.Send(mgr, kMsg_SetFlux, SatWord(90));
        EXPECT_EQ(SatTpm::smTimeParadoxFluxBar.GetCurrent(), 40u);
        SatTpm::smbLocked = 0;
        // This message both switches infinite mode on and fills the bar, which is why the set to 5
        // that follows is refused at 100.
        sb.Send(mgr, kMsg_InfiniteFlux);
        EXPECT_EQ(SatTpm::smTimeParadoxFluxBar.GetCurrent(), 100u);
        sb.Send(mgr, kMsg_SetFlux, SatWord(5));
        EXPECT_EQ(SatTpm::smTimeParadoxFluxBar.GetCurrent(), 100u) << "infinite mode refuses a set";
        SatTpm::smbInfiniteFluxCheatOn = 0;
        // Respawn: the saved count back; in challenge mode 1 during a challenge 0, and nothing saved.
        PlayerData::smuiTimeParadoxFluxCount = 33;
        // Locked on purpose: the respawn has to clear the lock as well as bring the count back.
        SatTpm::smbLocked = 1;
        sb.Send(mgr, kMsg_RespawnReset);
        EXPECT_EQ(SatTpm::smbLocked, 0u);
        EXPECT_EQ(SatTpm::smTimeParadoxFluxBar.GetCurrent(), 33u);
        GameManager::smiChallengeMode = 1;
        GameManager::smuiCurrentChallenge = 4;
        // The bar drops to 0 but the saved 33 must survive, so that a later respawn outside the
        // challenge can bring it back.
        sb.Send(mgr, kMsg_RespawnReset);
        EXPECT_EQ(SatTpm::smTimeParadoxFluxBar.GetCurrent(), 0u);
        EXPECT_EQ(PlayerData::smuiTimeParadoxFluxCount, 33u);
        GameManager::smiChallengeMode = 0;
        GameManager::smuiCurrentChallenge = 0;
        // Short payloads read nothing.
        sb.Post(mgr, 0, kMsg_SetFlux, {9});
        // The bar stands at 0 here, so a single byte wrongly taken as an amount would show up as
        // 9.
        sb.Step();
        EXPECT_EQ(SatTpm::smTimeParadoxFluxBar.GetCurrent(), 0u);
    });
}

// Sends the action record {0, action, 0, amount} to the manager.
void SatFluxAction(LogicSandbox& sb, sandbox::Obj o, uint32_t action, uint32_t amount = 0) {
    uint32_t record[4] = {0, action, 0, amount};
    // Only the pointer to the record travels in the payload, and the record lives on this
    // function's stack. The message must therefore be handled inside Send; a queued one would read
    // it after it is gone.
    DoActionData data{kInvalidGameObjHandle, record};
    std::vector<uint8_t> bytes(sizeof data);
    std::memcpy(bytes.data(), &data, sizeof data);
    sb.Send(o, kMsg_DoAction, bytes);
}

// The rows form one sequence, each starting from the bar and the lock the previous one left, so
// their order matters. The bar is emptied before the lock, which lets a refused add or fill show
// as 0, and the last row leaves it full for the query below.
TEST(TimeParadoxManager, ActionsLockFillAndEmpty) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("flux-actions");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj mgr = sb.Spawn("TimeParadoxManager", tools::FluxBlock());
        ASSERT_TRUE(sb.Start());
        sb.Step();
        SatTpm::smbLocked = 0;
        SatTpm::smbInfiniteFluxCheatOn = 0;
        ChallengeManager::smRewardDesc[rewards::kReward_TimeParadoxFlux].ucFlags = 1;
        struct Case {
            const char* name;
            uint32_t action, amount, expected;
        } cases[] = {
            {"add 30", kAction_AddFlux, 30, 30},
            {"fill", kAction_FillFlux, 0, 100},
            {"empty", kAction_EmptyFlux, 0, 0},
            {"lock", kAction_LockFlux, 0, 0},
            {"locked: add refused", kAction_AddFlux, 30, 0},
            {"locked: fill refused", kAction_FillFlux, 0, 0},
            {"unlock", kAction_UnlockFlux, 0, 0},
            {"fill again", kAction_FillFlux, 0, 100},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SatFluxAction(sb, mgr, c.action, c.amount);
            EXPECT_EQ(SatTpm::smTimeParadoxFluxBar.GetCurrent(), c.expected);
        }
        std::vector<uint8_t> can = {0};
        sb.SendQuery(mgr, kMsg_CanStartFluxAttack, &can);
        EXPECT_EQ(can[0], 1u) << "full, no sphere, no depletion";
        // Set directly and not through the message, so the 100 read next is the earlier fill kept
        // by the refused empty action, not a new fill.
        SatTpm::smbInfiniteFluxCheatOn = 1;
        SatFluxAction(sb, mgr, kAction_EmptyFlux);
        EXPECT_EQ(SatTpm::smTimeParadoxFluxBar.GetCurrent(), 100u) << "infinite: empty refused";
    });
}

// With both attack times 0 the result is 0 at any fill level: 80 of 100 gives t of about 0.73, but
// there is no range to scale. The bar must then empty within the start message, with no depletion
// over frames.
TEST(TimeParadoxManager, ZeroAttackTimeDrainsAtOnce) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("flux-zero");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj mgr = sb.Spawn("TimeParadoxManager", tools::FluxBlock(100, 0.0f, 0.0f, 0.25f));
        sb.SpawnHelper("0xEDC417B8");
        ASSERT_TRUE(sb.Start());
        sb.Step();
        SatTpm::smbLocked = 0;
        SatTpm::smbInfiniteFluxCheatOn = 0;
        sb.Send(mgr, kMsg_SetFlux, SatWord(80));
        sb.Send(mgr, kMsg_StartFluxAttack);
        EXPECT_EQ(SatTpm::smTimeParadoxFluxBar.GetCurrent(), 0u);
        EXPECT_NE(SatTpm::smhCurrentSphere, kInvalidGameObjHandle);
        // Seeded with 1, so the expected 0 has to be written by the query.
        std::vector<uint8_t> can = {1};
        sb.SendQuery(mgr, kMsg_CanStartFluxAttack, &can);
        EXPECT_EQ(can[0], 0u) << "a sphere exists";
        // Gives a depletion state a frame in which it would appear in the trace, so that its
        // absence means something.
        sb.Step();
        EXPECT_EQ(sb.TraceText().find("state none -> 0"), std::string::npos) << "no depletion state";
    });
}

// The layer fades out at the start, fades in with a cooldown and stays until the cooldown is over;
// only then does the hold of roughly 5 seconds begin to run.
TEST(HUDSpecialAttack, CooldownsFadeTheLayerAndHold) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("special-attack-hud");
        LogicSandbox sb(dir.Path());
        std::vector<uint8_t> params(24, 0);
        // The only value in the 24-byte block that isn't zero.
        SatPut32(params, 8, 41);  // element id
        const sandbox::Obj hud = sb.Spawn("HUDSpecialAttack", params);
        ASSERT_TRUE(sb.Start());
        sb.Step();
        EXPECT_NE(sb.TraceText().find("layer 6 fade-out @10"), std::string::npos) << sb.TraceText();
        sb.Send(hud, kMsg_CooldownStarted);
        EXPECT_NE(sb.TraceText().find("layer 6 fade-in @20"), std::string::npos);
        sb.Send(hud, kMsg_CooldownStarted);  // held already: no second fade-in
        size_t fadeIns = 0;
        // Counts trace lines, because a search of the whole text would only tell that there is at
        // least one fade-in.
        for (const std::string& l : sb.Trace()) fadeIns += l.find("layer 6 fade-in @20") != std::string::npos ? 1 : 0;
        EXPECT_EQ(fadeIns, 1u);
        // Unavailable: the hold waits.
        for (int i = 0; i < 200; ++i) sb.Step();
        // 200 frames are about 6.7 s, longer than the 5.1 s upper limit checked below, so a hold
        // that ran during the cooldown would already have ended.
        EXPECT_EQ(sb.TraceText().find("special attack hold over"), std::string::npos);
        struct Case {
            const char* name;
            uint32_t message;
        } ends[] = {{"ended", kMsg_CooldownEnded}, {"cancelled", kMsg_CooldownCancelled}, {"respawn", kMsg_LevelRespawned}};
        for (const Case& c : ends) {
            SCOPED_TRACE(c.name);
            // Without this the "hold over" line of the previous round would still be found and
            // would end the loop below on its first frame.
            sb.ClearRecord();
            sb.Send(hud, kMsg_CooldownStarted);
            sb.Send(hud, c.message);
            // Taken after the ending message, so that the measured time starts with the end of the
            // cooldown and not with its start.
            const uint32_t from = sb.Frame();
            uint32_t over = 0;
            // 0 stands for "not seen yet"; the limit of 400 frames, about 13 s, ends the search if
            // the hold never finishes.
            for (int i = 0; i < 400 && over == 0; ++i) {
                sb.Step();
                if (sb.TraceText().find("special attack hold over") != std::string::npos) over = sb.Frame();
            }
            // Must stop here on 0, as the unsigned subtraction below would wrap to a huge number.
            ASSERT_NE(over, 0u);
            const float seconds = float(over - from) / 30.0f;
            // At 30 frames a second the two limits accept 139 to 152 frames.
            EXPECT_GT(seconds, 4.6f);
            EXPECT_LT(seconds, 5.1f);
            EXPECT_NE(sb.TraceText().find("layer 6 forced action removed"), std::string::npos);
        }
    });
}

}  // namespace
