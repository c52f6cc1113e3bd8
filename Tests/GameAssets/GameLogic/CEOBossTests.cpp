// The CEO boss: its rules as tables (distance bands, phase thresholds, the dash choosers, the
// grunt draw, the turn toward the path point) and the boss on the logic sandbox: reading its
// blocks, activation and deactivation, decisions, phases, evades with their afterimages, taken
// hits, death, the finishing rule, the tentacle's and the launchers' hits, slow motion and the
// states in which it can be hit or evade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BossCEO/Boss/CEO.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/CEOBlocks.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace ceoboss {

// A block with its size word in front, as the readers take it.
std::vector<uint8_t> Sized(const std::vector<uint8_t>& bytes) {
    // The size word counts itself, so 20 bytes of payload give a word of 24. It goes in host byte
    // order through memcpy, which also avoids an unaligned write.
    std::vector<uint8_t> out(4);
    const uint32_t size = uint32_t(bytes.size() + 4);
    std::memcpy(out.data(), &size, 4);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// ---------------------------------------------------------------------------------------------
// Rules as tables

TEST(CEORules, DistanceBandIsTheFirstThresholdBelow) {
    // A distance equal to a threshold already belongs to the next band: 3.99 is below 4.0 and
    // gives band 0, while 4.0 is not below it, is below 10.0 and gives band 1. Band 3 is what
    // remains when no threshold lies above the distance.
    const float t[3] = {4.0f, 10.0f, 18.0f};
    struct Case {
        float distance;
        uint32_t band;
    } cases[] = {{0.0f, 0}, {3.99f, 0}, {4.0f, 1}, {9.99f, 1}, {10.0f, 2}, {17.99f, 2}, {18.0f, 3}, {300.0f, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(CEO::DistanceBand(c.distance, t, 3), c.band);
    }
    // Without thresholds every distance is band 3.
    EXPECT_EQ(CEO::DistanceBand(1.0f, t, 0), 3u);
}

TEST(CEORules, PhaseThresholdTruncatesAndRefusesBadRatios) {
    // The product is cut, not rounded: 0.333 of 300 is 99.9 and gives 99. A finite ratio too large
    // for 32 bits saturates at 0xFFFFFFFF, whereas infinity falls to 0 with the other unusable
    // ratios, so the finiteness check has to come before the range check.
    struct Case {
        const char* name;
        float ratio;
        uint32_t hp, threshold;
    } cases[] = {
        {"0.6 of 300", 0.6f, 300, 180},
        {"all", 1.0f, 300, 300},
        {"truncated", 0.333f, 300, 99},
        {"negative counts as 0", -0.5f, 300, 0},
        {"not a number counts as 0", std::numeric_limits<float>::quiet_NaN(), 300, 0},
        {"infinite counts as 0", std::numeric_limits<float>::infinity(), 300, 0},
        {"beyond the range", 1e30f, 300, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CEO::PhaseThreshold(c.ratio, c.hp), c.threshold);
    }
}

TEST(CEORules, DashChoosersBreakTiesAsStated) {
    // Index 0 is the backwards ray, 1 is S and 2 is -S. A ray that hit nothing beats one that hit,
    // whatever the fractions say: with hits on 0 and 1 and fractions 0.5 and 0.2 on the sides, the
    // answer is 2. The random value settles only the case of two free sides; equal fractions
    // between blocked sides go to the lower index instead.
    struct Case {
        const char* name;
        bool sides;
        bool hit[3];
        float fraction[3];
        uint32_t random, choice;
        bool usedRandom;
    } cases[] = {
        {"first: both sides free, random 0", false, {true, false, false}, {0.1f, 1.0f, 1.0f}, 0, 1, true},
        {"first: both sides free, random 1", false, {true, false, false}, {0.1f, 1.0f, 1.0f}, 1, 2, true},
        {"first: the free side wins", false, {true, true, false}, {0.1f, 0.5f, 0.2f}, 1, 2, false},
        {"first: equal fractions keep the earlier ray", false, {true, true, true}, {0.3f, 0.5f, 0.5f}, 1, 1, false},
        {"first: nothing farther keeps backwards", false, {true, true, true}, {0.3f, 0.0f, 0.0f}, 1, 0, false},
        {"sides: all free, random 0", true, {false, false, false}, {1.0f, 1.0f, 1.0f}, 0, 1, true},
        {"sides: all free, random 1", true, {false, false, false}, {1.0f, 1.0f, 1.0f}, 1, 2, true},
        {"sides: only S free", true, {false, false, true}, {1.0f, 1.0f, 0.2f}, 0, 1, false},
        {"sides: only backwards free", true, {false, true, true}, {1.0f, 0.2f, 0.2f}, 0, 0, false},
        {"sides: -S free stays", true, {true, true, false}, {0.2f, 0.2f, 1.0f}, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the opposite of the expected value forces the chooser to write the flag on
        // both outcomes. If it left the flag alone when no draw was needed, the case would fail.
        bool used = !c.usedRandom;
        const uint32_t choice = c.sides ? CEO::ChooseBestPrioritizeSides(c.hit, c.fraction, c.random, &used)
                                        : CEO::ChooseBestPrioritizeFirst(c.hit, c.fraction, c.random, &used);
        EXPECT_EQ(choice, c.choice);
        EXPECT_EQ(used, c.usedRandom);
    }
}

TEST(CEORules, GruntDrawAndHealthGrunts) {
    // The arguments are the weights of voice 0, voice 1 and silence, then the random number; the
    // result 2 means silence. The expected values fit a draw taken modulo the weight sum: 7 mod 1
    // is 0 and lands in voice 0, 1 mod 2 lands in voice 1, and 2 mod 3 lands in silence. A sum of
    // zero has to be caught before any such division.
    EXPECT_EQ(CEO::ChooseGruntVoice(1, 0, 0, 7), 0u);
    EXPECT_EQ(CEO::ChooseGruntVoice(1, 1, 0, 1), 1u);
    EXPECT_EQ(CEO::ChooseGruntVoice(1, 1, 1, 2), 2u);
    EXPECT_EQ(CEO::ChooseGruntVoice(0, 0, 0, 5), 2u);
    // A negative weight is silence whatever the draw.
    for (uint32_t r : {0u, 1u, 32767u}) EXPECT_EQ(CEO::ChooseGruntVoice(-1, 5, 0, r), 2u);
    EXPECT_EQ(CEO::ChooseGruntVoice(5, 0, -3, 0), 2u);
    struct Case {
        uint32_t hp, grunt;
    } cases[] = {{300, 17}, {199, 17}, {198, 18}, {100, 18}, {99, 19}, {1, 19}};
    // The limits sit at 66 and 33 percent of the full hit points and belong to the lower step: of
    // 300, 198 already gives grunt 18 and 99 gives grunt 19, while 199 and 100 are still one step
    // higher.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hp);
        EXPECT_EQ(CEO::GruntForHealth(c.hp, 300), c.grunt);
    }
}

TEST(CEORules, WalkBehindKeepsWalkingRunTurns) {
    struct Case {
        float facing;
        bool walk, turns;
    } cases[] = {{-0.9f, true, false}, {-0.9f, false, true}, {0.5f, true, true}, {0.5f, false, true},
                 {0.8f, true, false},  {0.8f, false, false}, {-0.75f, true, false}, {0.75f, false, false}};
    // Running turns for a facing below 0.75, with 0.75 itself excluded. Walking has a lower limit
    // as well: at -0.75 and at -0.9 the boss keeps its heading, so only the middle range makes a
    // walking boss turn.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.facing);
        EXPECT_EQ(CEO::TurnsToPathPoint(c.facing, c.walk), c.turns);
    }
}

TEST(CEOBlocks, FightBlockReadsCapsAndRefuses) {
    tools::CEOTuning t = tools::DemoCEOTuning();
    t.uiTendrilCount = 6;
    // 50 positive decisions and one of weight 0 in band 1 of phase 0; a bad ratio in phase 2.
    t.phases[0].bands[1].clear();
    // The weightless decision goes in first on purpose. When the reader drops it, slot 0 holds
    // index 0 of the following entries; if it were kept, the check on aDecisions[0] would see 9.
    t.phases[0].bands[1].push_back({9, 0.0f});
    // Fifty entries exceed the 45 that a band keeps, so the surplus must be dropped without
    // spoiling the phases read afterwards. The modulo keeps the indices within 0 to 11.
    for (uint32_t i = 0; i < 50; ++i) t.phases[0].bands[1].push_back({i % 12, 1.0f});
    t.phases[2].fRatio = -1.0f;
    const std::vector<uint8_t> block = Sized(tools::CEOFightBlock(t));
    CEOFightArgs f;
    ASSERT_TRUE(f.Read(block.data(), "CEO"));
    EXPECT_EQ(f.uiHitPoints, 300u);
    EXPECT_EQ(f.uiTendrilCount, 4u);
    EXPECT_EQ(f.uiThresholdCount, 3u);
    EXPECT_EQ(f.afThresholds[2], 18.0f);
    ASSERT_EQ(f.uiPhaseCount, 3u);
    EXPECT_EQ(f.aPhases[0].aBands[1].uiCount, 45u);
    EXPECT_EQ(f.aPhases[0].aBands[1].aDecisions[0].uiIndex, 0u);
    EXPECT_EQ(f.aPhases[1].uiBandCount, 4u);
    EXPECT_EQ(f.aPhases[1].aBands[2].aDecisions[0].fWeight, 2.0f);
    EXPECT_EQ(f.aPhases[1].uiPursuitDecision, 9u);
    EXPECT_EQ(f.uiAttackCount, 11u);
    EXPECT_EQ(CEO::PhaseThreshold(f.aPhases[2].fRatio, f.uiHitPoints), 0u);
    // A block cut short keeps what fits: no phases, no hit points.
    std::vector<uint8_t> cut(block.begin(), block.begin() + 0x18);
    // Read receives only a pointer, so the size word is its sole knowledge of the length. Without
    // this rewrite the block would still claim its full size and the reader would run past the end
    // of the shortened vector.
    const uint32_t size = uint32_t(cut.size());
    std::memcpy(cut.data(), &size, 4);
    // The same object is read a second time while it still holds three phases and 300 hit points.
    // The zeros expected below therefore also show that Read clears old values instead of leaving
    // them when a field is absent.
    ASSERT_TRUE(f.Read(cut.data(), "CEO"));
    EXPECT_EQ(f.uiPhaseCount, 0u);
    EXPECT_EQ(f.uiHitPoints, 0u);
    EXPECT_FALSE(f.Read(nullptr, "CEO"));
}

// ---------------------------------------------------------------------------------------------
// The boss on the sandbox

constexpr uint32_t kFightCRC = 0x5EC0F16Au;

// Builds the payload of a hit message by copying the first kWireSize bytes of a HitData. This
// relies on the struct's memory layout matching the wire layout, so a reordered or inserted field
// changes what the boss receives.
std::vector<uint8_t> Hit(uint32_t type, uint32_t damage, uint32_t attacker, uint32_t flags = 0) {
    HitData h;
    h.uiType = type;
    h.iDamage = int32_t(damage);
    h.uiFlags = flags;
    h.hAttacker = attacker;
    std::vector<uint8_t> b(HitData::kWireSize);
    std::memcpy(b.data(), &h, HitData::kWireSize);
    return b;
}

// What a test may change before the boss exists. BossRun takes it by value and fills in the gaps
// on its own copy, so the setup has to be complete before the BossRun is constructed; later edits
// have no effect.
struct BossSetup {
    tools::CEOTuning tuning = tools::DemoCEOTuning();
    tools::CEOObject object;
    bool grunts = false;
    std::vector<tools::CEOGrunt> gruntTable;
};

// One boss, the hero, a tentacle (group 67) and the helper the actions reach.
struct BossRun {
    // The order of these members matters: the sandbox is constructed from the directory's path, so
    // dir must come first. Destruction runs in reverse, which ends the sandbox before its
    // directory goes away.
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj boss, hero, tentacle;
    explicit BossRun(const char* name, BossSetup s = BossSetup()) : dir(name), sb(dir.Path()) {
        // Only a zero CRC is replaced, while the fight block is packed under kFightCRC in any
        // case. A test can therefore make the lookup fail by setting another nonzero CRC.
        if (s.object.uiFightCRC == 0) s.object.uiFightCRC = kFightCRC;
        // The phase and death lists address their target by the CRC of its name, so the helper
        // spawned below has to be called Watch as well. Renaming one without the other leaves
        // these actions without that receiver.
        if (s.object.phase.empty()) s.object.phase = {{tools::PakCrc("Watch"), 0x11110001u, {}}};
        if (s.object.death.empty()) s.object.death = {{tools::PakCrc("Watch"), 0x11110002u, {}}};
        std::vector<tools::PakParamEntry> entries = {tools::OneBlockParamEntry("CEOFight", kFightCRC, tools::CEOFightBlock(s.tuning))};
        if (s.grunts) entries.push_back(tools::OneBlockParamEntry("CEOGrunts", CEO::kGruntTableCRC, tools::CEOGruntBlock(s.gruntTable, 0)));
        sandbox::SpawnOptions o{.package = 2, .name = "CEO"};
        o.resources = [entries](tools::PakWriter& w) { tools::WriteParamBlockLibrary(w, entries); };
        boss = sb.Spawn("CEO", tools::CEOObjectBlock(s.object), o);
        hero = sb.SpawnHelper("Hero", 2);
        tentacle = sb.Spawn("DemoDummy", {}, {.package = 2, .group = CEO::kTentacleGroup, .name = "Tentacle"});
        sb.SpawnHelper("Watch", 2);
        // The objects are spawned before Start, and the hero's handle is asked for after it.
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow, so a failed start does not stop the test here.
        EXPECT_TRUE(sb.Start());
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        sb.Step();
    }
    template <class F>
    void Do(F fn) {
        // A failed ASSERT returns from Do alone, not from the calling test. State and Next then
        // report their initial 0, so a 0 from them is meaningful only if no failure was recorded
        // here.
        ASSERT_TRUE(sb.WithLogic<CEO>(boss, fn));
    }
    void Activate() {
        // The payload byte must be nonzero; a 0 does not start the fight. The step afterwards lets
        // the requested Start state become the current one.
        sb.Send(boss, kMsg_Activate, {1});
        sb.Step();
    }
    void Action(uint32_t id) {
        Do([&](CEO& c) {
            // The action id is the second of the three words in the record. The handler is called
            // directly rather than through a message, so its effect can be checked without a step.
            const uint32_t record[3] = {0, id, 0};
            DoActionData data{kInvalidGameObjHandle, record};
            EXPECT_EQ(c.HandleAction(&data), 1);
        });
    }
    uint32_t State() {
        uint32_t s = 0;
        Do([&](CEO& c) { s = c.GetCurrentState(BaseAI::kMainLayer); });
        return s;
    }
    // Reads the requested state, not the one in force. A hit sets it during the send, so tests
    // look at Next straight after HitBoss and at State only after a step has carried out the
    // change.
    uint32_t Next() {
        uint32_t s = 0;
        Do([&](CEO& c) { s = c.GetNextState(BaseAI::kMainLayer); });
        return s;
    }
    // A hit outside the invincibility window of the last one.
    void HitBoss(uint32_t type, uint32_t damage, uint32_t attacker, uint32_t flags = 0) {
        // Only this one bit is cleared and the other flags stay. The cast is needed because the
        // complement is computed as an int. No step follows, so the caller decides when the
        // resulting state is entered.
        Do([](CEO& c) { c.mucFlags &= uint8_t(~BaseAI::kFlag_Invincible); });
        sb.Send(boss, kMsg_HitData, Hit(type, damage, attacker, flags));
    }
    // Counts trace lines that contain the text, not occurrences within a line, and looks at the
    // whole run so far. A test interested in one event has to take the count before it and
    // subtract.
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    bool Has(const std::string& part) const { return Count(part) > 0; }
};

TEST(CEOBossTests, ActivationStartsThenPursuesAfterOneAndAHalfSeconds) {
    // The fixture changes process-wide state, such as the registered hero and
    // smuiControlledUniverse. Running in a child process keeps those changes from reaching other
    // tests.
    test::RunInChildProcess([] {
        BossRun run("ceo_activate");
        EXPECT_EQ(run.State(), 0u);
        run.Activate();
        EXPECT_EQ(run.State(), uint32_t(CEO::kState_Start));
        EXPECT_TRUE(run.Has("activated: hp 300/300"));
        run.Do([](CEO& c) {
            EXPECT_EQ(c.HitPoints(), 300u);
            EXPECT_TRUE(c.mbEvadeEnabled);
            EXPECT_EQ(c.mucPendingState, uint8_t(CEO::kState_NonePending));
        });
        // The change is bracketed instead of pinned to one step: after 40 further steps the boss
        // must still be in Start, and after 48 it must have left. This leaves a little room around
        // the one and a half seconds.
        for (int i = 0; i < 40; ++i) run.sb.Step();
        EXPECT_EQ(run.State(), uint32_t(CEO::kState_Start));
        for (int i = 0; i < 8; ++i) run.sb.Step();
        // Phase 0's pursuit decision is Walk.
        EXPECT_NE(run.State(), uint32_t(CEO::kState_Start));
        EXPECT_TRUE(run.Has("-> 6 (layer 2)"));
        // Off, then off again: the second touches neither the HUD nor the object.
        const size_t huds = run.Count("kMsg_HUDAppear");
        run.sb.Send(run.boss, kMsg_Deactivate);
        run.sb.Send(run.boss, kMsg_Deactivate);
        run.sb.Step();
        EXPECT_EQ(run.Count("deactivated"), 1u);
        EXPECT_EQ(run.Count("kMsg_HUDAppear") - huds, 1u);
        EXPECT_FALSE(gpAPIGameObj->IsActive(run.sb.Handle(run.boss), nullptr));
        // An Activate with a zero byte does not start the fight.
        run.sb.Send(run.boss, kMsg_Activate, {0});
        run.sb.Step();
        // The text needs its ": hp" part, because "activated" alone would also match the
        // "deactivated" lines. The count stays at the 1 from the first activation.
        EXPECT_EQ(run.Count("activated: hp"), 1u);
        EXPECT_FALSE(gpAPIGameObj->IsActive(run.sb.Handle(run.boss), nullptr));
    });
}

TEST(CEOBossTests, WithoutItsFightBlockTheBossRefusesToFight) {
    test::RunInChildProcess([] {
        BossSetup s;
        s.object.uiFightCRC = 0x12345678u;
        BossRun run("ceo_nofight", s);
        run.Activate();
        EXPECT_TRUE(run.Has("fight block 12345678 not found"));
        EXPECT_TRUE(run.Has("activation refused: no fight block"));
        EXPECT_EQ(run.Count("activated: hp"), 0u);
        EXPECT_NE(run.State(), uint32_t(CEO::kState_Start));
    });
}

TEST(CEOBossTests, ResetRestoresHitPointsAndEvadeAndStops) {
    test::RunInChildProcess([] {
        BossRun run("ceo_reset");
        run.Activate();
        run.Action(CEO::kAction_CEODisableEvade);
        // Every value checked after the reset is first moved away from its starting value.
        // Otherwise the test would pass even if Reset left that field untouched.
        run.Do([](CEO& c) {
            EXPECT_FALSE(c.mbEvadeEnabled);
            c.mKnowledgeBank.muiHealth = 40;
            c.muiPhase = 2;
            c.muiEvadeCount = 3;
        });
        run.sb.Send(run.boss, kMsg_Reset);
        run.sb.Step();
        EXPECT_TRUE(run.Has("CEO deactivated"));
        run.Do([](CEO& c) {
            EXPECT_EQ(c.HitPoints(), 300u);
            EXPECT_EQ(c.muiPhase, 0u);
            EXPECT_EQ(c.muiEvadeCount, 0u);
            EXPECT_TRUE(c.mbEvadeEnabled);
        });
        // Starts the fight through the action instead of the message, which shows that a reset
        // boss is stopped but can be started again.
        run.Action(CEO::kAction_BossActivate);
        run.sb.Step();
        EXPECT_EQ(run.State(), uint32_t(CEO::kState_Start));
    });
}

TEST(CEOBossTests, DecisionsFollowTheBandAndRefuseWhatTheTableLacks) {
    test::RunInChildProcess([] {
        BossSetup s;
        // Phase 0: band 0 only index 8 (no state), band 1 only index 12 (past the table); phase 1
        // has one band only.
        s.tuning.phases[0].bands = {{{8, 1.0f}}, {{12, 1.0f}}, {{11, 1.0f}}, {}};
        s.tuning.phases[1].bands = {{{10, 1.0f}}};
        BossRun run("ceo_decide", s);
        run.Activate();
        struct Case {
            const char* name;
            uint32_t phase;
            float distance;
            uint32_t next;
        } cases[] = {
            {"index 8 -> state 0", 0, 2.0f, 0},
            {"index 12 ignored", 0, 5.0f, CEO::kState_Start},
            {"band 2 dash strafe", 0, 17.99f, CEO::kState_DashStrafe},
            {"empty band 3", 0, 18.0f, CEO::kState_Start},
            {"phase 1 has no band 1", 1, 4.0f, CEO::kState_Start},
            {"phase 1 band 0 idle", 1, 3.99f, CEO::kState_Idle},
            {"no such phase", 5, 1.0f, CEO::kState_Start},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            run.Do([&](CEO& b) {
                // The qualified call bypasses CEO's own SetNextState and plants Start as a marker.
                // A refused decision leaves the marker in place, which separates it from index 8,
                // an accepted decision that leads to state 0. No step runs between cases, so none
                // of the requested states is entered.
                b.BaseObject::SetNextState(CEO::kState_Start, BaseAI::kMainLayer);
                b.muiPhase = c.phase;
                b.mKnowledgeBank.mfTargetFlatDistance = c.distance;
                // The path for a distance of 17.99 in phase 0: it is below 18 and not below 10, so
                // band 2 applies; its only entry is index 11, and that maps to state 9,
                // DashStrafe. At 18.0 the band is 3, which is empty, and the marker stays.
                b.TakeDecisionByDistance();
                EXPECT_EQ(b.GetNextState(BaseAI::kMainLayer), c.next);
            });
        }
        EXPECT_TRUE(run.Has("decision 8 band 0 dist 2.00 phase 0 -> 0"));
        EXPECT_TRUE(run.Has("decision 12 band 1 dist 5.00 phase 0 ignored"));
        EXPECT_TRUE(run.Has("decision 11 band 2 dist 17.99 phase 0 -> 9"));
    });
}

TEST(CEOBossTests, IdleAtTheDashLimitDecidesAndTheDecisionStands) {
    test::RunInChildProcess([] {
        BossSetup s;
        // One and the same decision in each band of each phase makes the result independent of the
        // hero's distance, the phase and the random draw, so a Walk can be expected exactly.
        for (auto& phase : s.tuning.phases) phase.bands = {{{9, 1.0f}}, {{9, 1.0f}}, {{9, 1.0f}}, {{9, 1.0f}}};
        BossRun run("ceo_idle", s);
        run.Activate();
        // Below the limit a near hero sends Idle straight on to DashStrafe.
        run.Do([](CEO& c) {
            c.muiDashStrafeCount = 1;
            c.SetNextState(CEO::kState_Idle);
        });
        run.sb.Step();
        EXPECT_EQ(run.Next(), uint32_t(CEO::kState_DashStrafe));
        run.sb.Step();
        ASSERT_EQ(run.State(), uint32_t(CEO::kState_DashStrafe));
        // At the limit Idle draws at once (Walk) and the count starts again.
        run.Do([](CEO& c) {
            // Three is the limit. Two steps are needed to see the result: the first enters Idle,
            // which makes its decision and requests Walk, and the second enters Walk. A dash
            // requested by Idle after that decision would overwrite it.
            c.muiDashStrafeCount = 3;
            c.SetNextState(CEO::kState_Idle);
        });
        run.sb.Step();
        run.sb.Step();
        EXPECT_EQ(run.State(), uint32_t(CEO::kState_Walk));
        run.Do([](CEO& c) { EXPECT_EQ(c.muiDashStrafeCount, 0u); });
    });
}

TEST(CEOBossTests, EvadesLeaveAfterimagesAndTheFifthShootsAWeb) {
    test::RunInChildProcess([] {
        BossRun run("ceo_evade");
        run.Activate();
        const uint32_t hero = run.sb.Handle(run.hero);
        // The step at the end of each round lets the requested state take over before the next hit
        // arrives. Hits 1 to 4 request Evade; the fifth evade requests WebShot instead, yet it is
        // still reported as outcome 4 and costs no hit points.
        for (uint32_t i = 1; i <= 5; ++i) {
            run.HitBoss(2, 10, hero);
            EXPECT_EQ(run.Next(), i < 5 ? uint32_t(CEO::kState_Evade) : uint32_t(CEO::kState_WebShot));
            run.sb.Step();
        }
        EXPECT_EQ(run.Count("outcome 4"), 5u);
        EXPECT_TRUE(run.Has("evade 5"));
        run.Do([](CEO& c) {
            EXPECT_EQ(c.HitPoints(), 300u);
            EXPECT_EQ(c.muiAfterimageIndex, 0u);  // 15 copies placed, three at a time
        });
        // The web shot counts the evades again from 0.
        EXPECT_EQ(run.State(), uint32_t(CEO::kState_WebShot));
        EXPECT_TRUE(run.Has("CEO attack WebShot def 10"));
        // The boss cannot be hit while in WebShot, so it is moved to Idle before the tentacle
        // strikes. Evades are still switched on at that point, which makes the attacker the reason
        // that the next hit lands.
        run.Do([](CEO& c) {
            EXPECT_EQ(c.muiEvadeCount, 0u);
            c.SetNextState(CEO::kState_Idle);
        });
        run.sb.Step();
        // The tentacle is never evaded; its hit sends the boss to TentacleSlammed.
        run.HitBoss(2, 10, run.sb.Handle(run.tentacle));
        EXPECT_TRUE(run.Has("hit type 2 dmg 10 hp 290/300 outcome 1"));
        EXPECT_EQ(run.Next(), uint32_t(CEO::kState_TentacleSlammed));
    });
}

TEST(CEOBossTests, TakenHitsPhasesAndDeath) {
    test::RunInChildProcess([] {
        BossRun run("ceo_hits");
        run.Activate();
        // With evades on, the hero's hits would be dodged and leave the hit points at 300, so none
        // of the sums below would hold.
        run.Action(CEO::kAction_CEODisableEvade);
        const uint32_t hero = run.sb.Handle(run.hero);
        run.HitBoss(2, 20, hero);
        EXPECT_TRUE(run.Has("hit type 2 dmg 20 hp 280/300 outcome 1"));
        // Exactly the threshold enters phase 1.
        run.HitBoss(2, 100, hero);
        // The hit points go from 280 to 180, and 0.6 of 300 is 180 too. Reaching the threshold is
        // enough; they need not fall below it.
        EXPECT_TRUE(run.Has("hp 180/300 outcome 1"));
        run.Do([](CEO& c) { EXPECT_EQ(c.muiPhase, 1u); });
        // One hit past both remaining thresholds: phase 2, the list sent once for the two.
        run.Do([](CEO& c) { c.muiPhase = 0; });
        // Phase 1 was already traced by the previous hit, so only the difference counts. This hit
        // takes 180 down to 80, and the boss passes through phase 1 on its way to phase 2 within
        // one hit.
        const size_t before = run.Count("CEO phase 1");
        run.HitBoss(2, 100, hero);
        EXPECT_EQ(run.Count("CEO phase 1") - before, 1u);
        EXPECT_EQ(run.Count("CEO phase 2"), 1u);
        run.Do([](CEO& c) { EXPECT_EQ(c.muiPhase, 2u); });
        // Type 6 disarms one launcher; the bar and hit points follow.
        run.HitBoss(6, 10, hero);
        run.Do([](CEO& c) {
            EXPECT_EQ(c.mbLaunchersArmed[0], 0);
            EXPECT_EQ(c.mbLaunchersArmed[1], 1);
            EXPECT_EQ(c.HitPoints(), 70u);
        });
        // Damage equal to the hit points kills.
        run.HitBoss(2, 70, hero);
        EXPECT_TRUE(run.Has("hp 0/300 outcome 1"));
        EXPECT_EQ(run.Next(), uint32_t(CEO::kState_Dead));
        run.sb.Step();
        EXPECT_TRUE(run.Has("CEO dead"));
        // Dead cannot be hit.
        run.HitBoss(2, 10, hero);
        // Outcome 2 marks a refused hit. HitBoss has just cleared the invincibility flag, so the
        // refusal comes from the Dead state.
        EXPECT_TRUE(run.Has("hit type 2 dmg 10 hp 0/300 outcome 2"));
    });
}

TEST(CEOBossTests, ReplacementObjectKeepsTheLastFivePercent) {
    test::RunInChildProcess([] {
        BossSetup s;
        s.object.uiReplacementCRC = tools::PakCrc("Replacement");
        BossRun run("ceo_finish", s);
        run.Activate();
        run.Action(CEO::kAction_CEODisableEvade);
        const uint32_t hero = run.sb.Handle(run.hero);
        // Five percent of 300 is 15, and the limit itself is protected: at 15 the hit still
        // reports outcome 1 but takes nothing. At 16 the same 40 points of damage kill.
        run.Do([](CEO& c) { c.mKnowledgeBank.muiHealth = 15; });
        run.HitBoss(2, 40, hero);
        EXPECT_TRUE(run.Has("hit type 2 dmg 40 hp 15/300 outcome 1"));
        EXPECT_NE(run.Next(), uint32_t(CEO::kState_Dead));
        // Above 5 % the hit lands as usual.
        run.Do([](CEO& c) { c.mKnowledgeBank.muiHealth = 16; });
        run.HitBoss(2, 40, hero);
        EXPECT_EQ(run.Next(), uint32_t(CEO::kState_Dead));
    });
}

TEST(CEOBossTests, SlowMotionHalvesTheTimeScaleUntilItsSourceRunsOut) {
    test::RunInChildProcess([] {
        BossRun run("ceo_slow");
        run.Activate();
        const uint32_t hero = run.sb.Handle(run.hero);
        // Evades are still enabled, yet the hit lands, since type 16 is not evaded. Its 50 points
        // of damage are not taken from the hit points; the hit only sets the time scale and
        // remembers the attacker as the source.
        run.HitBoss(16, 50, hero);
        run.Do([&](CEO& c) {
            EXPECT_EQ(c.mfTimeScale, 0.5f);
            EXPECT_EQ(c.mhSlowMotionSource, hero);
            EXPECT_EQ(c.HitPoints(), 300u);
        });
        // The hero answers nothing: the slow motion ends at the next update.
        run.sb.Step();
        run.Do([](CEO& c) {
            EXPECT_EQ(c.mfTimeScale, 1.0f);
            EXPECT_EQ(c.mhSlowMotionSource, kInvalidGameObjHandle);
        });
    });
}

TEST(CEOBossTests, WhereTheBossCanBeHitAndEvade) {
    test::RunInChildProcess([] {
        BossRun run("ceo_canbehit");
        run.Activate();
        const uint32_t hero = run.sb.Handle(run.hero);
        // The two answers are independent of each other. In Stomp the boss cannot be hit but may
        // evade, in Grabbed it is the other way round, and in WebShot neither holds, so one cannot
        // be derived from the other.
        struct Case {
            uint32_t state;
            bool canBeHit, canEvade;
        } cases[] = {
            {CEO::kState_Idle, true, true},          {CEO::kState_Evade, true, true},
            {CEO::kState_StagedTentacle, false, true}, {CEO::kState_Stomp, false, true},
            {CEO::kState_PortalMount, false, true},  {CEO::kState_WebShot, false, false},
            {CEO::kState_WebZip, false, false},      {CEO::kState_Grabbed, true, false},
            {CEO::kState_PortalFall, true, false},   {CEO::kState_StompGrab, false, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.state);
            run.Do([&](CEO& b) { b.SetNextState(c.state); });
            run.sb.Step();
            ASSERT_EQ(run.State(), c.state);
            run.Do([&](CEO& b) {
                // The HitData is a copy, which is why the temporary byte vector may disappear at
                // the end of the statement.
                const HitData h = HitData::FromBytes(Hit(2, 10, hero).data(), HitData::kWireSize);
                b.mucFlags &= uint8_t(~BaseAI::kFlag_Invincible);
                EXPECT_EQ(b.CanBeHit(h), c.canBeHit);
                EXPECT_EQ(b.CanEvade(h), c.canEvade);
                // Slow motion always lands and is never evaded.
                const HitData slow = HitData::FromBytes(Hit(16, 0, hero).data(), HitData::kWireSize);
                EXPECT_TRUE(b.CanBeHit(slow));
                EXPECT_FALSE(b.CanEvade(slow));
            });
        }
        // With evades off only Evade itself evades; invincible: nothing lands.
        run.Do([&](CEO& b) {
            // The boss is still in StompGrab from the last case, where it could evade a moment
            // ago. The changed answer is therefore due to the switch alone.
            b.mbEvadeEnabled = 0;
            const HitData h = HitData::FromBytes(Hit(2, 10, hero).data(), HitData::kWireSize);
            EXPECT_FALSE(b.CanEvade(h));
            b.mucFlags |= BaseAI::kFlag_Invincible;
            EXPECT_FALSE(b.CanBeHit(h));
        });
    });
}

TEST(CEOBossTests, GruntsFollowTheTableOrStaySilent) {
    test::RunInChildProcess([] {
        {
            BossRun run("ceo_nogrunts");
            run.Activate();
            run.Action(CEO::kAction_CEODisableEvade);
            run.HitBoss(2, 10, run.sb.Handle(run.hero));
            EXPECT_FALSE(run.Has("grunt"));
        }
    });
    test::RunInChildProcess([] {
        BossSetup s;
        s.grunts = true;
        // The hero's grunt uses entry 25, so the table needs at least 26 entries. Entry 19 gets a
        // negative weight, which forces silence whatever the random number is.
        s.gruntTable.resize(26);
        s.gruntTable[19].iWeightA = -1;
        BossRun run("ceo_grunts", s);
        run.Activate();
        run.Action(CEO::kAction_CEODisableEvade);
        const uint32_t hero = run.sb.Handle(run.hero);
        run.HitBoss(2, 10, hero);
        EXPECT_TRUE(run.Has("boss grunt 17 A"));
        // The hit brings 40 down to 20, which is within the lowest third and selects grunt 19, the
        // silenced entry. The earlier hit left 290 of 300 and selected grunt 17. The silent draw
        // is still traced, as "none", and the hero's own grunt is not held back by it.
        run.Do([](CEO& c) { c.mKnowledgeBank.muiHealth = 40; });
        run.HitBoss(2, 20, hero);
        EXPECT_TRUE(run.Has("boss grunt 19 none"));
        EXPECT_TRUE(run.Has("hero grunt 25 A"));
    });
}

}  // namespace ceoboss
