// The first Dravex fight on the logic sandbox: its tuning and decision blocks, the condition
// table of its decision filter, the out-of-range rule, the alternating taunt, the damage-driven
// phases, the struggle and the nested reject that runs its table out.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BossDravex/Boss/Dravex1.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tests/GameAssets/GameLogic/DravexSandbox.h"

namespace dravex1 {

// Contexts at 4, 10 and 20 m; phase 0: context 0 {FistCombo, FistUppercut, Repel, Taunt},
// context 1 {Walk}, contexts 2 and 3 {Run, WebShot}; phases 2 to 4 add Charge; phase 4's
// context 0 is empty.
tools::Dravex1Tuning Tuning() {
    // Only the lists are filled in, indexed by phase and then by context, and each entry pairs a
    // decision id with a number. Some tests below rely on the exact entry counts, so adding an id
    // here also changes what TuningAndDecisionBlocksAreRead must expect.
    tools::Dravex1Tuning t;
    for (uint32_t p = 0; p < 5; ++p) {
        // Phase 4 is skipped so that its context 0 list stays empty. NestedRejectRunsTheTableOut
        // hands that table to TakeDecision to reach the case where nothing can be drawn.
        if (p != 4) t.lists[p][0] = {{3, 1.0f}, {5, 1.0f}, {10, 1.0f}, {17, 1.0f}};
        t.lists[p][1] = {{1, 1.0f}};
        t.lists[p][2] = t.lists[p][3] = {{2, 1.0f}, {15, 1.0f}};
        // Comes after contexts 2 and 3 have received the same list and extends only context 2. In
        // phase 2 that gives {2, 15, 8}, hence the count of 3 expected for mDecisionHelpers[2][2],
        // while context 3 keeps two entries.
        if (p >= 2) t.lists[p][2].push_back({8, 2.0f});
    }
    return t;
}

using dravextest::U32;

// Brings a fight to the point just before activation: spawn the objects, start the sandbox, set up
// the hero, run one step. Tests call Activate themselves. Members are initialised in declaration
// order and destroyed in reverse, so dir must stay above sb, whose constructor takes dir.Path().
struct Fight {
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj boss, hero, ctrl;
    explicit Fight(const char* name, bool withTuning = true) : dir(name), sb(dir.Path()) {
        sandbox::SpawnOptions o{.package = 10, .name = "Dravex"};
        // Without tuning a parameter library is still written, but with no entries, so the boss
        // spawns normally and only the lookup of its tuning block fails.
        const std::vector<tools::PakParamEntry> entries =
            withTuning ? tools::Dravex1ParamLibrary(Tuning()) : std::vector<tools::PakParamEntry>{};
        // Captures the entries by value, so the callback stays valid even if it runs after this
        // constructor's locals are gone.
        o.resources = [entries](tools::PakWriter& w) { tools::WriteParamBlockLibrary(w, entries); };
        tools::ParamBlockBuilder record(0x58);
        boss = sb.Spawn("Dravex1", record.Bytes(), o);
        hero = sb.SpawnHelper("Hero", 10);
        ctrl = sb.SpawnHelper("DravexCtrl", 10);
        // Has to be an EXPECT: the ASSERT macros return from the function on failure, which a
        // constructor does not allow. A failed start is therefore recorded, and the set-up below
        // still runs.
        EXPECT_TRUE(sb.Start());
        dravextest::SetUpFight(sb, hero);
        sb.Step();
    }
    template <class F>
    void Do(F fn) {
        // Hands fn the live Dravex1 object, so tests can set its fields and call its decision
        // methods directly instead of waiting for the sandbox to reach a situation by stepping.
        dravextest::WithLogic<Dravex1>(sb, boss, fn);
    }
    // The payload is the controller's handle. The boss's later messages, such as
    // kMsg_Dravex1TipCharge, are then traced as going to DravexCtrl.
    void Activate() { sb.Send(boss, kMsg_Activate, U32(sb.Handle(ctrl))); }
    uint32_t State() {
        // Passed out through a captured local. Its initial 0 equals the value
        // MissingTuningLeavesTheBossInStateZero expects, so that test also needs its trace count
        // to show what happened.
        uint32_t s = 0;
        Do([&](Dravex1& d) { s = d.GetCurrentState(BaseAI::kMainLayer); });
        return s;
    }
    // Counts lines containing the text since the record was last cleared. Tests that loop over
    // cases must either clear the record for each case or expect the sum.
    size_t Count(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
};

TEST(Dravex1Tests, TuningAndDecisionBlocksAreRead) {
    test::RunInChildProcess([] {
        Fight f("dravex1_tuning");
        f.Activate();
        f.Do([](Dravex1& d) {
            // Tuning() does not set the hit points or damage limits, so these four numbers come
            // from outside it. DamageMovesThePhasesAndForcesCharges depends on the limit of 60 as
            // well.
            EXPECT_TRUE(d.HasParams());
            EXPECT_EQ(d.MaxHitPoints(), 300u);
            EXPECT_EQ(d.muiDamageLimitP0, 60u);
            EXPECT_EQ(d.muiDamageLimitP2, 60u);
            EXPECT_EQ(d.muiDamageLimitP3, 40u);
            EXPECT_EQ(d.mDecisionHelpers[0][0].GetCount(), 4u);
            EXPECT_EQ(d.mDecisionHelpers[2][2].GetCount(), 3u);
            // Two ways to get an empty table: phase 4 has a list without entries, while row 5 lies
            // past the five phases that Tuning() fills.
            EXPECT_EQ(d.mDecisionHelpers[4][0].GetCount(), 0u);
            EXPECT_EQ(d.mDecisionHelpers[5][1].GetCount(), 0u);
        });
    });
}

TEST(Dravex1Tests, ShortOrMisdirectedTuningReadsNothing) {
    // A block too short, and one whose list offsets point past its end.
    tools::ParamBlockBuilder shortBlock(0xD0);
    // At 0xEC bytes this block is long enough to be accepted, unlike the 0xD0 one. The offsets
    // written below are 0x7FF0, or 32752, far past its 236 bytes, so each list lookup has to be
    // bounds-checked on its own.
    tools::ParamBlockBuilder wild(0xEC);
    wild.U32(0x10, 300);
    for (uint32_t field : {0xCCu, 0xDCu, 0xE0u, 0xE4u, 0xE8u}) wild.U16(field, 0x7FF0);
    const auto sized = dravextest::Sized;
    test::RunInChildProcess([&] {
        Fight f("dravex1_short");
        f.Do([&](Dravex1& d) {
            EXPECT_FALSE(d.ReadTuning(nullptr));
            // The temporary vector lives until the end of the full expression, which is long
            // enough for this call because nothing is queried afterwards.
            EXPECT_FALSE(d.ReadTuning(sized(shortBlock).data()));
            // Kept in a named vector because BlockCRC is queried after ReadTuning has returned; a
            // temporary as in the call above would already be destroyed by then.
            const std::vector<uint8_t> w = sized(wild);
            EXPECT_TRUE(d.ReadTuning(w.data()));
            for (uint32_t p = 0; p < Dravex1::kTablePhases; ++p) {
                // ReadTuning still succeeds with the wild offsets. The bad lists show up only
                // here, where each phase and context pair yields 0xFFFFFFFF instead of a CRC read
                // from outside the block.
                for (uint32_t c = 0; c < BaseDravex::kContextCount; ++c) EXPECT_EQ(d.BlockCRC(p, c), 0xFFFFFFFFu);
            }
        });
    });
}

TEST(Dravex1Tests, MissingTuningLeavesTheBossInStateZero) {
    test::RunInChildProcess([] {
        Fight f("dravex1_missing", false);
        f.Activate();
        f.sb.Step();
        EXPECT_EQ(f.State(), 0u);
        EXPECT_EQ(f.Count("tuning block 0xC1C395D2 missing"), 1u);
    });
}

// Each id through the filter with an empty table behind it: accepted ids start their state,
// rejected ones fall back on their own state (Idle for ids without one).
TEST(Dravex1Tests, ConditionTableDecidesEachId) {
    struct Case {
        const char* name;
        uint32_t decision, phase;
        bool trapped, grabReady;
        float distance, flat;
        bool accept;
    } cases[] = {
        {"1 always", 1, 0, false, true, 1.0f, 1.0f, true},
        {"3 hero free", 3, 0, false, true, 1.0f, 1.0f, true},
        {"3 hero trapped", 3, 0, true, true, 1.0f, 1.0f, false},
        {"5 hero trapped", 5, 0, true, true, 1.0f, 1.0f, false},
        {"6 never", 6, 0, false, true, 1.0f, 1.0f, false},
        {"7 close by", 7, 0, false, true, 1.0f, 1.0f, false},
        {"7 far, the hero not attacking", 7, 0, false, true, 30.0f, 30.0f, false},
        {"8 in phase 0", 8, 0, false, true, 1.0f, 1.0f, false},
        {"8 in phase 1", 8, 1, false, true, 1.0f, 1.0f, false},
        {"8 in phase 2", 8, 2, false, true, 1.0f, 1.0f, true},
        {"9 grab ready", 9, 0, false, true, 1.0f, 1.0f, true},
        {"9 grab not ready", 9, 0, false, false, 1.0f, 1.0f, false},
        {"9 hero trapped", 9, 0, true, true, 1.0f, 1.0f, false},
        {"13 never", 13, 0, false, true, 1.0f, 1.0f, false},
        {"16 never", 16, 0, false, true, 1.0f, 1.0f, false},
        {"17 always", 17, 0, false, true, 1.0f, 1.0f, true},
    };
    test::RunInChildProcess([&] {
        Fight f("dravex1_conditions");
        // The grab smash's path ray finds nothing (a clear path) unless a case blocks it.
        bool blocked = false;
        // The answer reads blocked through a reference, so setting the flag later changes the ray
        // result without installing a new answer: 0 is a clear path, 1 a hit.
        f.sb.Answer("APIPhysic.RayIntersect",
                    [&blocked](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Int(blocked ? 1 : 0); });
        f.Activate();
        f.sb.Step();
        // One fight serves all the rows. Each row overwrites the five fields the conditions are
        // tested with, so no value from the row before remains in them.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            f.Do([&](Dravex1& d) {
                DecisionsHelper empty;
                d.muiPhase = c.phase;
                d.mbHeroTrapped = c.trapped;
                d.mbGrabReady = c.grabReady;
                d.mKnowledgeBank.mfTargetDistance = c.distance;
                d.mKnowledgeBank.mfTargetFlatDistance = c.flat;
                d.TakeDecision(c.decision, empty);
                // With an empty table a rejected id cannot be replaced by another, so the
                // requested state is the id's own whether it was accepted or not. Only the trace
                // line checked below tells the two outcomes apart.
                EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), d.muiDecisionState[c.decision]);
            });
            const std::string line = "filter " + std::to_string(c.decision) + (c.accept ? " accept" : " reject");
            // The space after the id keeps "filter 1 accept" from matching a line for id 17.
            // Exactly one match also shows that the filter ran once, which works only because the
            // record is cleared after each row.
            EXPECT_EQ(f.Count(line), 1u) << line;
            f.sb.ClearRecord();
        }
        // Decision 9 with the grab ready but its path blocked.
        blocked = true;
        // Repeats the accepted "9 grab ready" row with the ray now hitting something. The last
        // table row left both distances at 1.0, so the blocked path is the only difference.
        f.Do([](Dravex1& d) {
            DecisionsHelper empty;
            d.muiPhase = 0;
            d.mbHeroTrapped = false;
            d.mbGrabReady = true;
            d.TakeDecision(9, empty);
        });
        EXPECT_EQ(f.Count("filter 9 reject"), 1u) << "a blocked path";
        f.sb.ClearRecord();
        blocked = false;
        // Decision 0 is refused while running.
        f.Do([](Dravex1& d) { d.SetNextState(BaseDravex::kState_Run); });
        f.sb.Step();
        ASSERT_EQ(f.State(), uint32_t(BaseDravex::kState_Run));
        f.Do([](Dravex1& d) {
            DecisionsHelper empty;
            d.TakeDecision(0, empty);
        });
        EXPECT_EQ(f.Count("filter 0 reject"), 1u);
    });
}

TEST(Dravex1Tests, OutOfRangeChargeStartsNothingOutsidePhaseThree) {
    struct Case {
        uint32_t phase, decision;
        bool starts;
        uint32_t state;
    } cases[] = {
        {2, 8, false, 0}, {4, 8, false, 0}, {2, 3, true, BaseDravex::kState_Run}, {3, 8, true, BaseDravex::kState_Walk},
    };
    test::RunInChildProcess([&] {
        Fight f("dravex1_range");
        f.Activate();
        f.sb.Step();
        // No step runs between the rows, so a state requested by one row is still requested in the
        // next. Rows that must start nothing are therefore compared with the value read just
        // before the decision, not with a fixed state.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.phase * 100 + c.decision);
            f.Do([&](Dravex1& d) {
                DecisionsHelper empty;
                d.muiPhase = c.phase;
                d.mKnowledgeBank.mfTargetDistance = 15.0f;
                const uint32_t before = d.GetNextState(BaseAI::kMainLayer);
                d.TakeDecision(c.decision, empty);
                EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), c.starts ? c.state : before);
            });
        }
        // The record is not cleared in the loop, so this is the sum over the three rows with
        // decision 8. The phase 3 row counts too: it is also out of range, but starts Walk.
        EXPECT_EQ(f.Count("filter 8 range"), 3u);
    });
}

TEST(Dravex1Tests, TauntAndShortPossessionAlternate) {
    test::RunInChildProcess([] {
        Fight f("dravex1_alternate");
        f.Activate();
        f.sb.Step();
        uint32_t expected = 0;
        for (int i = 0; i < 4; ++i) {
            f.Do([&](Dravex1& d) {
                DecisionsHelper empty;
                d.TakeDecision(17, empty);
                const uint32_t next = d.GetNextState(BaseAI::kMainLayer);
                // Either state may come first. Round 0 only records which one it was, and each
                // later round must give the other, for example Taunt, PossessedShort, Taunt,
                // PossessedShort.
                EXPECT_TRUE(next == BaseDravex::kState_Taunt || next == BaseDravex::kState_PossessedShort);
                if (i > 0) EXPECT_EQ(next, expected);
                expected = next == BaseDravex::kState_Taunt ? BaseDravex::kState_PossessedShort : BaseDravex::kState_Taunt;
            });
            // Lets the requested state be entered before the next draw.
            f.sb.Step();
        }
    });
}

// A table whose every id is rejected (the never-ids and the ids without a state): each level
// excludes one more until the table runs out; the level that draws nothing starts its own id's
// state (Idle for an id without one).
TEST(Dravex1Tests, NestedRejectRunsTheTableOut) {
    test::RunInChildProcess([] {
        Fight f("dravex1_nested");
        f.Activate();
        f.sb.Step();
        f.Do([&](Dravex1& d) {
            DecisionsHelper table;
            // These are 18 ids. Decision 6 is rejected at depth 0 and the other 17 at depths 1 to
            // 17, which gives the muiFilterDepthMax of 17 checked below. Adding or removing an id
            // shifts that number and the reject count at the end.
            for (uint32_t id : {6u, 13u, 14u, 15u, 16u, 18u, 19u, 20u, 21u, 22u, 23u, 24u, 25u, 26u, 27u, 28u, 29u, 30u}) {
                table.Add(id, 1.0f);
            }
            d.muiFilterDepthMax = 0;
            f.sb.ClearRecord();
            d.TakeDecision(6, table);
            // The order of the draws is not fixed, so the id of the deepest level is read from the
            // last "filter " line. The 7 skips that prefix, and stoi stops at the space after the
            // number.
            int last = -1;
            for (const std::string& l : f.sb.Trace()) {
                const size_t at = l.find("filter ");
                if (at != std::string::npos) last = std::stoi(l.substr(at + 7));
            }
            // Guards the lookup below: without a filter line, last would still be -1 and index
            // before the start of muiDecisionState.
            ASSERT_GE(last, 0);
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), last < 18 ? d.muiDecisionState[last] : uint32_t(BaseDravex::kState_Idle));
            EXPECT_EQ(d.muiLastDecision, 0u);
            EXPECT_EQ(d.muiFilterDepthMax, 17u);
            // Ids excluded on the way down are released again by the time the outer call returns,
            // so the same table can be drawn from afresh.
            EXPECT_EQ(table.muiExcludedMask, 0u);
            // An empty phase-4 table behind an id without a state: Idle.
            d.TakeDecision(0xFFFFFFFFu, d.mDecisionHelpers[4][0]);
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_Idle));
        });
        // 18 rejects from the full table plus one for the id 0xFFFFFFFF.
        EXPECT_EQ(f.Count(" reject"), 19u);
    });
}

TEST(Dravex1Tests, DamageMovesThePhasesAndForcesCharges) {
    test::RunInChildProcess([] {
        Fight f("dravex1_phases");
        f.Activate();
        f.sb.Step();
        f.Do([](Dravex1& d) {
            // Phase 0: up to the limit nothing special; above it phase 1 and a charge.
            d.muiTotalDamage = 60;
            EXPECT_FALSE(d.CheckSpecialDecisions());
            // The limit is exclusive: 60 points change nothing, 61 move the phase. The total then
            // restarts at 0, so damage above the limit is not carried into phase 1.
            d.muiTotalDamage = 61;
            d.mKnowledgeBank.mfTargetDistance = 15.0f;
            EXPECT_TRUE(d.CheckSpecialDecisions());
            EXPECT_EQ(d.muiPhase, 1u);
            EXPECT_EQ(d.muiTotalDamage, 0u);
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_Charge));
            EXPECT_FALSE(d.mbForcedCharge);
            // Phase 1 close by: Repel.
            d.mKnowledgeBank.mfTargetDistance = 1.0f;
            EXPECT_TRUE(d.CheckSpecialDecisions());
            EXPECT_EQ(d.muiLastDecision, 10u);
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_Repel));
            // Phase 2: a forced charge, then a draw; past the limit the controller hears it.
            d.muiPhase = 2;
            // With the flag clear, the first call forces decision 8 and sets it. The second call
            // finds it set and returns false, which leaves the choice to the ordinary draw.
            d.mbForcedCharge = 0;
            d.mKnowledgeBank.mfTargetDistance = 1.0f;
            EXPECT_TRUE(d.CheckSpecialDecisions());
            EXPECT_EQ(d.muiForcedDecision, 8u);
            EXPECT_TRUE(d.mbForcedCharge);
            EXPECT_FALSE(d.CheckSpecialDecisions());
            d.muiTotalDamage = 61;
            // With the forced charge already marked as done, the damage above the limit is the
            // only thing left that can make this call return true.
            d.mbForcedCharge = 1;
            EXPECT_TRUE(d.CheckSpecialDecisions());
            EXPECT_EQ(d.muiTotalDamage, 0u);
        });
        EXPECT_EQ(f.Count("phase 1"), 1u);
        EXPECT_EQ(f.Count("send kMsg_Dravex1TipCharge -> DravexCtrl"), 1u);
    });
}

TEST(Dravex1Tests, PhaseThreeEndsAfterThreeStruggles) {
    test::RunInChildProcess([] {
        Fight f("dravex1_struggle_tries");
        f.Activate();
        f.sb.Step();
        // Phase 3 is entered through the message rather than by writing muiPhase, because
        // mbStruggleReady is expected to be set as a result.
        f.sb.Send(f.boss, kMsg_DravexSetPhase, U32(3));
        f.Do([](Dravex1& d) {
            EXPECT_TRUE(d.mbStruggleReady);
            d.mKnowledgeBank.mfTargetDistance = 15.0f;
            // Three tries struggle; the decision that counts a fourth ends the phase.
            d.muiStruggleTries = 0;
            // No step runs between the calls, so the struggle is only requested, never played.
            // Tries 1 to 3 keep phase 3; the call after the loop counts the fourth, moves to phase
            // 4 and requests a charge.
            for (uint32_t i = 1; i <= 3; ++i) {
                EXPECT_TRUE(d.CheckSpecialDecisions());
                EXPECT_EQ(d.muiPhase, 3u);
                EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), Dravex1::kState_Struggling);
            }
            EXPECT_TRUE(d.CheckSpecialDecisions());
            EXPECT_EQ(d.muiPhase, 4u);
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_Charge));
        });
    });
}

TEST(Dravex1Tests, StrugglingEndsInAStompWhenTheHeroComesClose) {
    test::RunInChildProcess([] {
        Fight f("dravex1_struggle");
        f.Activate();
        f.sb.Step();
        f.Do([](Dravex1& d) {
            d.mKnowledgeBank.mfTargetDistance = 15.0f;
            d.SetNextState(Dravex1::kState_Struggling);
        });
        f.sb.Step();
        EXPECT_EQ(f.Count("struggle"), 1u);
        f.Do([](Dravex1& d) {
            EXPECT_EQ(d.GetCurrentState(BaseAI::kMainLayer), Dravex1::kState_Struggling);
            // Set in the same callback as the update, so no sandbox step comes between them. At 15
            // m the struggle was still running after a step; at 6.9 m a single update of a
            // thirtieth of a second ends it with decision 4.
            d.mKnowledgeBank.mfTargetDistance = 6.9f;
            d.UpdateStruggling(1.0f / 30.0f);
            EXPECT_EQ(d.muiLastDecision, 4u);
            EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), uint32_t(BaseDravex::kState_FistStomp));
        });
    });
}

}  // namespace dravex1
