// The first fight's tutorial controller on the logic sandbox: the activation's forced taunt and
// first tip, the tips by distance and their buttons, the freeze scale, the teleport in front of
// the boss, the grab count, the camera release after the finishing shot and the destructor's
// time scale.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/BossDravex/Objects/Dravex1Controller.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tests/GameAssets/GameLogic/DravexSandbox.h"

namespace dravex1ctrl {

constexpr float kDt = 1.0f / 30.0f;

std::vector<uint8_t> ControllerBlock() {
    tools::ParamBlockBuilder b(Dravex1Controller::kBlockSize);
    b.U32(Dravex1Controller::kOffBoss, tools::PakCrc("Dravex"));
    for (uint32_t tip = 0; tip < Dravex1Controller::kTipCount; ++tip) {
        b.Actions(Dravex1Controller::TipOffset(tip), {{tools::PakCrc("Tip" + std::to_string(tip)), kAction_Activate, {}, true}});
    }
    b.U32(Dravex1Controller::kOffBossCam, tools::PakCrc("BossCam"));
    b.U32(Dravex1Controller::kOffFixedCam, tools::PakCrc("FixedCam"));
    b.F32(Dravex1Controller::kOffFixedCamOffsets + 4, 3.0f);
    b.F32(Dravex1Controller::kOffFixedCamOffsets + 8, 8.0f);
    b.U32(Dravex1Controller::kOffFinisherObj, tools::PakCrc("Shot"));
    b.U32(Dravex1Controller::kOffFinisherCue, 0xFFFFFFFFu);
    b.U32(Dravex1Controller::kOffFinisherCam, tools::PakCrc("ShotCam"));
    b.U32(Dravex1Controller::kOffFinisherSound, 0xFFFFFFFFu);
    b.U32(Dravex1Controller::kOffTakeOverCam, tools::PakCrc("TakeOverCam"));
    b.U32(Dravex1Controller::kOffStage3CamCue, 0xFFFFFFFFu);
    b.F32(Dravex1Controller::kOffStage3Duration, 2.0f);
    return b.Bytes();
}


// The controller, the hero, a camera manager, the cameras and tip boards, and the boss: the
// first fight's boss itself, or a helper standing where the test puts it.
struct Tutorial {
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj ctrl, boss, hero, cams;
    std::vector<uint32_t> down;
    Tutorial(const char* name, bool realBoss) : dir(name), sb(dir.Path()) {
        if (realBoss) {
            tools::Dravex1Tuning t;
            t.lists[0][0] = {{3, 1.0f}};
            const std::vector<tools::PakParamEntry> entries = tools::Dravex1ParamLibrary(t);
            sandbox::SpawnOptions o{.package = 10, .name = "Dravex"};
            o.resources = [entries](tools::PakWriter& w) { tools::WriteParamBlockLibrary(w, entries); };
            boss = sb.Spawn("Dravex1", tools::ParamBlockBuilder(0x58).Bytes(), o);
        } else {
            boss = sb.SpawnHelper("Dravex", 10);
        }
        // The controller alone in its package (unloading it destroys only it).
        ctrl = sb.Spawn("Dravex1Controller", ControllerBlock(), {.package = 11, .name = "DravexTutorial"});
        hero = sb.SpawnHelper("Hero", 10);
        cams = sb.SpawnHelper("CamMgr", 10);
        for (const char* n : {"BossCam", "FixedCam", "Shot", "ShotCam", "TakeOverCam"}) sb.SpawnHelper(n, 10);
        for (uint32_t tip = 0; tip < Dravex1Controller::kTipCount; ++tip) sb.SpawnHelper("Tip" + std::to_string(tip), 10);
        sb.Spawn("TimeScaleManager", {}, {.package = 10, .name = "TimeScale"});
        sb.Answer("APIInput.IsInputDown", [this](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            const uint32_t input = uint32_t(c.values[0].i);
            for (uint32_t d : down) {
                if (d == input) return sandbox::Value::Int(1);
            }
            return sandbox::Value::Int(0);
        });
        EXPECT_TRUE(sb.Start());
        // No ray hits: the teleport's path is free.
        dravextest::SetUpFight(sb, hero, false);
        InputManager::smuiPlayerCount = 1;
        InputManager::smuiLogicInputCount = 85;
        PlayerData::Hero(0)->hCameraManager = sb.Handle(cams);
        Place(hero, 0.0f, 0.0f);
        Place(boss, 0.0f, 25.0f);
        sb.Step(kDt);
    }
    // At (x, 0, z), facing -z.
    void Place(sandbox::Obj o, float x, float z) {
        const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, -1.0f), at(x, 0.0f, z);
        gpAPIGameObj->SetPos(sb.Handle(o), nullptr, &up, &front, &at);
    }
    BUVector3 Pos(sandbox::Obj o) {
        BUVector3 p(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(sb.Handle(o), nullptr, nullptr, nullptr, nullptr, &p);
        return p;
    }
    template <class F>
    void Do(F fn) {
        dravextest::WithLogic<Dravex1Controller>(sb, ctrl, fn);
    }
    void StartStage(uint32_t stage) {
        Do([&](Dravex1Controller& c) {
            tools::ParamBlockBuilder action(0x10);
            action.U32(4, kAction_Dravex1StartStage);
            action.U32(12, stage);
            std::vector<uint8_t> bytes = dravextest::Sized(action);
            DoActionData data{kInvalidGameObjHandle, bytes.data()};
            EXPECT_EQ(c.HandleAction(&data), 1);
        });
    }
    void Run(float seconds) {
        for (int i = 0; i < int(seconds * 30.0f + 0.5f); ++i) sb.Step(kDt);
    }
    uint32_t Lines(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
    uint32_t State() {
        uint32_t s = 0;
        Do([&](Dravex1Controller& c) { s = c.GetCurrentState(); });
        return s;
    }
};

TEST(Dravex1ControllerTests, FreezeScaleFollowsTheDistance) {
    struct Case {
        float distance, scale;
    } cases[] = {{0.0f, 0.075f}, {5.0f, 0.075f}, {8.75f, 0.075f}, {10.0f, 0.1f}, {15.0f, 0.2f}, {25.0f, 0.4f}, {60.0f, 0.4f}};
    for (const Case& c : cases) EXPECT_NEAR(Dravex1Controller::CalcFreezeFrameScale(c.distance), c.scale, 1e-6f) << c.distance;
}

TEST(Dravex1ControllerTests, StageZeroTauntsAndShowsTheFirstTip) {
    test::RunInChildProcess([] {
        Tutorial t("dravex1ctrl_start", true);
        t.StartStage(0);
        const uint32_t start = t.sb.Frame();
        t.Run(0.2f);
        // The start animation's end: the boss's first decision is the forced one.
        dravextest::WithLogic<BaseDravex>(t.sb, t.boss, [](BaseDravex& d) { d.PickDecisionFromContext(); });
        EXPECT_TRUE(t.Lines("forced 17 -> 25") + t.Lines("forced 17 -> 50") == 1u) << t.sb.TraceText();
        EXPECT_EQ(t.State(), uint32_t(Dravex1Controller::kState_FightStart));
        EXPECT_GE(t.Lines("setphase 0"), 1u);
        EXPECT_EQ(t.Lines("stage 5"), 1u);
        // The boss-focus camera follows the boss.
        EXPECT_EQ(t.Lines("kMsg_SetFocusTarget -> BossCam"), 1u);
        uint32_t tipFrame = 0;
        for (int i = 0; i < 60 && tipFrame == 0; ++i) {
            t.sb.Step(kDt);
            if (t.Lines("DravexTutorial tip 0") > 0) tipFrame = t.sb.Frame();
        }
        ASSERT_NE(tipFrame, 0u);
        EXPECT_NEAR(double(tipFrame - start), 45.0, 1.5);
        EXPECT_EQ(t.Lines("kMsg_DoAction -> Tip0"), 1u);
    });
}

TEST(Dravex1ControllerTests, TipsWaitForTheirButtonsAndTheTimer) {
    test::RunInChildProcess([] {
        Tutorial t("dravex1ctrl_tips", false);
        t.StartStage(0);
        t.Run(0.1f);
        // The hero walks 3 m: the tips a second later, the boss far (tip 4).
        t.Place(t.hero, 0.0f, 3.5f);
        t.Run(1.2f);
        EXPECT_EQ(t.State(), uint32_t(Dravex1Controller::kState_FirstTips));
        EXPECT_EQ(t.Lines("DravexTutorial tip 4"), 1u);
        // The near tip's button while the far tip shows: nothing.
        t.down = {Dravex1Controller::kInputNearTip};
        t.Run(0.1f);
        t.Do([](Dravex1Controller& c) { EXPECT_FALSE(c.mbNearTipDone); });
        // The far tip's button; coming close while its timer is pending shows no near tip.
        t.down = {Dravex1Controller::kInputFarTip};
        t.Run(0.1f);
        t.down.clear();
        t.Place(t.hero, 0.0f, 23.0f);
        t.Run(0.5f);
        EXPECT_EQ(t.Lines("DravexTutorial tip 3"), 0u);
        // Once the timer has fired the near tip shows; its button ends the tips.
        t.Run(0.7f);
        EXPECT_EQ(t.Lines("DravexTutorial tip 3"), 1u);
        t.down = {Dravex1Controller::kInputNearTip};
        t.Run(0.1f);
        EXPECT_EQ(t.State(), uint32_t(Dravex1Controller::kState_Idle));
        EXPECT_EQ(t.Lines("DravexTutorial state 3 -> 0"), 1u);
    });
}

TEST(Dravex1ControllerTests, TeleportPutsTheHeroInFrontOfTheBoss) {
    struct Case {
        float heroZ, expectZ;
    } cases[] = {{5.0f, 5.0f}, {-5.0f, -5.0f}, {24.0f, 10.0f}, {20.0f, 10.0f}, {-10.0f, -5.0f}};
    test::RunInChildProcess([&] {
        Tutorial t("dravex1ctrl_teleport", false);
        // The boss at z 25 facing -z: in front of it lie the smaller z.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.heroZ);
            t.Place(t.hero, 0.0f, c.heroZ);
            t.sb.ClearRecord();
            t.Do([](Dravex1Controller& c2) { c2.TeleportVK(); });
            char line[96];
            std::snprintf(line, sizeof line, "teleport hero 0.00 0.00 %.2f", double(c.expectZ));
            EXPECT_EQ(t.Lines(line), 1u) << t.sb.TraceText();
            EXPECT_EQ(t.Lines("send kMsg_Teleport -> Hero"), 2u);
        }
    });
}

TEST(Dravex1ControllerTests, FourthGrabCountsFromZero) {
    test::RunInChildProcess([] {
        Tutorial t("dravex1ctrl_grabs", false);
        t.Do([](Dravex1Controller& c) { c.muiPhase = 1; });
        for (int i = 0; i < 4; ++i) t.sb.Send(t.ctrl, kMsg_DravexGrabStarted);
        t.Do([](Dravex1Controller& c) {
            EXPECT_EQ(c.muiGrabCount, 1u);
            EXPECT_EQ(c.muiPhase, 2u);
        });
        EXPECT_EQ(t.Lines("setphase 2"), 1u);
    });
}

TEST(Dravex1ControllerTests, GrabRamAfterTheShotOnlyReleasesTheCamera) {
    test::RunInChildProcess([] {
        Tutorial t("dravex1ctrl_ram", false);
        t.Do([](Dravex1Controller& c) {
            c.muiPhase = 1;
            c.mbFinisherCamOn = 1;
            c.mbFinisherStarted = 1;
        });
        t.sb.Send(t.ctrl, kMsg_DravexGrabRamDone);
        t.sb.Step(kDt);
        t.Do([](Dravex1Controller& c) {
            EXPECT_FALSE(c.mbFinisherCamOn);
            EXPECT_EQ(c.muiPhase, 1u);
        });
        EXPECT_EQ(t.Lines("setphase"), 0u);
        EXPECT_EQ(t.Lines("kMsg_Dravex1StopAbility"), 2u);  // posted, then received
    });
}

TEST(Dravex1ControllerTests, ChargeApproachSlowsTimeAndDestroyRestoresIt) {
    test::RunInChildProcess([] {
        Tutorial t("dravex1ctrl_destroy", false);
        t.sb.Send(t.ctrl, kMsg_DravexChargeTutorial);
        t.sb.Step(kDt);
        EXPECT_EQ(t.State(), uint32_t(Dravex1Controller::kState_FirstEvade));
        t.Place(t.hero, 0.0f, 10.0f);
        t.sb.Send(t.ctrl, kMsg_DravexChargeApproach);
        EXPECT_EQ(t.Lines("freeze scale 0.2000 dist 15.000"), 1u);
        t.Run(0.5f);
        EXPECT_NEAR(t.sb.World().TimeScale(), 0.2f, 0.01f);
        // Destroyed during the finishing shot (after the evade input, whose exit keeps time as it is).
        t.Do([](Dravex1Controller& c) {
            c.mbEvadePressed = 1;
            c.StartFinishingShot();
        });
        t.Run(0.5f);
        EXPECT_LT(t.sb.World().TimeScale(), 0.01f);
        gpAPIGameObj->Kill(t.sb.Handle(t.ctrl), nullptr);
        t.Run(0.5f);
        EXPECT_NEAR(t.sb.World().TimeScale(), 1.0f, 1e-3f);
    });
}

TEST(Dravex1ControllerTests, EvadeThenFinishingShotFreezesTimeAndEndsTheStage) {
    test::RunInChildProcess([] {
        Tutorial t("dravex1ctrl_shot", false);
        t.Do([](Dravex1Controller& c) { c.muiPhase = 1; });
        t.sb.Send(t.ctrl, kMsg_DravexChargeTutorial);
        t.sb.Step(kDt);
        // The charge's cue: the evade tip, the hero put 15 m in front of the boss.
        t.Place(t.hero, 0.0f, 24.0f);
        t.sb.Send(t.ctrl, kMsg_DravexPhaseCueB);
        t.sb.Step(kDt);
        EXPECT_EQ(t.Lines("DravexTutorial tip 6"), 1u);
        EXPECT_EQ(t.Lines("teleport hero 0.00 0.00 10.00"), 1u);
        t.Place(t.hero, 0.0f, 10.0f);
        t.sb.Send(t.ctrl, kMsg_DravexChargeApproach);
        t.Run(0.5f);
        EXPECT_LT(t.sb.World().TimeScale(), 0.3f);
        // The evade input restores time; the charge reaching the hero freezes it.
        t.down = {Dravex1Controller::kInputEvade};
        t.Run(0.5f);
        t.down.clear();
        EXPECT_NEAR(t.sb.World().TimeScale(), 1.0f, 1e-3f);
        EXPECT_EQ(t.Lines("finishing shot"), 0u);
        t.Place(t.boss, 0.0f, 11.0f);
        t.Run(0.5f);
        EXPECT_EQ(t.Lines("DravexTutorial finishing shot"), 1u);
        EXPECT_LT(t.sb.World().TimeScale(), 0.01f);
        // The fixed camera held the charge; the shot's camera is asked to take over.
        EXPECT_EQ(t.Lines("kMsg_CameraCanRegister -> FixedCam"), 1u);
        EXPECT_EQ(t.Lines("kMsg_CameraCanRegister -> ShotCam"), 1u);
        // Its end gives the stage on and the hero back.
        t.Do([](Dravex1Controller& c) { c.EndPhase2(); });
        t.Run(0.5f);
        EXPECT_EQ(t.Lines("DravexTutorial setphase 2"), 1u);
        EXPECT_EQ(t.State(), uint32_t(Dravex1Controller::kState_Idle));
        EXPECT_NEAR(t.sb.World().TimeScale(), 1.0f, 1e-3f);
    });
}

TEST(Dravex1ControllerTests, StageThreeLocksTheRewardAndReleasesTheStandStillOnTime) {
    test::RunInChildProcess([] {
        Tutorial t("dravex1ctrl_stage3", false);
        ChallengeManager::smRewardDesc[73].ucFlags = 0;
        t.sb.Send(t.ctrl, kMsg_BossPhaseChanged, dravextest::U32(3));
        EXPECT_EQ(t.Lines("DravexTutorial stage 3"), 1u);
        EXPECT_EQ(t.Lines("DravexTutorial setphase 3"), 1u);
        EXPECT_NE(ChallengeManager::smRewardDesc[73].ucFlags & 0x02, 0);
        // The stage's duration (2 s) releases the boss's stand-still.
        t.Run(1.8f);
        EXPECT_EQ(t.Lines("kMsg_DravexReleaseStandStill -> Dravex"), 0u);
        t.Run(0.4f);
        EXPECT_EQ(t.Lines("kMsg_DravexReleaseStandStill -> Dravex"), 1u);
        t.sb.Send(t.ctrl, kMsg_DravexPhaseCueA);
        EXPECT_EQ(ChallengeManager::smRewardDesc[73].ucFlags & 0x02, 0);
    });
}

}  // namespace dravex1ctrl
