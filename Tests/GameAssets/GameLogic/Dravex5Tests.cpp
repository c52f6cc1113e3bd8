// The main fight's Dravex on the logic sandbox: the phase switch at each ratio's mark, a phase
// without a ratio, the stomp decision near its spot, the out-of-range rule, regeneration and
// respawn hit points, the end of the fight's first part, and the stomp's steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BossDravex/Boss/Dravex5.h"
#include "GameAssets/GameLogic/BossDravex/Objects/DravexController.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace dravex5 {

// Copies the value in the machine's own byte order. On a little-endian machine 2 becomes 02 00 00
// 00, the form in which GrabEndHandsTheFightToTheLevel looks for a payload in the trace.
std::vector<uint8_t> U32(uint32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The boss's own block: no actions, effects or notified object.
std::vector<uint8_t> ObjectBlock() {
    tools::ParamBlockBuilder b(0x58);
    // 0xFFFFFFFF marks a reference as unused, both here and in the named fields below.
    b.U32(20, 0xFFFFFFFFu);
    b.U32(28, 0xFFFFFFFFu);
    for (uint32_t off : {BaseDravex::kObjOffNotifyCRC, BaseDravex::kObjOffImpactFX, 0x44u, BaseDravex::kObjOffRepelFX,
                         BaseDravex::kObjOffScisorFX, BaseDravex::kObjOffHitFX}) {
        b.U32(off, 0xFFFFFFFFu);
    }
    return b.Bytes();
}

// The controller's block: only the stage-3 stomp spot.
std::vector<uint8_t> CtrlBlock() {
    tools::ParamBlockBuilder b(DravexController::kBlockSize);
    b.U32(DravexController::kOffBoss, 0xFFFFFFFFu);
    // The spot is referenced by the CRC of its name, so the string must match the "Stomp3" helper
    // that BossRun spawns and StompIsRefusedNearItsSpot looks up.
    b.U32(DravexController::kOffStompSpot, tools::PakCrc("Stomp3"));
    return b.Bytes();
}

// Unlike the Fight fixture of the first Dravex, this one also activates the boss and steps once
// more, so a test body starts with a boss that already has its controller. dir must stay declared
// before sb, which is constructed from its path.
struct BossRun {
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj boss, hero, ctrl;
    explicit BossRun(const char* name) : dir(name), sb(dir.Path()) {
        tools::Dravex5Tuning t;
        // Every phase's tables: context 0 FistStomp, the others Walk.
        for (auto& phase : t.lists) {
            // With a single id per table a draw can only give that id, so tests know what a
            // rejected decision falls back on.
            phase[0] = {{4, 1.0f}};
            phase[1] = phase[2] = phase[3] = {{1, 1.0f}};
        }
        const std::vector<tools::NamedParamBlock> blocks = tools::Dravex5Blocks(t, "D5");
        sandbox::SpawnOptions o{.package = 2, .name = "Dravex"};
        o.resources = [blocks](tools::PakWriter& w) { tools::WriteParamBlockLibrary(w, blocks, 7200); };
        boss = sb.Spawn("Dravex5", ObjectBlock(), o);
        hero = sb.SpawnHelper("Hero", 2);
        sb.SpawnHelper("Stomp3", 2);
        ctrl = sb.Spawn("DravexController", CtrlBlock(), {.package = 2, .name = "DravexCtrl"});
        EXPECT_TRUE(sb.Start());
        // Each ray reports a hit for the whole run.
        sb.Answer("APIPhysic.RayIntersect", [](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Int(1); });
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        // This is a static member and so shared by the whole process. Running each sandbox test in
        // a child process keeps the value from reaching other tests.
        UniverseManager::smuiControlledUniverse = 0;
        sb.Step();
        // Sent only after the hero is registered and a first step has run; the payload tells the
        // boss which object is its controller.
        sb.Send(boss, kMsg_Activate, U32(sb.Handle(ctrl)));
        sb.Step();
    }
    template <class T, class F>
    void DoOn(sandbox::Obj o, F fn) {
        // Fails the test if the object has no logic of type T. The ASSERT returns from DoOn only,
        // so the calling test carries on after the failure.
        ASSERT_TRUE(sb.WithLogic<T>(o, fn));
    }
    template <class F>
    void Do(F fn) { DoOn<Dravex5>(boss, fn); }
    void Place(sandbox::Obj o, float x, float z) {
        // Height is fixed at 0, so distances between placed objects depend on x and z alone.
        const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), pos(x, 0.0f, z);
        gpAPIGameObj->SetPos(sb.Handle(o), nullptr, &up, &front, &pos);
    }
    size_t Count(const std::string& part) const {
        size_t n = 0;
        // The trace is not cleared in these tests, so the number keeps growing over a run. Loops
        // read it before and after a row and compare the difference.
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

TEST(Dravex5Rules, MassiveStompLandsOnceItsApproachIsHeldAtItsEnd) {
    struct Case {
        const char* name;
        bool completed83, playing84, completed84, completed85;
        uint32_t step;
    };
    const Case cases[] = {
        {"lifting", false, false, false, false, 0},
        {"lift over: the approach starts", true, false, false, false, 1},
        {"approaching", false, true, false, false, 2},
        {"approach held at its end: it lands", false, true, true, false, 3},
        {"approach ended and gone: it lands", false, false, true, false, 3},
        {"landing over", false, false, false, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain function of four flags, so it needs neither sandbox nor child process. In the
        // "held" row the approach is both playing and completed and the result is 3, not 2:
        // completion must be weighed before playing, or the boss would hang at the end of his
        // approach.
        EXPECT_EQ(BaseDravex::MassiveStompStep(c.completed83, c.playing84, c.completed84, c.completed85), c.step);
    }
}

TEST(Dravex5Tests, PhaseSwitchesJustBelowEachMark) {
    test::RunInChildProcess([] {
        BossRun run("dravex5_phases");
        // 300 hit points; ratios 0.7, 0.5, -, 0.6, -, 0.4. The mark itself does not switch.
        struct Case {
            const char* name;
            uint32_t phase, hp;
            float distance;
            bool berserkUp, switches;
            uint32_t next;  // the requested state, 0xFFFF none
        } cases[] = {
            {"phase 0 at the mark", 0, 210, 12.0f, false, false, 0xFFFF},
            {"phase 0 below, far: Regen", 0, 209, 12.0f, false, true, BaseDravex::kState_Regen},
            {"phase 0 below, near: Repel", 0, 209, 3.0f, false, true, BaseDravex::kState_Repel},
            {"phase 1 at the mark", 1, 150, 12.0f, false, false, 0xFFFF},
            {"phase 1 below: WeakPossessed", 1, 149, 12.0f, false, true, BaseDravex::kState_WeakPossessed},
            {"phase 2 never", 2, 1, 12.0f, false, false, 0xFFFF},
            {"phase 3 at the mark", 3, 180, 12.0f, false, false, 0xFFFF},
            {"phase 3 below: MassiveStomp", 3, 179, 12.0f, false, true, BaseDravex::kState_MassiveStomp},
            {"phase 4 never", 4, 1, 12.0f, false, false, 0xFFFF},
            {"phase 5 at the mark", 5, 120, 12.0f, false, false, 0xFFFF},
            {"phase 5 below: the controller's event", 5, 119, 12.0f, false, true, 0xFFFF},
            {"phase 6 before the time is up", 6, 1, 12.0f, false, false, 0xFFFF},
            {"phase 6 time up: berserk over", 6, 300, 12.0f, true, true, 0xFFFF},
            {"phase 7 never", 7, 1, 12.0f, false, false, 0xFFFF},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const size_t events = run.Count("kMsg_DravexPhaseEvent"), over = run.Count("kMsg_DravexBerserkOver");
            run.Do([&](Dravex5& d) {
                // Without this a state requested by the previous row could satisfy the expectation
                // of the current one.
                d.SetNextState(BaseDravex::kState_Idle);
                d.muiPhase = c.phase;
                d.mKnowledgeBank.muiHealth = c.hp;
                d.mKnowledgeBank.mfTargetDistance = c.distance;
                d.mbBerserkTimeUp = c.berserkUp;
                d.mbLeaveStandStill = 0;
                // The phase 0 rows that switch leave this set, so it is cleared before each row.
                d.mbRegenPending = 0;
                const uint32_t before = d.GetNextState(BaseAI::kMainLayer);
                EXPECT_EQ(d.CheckPhaseSwitch(), c.switches);
                if (c.next != 0xFFFF) {
                    EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), c.next);
                } else if (c.phase != 6) {
                    EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), before);
                }
                if (c.phase == 0 && c.switches) EXPECT_TRUE(d.mbRegenPending);
                if (c.phase == 1 && c.switches) EXPECT_TRUE(d.mbWeakened);
            });
            // The expected difference is 0 for the other rows, so this also shows that no other
            // phase sends the controller's event.
            EXPECT_EQ(run.Count("kMsg_DravexPhaseEvent") - events, c.phase == 5 && c.switches ? 1u : 0u);
            EXPECT_EQ(run.Count("kMsg_DravexBerserkOver") - over, c.phase == 6 && c.switches ? 1u : 0u);
            run.sb.Send(run.boss, kMsg_Activate, U32(run.sb.Handle(run.ctrl)));
        }
    });
}

TEST(Dravex5Tests, PhaseWithoutARatioNeverSwitches) {
    test::RunInChildProcess([] {
        BossRun run("dravex5_noratio");
        run.Do([](Dravex5& d) {
            // Three ratios cover phases 0 to 2, so phase 3 has none and stays put even at 1 hit
            // point. Phase 0 still switches with the same hit points, which shows that the count,
            // not the health, held phase 3 back.
            d.muiPhaseRatioCount = 3;
            d.muiPhase = 3;
            d.mKnowledgeBank.muiHealth = 1;
            EXPECT_FALSE(d.CheckPhaseSwitch());
            d.muiPhase = 0;
            EXPECT_TRUE(d.CheckPhaseSwitch());
        });
    });
}

TEST(Dravex5Tests, StompIsRefusedNearItsSpot) {
    test::RunInChildProcess([] {
        BossRun run("dravex5_stomp");
        // The controller is put in phase 3 as well as the boss, since its block defines a stomp
        // spot for that stage only.
        run.DoOn<DravexController>(run.ctrl, [](DravexController& c) { c.muiPhase = 3; });
        run.Place(run.sb.Find("Stomp3"), 0.0f, 0.0f);
        struct Case {
            float x;
            // The squares of 1.414 and 1.5 are about 1.9994 and 2.25, so the refusal limit lies
            // between them.
            bool accepted;
        } cases[] = {{1.0f, false}, {1.414f, false}, {1.5f, true}, {6.0f, true}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.x);
            run.Place(run.boss, c.x, 0.0f);
            const size_t accepts = run.Count("filter 13 accept");
            run.Do([&](Dravex5& d) {
                d.muiPhase = 3;
                // Set beforehand because an accepted stomp clears it; a refused one must leave it
                // at 1.
                d.mbLeaveStandStill = 1;
                d.mKnowledgeBank.mfTargetDistance = 2.0f;
                // This table holds only decision 4, so after a refusal the redraw cannot produce
                // 13 again and blur the count of accepts.
                d.TakeDecision(13, d.mDecisionHelpers[3][0]);
                EXPECT_EQ(d.mbLeaveStandStill == 0, c.accepted);
            });
            EXPECT_EQ(run.Count("filter 13 accept") - accepts, c.accepted ? 1u : 0u) << run.sb.TraceText();
        }
    });
}

TEST(Dravex5Tests, OutOfRangeRuleInItsOrder) {
    test::RunInChildProcess([] {
        BossRun run("dravex5_range");
        // Decision 4 (FistStomp, 7 m) drawn at 50 m, decision 8 (Charge, 2.9 m) at 15 m.
        struct Case {
            const char* name;
            uint32_t phase, last, decision;
            float distance;
            uint32_t next;
        } cases[] = {
            {"after a charge: the state at once", 1, 8, 4, 50.0f, BaseDravex::kState_FistStomp},
            {"phase 0: Walk", 0, 2, 4, 50.0f, BaseDravex::kState_Walk},
            {"a charge: nothing", 1, 2, 8, 15.0f, BaseDravex::kState_Idle},
            {"beyond the second distance: Charge", 1, 2, 4, 50.0f, BaseDravex::kState_Charge},
            {"within it: Run", 1, 2, 4, 9.0f, BaseDravex::kState_Run},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            run.Do([&](Dravex5& d) {
                // Also the expected result of the "a charge: nothing" row: Idle there means the
                // decision left the request untouched.
                d.SetNextState(BaseDravex::kState_Idle);
                d.muiPhase = c.phase;
                d.muiLastDecision = c.last;
                d.mbHeroTrapped = 0;
                d.mKnowledgeBank.mfTargetDistance = c.distance;
                d.TakeDecision(c.decision, d.mDecisionHelpers[c.phase][0]);
                EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), c.next);
            });
        }
    });
}

TEST(Dravex5Tests, RegenerationAndRespawnHitPoints) {
    test::RunInChildProcess([] {
        BossRun run("dravex5_hp");
        run.Do([](Dravex5& d) {
            d.SetRegenHitPoints();
            EXPECT_EQ(d.HitPoints(), 270u);
            // Lowers the regeneration target from 270 to 180 of the 300 points. It stays set for
            // the respawn rows below, yet phases 3 and 6 still give the full 300.
            d.mbWeakened = true;
            d.SetRegenHitPoints();
            EXPECT_EQ(d.HitPoints(), 180u);
            struct Case {
                uint32_t phase, hp;
            } cases[] = {{3, 300}, {4, 180}, {5, 180}, {6, 300}};
            for (const Case& c : cases) {
                SCOPED_TRACE(c.phase);
                d.muiPhase = c.phase;
                d.SetRespawnHitPoints();
                EXPECT_EQ(d.HitPoints(), c.hp);
            }
        });
        // The second regeneration went to 180, so only the first one matches.
        EXPECT_EQ(run.Count("regen hp 270"), 1u);
    });
}

TEST(Dravex5Tests, GrabEndHandsTheFightToTheLevel) {
    test::RunInChildProcess([] {
        BossRun run("dravex5_grabend");
        run.Do([](Dravex5& d) {
            d.muiPhase = 1;
            // No step follows, so the phase message and the controller's change to stage 2 must
            // both happen inside this call for the counts below to hold.
            d.HandleGrabEnd();
            EXPECT_EQ(d.muiPhase, 2u);
            EXPECT_FALSE(d.mbCanDecide);
        });
        EXPECT_EQ(run.Count("kMsg_BossPhaseChanged -> DravexCtrl 02000000"), 1u) << run.sb.TraceText();
        EXPECT_EQ(run.Count("DravexCtrl stage 2"), 1u);
    });
}

}  // namespace dravex5
