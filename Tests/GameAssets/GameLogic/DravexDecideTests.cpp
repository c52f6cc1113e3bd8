// The Dravex boss: its rules as tables (the 5 % floor, the side of a full hurt, the turn bands,
// the grunt draw, the nearest impact point) and the demo boss on the logic sandbox: distance
// contexts, forced and held decisions, refused phases and decisions, activation, hits in the
// 0.25 s window and in Blocking, the light-hit count, timers and short payloads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/BossDravex/Boss/DemoDravex.h"
#include "GameAssets/GameLogic/BossDravex/Objects/DemoDravexController.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tests/GameAssets/GameLogic/DravexSandbox.h"

namespace dravexdecide {

// ---------------------------------------------------------------------------------------------
// Rules as tables

TEST(DravexRules, HitPointsKeepFivePercentOfTheMaximum) {
    // The floor is 5 % of the maximum, so 50 for 1000 and 10 for 200. 60 - 40 would leave 20,
    // below 50, and the result is 50. With 15 hit points and 100 damage the unsigned subtraction
    // would wrap, so that row also guards the order of comparing and subtracting.
    struct Case {
        const char* name;
        uint32_t current, maximum, damage, after;
    } cases[] = {
        {"60/1000 - 40 stops at the floor", 60, 1000, 40, 50},
        {"200/200 - 10", 200, 200, 10, 190},
        {"just above the floor", 20, 200, 10, 10},
        {"damage beyond the hit points", 15, 200, 100, 10},
        {"no damage", 120, 200, 0, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BaseDravex::HitPointsAfter(c.current, c.maximum, c.damage), c.after);
    }
}

// Front is tested before side: above 0.5 gives set 3, -0.5 gives set 4, and only values strictly
// between the two limits look at the side. There a positive side gives 2, while zero or negative
// gives 1. Exactly 0.5 belongs to set 4 even with a side of 0.9, so the limits must keep their
// strictness.
TEST(DravexRules, FullHurtSetFollowsTheAttackersSide) {
    struct Case {
        const char* name;
        float front, side;
        uint32_t set;
    } cases[] = {
        {"front just above 0.5", 0.5001f, 0.0f, 3}, {"exactly 0.5 plays from behind", 0.5f, 0.9f, 4},
        {"behind", -0.5f, 0.5f, 4},                {"side positive", 0.0f, 1.0f, 2},
        {"side zero", 0.2f, 0.0f, 1},              {"side negative", -0.49f, -1.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BaseDravex::FullHurtSet(c.front, c.side), c.set);
    }
}

// The weights fit (upper limit - |angle|) / band width. 60 lies between 45 and 90, so (90 - 60) /
// 45 = 0.6667; -91 lies between 90 and 180, so (180 - 91) / 90 = 0.9889. An angle equal to an
// upper limit stays in the lower band with weight 0. In these rows the sets for negative angles
// start at 95 where the positive ones start at 90.
TEST(DravexRules, TurnBandsAreInclusiveAtTheirLimits) {
    struct Case {
        float angle;
        uint32_t set;
        float weight;
    } cases[] = {
        {30.0f, 90, 0.0f}, {-30.0f, 95, 0.0f}, {5.0f, 0, 0.0f},   {-2.5f, 0, 0.5f},
        {45.0f, 91, 0.0f}, {60.0f, 92, 0.6666667f}, {-91.0f, 98, 0.9888889f}, {180.0f, 93, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        uint32_t set = 0;
        // No row expects -1, so a call that leaves the weight unwritten fails the comparison.
        float w = -1.0f;
        BaseDravex::TurnBand(c.angle, &set, &w);
        EXPECT_EQ(set, c.set);
        EXPECT_NEAR(w, c.weight, 1e-5f);
    }
}

TEST(DravexRules, GruntLineByWeights) {
    // Weights {1, 0, 0} always give A; {0, 0, 0} give no line (the sound alone).
    for (uint32_t r : {0u, 1u, 16383u, 32767u}) {
        // A single nonzero weight must win for both ends of the draw range and the values between,
        // so the draw itself cannot matter here.
        EXPECT_EQ(BaseDravex::ChooseGruntLine(1, 0, 0, r), 0u);
        // A weight sum of zero must be caught before the draw is reduced by it; the answer is then
        // index 2, the one without a line.
        EXPECT_EQ(BaseDravex::ChooseGruntLine(0, 0, 0, r), 2u);
    }
    EXPECT_EQ(BaseDravex::ChooseGruntLine(1, 1, 1, 4), 1u);
    EXPECT_EQ(BaseDravex::ChooseGruntLine(1, 1, 1, 5), 2u);
}

// The result is an index into the array, or -1 for an empty one, where the null pointer must not
// be read. The first two entries of the tie array are both 2 m away and the earlier one stays; the
// third, at 1 m, replaces it.
TEST(DravexRules, NearestImpactPointStrictlyNearerWins) {
    const BXVector3 at(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(BaseDravex::NearestPoint(nullptr, 0, at), -1);
    const BXVector3 one[] = {BXVector3(5.0f, 0.0f, 0.0f)};
    EXPECT_EQ(BaseDravex::NearestPoint(one, 1, at), 0);
    const BXVector3 ties[] = {BXVector3(2.0f, 0.0f, 0.0f), BXVector3(0.0f, 2.0f, 0.0f), BXVector3(0.0f, 0.0f, 1.0f)};
    EXPECT_EQ(BaseDravex::NearestPoint(ties, 2, at), 0);
    EXPECT_EQ(BaseDravex::NearestPoint(ties, 3, at), 2);
}

// A hit of type 13 only raises the light counter; the fifth one turns into one full count and sets
// the light counter back to 0. Type 2 adds a full count at once, which takes the total from 1 to
// 2.
TEST(DravexRules, FiveLightHitsCountOne) {
    uint32_t light = 0, schmu = 0;
    for (uint32_t i = 1; i <= 5; ++i) {
        BaseDravex::CountTowardSchmu(13, light, schmu);
        EXPECT_EQ(schmu, i < 5 ? 0u : 1u);
    }
    EXPECT_EQ(light, 0u);
    BaseDravex::CountTowardSchmu(2, light, schmu);
    EXPECT_EQ(schmu, 2u);
}

// Two equal weights split the draw range in half, in the order of the Add calls: 16383 is the last
// draw for the first entry and 16384 the first for the second. Swapping the Add calls would swap
// the results.
TEST(DravexRules, DecisionDrawAtTheBoundary) {
    DecisionsHelper table;
    table.Add(17, 1.0f);
    table.Add(10, 1.0f);
    uint32_t index = 0;
    EXPECT_EQ(table.PickDecisionWith(16383, &index).uiDecision, 17u);
    EXPECT_EQ(table.PickDecisionWith(16384, &index).uiDecision, 10u);
}

// ---------------------------------------------------------------------------------------------
// The demo boss on the sandbox

// The demo's tuning: 200 hit points, idle 1 s, run 3 s, walk 2 s, guard 2 s, contexts at 4, 10
// and 20 m, three hits in Hurt to guard, hurt 1.5 s, fight kind 2, phase ratios 0.6 and 0.3,
// regeneration to 0.8; the tables: context 0 {Repel, Taunt, Idle}, 1 {Walk}, 2 and 3 {Run}.
std::vector<uint8_t> Tuning(bool emptyContext0 = false, uint32_t fightKind = 2) {
    tools::DravexTuning t;
    t.uiFightKind = fightKind;
    for (uint32_t p = 0; p < 3; ++p) {
        // Each pair is a decision id and its weight. Decision 10 weighs 2 from phase 1 on, so its
        // share of context 0 rises from 1/3 to 1/2. With emptyContext0 the list is left unfilled
        // in all three phases, which the empty table test needs.
        if (!emptyContext0) t.lists[p][0] = {{10, p > 0 ? 2.0f : 1.0f}, {17, 1.0f}, {0, 1.0f}};
        t.lists[p][1] = {{1, 1.0f}};
        // Contexts 2 and 3 hold decision 2 alone, so a pick from far away has one possible outcome
        // whatever the random draw; several tests rely on that.
        t.lists[p][2] = t.lists[p][3] = {{2, 1.0f}};
    }
    return tools::DravexTuningBlock(t);
}

std::vector<uint8_t> ObjectBlock() {
    tools::ParamBlockBuilder b(0x58);
    b.U32(16, 0);
    b.U32(20, 0xFFFFFFFFu);
    b.U32(28, 0xFFFFFFFFu);
    b.U32(BaseDravex::kObjOffNotifyCRC, 0xFFFFFFFFu);
    for (uint32_t off : {BaseDravex::kObjOffImpactFX, 0x44u, BaseDravex::kObjOffRepelFX, BaseDravex::kObjOffScisorFX,
                         BaseDravex::kObjOffHitFX}) {
        b.U32(off, 0xFFFFFFFFu);
    }
    b.U32(BaseDravex::kObjOffBlockValue, 0x77);
    // The activation actions: one to the helper "Lights".
    b.Actions(BaseDravex::kObjOffActions, {{tools::PakCrc("Lights"), 0x705598E1u, {}}});
    return b.Bytes();
}

// Turns a value into the four payload bytes of a message, in the byte order of the machine, as the
// receiver in the same process reads them.
std::vector<uint8_t> U32(uint32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// A hit record: type, effect 1, damage, hit kind, attacker.
std::vector<uint8_t> Hit(uint32_t type, uint32_t damage, uint32_t attacker, uint32_t kind = 0) {
    HitData h;
    h.uiType = type;
    h.uiEffect = 1;
    h.iDamage = int32_t(damage);
    h.uiTagValue = kind;
    h.hAttacker = attacker;
    // The payload is exactly kWireSize bytes, copied from the start of the record, so the fields
    // set above must lie within that length to reach the boss.
    std::vector<uint8_t> b(HitData::kWireSize);
    std::memcpy(b.data(), &h, HitData::kWireSize);
    return b;
}

// One demo boss (or the registry's boss), the hero and a controller object.
struct BossRun {
    // The directory must be declared before the sandbox: members are built in this order, and the
    // sandbox takes its path. On destruction the sandbox goes first, while its directory still
    // exists.
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj boss, hero, ctrl;
    explicit BossRun(const char* name, const char* cls = "DemoDravex", bool emptyContext0 = false, uint32_t fightKind = 2)
        : dir(name), sb(dir.Path()) {
        sandbox::SpawnOptions o{.package = 2, .name = "Dravex"};
        const std::vector<tools::PakParamEntry> entries = {tools::OneBlockParamEntry("DravexTuning", DemoDravex::kTuningCRC, Tuning(emptyContext0, fightKind))};
        // The entries are captured by value, because the writer function is stored in the options
        // and must not depend on when it is called.
        o.resources = [entries](tools::PakWriter& w) { tools::WriteParamBlockLibrary(w, entries); };
        boss = sb.Spawn(cls, ObjectBlock(), o);
        hero = sb.SpawnHelper("Hero", 2);
        ctrl = sb.Spawn("DemoDravexController", {}, {.package = 2, .name = "DravexCtrl"});
        sb.SpawnHelper("Lights", 2);
        // ASSERT_TRUE returns from the enclosing function and cannot be used in a constructor, so
        // a failed start is recorded and the test runs on.
        EXPECT_TRUE(sb.Start());
        // Ground under the boss everywhere.
        sb.Answer("APIPhysic.RayIntersect", [](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Int(1); });
        // The hero registration and the controlled universe are static state that outlives this
        // object. Each BossRun here is built inside test::RunInChildProcess, which keeps one
        // test's values from the next.
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        sb.Step();
    }
    template <class F>
    void Do(F fn) {
        dravextest::WithLogic<BaseDravex>(sb, boss, fn);
    }
    // The payload is the controller's handle, which the boss keeps in mhController. Send has the
    // message handled before it returns, so tests may inspect the boss without a Step.
    void Activate() { sb.Send(boss, kMsg_Activate, U32(sb.Handle(ctrl))); }
    // Reads the state the boss is in, not the one requested. A SetNextState shows up here only
    // after a Step; tests that look at a fresh request use GetNextState instead.
    uint32_t State() {
        uint32_t s = 0;
        Do([&](BaseDravex& d) { s = d.GetCurrentState(BaseAI::kMainLayer); });
        return s;
    }
    // Counts trace lines that contain the text, not occurrences within a line, over the whole run
    // so far. A count of 1 therefore also says that nothing earlier in the test wrote such a line.
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    bool Has(const std::string& part) const { return Count(part) > 0; }
};

// Each limit belongs to the nearer context: 4 m is still context 0 and 4.01 m is context 1; beyond
// the last limit of 20 m comes context 3. The distance is written straight into the knowledge bank
// with no Step in between that could recompute it.
TEST(DravexDecideTests, ContextFollowsTheDistanceLimitsInOrder) {
    test::RunInChildProcess([] {
        BossRun run("dravex_context");
        run.Activate();
        struct Case {
            float distance;
            uint32_t context;
        } cases[] = {{4.0f, 0}, {4.01f, 1}, {10.0f, 1}, {10.5f, 2}, {20.0f, 2}, {20.01f, 3}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.distance);
            run.Do([&](BaseDravex& d) {
                d.mKnowledgeBank.mfTargetDistance = c.distance;
                EXPECT_EQ(d.GetDecisionContext(), c.context);
            });
        }
    });
}

TEST(DravexDecideTests, RegistryBossWithoutTuningRefusesToFight) {
    test::RunInChildProcess([] {
        // The tuning block is packed here as well, under DemoDravex's CRC, yet the base class does
        // not fight with it: it stays in state 0 and reports one refusal.
        BossRun run("dravex_registry", "BaseDravex");
        run.Activate();
        run.sb.Step();
        EXPECT_EQ(run.State(), 0u);
        EXPECT_EQ(run.Count("activation refused"), 1u);
    });
}

TEST(DravexDecideTests, ActivationResetsHitPointsAndCountersNotThePhase) {
    test::RunInChildProcess([] {
        BossRun run("dravex_activate");
        run.Activate();
        run.sb.Step();
        EXPECT_EQ(run.State(), uint32_t(BaseDravex::kState_Start));
        run.Do([](BaseDravex& d) {
            EXPECT_EQ(d.HitPoints(), 200u);
            EXPECT_TRUE(d.mbCanDecide);
            EXPECT_FALSE(d.mbVulnerable);
            // Spoils the hit points, a counter and the phase, so that the second activation shows
            // which of them it resets. The phase has to survive, and the fight kind test depends
            // on it, since it sets the phase before activating.
            d.mKnowledgeBank.muiHealth = 50;
            d.muiHurtHitCount = 2;
            d.muiPhase = 2;
        });
        run.Activate();
        run.Do([](BaseDravex& d) {
            EXPECT_EQ(d.HitPoints(), 200u);
            EXPECT_EQ(d.muiHurtHitCount, 0u);
            EXPECT_EQ(d.muiPhase, 2u);
        });
    });
}

TEST(DravexDecideTests, RefusedPhaseAndDecisionKeepTheirValues) {
    test::RunInChildProcess([] {
        BossRun run("dravex_refuse");
        run.Activate();
        // The tuning fills phases 0 to 2, so 9 is out of range, and so is decision 19. A refusal
        // must leave the stored value alone and write one trace line.
        run.sb.Send(run.boss, kMsg_DravexSetPhase, U32(9));
        run.sb.Send(run.boss, kMsg_DravexForceDecision, U32(19));
        EXPECT_EQ(run.Count("phase 9 refused"), 1u);
        EXPECT_EQ(run.Count("forced 19 refused"), 1u);
        run.Do([](BaseDravex& d) {
            EXPECT_EQ(d.muiPhase, 0u);
            EXPECT_EQ(d.muiForcedDecision, BaseDravex::kDecision_None);
        });
        // 18 clears a forced decision.
        run.sb.Send(run.boss, kMsg_DravexForceDecision, U32(17));
        // The 17 sent just before is needed: the refused 19 left no forced decision, so without it
        // there would be nothing to clear and the check would pass for nothing.
        run.sb.Send(run.boss, kMsg_DravexForceDecision, U32(18));
        run.Do([](BaseDravex& d) { EXPECT_EQ(d.muiForcedDecision, BaseDravex::kDecision_None); });
    });
}

TEST(DravexDecideTests, ForcedDecisionStartsItsStateOnceBeforeTheDraw) {
    test::RunInChildProcess([] {
        BossRun run("dravex_forced");
        run.Activate();
        run.sb.Send(run.boss, kMsg_DravexForceDecision, U32(17));
        run.Do([](BaseDravex& d) {
            // At 30 m the context is 3, whose table holds only Run. Taunt can therefore come only
            // from the forced 17, which has to be looked at before the table.
            d.mKnowledgeBank.mfTargetDistance = 30.0f;
            d.PickDecisionFromContext();
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_Taunt));
            EXPECT_EQ(d.muiLastDecision, 17u);
        });
        EXPECT_EQ(run.Count("forced 17 -> 25"), 1u);
        run.Do([](BaseDravex& d) {
            d.mKnowledgeBank.mfTargetDistance = 30.0f;
            // The first pick used up the forced decision, so the same distance now yields the
            // table's only entry, decision 2, which the trace shows as state 8.
            d.PickDecisionFromContext();
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_Run));
        });
        EXPECT_TRUE(run.Has("decision 2 ctx 3 phase 0 -> 8"));
    });
}

TEST(DravexDecideTests, HeldBossPausesEveryTimeAndPicksOnlyIdle) {
    test::RunInChildProcess([] {
        BossRun run("dravex_hold");
        run.Activate();
        run.sb.Step();
        run.sb.Send(run.boss, kMsg_DravexHold, {1});
        run.sb.Step();
        // The second hold arrives when the boss is already in the scripted state. It must not
        // enter that state again, which is why the trace line is expected once.
        run.sb.Send(run.boss, kMsg_DravexHold, {1});
        run.sb.Step();
        EXPECT_EQ(run.State(), uint32_t(BaseDravex::kState_Scripted));
        // State 5 entered once; the object paused.
        EXPECT_EQ(run.Count("-> 5 (layer 2)"), 1u);
        EXPECT_TRUE(gpAPIGameObj->IsPaused(run.sb.Handle(run.boss), nullptr));
        // A pick while held: Idle, the object still paused.
        run.Do([](BaseDravex& d) {
            // The pick must neither draw from a table nor resume the object, so being held takes
            // precedence over the distance context.
            d.PickDecisionFromContext();
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_Idle));
        });
        EXPECT_TRUE(gpAPIGameObj->IsPaused(run.sb.Handle(run.boss), nullptr));
    });
}

TEST(DravexDecideTests, EmptyTableStartsIdleWithDecisionZero) {
    test::RunInChildProcess([] {
        BossRun run("dravex_empty", "DemoDravex", true);
        run.Activate();
        // Taken after the activation, so random calls made up to here do not count. The pick from
        // an empty table must add none.
        const size_t rands = run.sb.Calls("APIUtil.Rand").size();
        run.Do([](BaseDravex& d) {
            // 2 m lies in context 0, whose list was left empty. The pick yields -1, the filter
            // rejects it, and the boss falls back to Idle with decision 0 recorded.
            d.mKnowledgeBank.mfTargetDistance = 2.0f;
            d.PickDecisionFromContext();
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_Idle));
            EXPECT_EQ(d.muiLastDecision, 0u);
        });
        EXPECT_TRUE(run.Has("decision -1 ctx 0 phase 0 -> 6"));
        EXPECT_TRUE(run.Has("filter -1 reject"));
        EXPECT_EQ(run.sb.Calls("APIUtil.Rand").size(), rands);
    });
}

TEST(DravexDecideTests, WalkWithoutADecisionHasNoEngageDistance) {
    test::RunInChildProcess([] {
        BossRun run("dravex_walk");
        run.Activate();
        run.Do([](BaseDravex& d) {
            d.muiLastDecision = BaseDravex::kDecision_None;
            d.mfStateTimer = 1.0f;
            // A flat distance of 0 would satisfy any engage distance, so staying out of Idle shows
            // that neither value of the last decision was looked up as one. Only the timer moves:
            // 1.0 - 0.1 - 0.1 = 0.8.
            d.mKnowledgeBank.mfTargetFlatDistance = 0.0f;
            d.UpdateWalk(0.1f);
            d.muiLastDecision = 0xFFFFFFFFu;
            d.UpdateWalk(0.1f);
            EXPECT_NEAR(d.mfStateTimer, 0.8f, 1e-5f);
            EXPECT_NE(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_Idle));
        });
    });
}

TEST(DravexDecideTests, HitsKeepTheFloorAndTheWindowAbsorbs) {
    test::RunInChildProcess([] {
        BossRun run("dravex_hits");
        run.Activate();
        run.sb.Step();
        const uint32_t hero = run.sb.Handle(run.hero);
        run.sb.Send(run.boss, kMsg_HitData, Hit(2, 10, hero));
        // No Step separates the two hits, so the second falls within the 0.25 s window. It still
        // costs 10 hit points, but its outcome is 2 instead of 1.
        run.sb.Send(run.boss, kMsg_HitData, Hit(2, 10, hero));
        EXPECT_TRUE(run.Has("hit type 2 kind 0 dmg 10 hp 190/200 outcome 1 react light"));
        EXPECT_TRUE(run.Has("hit type 2 kind 0 dmg 10 hp 180/200 outcome 2 react light"));
        // The floor holds inside the window too: 180 - 1000 ends at 10, which is 5 % of 200.
        run.sb.Send(run.boss, kMsg_HitData, Hit(2, 1000, hero));
        EXPECT_TRUE(run.Has("hp 10/200 outcome 2"));
    });
}

TEST(DravexDecideTests, BlockingCountsEveryHitAsBlocked) {
    test::RunInChildProcess([] {
        BossRun run("dravex_block");
        run.Activate();
        run.sb.Step();
        run.Do([](BaseDravex& d) { d.SetNextState(BaseDravex::kState_Blocking); });
        // The request takes effect in this Step. The assertion that follows stops the test if
        // Blocking was not reached, since the outcomes below would then mean nothing.
        run.sb.Step();
        ASSERT_EQ(run.State(), uint32_t(BaseDravex::kState_Blocking));
        const uint32_t hero = run.sb.Handle(run.hero);
        // The three hits come without a Step between them, yet each is outcome 3: Blocking takes
        // precedence over the window, costs no hit points and raises its own counter.
        for (int i = 0; i < 3; ++i) run.sb.Send(run.boss, kMsg_HitData, Hit(2, 10, hero));
        EXPECT_EQ(run.Count("outcome 3 react block"), 3u);
        run.Do([](BaseDravex& d) {
            EXPECT_EQ(d.muiBlockHitCount, 3u);
            EXPECT_EQ(d.HitPoints(), 200u);
        });
    });
}

TEST(DravexDecideTests, TimersAndTrailsAnswerThree) {
    test::RunInChildProcess([] {
        BossRun run("dravex_timers");
        run.Activate();
        Timer_MsgData t{0, BaseDravex::kTimer_TrailPause, 0.0f};
        std::vector<uint8_t> b(sizeof t);
        std::memcpy(b.data(), &t, sizeof t);
        // The timer message is answered with 3 even though no trail is running, and in that case
        // no pause call may reach the 3D object.
        EXPECT_EQ(run.sb.Send(run.boss, 5, b), 3);
        EXPECT_TRUE(run.sb.Calls("API3dObj.MotionTrailSetPause").empty());
        // A trail event with count 0 enables no trail; with one trail it enables it and the timers
        // it arms end it within 0.5 s.
        auto trailEvent = [](uint16_t count) {
            // The layout is the event id at 4, the table offset at 20, the count at 22, the two
            // times at 24 and 28 and the trail at 36. The offset is relative to its own field: 20
            // + 16 = 36, so moving the table means changing both numbers.
            std::vector<uint8_t> ev(40, 0);
            const uint32_t id = BaseDravex::kAnimEvent_StartTrails;
            std::memcpy(ev.data() + 4, &id, 4);
            const uint16_t rel = 16;  // the table right after the times
            std::memcpy(ev.data() + 20, &rel, 2);
            std::memcpy(ev.data() + 22, &count, 2);
            const float t0 = 0.2f, t1 = 0.5f;
            std::memcpy(ev.data() + 24, &t0, 4);
            std::memcpy(ev.data() + 28, &t1, 4);
            const uint32_t trail = 3;
            std::memcpy(ev.data() + 36, &trail, 4);
            return ev;
        };
        // The table still holds a trail number, so only the count keeps the boss from reading it.
        // Post queues the event, and the Step after it delivers it.
        run.sb.Post(run.boss, -1, 6, trailEvent(0));
        run.sb.Step();
        EXPECT_TRUE(run.sb.Calls("API3dObj.MotionTrailSetEnable").empty());
        run.Do([](BaseDravex& d) { EXPECT_EQ(d.maTrailIds[0], 0xFFFFFFFFu); });
        run.sb.Post(run.boss, -1, 6, trailEvent(1));
        run.sb.Step();
        // The event carries trail 3 and the boss stores 2: numbers in the event count from one,
        // the stored ids from zero.
        run.Do([](BaseDravex& d) { EXPECT_EQ(d.maTrailIds[0], 2u); });
        // 20 steps of 1/30 s are about 0.67 s, past the event's end time of 0.5 s, so the slot
        // must be back at its empty value.
        for (int i = 0; i < 20; ++i) run.sb.Step();
        run.Do([](BaseDravex& d) { EXPECT_EQ(d.maTrailIds[0], 0xFFFFFFFFu); });
    });
}

TEST(DravexDecideTests, NullPayloadsAnswerNothing) {
    test::RunInChildProcess([] {
        BossRun run("dravex_null");
        run.Activate();
        run.Do([](BaseDravex& d) {
            for (uint32_t m : {kMsg_GetTargetBone, kMsg_QueryEyeBone, kMsg_IsDead, kMsg_GetEnemyClass, kMsg_DravexGetController,
                               kMsg_DravexSetPhase, kMsg_DravexForceDecision, kMsg_DravexHold, kMsg_ForwardAnimEvent, kMsg_HitData}) {
                // Calls the handler directly, so the null pointer reaches it unchanged. Handlers
                // that read or fill a payload must test the pointer first; getting through the
                // whole list is the main point here.
                d.HandleMessage(m, nullptr);
            }
            EXPECT_EQ(d.muiPhase, 0u);
        });
    });
}

TEST(DravexDecideTests, ControllerActivatesAndHearsThePhase) {
    test::RunInChildProcess([] {
        BossRun run("dravex_ctrl");
        // The zone's action: the controller posts the activation with its handle.
        GOGameObj* g = GOGameObjMgrBC::sHandles.Get(run.sb.Handle(run.ctrl));
        ASSERT_TRUE(g != nullptr && g->GetLogicInstance() != nullptr);
        // HandleAction is called from outside the message loop, so the controller's logic instance
        // has to be made current by hand. The pop must follow, or later calls would run in the
        // controller's name.
        GLLogicMgrBC::PushLogicInstance(g->GetLogicInstance());
        static_cast<DemoDravexController*>(g->GetLogicInstance()->GetLogicObj())->HandleAction(nullptr);
        GLLogicMgrBC::PopLogicInstance();
        EXPECT_FALSE(run.Has("DravexCtrl recv"));
        run.sb.Step();
        run.sb.Step();
        run.Do([&](BaseDravex& d) {
            EXPECT_EQ(d.mhController, run.sb.Handle(run.ctrl));
            EXPECT_EQ(d.HitPoints(), 200u);
            // Below 0.6 of the maximum, the next pick changes phase and goes to Regen from afar.
            d.mKnowledgeBank.muiHealth = 110;
            d.mKnowledgeBank.mfTargetDistance = 12.0f;
            // 110 is below 0.6 * 200 = 120, so the pick first moves to phase 1 and then chooses
            // Regen, ahead of the Run that context 2 would give at 12 m.
            d.PickDecisionFromContext();
            EXPECT_EQ(d.muiPhase, 1u);
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_Regen));
            // Called directly in place of the state's own end. It brings the hit points to 0.8 *
            // 200 = 160.
            d.HandleRegenEnd();
            EXPECT_EQ(d.HitPoints(), 160u);
        });
        // No Step has run since the pick, so the controller must have been told of the phase
        // within it, and once only.
        EXPECT_EQ(run.Count("DravexCtrl recv kMsg_BossPhaseChanged 1"), 1u);
        EXPECT_TRUE(run.Has("regen hp 160"));
    });
}

TEST(DravexDecideTests, DestroyedMidFightTurnsTheReminderOnAndFreesTheBusyFlag) {
    test::RunInChildProcess([] {
        BossRun run("dravex_destroy");
        const sandbox::Obj health = run.sb.SpawnHelper("Health", 2);
        run.sb.Step();
        // The boss finds the receiver of the reminder through slot 0, the index under which
        // BossRun registered the hero. Without this handle the trace could not name Health.
        PlayerData::smPlayerSpecificData[0].hHealthManager = run.sb.Handle(health);
        run.Activate();
        run.sb.Step();
        const uint32_t flag = GameStateManager::AddBusyFlag(kBusyFlag_Cinematic);
        // Hands the flag over to the boss, which must release it when it is destroyed. The count
        // of 1 checked before the unload shows that the later 0 comes from the boss.
        run.Do([&](BaseDravex& d) { d.mhBusyFlag = flag; });
        ASSERT_EQ(GameStateManager::GetBusyFlagCount(kBusyFlag_Cinematic), 1u);
        ASSERT_TRUE(run.sb.Unload(run.boss));
        EXPECT_EQ(GameStateManager::GetBusyFlagCount(kBusyFlag_Cinematic), 0u);
        EXPECT_TRUE(run.Has("kMsg_EnableLowHealthReminder -> Health 01")) << run.sb.TraceText();
    });
}

TEST(DravexDecideTests, CurrentStateAgainReentersAndIdleWithoutLeaveNeverDecides) {
    test::RunInChildProcess([] {
        BossRun run("dravex_reenter");
        run.Activate();
        run.sb.Step();
        run.Do([](BaseDravex& d) { d.SetNextState(BaseDravex::kState_Idle); });
        run.sb.Step();
        ASSERT_EQ(run.State(), uint32_t(BaseDravex::kState_Idle));
        // Asking for the state the boss is already in is not ignored: the next Step leaves and
        // enters it again, which gives the one "6 -> 6" line.
        run.Do([](BaseDravex& d) { d.SetNextState(BaseDravex::kState_Idle); });
        run.sb.Step();
        EXPECT_EQ(run.Count("6 -> 6 (layer 2)"), 1u) << run.sb.TraceText();
        // Without leave to decide, Idle waits however long.
        run.Do([](BaseDravex& d) {
            d.mbCanDecide = 0;
            // Puts the target 5 m straight ahead, so that the boss has no angle to turn through
            // while it waits.
            d.mKnowledgeBank.mvTargetPos = d.OwnPos() + d.OwnForward() * 5.0f;
            // 300 updates of 1/30 s make 10 s, ten times the tuned idle time of 1 s. The Idle
            // timer counts upwards, unlike the one in Walk, hence the check for more than 9.
            for (int i = 0; i < 300; ++i) d.UpdateIdle(1.0f / 30.0f);
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_Idle));
            EXPECT_GT(d.mfStateTimer, 9.0f);
        });
        EXPECT_FALSE(run.Has("decision "));
    });
}

TEST(DravexDecideTests, FightKindOneInPhaseTwoSendsNoActivationActions) {
    struct Case {
        uint32_t kind, phase;
        size_t sent;
    } cases[] = {{1, 2, 0}, {1, 1, 1}, {2, 2, 1}};
    // Only kind 1 together with phase 2 holds the actions back; the other two rows change one of
    // the two values each, so neither alone is enough. Every case has its own process and a fresh
    // trace to count in.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " phase " << c.phase);
        test::RunInChildProcess([c] {
            BossRun run("dravex_kind", "DemoDravex", false, c.kind);
            // Set before the activation, which keeps the phase and decides by it whether to send
            // the actions.
            run.Do([&](BaseDravex& d) { d.muiPhase = c.phase; });
            run.sb.Send(run.boss, kMsg_Activate, U32(run.sb.Handle(run.ctrl)));
            EXPECT_EQ(run.Count("kMsg_DoAction -> Lights"), c.sent) << run.sb.TraceText();
        });
    }
}

// The decision filter the fights share, on the demo boss (every valid id allowed; out of range
// it starts anyway): a drawn id and the table it came from.
TEST(DravexDecideTests, FilterRejectsUntilOneIsAcceptedOrTheTableRunsOut) {
    // 99 is not an id used in the cases, so finding it afterwards shows that TakeDecision did not
    // write the last decision. That holds when the drawn id starts directly; a redraw or the fall
    // back to Idle writes its own value.
    constexpr uint32_t kKeep = 99;
    struct Case {
        const char* name;
        std::vector<uint32_t> table;
        uint32_t drawn;
        float distance;
        uint32_t state, last;
        const char* line;
    } cases[] = {
        {"valid without range", {}, 17, 30.0f, BaseDravex::kState_Taunt, kKeep, "filter 17 accept"},
        {"18 from an empty table: Idle, decision 0", {}, 18, 2.0f, BaseDravex::kState_Idle, 0, "filter 18 reject"},
        {"-1 from an empty table: Idle", {}, 0xFFFFFFFFu, 2.0f, BaseDravex::kState_Idle, 0, "filter -1 reject"},
        {"25 redraws FistCombo within 3 m", {3}, 25, 2.0f, BaseDravex::kState_FistCombo, 3, "filter 3 accept"},
        {"out of range: the demo's rule", {}, 4, 10.0f, BaseDravex::kState_FistStomp, kKeep, "filter 4 range"},
        {"ids 18 to 31 and 40: the depth bound, then Idle",
         {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 40}, 18, 2.0f, BaseDravex::kState_Idle, 0, nullptr},
    };
    test::RunInChildProcess([&] {
        BossRun run("dravex_filter");
        run.Activate();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            run.Do([&](BaseDravex& d) {
                DecisionsHelper table;
                // The drawn id need not be in this table, which serves only the redraws: 25 is
                // rejected, and the single entry 3 is then drawn and accepted at 2 m.
                for (uint32_t id : c.table) table.Add(id, 1.0f);
                d.mKnowledgeBank.mfTargetDistance = c.distance;
                d.muiLastDecision = kKeep;
                // The boss is shared by all cases, so the maximum is cleared to measure each case
                // alone.
                d.muiFilterDepthMax = 0;
                d.TakeDecision(c.drawn, table);
                EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), c.state);
                EXPECT_EQ(d.muiLastDecision, c.last);
                // The exclusions and the depth belong to one decision. If either were left over,
                // the next pick would miss entries or reach the depth bound too early.
                EXPECT_EQ(table.muiExcludedMask, 0u);
                EXPECT_EQ(d.muiFilterDepth, 0u);
                EXPECT_LE(d.muiFilterDepthMax, BaseDravex::kMaxFilterDepth);
            });
            if (c.line != nullptr) EXPECT_TRUE(run.Has(c.line));
        }
    });
}


TEST(DravexDecideTests, RegenWhoseClipEndIsLostEndsAfterItsFiveSeconds) {
    test::RunInChildProcess([] {
        BossRun run("dravex_regen_timer");
        run.Activate();
        run.sb.Step();
        run.Do([](BaseDravex& d) {
            // 50 is far from the expected 160, so the final hit points can only come from the
            // regeneration. The state is requested directly, which bypasses the phase change of a
            // pick.
            d.mKnowledgeBank.muiHealth = 50;
            d.SetNextState(BaseDravex::kState_Regen);
        });
        run.sb.Step();
        ASSERT_EQ(run.State(), uint32_t(BaseDravex::kState_Regen));
        // No clip reports its end here: 4.5 s in, the boss still regenerates; after 5 s it has
        // its hit points back (0.8 of 200) and has left.
        for (int f = 0; f < 135; ++f) run.sb.Step();
        EXPECT_EQ(run.State(), uint32_t(BaseDravex::kState_Regen));
        EXPECT_FALSE(run.Has("regen hp"));
        // 135 + 20 = 155 steps of 1/30 s are about 5.17 s, just past the five seconds. The trace
        // line must appear only in this second stretch, so the hit points come back at the end and
        // not gradually.
        for (int f = 0; f < 20; ++f) run.sb.Step();
        EXPECT_NE(run.State(), uint32_t(BaseDravex::kState_Regen));
        EXPECT_TRUE(run.Has("regen hp 160"));
    });
}

}  // namespace dravexdecide
