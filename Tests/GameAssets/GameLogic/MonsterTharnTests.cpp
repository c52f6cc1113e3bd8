// The tendril boss: its rules as tables (turn rows, pre-grab skip, grab bone weight, throw side,
// floor-attack target, applied damage, attribute codes), its parameter block (tendril cap, phases
// past the last, codes outside the block, scripted-hit records) and the boss on the logic sandbox
// (stage types, the respawn phase, floor hits, the stun count, tendril hits, forwarded records from
// strangers, electrocuted damage, the teleport's saved movement type, a boss without tendrils,
// slow motion in the grab, a missed grab, the teleport (instant or not) to its end, the gas
// choke's escape, the end of a turn and the pre-grab's box with the hero straight above).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/ContextualActionManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/BossMonsterTharn/Boss/MonsterTharn.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Objects/RedirectionObj.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TharnBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace tharntests {

using T = MonsterTharn;

// The block with its size word first, as the reader takes it.
std::vector<uint8_t> Sized(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out(4 + bytes.size());
    // The size word counts itself as well as the payload, so a payload of 0x40 bytes gets the size
    // 0x44. The payload then starts at byte 4, and every offset into the finished block includes
    // those four bytes.
    const uint32_t size = uint32_t(out.size());
    std::memcpy(out.data(), &size, 4);
    std::memcpy(out.data() + 4, bytes.data(), bytes.size());
    return out;
}

// ---------------------------------------------------------------------------------------------
// Rules

TEST(TharnRules, TurnRowsAtTheBandEdges) {
    // The values sit just on each side of a band edge. Both edges belong to the band in front:
    // 0.75 still turns, and -0.25 still takes row 1 where -0.2501 takes row 3. Within a band only
    // the sign of s chooses, and zero counts as positive, so d 0.75 gives row 1 with s 0 and row 2
    // with s -0.01.
    struct Case {
        const char* name;
        float d, s;
        int32_t row;
    } cases[] = {
        {"ahead: no turn", 0.7501f, 0.0f, -1},  {"d 0.75 turns", 0.75f, 0.0f, 1},
        {"d 0.75 right", 0.75f, -0.01f, 2},     {"d -0.25 still front", -0.25f, 0.5f, 1},
        {"d just below -0.25", -0.2501f, 0.0f, 3}, {"behind right", -1.0f, -0.01f, 4},
        {"fully ahead", 1.0f, 0.0f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(T::RotationRow(c.d, c.s), c.row);
    }
}

TEST(TharnRules, WalkDoesNotTurnForAGoalStraightBehind) {
    EXPECT_FALSE(T::NeedsTurn(-1.0f));
    EXPECT_FALSE(T::NeedsTurn(1.0f));
    EXPECT_FALSE(T::NeedsTurn(0.75f));
    EXPECT_TRUE(T::NeedsTurn(0.7499f));
    EXPECT_TRUE(T::NeedsTurn(-0.2f));
}

// Both limits are strict and both must hold: height 11.0 fails even at 1.0 flat, and 6.0 flat
// fails even at height 0. Height keeps its sign, so a target 3 units below still passes.
TEST(TharnRules, PreGrabSkipsTheHoldOnlyBelow11HighAnd6Flat) {
    struct Case {
        float height, flat;
        bool skip;
    } cases[] = {{10.99f, 5.99f, true}, {11.0f, 1.0f, false}, {0.0f, 6.0f, false}, {-3.0f, 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " " << c.flat);
        EXPECT_EQ(T::PreGrabSkips(c.height, c.flat), c.skip);
    }
}

// The weight rises over 0.2 s and falls between start and end. At 0.9 it is (0.9 - 0.8) / 0.2 =
// 0.5; at 1.5 within 1.0..2.0 it has fallen halfway, again 0.5. The last row has start equal to
// end: the blend has no length there, and the result must be a plain 0 and not a division by zero.
TEST(TharnRules, GrabBonesFollowFrom08FullAt10AndBlendBack) {
    struct Case {
        float timer, start, end, weight;
    } cases[] = {
        {0.5f, 1.25f, 2.0f, 0.0f}, {0.8f, 1.25f, 2.0f, 0.0f},  {0.9f, 1.25f, 2.0f, 0.5f},
        {1.0f, 1.25f, 2.0f, 1.0f}, {1.2f, 1.25f, 2.0f, 1.0f},  {1.5f, 1.0f, 2.0f, 0.5f},
        {2.0f, 1.0f, 2.0f, 0.0f},  {1.3f, 1.3f, 1.3f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timer << " in " << c.start << ".." << c.end);
        // A tolerance is needed because values such as 0.9f - 0.8f have no exact binary form; an
        // equality test would fail on rounding alone.
        EXPECT_NEAR(T::GrabBoneWeight(c.timer, c.start, c.end), c.weight, 1e-5f);
    }
}

// The arguments are two pairs of a flag and a distance. With no wall ahead the throw goes forward.
// With walls on both sides the distances decide, and a tie stays forward: 10 against 10 is
// forward, 10 against 12 is backward.
TEST(TharnRules, ThrowGoesBackwardWithAWallAheadOnly) {
    EXPECT_TRUE(T::ThrowForward(false, 0.0f, false, 0.0f));
    EXPECT_FALSE(T::ThrowForward(true, 5.0f, false, 0.0f));
    EXPECT_TRUE(T::ThrowForward(true, 10.0f, true, 10.0f));
    EXPECT_FALSE(T::ThrowForward(true, 10.0f, true, 12.0f));
}

// Array order wins over distance. In the first row target 0 is 1 unit from the centre and target 1
// only 0.5, yet the answer is 0. The unset row puts both targets exactly on the centre, so only
// the flags can keep them from being hit.
TEST(TharnRules, FloorAttackHitsTheFirstTargetWithin2Units) {
    const BXVector3 centre(0.0f, 1.0f, 0.0f);
    struct Case {
        const char* name;
        BXVector3 a, b;
        bool setA, setB;
        int32_t hit;
    } cases[] = {
        {"both within: the first only", BXVector3(0, 0, 0), BXVector3(0.5f, 1, 0), true, true, 0},
        {"only the second", BXVector3(5, 1, 0), BXVector3(1, 1, 0), true, true, 1},
        {"exactly 2 away misses", BXVector3(2, 1, 0), BXVector3(0, 1, 2), true, true, -1},
        {"unset targets", BXVector3(0, 1, 0), BXVector3(0, 1, 0), false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BXVector3 targets[2] = {c.a, c.b};
        const bool set[2] = {c.setA, c.setB};
        EXPECT_EQ(T::FloorTargetAt(targets, set, centre), c.hit);
    }
}

// The damage applied is the smaller of the health left and the damage asked for, so 20 health
// against 25 damage gives 20 and the unsigned health can't wrap below zero.
TEST(TharnRules, AppliedDamageStopsAtTheHealthLeftAndCodesGiveAttributes) {
    EXPECT_EQ(T::AppliedDamage(300, 25), 25u);
    EXPECT_EQ(T::AppliedDamage(20, 25), 20u);
    EXPECT_EQ(T::AppliedDamage(0, 5), 0u);
    // Seven codes give just the five named bits, so a code outside the known range, such as 99,
    // adds no stray bit. The later checks pass a shifted pointer and a zero count to show that the
    // count, not the array's length, limits what is read.
    const uint32_t codes[] = {0, 1, 2, 3, 4, 5, 99};
    EXPECT_EQ(T::AttributeBits(codes, 7), T::AttrTeleport | T::AttrFloorAttack | T::AttrTendrilsOff |
                                              T::AttrNearestPoint | T::AttrGasEscape);
    EXPECT_EQ(T::AttributeBits(codes + 1, 1), T::AttrFloorAttack);
    EXPECT_EQ(T::AttributeBits(codes, 0), 0);
}

// A state can be missing for two reasons: it belongs to another stage, as DoorHold does for stage
// 1, or its number names no usable state, as with 22 and with kStateCount, which lies one past the
// last index. Walk is accepted even in stage 2, where SlowWalk is not.
TEST(TharnRules, EachStageHasOnlyItsOwnStates) {
    struct Case {
        uint32_t stage, state;
        bool has;
    } cases[] = {
        {0, T::kState_DoorHold, true},  {1, T::kState_DoorHold, false},   {0, T::kState_StunHurt, false},
        {1, T::kState_StunHurt, true},  {1, T::kState_SwipeStunned, true}, {2, T::kState_SlowWalk, false},
        {2, T::kState_Walk, true},      {0, T::kState_Teleport, true},     {1, 22, false},
        {1, T::kStateCount, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " state " << c.state);
        EXPECT_EQ(T::StageHasState(c.stage, c.state), c.has);
    }
}

// ---------------------------------------------------------------------------------------------
// The parameter block

TEST(TharnArgs, FiveTendrilsUseFourAndPhasesPastTheLastKeepTheLast) {
    tools::TharnArgs a;
    // The fixture already lists four tendrils, so this fifth entry exceeds the limit. The read
    // still succeeds and the count stops at 4; a longer list is cut, not refused.
    a.tendrils.push_back({"TharnTendril4", 9});
    // The two records differ in pursuit and in the number of codes. As p is reused below, a field
    // left over from record 0 would show up as pursuit 2 or as a second code.
    a.phases = {{2, {1, 3}}, {4, {2}}};
    const std::vector<uint8_t> block = Sized(tools::TharnArgsBlock(a));
    MonsterTharnArgs args;
    ASSERT_TRUE(args.Read(block.data()));
    EXPECT_EQ(args.uiTendrilCount, 4u);
    EXPECT_EQ(args.uiStageType, 1u);
    EXPECT_EQ(args.uiHealth, 300u);
    EXPECT_FLOAT_EQ(args.fWalkFar, 2.5f);
    MonsterTharnArgs::Phase p;
    ASSERT_TRUE(args.PhaseRecord(0, &p));
    EXPECT_EQ(p.uiPursuit, 2u);
    ASSERT_EQ(p.uiCodeCount, 2u);
    EXPECT_EQ(p.auiCodes[1], 3u);
    // Phase 1 is the last real record, while 2 and 7 lie past the end. All three must give the
    // same answer, so a phase counter that keeps rising stays on the final record.
    for (uint32_t phase : {1u, 2u, 7u}) {
        SCOPED_TRACE(phase);
        ASSERT_TRUE(args.PhaseRecord(phase, &p));
        EXPECT_EQ(p.uiPursuit, 4u);
        ASSERT_EQ(p.uiCodeCount, 1u);
        EXPECT_EQ(p.auiCodes[0], 2u);
    }
}

TEST(TharnArgs, BadListsAndShortBlocksReadNothing) {
    tools::TharnArgs a;
    // Pursuit 9 is built into the block itself, so the first read below checks how an index from
    // the data is handled. The record is kept and only its pursuit falls back.
    a.phases = {{9, {1}}};
    std::vector<uint8_t> bytes = tools::TharnArgsBlock(a);
    MonsterTharnArgs args;
    {
        // A pursuit index beyond the table reads as 0; codes pointed past the block are none.
        std::vector<uint8_t> block = Sized(bytes);
        ASSERT_TRUE(args.Read(block.data()));
        MonsterTharnArgs::Phase p;
        ASSERT_TRUE(args.PhaseRecord(0, &p));
        EXPECT_EQ(p.uiPursuit, 0u);
        uint32_t elem = 0;
        // This check guards the write further down. A missing element gives offset 0, and patching
        // byte 20 from there would damage the block's head instead of the phase record.
        ASSERT_NE(camparams::Reader(block.data()).ArrayElement(0x8C, 0, 24, &elem), 0u);
        const uint32_t at = camparams::Reader(block.data()).ArrayElement(0x8C, 0, 24, nullptr);
        // 0xFFF0 is 65520, far beyond this small block. It replaces the 16-bit word at byte 20 of
        // the 24-byte phase record, through which the codes are found. PhaseRecord must still
        // succeed, with an empty code list, since the rest of the record is intact.
        const uint16_t far = 0xFFF0;
        std::memcpy(block.data() + at + 20, &far, 2);
        ASSERT_TRUE(args.Read(block.data()));
        ASSERT_TRUE(args.PhaseRecord(0, &p));
        EXPECT_EQ(p.uiCodeCount, 0u);
    }
    {
        // A block shorter than its fields is refused.
        std::vector<uint8_t> shortBlock = Sized(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 0x40));
        // A fresh object is used so that no earlier successful read can answer for it. The size
        // word is truthful here, 0x44 bytes, but the phase array at 0x8C lies beyond that, so Read
        // has to compare its fields with the size. After a refused read PhaseRecord must fail too.
        MonsterTharnArgs none;
        EXPECT_FALSE(none.Read(shortBlock.data()));
        EXPECT_FALSE(none.Read(nullptr));
        MonsterTharnArgs::Phase p;
        EXPECT_FALSE(none.PhaseRecord(0, &p));
    }
}

TEST(TharnArgs, ScriptedHitRecordMustLieInsideItsAction) {
    // {size, action, 0, word 3 = offset to the record from word 3, ...}, the record 32 bytes.
    std::vector<uint8_t> record(12 + 4 + 32, 0);
    // Writes one 32-bit word at a byte offset with memcpy, so the byte buffer needs no particular
    // alignment.
    auto put = [&](size_t at, uint32_t v) { std::memcpy(record.data() + at, &v, 4); };
    put(0, uint32_t(record.size()));
    put(4, T::kAction_TharnScriptedHit);
    put(12, 4);  // the record starts at byte 16
    // These offsets count from the start of the hit record at byte 16. The words at 12 and 28 come
    // back as uiType 2 and iDamage 40, which the accepted case checks below.
    put(16 + 12, 2);
    put(16 + 16, 1);
    put(16 + 28, 40);
    struct Case {
        const char* name;
        uint32_t offset, size;
        bool ok;
    } cases[] = {
        {"inside", 4, uint32_t(record.size()), true},
        {"one byte past the end", 5, uint32_t(record.size()), false},
        {"huge offset", 0xFFFFFFF0u, uint32_t(record.size()), false},
        {"unsized action", 4, 0, false},
        {"zero offset", 0, uint32_t(record.size()), false},
    };
    // The offset counts from byte 12. With 4 the record covers bytes 16 to 48 and ends exactly at
    // the buffer's end; with 5 it would end at 49. For 0xFFFFFFF0 a 32-bit sum wraps: 12 +
    // 0xFFFFFFF0 + 32 comes to 28, which looks as if it fitted, so the bounds check has to survive
    // overflow.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(12, c.offset);
        trigger::Action a;
        a.uiAction = T::kAction_TharnScriptedHit;
        a.pRecord = record.data();
        // The limit is the size carried by the action, not the buffer behind the pointer. With 0
        // there is nothing to check the offset against, so the record is refused although the
        // memory is there.
        a.uiSize = c.size;
        HitData hit;
        EXPECT_EQ(T::ReadScriptedHit(a, &hit), c.ok);
        if (c.ok) {
            EXPECT_EQ(hit.uiType, 2u);
            EXPECT_EQ(hit.iDamage, 40);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The boss on the sandbox

std::vector<uint8_t> U32(uint32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The subtype goes into uiEffect. The default of 1 suits ordinary hits; a test passes another
// value when the boss's hit filter should judge the subtype as well as the type.
HitData Hit(uint32_t type, int32_t damage, uint32_t subtype = 1) {
    HitData h;
    h.uiType = type;
    h.uiEffect = subtype;
    h.iDamage = damage;
    return h;
}

// Holds one boss fight in a sandbox with a hero and two helper objects. The member order matters:
// sb is built from dir.Path(), so dir must be declared first, and destruction in reverse order
// ends the sandbox before its directory. The tests build it inside a child process, because a
// fight also writes to static game state such as the registered hero.
struct TharnRun {
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj boss, hero, a, b;
    explicit TharnRun(const char* name, tools::TharnArgs args = {}) : dir(name), sb(dir.Path()) {
        boss = sb.Spawn("MonsterTharn", tools::TharnArgsBlock(args), {.package = 2, .name = "Tharn"});
        hero = sb.SpawnHelper("Hero", 2);
        a = sb.SpawnHelper("TargetA", 2);
        b = sb.SpawnHelper("TargetB", 2);
        // EXPECT is used because a constructor can't contain ASSERT, which returns from the
        // function it stands in. The hero and the controlled universe are set after the start but
        // before the first step, so that step already runs with both in place.
        EXPECT_TRUE(sb.Start());
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        sb.Step();
    }
    // Runs fn on the boss's logic object. A failing ASSERT here leaves only Do and not the test
    // that called it, so the caller carries on without fn having run.
    template <class F>
    void Do(F fn) {
        ASSERT_TRUE(sb.WithLogic<MonsterTharn>(boss, fn));
    }
    // Reads the current state, not the one asked for next, so a step normally comes between
    // SetNextState and this call. Zero is also what a boss that has entered no state reports, and
    // what comes back if Do could not reach the logic.
    uint32_t State() {
        uint32_t s = 0;
        Do([&](MonsterTharn& t) { s = t.GetCurrentState(BaseAI::kMainLayer); });
        return s;
    }
    // Counts trace lines that contain the text, each line once however often the text occurs in
    // it. The match is on any part of a line, so a short text can match too much: "state 1" would
    // also count "state 10 refused in stage 1".
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    // Calls HandleHit directly and drops its result; a test that needs the result code has to make
    // the call itself. The step afterwards lets a state requested by the hit become current before
    // State() is read.
    void Hit(const HitData& h) {
        Do([&](MonsterTharn& t) {
            HitDataResult r;
            t.HandleHit(h, r);
        });
        sb.Step();
    }
};

TEST(TharnSandbox, StageTypesOtherThan0And1RegisterNoStageStates) {
    test::RunInChildProcess([] {
        tools::TharnArgs a;
        a.uiStageType = 2;
        TharnRun run("tharn_stage2", a);
        EXPECT_EQ(run.Count("stage type 2 refused"), 1u);
        // A refused stage type leaves this pointer null, so the StartPhase call below has no table
        // to choose from. It must cope with that and leave the boss in state 0.
        run.Do([](MonsterTharn& t) { EXPECT_EQ(t.mpPhaseStarts, nullptr); });
        run.sb.Send(run.boss, kMsg_Activate);
        run.Do([](MonsterTharn& t) { t.StartPhase(); });
        run.sb.Step();
        EXPECT_EQ(run.State(), 0u);
        // A hit the closed filter lets through (a subtype beyond its mask) cannot reach a stun
        // state the stage lacks.
        run.Hit(Hit(2, 5, 20));
        EXPECT_EQ(run.Count("state 21 refused in stage 2"), 1u);
        EXPECT_EQ(run.State(), 0u);
    });
}

TEST(TharnSandbox, StartPhaseEntersThePhaseStateAndRespawnAt146RestartsInPhase2) {
    test::RunInChildProcess([] {
        TharnRun run("tharn_phase");
        run.sb.Send(run.boss, kMsg_Activate);
        run.Do([](MonsterTharn& t) { t.StartPhase(); });
        run.sb.Step();
        EXPECT_EQ(run.State(), uint32_t(T::kState_SlowWalk));
        // The gas choke belongs to the other stage: the action is refused, the state kept. Its
        // record is unsized and ends after its third word, as a block's last record may: no
        // parameter word is read past it.
        std::vector<uint8_t> action(12, 0);
        // The id goes into the second word while the first, the size, stays 0. That makes the
        // record unsized, so the handler may rely only on the words that every action has.
        const uint32_t id = T::kAction_TharnGasChoke;
        std::memcpy(action.data() + 4, &id, 4);
        DoActionData d{kInvalidGameObjHandle, action.data()};
        run.Do([&](MonsterTharn& t) { t.HandleAction(&d); });
        EXPECT_EQ(run.Count("state 10 refused in stage 1"), 1u);
        run.Do([](MonsterTharn& t) {
            EXPECT_EQ(t.mucAttrs, T::AttrFloorAttack | T::AttrNearestPoint);
            EXPECT_EQ(t.muiTendrilCount, 4u);
        });
        // The checkpoint static takes the address of this object, so it must live as long as that
        // pointer does. It is filled in before kMsg_Reset is sent, because the reset is what turns
        // checkpoint 146 into phase 2.
        static CheckpointRef checkpoint;
        checkpoint.uiIndex = 146;
        CheckpointUtil::smpCurrentPermanentCheckpoint = &checkpoint;
        GameManager::smuiCurrentLevelSection = 107;
        run.sb.Send(run.boss, kMsg_Reset);
        run.Do([](MonsterTharn& t) {
            // The phase and its attributes must change together. Floor attack and nearest point
            // from phase 0 have to be gone, which shows that the reset replaces the bits and does
            // not add to them.
            EXPECT_EQ(t.muiPhase, 2u);
            EXPECT_EQ(t.mucAttrs, T::AttrTeleport);
        });
        EXPECT_EQ(run.Count("phase 2 attrs 2"), 1u);
        run.sb.Step();
        EXPECT_NE(run.State(), uint32_t(T::kState_SlowWalk));
        // These statics don't belong to the sandbox. The pointer and the section are put back
        // before run is torn down, so nothing during the shutdown works with the respawn values.
        CheckpointUtil::smpCurrentPermanentCheckpoint = nullptr;
        GameManager::smuiCurrentLevelSection = -1;
    });
}

TEST(TharnSandbox, FloorHitsCountTowardElectrocutionOnlyWhenCounting) {
    for (const bool counting : {true, false}) {
        SCOPED_TRACE(counting);
        test::RunInChildProcess([counting] {
            TharnRun run(counting ? "tharn_floor_count" : "tharn_floor_all");
            const uint32_t ta = run.sb.Handle(run.a), tb = run.sb.Handle(run.b);
            run.sb.Send(run.boss, kMsg_Activate);
            run.Do([&](MonsterTharn& t) {
                t.mahFloorTargets[0] = ta;
                t.mahFloorTargets[1] = tb;
                // muiFloorHits serves as both counter and switch. From 0 the two hits below are
                // counted and the second asks for ElectrocutedWait; with kNoIndex the targets are
                // still used up but no state follows.
                t.muiFloorHits = counting ? 0u : T::kNoIndex;
                t.mbAimMidway = 0;
                // Both targets stand at the origin: one floor attack takes the first only.
                t.DoFloorAttack(BXVector3(0.0f, 0.0f, 0.0f));
                EXPECT_EQ(t.mahFloorTargets[0], kInvalidGameObjHandle);
                EXPECT_EQ(t.mahFloorTargets[1], tb);
                // The first attack cleared slot 0, so the same centre now reaches slot 1. Without
                // that clearing, the first target would take every attack and the second would
                // never be hit.
                t.DoFloorAttack(BXVector3(0.0f, 0.0f, 0.0f));
                EXPECT_EQ(t.mahFloorTargets[1], kInvalidGameObjHandle);
                // The comparison with counting tests both directions at once: the state must be
                // requested when hits count, and must not be when they don't.
                EXPECT_EQ(t.GetNextState(BaseAI::kMainLayer) == T::kState_ElectrocutedWait, counting);
            });
            EXPECT_EQ(run.Count("target 0 hits"), 1u);
            EXPECT_EQ(run.Count("target 1 hits"), 1u);
            // A third attack has no target left.
            run.Do([](MonsterTharn& t) { t.DoFloorAttack(BXVector3(0.0f, 0.0f, 0.0f)); });
            EXPECT_EQ(run.Count("target none"), 1u);
        });
    }
}

TEST(TharnSandbox, OnlyElectrocutedHitsTakeHealthAndTheSixthHitSwipes) {
    test::RunInChildProcess([] {
        TharnRun run("tharn_hits");
        run.sb.Send(run.boss, kMsg_Activate);
        run.Do([](MonsterTharn& t) { t.StartPhase(); });
        run.sb.Step();
        // The filter ignores every hit outside the stun and the electrocution.
        run.Hit(Hit(2, 30));
        // The hit is still traced, but with its damage reduced to 0, so the filter works on the
        // amount and not by dropping the message. In this state a hit of 30 leaves 300 of 300.
        EXPECT_EQ(run.Count("hit type 2 dmg 0 hp 300/300"), 1u);
        run.Do([](MonsterTharn& t) { t.SetNextState(T::kState_Electrocuted, BaseAI::kMainLayer); });
        run.sb.Step();
        ASSERT_EQ(run.State(), uint32_t(T::kState_Electrocuted));
        // Three hits reach the electrocuted boss. Type 2 takes 30 and leaves 270, type 13 takes
        // nothing although it carries 30, and type 16 carries no damage but sets the time scale to
        // 0.5, which is checked below.
        run.Hit(Hit(2, 30));
        run.Hit(Hit(13, 30, 3));  // web shots stay filtered
        run.Hit(Hit(16, 0));      // slow motion only
        EXPECT_EQ(run.Count("hit type 2 dmg 30 hp 270/300"), 1u);
        EXPECT_EQ(run.Count("hit type 13 dmg 0 hp 270/300"), 1u);
        run.Do([](MonsterTharn& t) {
            EXPECT_EQ(t.mfTimeScale, 0.5f);
            // The health is lowered by hand so that the next hit of 50 exceeds it. The trace must
            // then show 20 applied and 0 left, and the state must become Dead.
            t.mKnowledgeBank.muiHealth = 20;
        });
        run.Hit(Hit(3, 50));
        EXPECT_EQ(run.Count("hit type 3 dmg 20 hp 0/300"), 1u);
        EXPECT_EQ(run.State(), uint32_t(T::kState_Dead));
    });
}

TEST(TharnSandbox, StunCountReachesSwipeAtTheSixthHit) {
    test::RunInChildProcess([] {
        TharnRun run("tharn_stun");
        run.sb.Send(run.boss, kMsg_Activate);
        run.Do([](MonsterTharn& t) {
            // Clearing the ignore mask lets hits through in Idle, which the filter would otherwise
            // stop. The count can then be tested without going through the attacks that lead to a
            // stun.
            t.mHitHelper.muiIgnoreTypeMask = 0;
            t.SetNextState(T::kState_Idle, BaseAI::kMainLayer);
        });
        run.sb.Step();
        run.Hit(Hit(2, 5));
        EXPECT_EQ(run.State(), uint32_t(T::kState_StunHurt));
        // The hit before this loop already entered StunHurt and counted as the first, so four more
        // make five. The boss must still be in StunHurt at five; the sixth moves it to
        // SwipeStunned and sets the count back to 0.
        for (int i = 0; i < 4; ++i) run.Hit(Hit(2, 5));
        run.Do([](MonsterTharn& t) { EXPECT_EQ(t.muiStunHits, 5u); });
        EXPECT_EQ(run.State(), uint32_t(T::kState_StunHurt));
        run.Hit(Hit(2, 5));
        EXPECT_EQ(run.State(), uint32_t(T::kState_SwipeStunned));
        run.Do([](MonsterTharn& t) {
            EXPECT_EQ(t.muiStunHits, 0u);
            // Six hits of 5 would cost 30 health if they were charged. The full 300 shows that
            // stun hits feed only the counter.
            EXPECT_EQ(t.mKnowledgeBank.muiHealth, 300u);
        });
    });
}

TEST(TharnSandbox, TendrilsDropToWebShotsOnlyAndStrangersAreIgnored) {
    test::RunInChildProcess([] {
        TharnRun run("tharn_tendrils");
        const uint32_t ta = run.sb.Handle(run.a), tb = run.sb.Handle(run.b), stranger = run.sb.Handle(run.hero);
        run.sb.Send(run.boss, kMsg_Activate);
        run.Do([&](MonsterTharn& t) {
            // Two helper objects stand in for the tendrils, with 2 and 1 hits left. The uneven
            // numbers let one tendril fall while the other still stands, which is the case the
            // state change depends on.
            t.muiTendrilCount = 2;
            t.mahTendrils[0] = ta;
            t.mahTendrils[1] = tb;
            t.mauiHitsLeft[0] = 2;
            t.mauiHitsLeft[1] = 1;
            t.mabTargetable[0] = t.mabTargetable[1] = 1;
        });
        auto forward = [&](uint32_t from, const HitData& hit) {
            // The forwarded data takes a pointer to a hit that may be changed, so a local copy is
            // passed. It only has to last for this one call.
            HitData copy = hit;
            ForwardAnimEventData f{from, kMsg_HitData, &copy};
            run.Do([&](MonsterTharn& t) { t.HandleRedirectionMessage(f); });
        };
        forward(stranger, Hit(13, 1));  // not a tendril: nothing
        forward(ta, Hit(2, 1));         // not a web shot: nothing
        run.Do([](MonsterTharn& t) { t.mabTargetable[1] = 0; });
        forward(tb, Hit(13, 1));  // not a target (yet): nothing
        run.Do([](MonsterTharn& t) {
            EXPECT_EQ(t.mauiHitsLeft[0], 2u);
            EXPECT_EQ(t.mauiHitsLeft[1], 1u);
            t.mabTargetable[1] = 1;
        });
        // The counters go from 2 to 1 and from 1 to down. One tendril still stands, so
        // WebShottedAngry must not be requested yet; the next hit on tendril 0 brings the last one
        // down and requests it.
        forward(ta, Hit(13, 1));
        forward(tb, Hit(13, 1));
        EXPECT_EQ(run.Count("tendril 0 hit left 1"), 1u);
        EXPECT_EQ(run.Count("tendril 1 hit down"), 1u);
        run.Do([](MonsterTharn& t) { EXPECT_NE(t.GetNextState(BaseAI::kMainLayer), uint32_t(T::kState_WebShottedAngry)); });
        forward(ta, Hit(13, 1));
        EXPECT_EQ(run.Count("tendril 0 hit down"), 1u);
        run.sb.Step();
        EXPECT_EQ(run.State(), uint32_t(T::kState_WebShottedAngry));
        EXPECT_EQ(run.Count("electro point 0"), 1u);
    });
}

TEST(TharnSandbox, TeleportKeepsTheFirstSavedMovementTypeAndAPhasePastTheLastKeepsItsRecord) {
    test::RunInChildProcess([] {
        TharnRun run("tharn_teleport");
        run.Do([](MonsterTharn& t) {
            // The first save holds until it is restored: 3 is kept, 7 is ignored, and the restore
            // gives 3 back once and then kNoIndex. If the second save overwrote the first, the
            // type from before the first teleport would be lost.
            t.SaveGroupMoveType(3);
            t.SaveGroupMoveType(7);  // a second teleport before the first ended
            EXPECT_EQ(t.RestoreGroupMoveType(), 3u);
            EXPECT_EQ(t.RestoreGroupMoveType(), T::kNoIndex);
        });
        for (int i = 0; i < 6; ++i) {
            std::vector<uint8_t> action(16, 0);
            const uint32_t id = T::kAction_TharnNextPhase, size = 16;
            std::memcpy(action.data(), &size, 4);
            std::memcpy(action.data() + 4, &id, 4);
            DoActionData d{kInvalidGameObjHandle, action.data()};
            run.Do([&](MonsterTharn& t) { t.HandleAction(&d); });
        }
        run.Do([](MonsterTharn& t) {
            // The counter rises once for each action, from 0 to 6, and is not held at the number
            // of records. Only the record lookup stops at the last one, so muiPhase must not be
            // used directly as an index.
            EXPECT_EQ(t.muiPhase, 6u);
            // The last record (pursuit 0, no codes) stays in force.
            EXPECT_EQ(t.mucAttrs, 0);
        });
    });
}

TEST(TharnSandbox, WithoutTendrilsNoTendrilWorkAndTheFirstIdleDoesNotWait) {
    for (const bool none : {true, false}) {
        SCOPED_TRACE(none);
        test::RunInChildProcess([none] {
            tools::TharnArgs a;
            if (none) a.tendrils.clear();
            a.phases = {{2, {}}, {0, {}}};
            TharnRun run(none ? "tharn_no_tendrils" : "tharn_four_tendrils", a);
            run.Do([&](MonsterTharn& t) {
                EXPECT_EQ(t.muiTendrilCount, none ? 0u : 4u);
                // The tendril bone word stays unset without a tendril.
                EXPECT_EQ(t.muiHoldBone, BaseAI::kNoBone);
            });
            run.sb.Send(run.boss, kMsg_Activate);
            run.Do([](MonsterTharn& t) {
                // The phase is set by hand, so ProcessAttributes has to be called to take over the
                // second record. Its pursuit of 0 is what leads to Walk in the case without
                // tendrils.
                t.muiPhase = 1;
                t.ProcessAttributes();
                t.SetNextState(T::kState_Idle, BaseAI::kMainLayer);
            });
            // The first step enters Idle and the second gives it a chance to leave. Both fall
            // within the 1 s wait, so the boss with four tendrils must still be idle.
            run.sb.Step();
            run.sb.Step();
            // The first idle waits 1 s only with four tendrils: without, the pursuit follows at once.
            EXPECT_EQ(run.State(), uint32_t(none ? T::kState_Walk : T::kState_Idle));
        });
    }
}

TEST(TharnSandbox, SlowMotionDuringTheGrabOnlyMarksTheHitTaken) {
    for (const uint32_t state : {uint32_t(T::kState_Grab), uint32_t(T::kState_Idle)}) {
        SCOPED_TRACE(state);
        test::RunInChildProcess([state] {
            TharnRun run("tharn_slowmo");
            run.sb.Send(run.boss, kMsg_Activate);
            run.Do([&](MonsterTharn& t) { t.SetNextState(state, BaseAI::kMainLayer); });
            run.sb.Step();
            ASSERT_EQ(run.State(), state);
            run.Do([](MonsterTharn& t) {
                HitData h = Hit(16, 0);
                h.hSource = t.mhOwnObject;
                HitDataResult r;
                t.HandleHit(h, r);
                // Both states report the hit as taken. The difference shows only in the time scale
                // below: Grab keeps 1.0 while Idle drops to 0.5.
                EXPECT_EQ(r.ucCode, 1);
            });
            run.Do([&](MonsterTharn& t) { EXPECT_EQ(t.mfTimeScale, state == T::kState_Grab ? 1.0f : 0.5f); });
        });
    }
}

TEST(TharnSandbox, AGrabEndingWithoutTheHeroSendsTheMissedActions) {
    test::RunInChildProcess([] {
        tools::TharnArgs a;
        // Naming a real object as the action target makes the missed action visible in the trace,
        // as a message to TargetA that can be counted.
        a.actionTarget = "TargetA";
        TharnRun run("tharn_grab_miss", a);
        run.sb.Send(run.boss, kMsg_Activate);
        run.Do([](MonsterTharn& t) { t.SetNextState(T::kState_Grab, BaseAI::kMainLayer); });
        run.sb.Step();
        ASSERT_EQ(run.State(), uint32_t(T::kState_Grab));
        // The grab window never opened: row 11 ends with the hero free.
        run.Do([](MonsterTharn& t) {
            EXPECT_FALSE(t.TryGrab());
            // If the animation for this row was not found, its entry is kNoIndex. A made-up handle
            // takes its place, so that the ended animation below matches this row and not just any
            // unset one.
            if (t.maAnims[11] == T::kNoIndex) t.maAnims[11] = 0x711u;
            t.mKnowledgeBank.mhLastEndedAnim[0] = t.maAnims[11];
        });
        run.sb.Step();
        EXPECT_EQ(run.Count("grab miss"), 1u);
        EXPECT_EQ(run.Count("grab seize"), 0u);
        EXPECT_EQ(run.Count("kMsg_DoAction -> TargetA"), 1u);
        // Back to the pursuit (phase 0: SlowWalk).
        run.Do([](MonsterTharn& t) { EXPECT_EQ(t.GetNextState(BaseAI::kMainLayer), uint32_t(T::kState_SlowWalk)); });
    });
}

TEST(TharnSandbox, TeleportJumps2sAfterItsVanishAndEndsWithTheReappearance) {
    for (const bool instant : {true, false}) {
        SCOPED_TRACE(instant ? "instant" : "with the vanish");
        test::RunInChildProcess([instant] {
            TharnRun run(instant ? "tharn_tp_instant" : "tharn_tp_plain");
            run.sb.Send(run.boss, kMsg_Activate);
            std::vector<uint8_t> action(16, 0);
            const uint32_t id = T::kAction_TharnInstantTeleport, size = 16;
            std::memcpy(action.data(), &size, 4);
            std::memcpy(action.data() + 4, &id, 4);
            DoActionData d{kInvalidGameObjHandle, action.data()};
            // The action must come before the state change, since entering Teleport is where the
            // instant flag is read and cleared.
            run.Do([&](MonsterTharn& t) {
                if (instant) t.HandleAction(&d);
                t.SetNextState(T::kState_Teleport, BaseAI::kMainLayer);
            });
            run.sb.Step();
            ASSERT_EQ(run.State(), uint32_t(T::kState_Teleport));
            auto endRow = [&](uint32_t row) {
                // Fakes the end of a row's animation by storing its handle as the last one ended.
                // An unset row first gets its own made-up handle, 0x700 plus the row, so that two
                // unset rows can't be mistaken for each other.
                run.Do([row](MonsterTharn& t) {
                    if (t.maAnims[row] == T::kNoIndex) t.maAnims[row] = 0x700u + row;
                    t.mKnowledgeBank.mhLastEndedAnim[0] = t.maAnims[row];
                });
            };
            run.Do([&](MonsterTharn& t) {
                // Row 29 is the vanish, which the instant teleport leaves out. The timer shows the
                // same split: it already runs when instant, and stays negative while the boss
                // waits for the vanish to end.
                EXPECT_EQ(t.muiLastRow == 29, !instant);
                EXPECT_EQ(t.mbInstantTeleport, 0);
                EXPECT_EQ(t.mfStateTimer >= 0.0f, instant);
            });
            // The vanish waits for row 29's end (never, without the row's end here).
            for (int i = 0; i < 70; ++i) run.sb.Step();
            // The 70 steps go past the 2 s wait, so the instant teleport has jumped exactly once.
            // The other has not jumped at all, because its wait starts only when row 29 ends;
            // after that it needs the same run of steps.
            EXPECT_EQ(run.Count("teleport to"), instant ? 1u : 0u);
            if (!instant) {
                endRow(29);
                for (int i = 0; i < 70; ++i) run.sb.Step();
                EXPECT_EQ(run.Count("teleport to"), 1u);
            }
            run.Do([](MonsterTharn& t) { EXPECT_EQ(t.muiLastRow, 30u); });
            ASSERT_EQ(run.State(), uint32_t(T::kState_Teleport));
            // The reappearance's end returns to the pursuit.
            endRow(30);
            run.sb.Step();
            run.sb.Step();
            EXPECT_NE(run.State(), uint32_t(T::kState_Teleport));
        });
    }
}

TEST(TharnSandbox, TheGasEscapeLetsGoOnTheFirstApproachAndShowsTheActionOnTheNext) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape);
        test::RunInChildProcess([escape] {
            tools::TharnArgs a;
            a.uiStageType = 0;
            // Code 4 gives the gas escape attribute; the other case uses the same phase with no
            // codes. Stage type 0 is needed because GasChoke does not exist in stage 1.
            a.phases = {{0, escape ? std::vector<uint32_t>{4} : std::vector<uint32_t>{}}};
            TharnRun run(escape ? "tharn_gas_escape" : "tharn_gas_plain", a);
            run.sb.Send(run.boss, kMsg_Activate);
            run.Do([](MonsterTharn& t) { t.SetNextState(T::kState_GasChoke, BaseAI::kMainLayer); });
            run.sb.Step();
            ASSERT_EQ(run.State(), uint32_t(T::kState_GasChoke));
            auto endRow = [&](uint32_t row) {
                run.Do([row](MonsterTharn& t) {
                    if (t.maAnims[row] == T::kNoIndex) t.maAnims[row] = 0x700u + row;
                    t.mKnowledgeBank.mhLastEndedAnim[0] = t.maAnims[row];
                });
                run.sb.Step();
            };
            // The hold begins; the hero stands within 7 units.
            endRow(19);
            run.Do([&](MonsterTharn& t) {
                ASSERT_LT(t.mKnowledgeBank.mfTargetDistance, 7.0f);
                // The attribute changes what the first approach does. With it the boss plays row
                // 21 and shows no action; without it row 20 plays and the action appears at once.
                // The bit is used up in the process, so it can let go only once.
                EXPECT_EQ(t.mbGasAction, escape ? 0 : 1);
                EXPECT_EQ(t.muiLastRow, escape ? 21u : 20u);
                EXPECT_EQ(t.mucAttrs & T::AttrGasEscape, 0);
            });
            if (!escape) return;
            // Released: the next approach shows the action.
            endRow(21);
            run.sb.Step();
            run.Do([](MonsterTharn& t) {
                EXPECT_EQ(t.mbEscapeLatch, 0);
                EXPECT_EQ(t.mbGasAction, 1);
            });
        });
    }
}

TEST(TharnSandbox, RotateEndsFacingThePathPointOrDirectlyAwayFromIt) {
    // The boss faces +z, so a case's dot product is z divided by the point's length. (3.2, 9.47)
    // gives 0.947 and keeps turning, (3.0, 9.6) gives 0.954 and is done, so the limit lies between
    // them. Straight behind is -1 and also ends the turn, since either direction along the line
    // counts.
    struct Case {
        const char* name;
        BXVector3 point;
        bool pursues;
    } cases[] = {
        {"straight ahead", BXVector3(0.0f, 0.0f, 10.0f), true},
        {"directly behind", BXVector3(0.0f, 0.0f, -10.0f), true},
        {"to the side", BXVector3(10.0f, 0.0f, 0.0f), false},
        {"dot 0.947: still turning", BXVector3(3.2f, 0.0f, 9.47f), false},
        {"dot 0.954: done", BXVector3(3.0f, 0.0f, 9.6f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            TharnRun run("tharn_rotate_end");
            run.sb.Send(run.boss, kMsg_Activate);
            run.Do([&](MonsterTharn& t) {
                // The expected results in the table hold only for a boss facing +z, so that is
                // checked before the turn begins.
                ASSERT_NEAR(t.OwnForward().z, 1.0f, 1e-6f);
                // A turn to the right side (row 1 or 2) toward the point.
                t.mvTurnDir = BXVector3(1.0f, 0.0f, 0.0f);
                t.mvPathPoint = c.point;
                t.SetNextState(T::kState_Rotate, BaseAI::kMainLayer);
            });
            run.sb.Step();
            ASSERT_EQ(run.State(), uint32_t(T::kState_Rotate));
            // Its clips never end here: only the facing test can end the turn.
            run.sb.Step();
            run.sb.Step();
            EXPECT_EQ(run.State() != uint32_t(T::kState_Rotate), c.pursues);
        });
    }
}

TEST(TharnSandbox, PreGrabGrabsAtOnceWithinTheBoxEvenStraightAbove) {
    // Height and flat distance are judged separately. At 5.9 flat and 3 high the direct distance
    // is about 6.6, more than the flat limit of 6, and the grab still happens. Straight above, the
    // flat distance is 0 and gives no direction, yet the height limit must still decide: 10.9
    // grabs, 12 does not.
    struct Case {
        const char* name;
        float x, y;
        bool grab;
    } cases[] = {
        {"5 straight above", 0.0f, 5.0f, true},
        {"10.9 straight above", 0.0f, 10.9f, true},
        {"12 straight above", 0.0f, 12.0f, false},
        {"5.9 flat, 3 high", 5.9f, 3.0f, true},
        {"6.1 flat", 6.1f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            TharnRun run("tharn_pregrab_box");
            const BUVector3 at(c.x, c.y, 0.0f);
            gpAPIGameObj->SetPos(run.sb.Handle(run.hero), nullptr, nullptr, nullptr, &at);
            // A state of the fight that does nothing by itself: the senses run.
            run.sb.Send(run.boss, kMsg_Activate);
            run.Do([](MonsterTharn& t) { t.SetNextState(T::kState_Dead, BaseAI::kMainLayer); });
            run.sb.Step();
            run.sb.Step();
            run.Do([&](MonsterTharn& t) {
                // Confirms that the senses have picked up the hero's new place. Otherwise
                // UpdatePreGrab would be judged on the position from before the move.
                ASSERT_NEAR(t.mKnowledgeBank.mfTargetDistance, std::sqrt(c.x * c.x + c.y * c.y), 1e-4f);
                EXPECT_EQ(t.UpdatePreGrab(0.0f), c.grab);
            });
        });
    }
}

}  // namespace tharntests

namespace tharntests {

// The tendrils' and the door's cues are played, stopped and timed in the objects' own trees
// (tree handle 0): the default handle names no tree, and a cue played there never starts.
TEST(TharnSandbox, TendrilCuesPlayInTheTendrilsOwnTrees) {
    test::RunInChildProcess([] {
        TharnRun run("tharn_tendril_cues");
        const uint32_t ta = run.sb.Handle(run.a);
        std::vector<uint32_t> trees;
        // Notes the tree handle from the third argument of each cue call, skipping calls with
        // fewer arguments or a null pointer. Returning nullopt supplies no value, so the hook only
        // watches.
        const auto record = [&trees](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() >= 3 && c.values[2].p != nullptr) {
                trees.push_back(static_cast<const AnimCueGetParams*>(c.values[2].p)->hTree);
            }
            return std::nullopt;
        };
        // The hooks are set after the fight has started, so cues from the start-up are not in the
        // list and the three entries come from the calls below alone.
        run.sb.Answer("APIAnimation.AnimCuePlay", record);
        run.sb.Answer("APIAnimation.AnimCueStop", record);
        run.Do([&](MonsterTharn& t) {
            t.muiTendrilCount = 1;
            t.mahTendrils[0] = ta;
            // Made-up cue handles fill the entries used by the two play calls. The door borrows
            // the same helper object as the tendril, since only the tree handle is compared.
            t.maTendrilAnims[17][0] = 0xA0017;
            t.mhDoor = ta;
            t.maHeroAnims[6] = 0xA0006;
            t.PlayAnimSetTendrils(0, 17, 24, 0.2f, T::kMainSlot);
            t.PlayAnimSetDoor(0);
            t.ResetTendrils();
        });
        // The tendril's play, the door's play and the tendril's stop.
        EXPECT_EQ(trees, (std::vector<uint32_t>{0, 0, 0}));
    });
}

}  // namespace tharntests

namespace tharntests {

// The gas choke's prompt (contextual action 4) shows within 7 m and logic input 80 ends it;
// with the escape attribute the first approach makes the boss let go instead, and no prompt
// shows.
TEST(TharnSandbox, GasChokePromptWithin7mAndInput80BreaksIt) {
    struct Case {
        const char* name;
        bool escape;
    } cases[] = {{"prompt, then input 80", false}, {"escape latch: let go", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            // The owners of contextual actions are static. They are cleared before the boss
            // exists, so an owner seen later must come from this fight.
            ContextualActionManager::ResetStatics();
            tools::TharnArgs a;
            a.uiStageType = T::kStage_S13;
            a.phases = {{0, c.escape ? std::vector<uint32_t>{4} : std::vector<uint32_t>{}}};
            TharnRun run("tharn_gas", a);
            const uint32_t boss = run.sb.Handle(run.boss);
            run.sb.Send(run.boss, kMsg_Activate);
            run.Do([](MonsterTharn& t) { t.SetNextState(T::kState_GasChoke, BaseAI::kMainLayer); });
            run.sb.Step();
            ASSERT_EQ(run.State(), uint32_t(T::kState_GasChoke));
            // The hold is on (its start row over) and the hero 8 m away: nothing yet.
            const uint32_t hero = run.sb.Handle(run.hero);
            const auto at = [&run, hero](float d) {
                run.Do([d, hero](MonsterTharn& t) {
                    // Setting the hold by hand skips the start row. It is set again for every
                    // distance, and two steps follow, so the new distance can be sensed and the
                    // choke can react to it.
                    t.mbGasHold = 1;
                    const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, d);
                    gpAPIGameObj->SetPos(hero, nullptr, &up, &front, &pos);
                });
                run.sb.Step();
                run.sb.Step();
            };
            at(8.0f);
            EXPECT_EQ(ContextualActionManager::GetOwner(4), kInvalidGameObjHandle);
            at(6.9f);
            if (c.escape) {
                EXPECT_EQ(ContextualActionManager::GetOwner(4), kInvalidGameObjHandle);
                run.Do([](MonsterTharn& t) {
                    // The escape ends the hold and uses up the attribute in the same approach,
                    // while the action keeps having no owner.
                    EXPECT_EQ(t.mbGasHold, 0);
                    EXPECT_EQ(t.mucAttrs & T::AttrGasEscape, 0);
                });
                return;
            }
            // This check gives the last one its meaning: the action must first belong to the boss,
            // so that finding no owner after the input shows that the press ended it.
            EXPECT_EQ(ContextualActionManager::GetOwner(4), boss);
            // The gameplay input mask lets the press through.
            run.sb.World().SetInputMask(0x141);
            // The new frame is opened before the input is set, so the press belongs to the frame
            // that the following step works on.
            run.sb.BeginFrame();
            run.sb.World().SetInput(80, 1.0f);
            run.sb.Step();
            run.sb.Step();
            EXPECT_EQ(ContextualActionManager::GetOwner(4), kInvalidGameObjHandle);
        });
    }
}

}  // namespace tharntests
