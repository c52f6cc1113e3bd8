// Spawners, the arena's waves and patrol points: the frame tickets, the records on the wire, the
// class table, the activation queue, the weighted choice of the next point, the point's bit mask,
// and arena controllers run in the logic sandbox (kill carry-over, time limits, kills 0, the last
// wave's delay, a wave larger than the activation ring, the all-waves-started query), a
// spawner whose class has no template, a patrol walk's turning start and the jump up a path's
// special node, the patrol's interaction and walk back to its initial position, and the enemy
// classes'
// extra-data table and its loader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/BaseEnemies/Helper/PatrolPoint.h"
#include "GameAssets/GameLogic/BaseEnemies/Manager/Arena/ArenaController.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoEnemy.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseEnemies/Spawner/EnemyExtraDataLoader.h"
#include "GameAssets/GameLogic/BaseEnemies/Spawner/Spawner.h"
#include "GameAssets/GameLogic/BaseEnemies/Trigger/EnemyZoneTrigger.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

TEST(SpawnerTickets, SpawnersEnteringInOneFrameTakeConsecutiveTickets) {
    Spawner::suiNextSpawnerAllowed = 0;
    // Three entering in frame 100, one in 101 (behind them), one in 200 (its own frame).
    const struct {
        uint32_t frame, ticket;
    } rows[] = {{100, 100}, {100, 101}, {100, 102}, {101, 103}, {200, 200}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.frame);
        EXPECT_EQ(Spawner::TakeTicket(r.frame), r.ticket);
    }
    // Unsigned: a ticket near the top of the range is passed by the next one.
    Spawner::suiNextSpawnerAllowed = 0xFFFFFFFEu;
    EXPECT_EQ(Spawner::TakeTicket(5), 0xFFFFFFFFu);
}

TEST(SpawnerRecords, WireRecordsRoundTripAndShortOnesAreRefused) {
    ActivateSpawnerData a;
    a.hRequester = 0x00050007u;
    a.uiTargetCRC = 0x11223344u;
    a.uiPatrolZoneCRC = 7;
    a.uiAttackZoneCRC = 0xFFFFFFFFu;
    a.ucGeneration = 3;
    a.ucMode = 1;
    uint8_t bytes[ActivateSpawnerData::kWireSize];
    a.ToBytes(bytes);
    ActivateSpawnerData b;
    ASSERT_TRUE(ActivateSpawnerData::FromBytes(bytes, sizeof bytes, &b));
    EXPECT_EQ(b.hRequester, a.hRequester);
    EXPECT_EQ(b.uiTargetCRC, a.uiTargetCRC);
    EXPECT_EQ(b.uiPatrolZoneCRC, 7u);
    EXPECT_EQ(b.ucGeneration, 3);
    EXPECT_EQ(b.ucMode, 1);
    EXPECT_FALSE(ActivateSpawnerData::FromBytes(bytes, 19, &b));

    SpawnData s;
    EXPECT_EQ(s.ucFlags, 0x11);  // bits 0 and 4 by default
    s.hSpawner = 0x00090001u;
    s.hFirstPatrolPoint = 0x000A0002u;
    s.vInitialPos = BXVector3(1.0f, 2.0f, 3.0f);
    s.eSpawnEffect = 2;
    s.ucFlags = 0x07;
    uint8_t wire[SpawnData::kWireSize];
    s.ToBytes(wire);
    SpawnData t;
    ASSERT_TRUE(SpawnData::FromBytes(wire, sizeof wire, &t));
    EXPECT_EQ(t.hSpawner, s.hSpawner);
    EXPECT_EQ(t.hFirstPatrolPoint, s.hFirstPatrolPoint);
    EXPECT_EQ(t.vInitialPos.z, 3.0f);
    EXPECT_EQ(t.eSpawnEffect, 2u);
    EXPECT_EQ(t.ucFlags, 0x07);
    EXPECT_FALSE(SpawnData::FromBytes(wire, 99, &t));
}

TEST(SpawnerClasses, ThirtyFiveClassesHaveDataAndTheRestNone) {
    EXPECT_EQ(Spawner::ClassRowCount(), 35u);
    for (const uint32_t none : {0u, 6u, 18u, 19u, 22u, 40u, 255u}) {
        SCOPED_TRACE(none);
        EXPECT_EQ(Spawner::ClassData(none), nullptr);
        EXPECT_EQ(Spawner::GetEnemyPackage(none), Spawner::kNoPackage);
    }
    ASSERT_NE(Spawner::ClassData(1), nullptr);
    EXPECT_EQ(Spawner::ClassData(1)->uiTemplateCRC, 0x622A4AD2u);
    EXPECT_EQ(Spawner::GetEnemyPackage(23), Spawner::kNoPackage);
    EXPECT_EQ(Spawner::GetEnemyPackage(21), 0x61u);
}

TEST(SpawnerActivationQueue, AFullRingKeepsFurtherActivationsInOrder) {
    SpawnerActivationQueue q;
    EXPECT_TRUE(q.Empty());
    ActivateSpawnerData d;
    for (uint32_t i = 0; i < 20; ++i) EXPECT_TRUE(q.Add(GameObjHandle(100 + i), d));
    EXPECT_EQ(q.Count(), 20u);
    SpawnerActivationQueue::Entry e;
    for (uint32_t i = 0; i < 20; ++i) {
        ASSERT_TRUE(q.Pop(&e)) << i;
        EXPECT_EQ(e.hSpawner, GameObjHandle(100 + i));
    }
    EXPECT_TRUE(q.Empty());
    EXPECT_FALSE(q.Pop(&e));
    q.Add(1, d);
    q.Clear();
    EXPECT_TRUE(q.Empty());
    EXPECT_EQ(q.Count(), 0u);
}

// Draws of the engine's generator's range from a fixed seed.
uint32_t NextDraw(uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFFu;
}

TEST(PatrolPointChoice, WeightsShareTheDrawsAndZeroIsNeverChosen) {
    const struct {
        std::vector<uint32_t> weights;
        double secondShare;  // the expected share of index 1
    } rows[] = {{{1, 3}, 0.75}, {{0, 5}, 1.0}, {{5, 0}, 0.0}, {{40000, 40000}, 0.5}, {{100000, 1}, 0.0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.weights[0]);
        uint32_t seed = 49;
        uint32_t counts[2] = {0, 0};
        for (int i = 0; i < 4000; ++i) {
            const int32_t pick = PatrolPoint::ChooseWeighted(r.weights.data(), 2, NextDraw(seed));
            ASSERT_GE(pick, 0);
            ++counts[pick];
        }
        EXPECT_NEAR(double(counts[1]) / 4000.0, r.secondShare, 0.03);
        for (int k = 0; k < 2; ++k) {
            if (r.weights[k] == 0) EXPECT_EQ(counts[k], 0u);
        }
    }
    // Scaled down, a weight of 1 beside a huge one keeps a share.
    const uint32_t tiny[2] = {100000, 1};
    EXPECT_EQ(PatrolPoint::ChooseWeighted(tiny, 2, 32766), 1);
    const uint32_t none[2] = {0, 0};
    EXPECT_EQ(PatrolPoint::ChooseWeighted(none, 2, 5), -1);
    EXPECT_EQ(PatrolPoint::ChooseWeighted(nullptr, 0, 5), -1);
}

TEST(PatrolPointMask, OnlyBitNumbersBelow32SetBits) {
    const uint32_t bits[] = {0, 5, 31, 32, 40};
    EXPECT_EQ(PatrolPoint::MaskOfBits(bits, 5), (1u << 0) | (1u << 5) | (1u << 31));
    const uint32_t forty[] = {40};
    EXPECT_EQ(PatrolPoint::MaskOfBits(forty, 1), 0u);
}

// An arena block: waves of {time limit, kills, delay, spawner names}.
struct WaveSpec {
    float limit;
    uint32_t kills;
    float delay;
    std::vector<std::string> spawners;
};

std::vector<uint8_t> ArenaBlock(const std::vector<WaveSpec>& waves) {
    tools::ParamBlockBuilder b(ArenaController::kOffStartActions + 4);
    b.U32(ArenaController::kOffTargetCRC, 0xFFFFFFFFu);
    const std::vector<size_t> w = b.List(ArenaController::kOffWaves, uint32_t(waves.size()), ArenaController::kWaveRecordBytes);
    for (size_t i = 0; i < waves.size(); ++i) {
        b.F32(w[i] + ArenaController::kWaveTimeLimit, waves[i].limit);
        b.U32(w[i] + ArenaController::kWaveKills, waves[i].kills);
        b.F32(w[i] + ArenaController::kWaveDelay, waves[i].delay);
        b.U32(w[i] + ArenaController::kWaveAttackZone, 0xFFFFFFFFu);
        b.U32(w[i] + ArenaController::kWavePatrolZone, 0xFFFFFFFFu);
        const std::vector<size_t> s =
            b.List(w[i] + ArenaController::kWaveSpawners, uint32_t(waves[i].spawners.size()), ArenaController::kSpawnerElementBytes);
        for (size_t k = 0; k < s.size(); ++k) b.U32(s[k] + ArenaController::kSpawnerCRCAt, tools::PakCrc(waves[i].spawners[k]));
    }
    return b.Bytes();
}

std::vector<uint8_t> ActionRecord(uint32_t action) {
    static std::vector<uint8_t> record;
    record.assign(32, 0);
    std::memcpy(record.data() + 4, &action, 4);
    const DoActionData data{0xFFFFFFFFu, record.data()};
    std::vector<uint8_t> payload(sizeof data);
    std::memcpy(payload.data(), &data, sizeof data);
    return payload;
}

// The frame of the first trace line holding `text` at or after frame `from`; -1 when none.
int TraceFrame(const sandbox::LogicSandbox& sb, const std::string& text, int from = 0) {
    for (const std::string& line : sb.Trace()) {
        int f = -1;
        if (line.find(text) == std::string::npos || std::sscanf(line.c_str(), "F%d", &f) != 1) continue;
        if (f >= from) return f;
    }
    return -1;
}

// One arena scenario: the arena started at frame 1, then the notices at their frames, run to
// the last frame.
struct ArenaEvent {
    uint32_t frame;
    uint32_t message;  // kMsg_SpawnerEnemySpawned or kMsg_SpawnerEnemyDefeated
    uint32_t count;
};

void RunArena(sandbox::LogicSandbox& sb, const std::vector<WaveSpec>& waves, const std::vector<ArenaEvent>& events,
              uint32_t frames) {
    const sandbox::Obj arena = sb.Spawn("ArenaController", ArenaBlock(waves), {.package = 10, .name = "WaveArena"});
    ASSERT_TRUE(sb.Start());
    sb.Step();
    sb.Send(arena, kMsg_DoAction, ActionRecord(kAction_StartArena));
    for (uint32_t f = 0; f < frames; ++f) {
        for (const ArenaEvent& e : events) {
            if (e.frame != f) continue;
            for (uint32_t i = 0; i < e.count; ++i) sb.Send(arena, e.message, {});
        }
        sb.Step();
    }
}

TEST(ArenaWaves, KillsCarryOverAndATimeLimitKeepsThem) {
    // One sandbox per process: each row runs in a child of its own.
    {
        const struct {
            const char* name;
            std::vector<WaveSpec> waves;
            std::vector<ArenaEvent> events;
            bool secondWaveCompletes;  // without any kill of its own
        } rows[] = {
            // 5 kills on a wave of 3: the next wave (2 to kill) starts with 2 and completes at once.
            {"carry-over", {{0.0f, 3, 0.0f, {"NoSpawnerA"}}, {0.0f, 2, 0.0f, {"NoSpawnerB"}}},
             {{5, kMsg_SpawnerEnemyDefeated, 5}}, true},
            // Two kills, then the 0.5 s limit ends the wave of 10: the kills stay for the next.
            {"time-limit", {{0.5f, 10, 0.0f, {"NoSpawnerA"}}, {0.0f, 2, 0.0f, {"NoSpawnerB"}}},
             {{3, kMsg_SpawnerEnemyDefeated, 2}}, true},
            // A wave of 3 ended by its kills uses them up: the next (2 to kill) waits.
            {"used-up", {{0.0f, 3, 0.0f, {"NoSpawnerA"}}, {0.0f, 2, 0.0f, {"NoSpawnerB"}}},
             {{5, kMsg_SpawnerEnemyDefeated, 3}}, false},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(r.name);
            test::RunInChildProcess([&r] {
                testsupport::TestTempDir dir((std::string("arena-") + r.name).c_str());
                sandbox::LogicSandbox sb(dir.Path());
                RunArena(sb, r.waves, r.events, 60);
                const int start2 = TraceFrame(sb, "arena WaveArena wave 2 start");
                ASSERT_GE(TraceFrame(sb, "arena WaveArena wave 1 complete"), 0) << sb.TraceText();
                ASSERT_GE(start2, 0);
                EXPECT_EQ(TraceFrame(sb, "arena WaveArena wave 2 complete") >= 0, r.secondWaveCompletes) << sb.TraceText();
            });
        }
    }
}

TEST(ArenaWaves, KillsZeroWaitsForAllAndTheArenaEndsOnlyWithNobodyAlive) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("arena-all-down");
        sandbox::LogicSandbox sb(dir.Path());
        // Wave 1 (everybody down): two appear, one falls at 5, the other at 20; wave 2 (1 kill,
        // 1 s delay after it): two appear, one falls at 40 (the wave completes), the last at 90.
        RunArena(sb, {{0.0f, 0, 0.0f, {"NoSpawnerA"}}, {0.0f, 1, 1.0f, {"NoSpawnerB"}}},
                 {{0, kMsg_SpawnerEnemySpawned, 2},
                  {5, kMsg_SpawnerEnemyDefeated, 1},
                  {20, kMsg_SpawnerEnemyDefeated, 1},
                  {30, kMsg_SpawnerEnemySpawned, 2},
                  {40, kMsg_SpawnerEnemyDefeated, 1},
                  {90, kMsg_SpawnerEnemyDefeated, 1}},
                 120);
        const int first = TraceFrame(sb, "recv kMsg_SpawnerEnemyDefeated");
        const int complete1 = TraceFrame(sb, "arena WaveArena wave 1 complete");
        EXPECT_GE(complete1, first + 15) << sb.TraceText();
        const int complete2 = TraceFrame(sb, "arena WaveArena wave 2 complete");
        EXPECT_GE(complete2, complete1 + 20);
        EXPECT_LT(complete2, complete1 + 25);
        // The 1 s delay has run out long before the last falls: done only then.
        EXPECT_GE(TraceFrame(sb, "arena WaveArena done"), complete2 + 50);
    });
}

TEST(ArenaWaves, AWaveOfTwentySpawnersActivatesAllOnePerFrame) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("arena-twenty");
        sandbox::LogicSandbox sb(dir.Path());
        std::vector<std::string> names;
        tools::ParamBlockBuilder spawner(Spawner::kParamEnd);
        for (const uint32_t at : {Spawner::kOffSpawnAnim, Spawner::kOffTarget, Spawner::kOffFirstPatrolPoint,
                                  Spawner::kOffPreSpawnAnim, Spawner::kOffCarrier, Spawner::kOffPatrolZone,
                                  Spawner::kOffAttackZone}) {
            spawner.U32(at, 0xFFFFFFFFu);
        }
        // Class 6 has no template: each activation is logged, nothing is spawned or reported.
        spawner.U32(Spawner::kOffClass, 6);
        for (int i = 0; i < 20; ++i) {
            names.push_back("Spawner" + std::to_string(i));
            sb.Spawn("Spawner", spawner.Bytes(), {.package = 10, .name = names.back()});
        }
        RunArena(sb, {{0.0f, 0, 0.0f, names}, {0.0f, 0, 0.0f, {"NoSpawnerB"}}}, {}, 40);
        int last = -1;
        for (int i = 0; i < 20; ++i) {
            SCOPED_TRACE(i);
            const int f = TraceFrame(sb, names[size_t(i)] + " activate");
            ASSERT_GE(f, 0) << sb.TraceText();
            if (last >= 0) EXPECT_EQ(f, last + 1);
            last = f;
            EXPECT_GE(TraceFrame(sb, names[size_t(i)] + " class 6 has no template"), 0);
        }
        // No enemy appeared, so nobody is counted alive: wave 1 (everybody down) completes.
        EXPECT_GE(TraceFrame(sb, "arena WaveArena wave 1 complete"), last);
        EXPECT_EQ(TraceFrame(sb, "notice spawned"), -1);
    });
}

TEST(ArenaWaves, AllWavesStartedAnswersOnceTheLastWaveHasStarted) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("arena-all-started");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj arena =
            sb.Spawn("ArenaController", ArenaBlock({{0.0f, 1, 0.0f, {"NoA"}}, {0.0f, 1, 0.0f, {"NoB"}}}),
                     {.package = 10, .name = "WaveArena"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        sb.Send(arena, kMsg_DoAction, ActionRecord(kAction_StartArena));
        for (int i = 0; i < 5; ++i) sb.Step();
        std::vector<uint8_t> answer(1, 7);
        sb.SendQuery(arena, kMsg_QueryAllWavesStarted, &answer);
        EXPECT_EQ(answer[0], 0);
        sb.Send(arena, kMsg_SpawnerEnemyDefeated, {});
        for (int i = 0; i < 5; ++i) sb.Step();
        answer.assign(1, 7);
        sb.SendQuery(arena, kMsg_QueryAllWavesStarted, &answer);
        EXPECT_EQ(answer[0], 1) << sb.TraceText();
        EXPECT_EQ(TraceFrame(sb, "arena WaveArena wave 2 complete"), -1);
    });
}

TEST(EnemyZoneTriggerMask, AnEmptyListWatchesEveryClassSoNoPassiveEnemyCounts) {
    uint8_t mask[5];
    EnemyZoneTrigger::MaskOfClasses(nullptr, 0, mask);
    for (uint32_t c = 0; c < 40; ++c) EXPECT_TRUE(EnemyZoneTrigger::MaskHas(mask, c)) << c;
    // Passive enemies count only for classes outside the mask: none here; 40 and beyond never
    // belong to it.
    EXPECT_FALSE(EnemyZoneTrigger::MaskHas(mask, 40));
    const uint32_t listed[] = {1, 9, 39, 45};
    EnemyZoneTrigger::MaskOfClasses(listed, 4, mask);
    for (uint32_t c = 0; c < 40; ++c) EXPECT_EQ(EnemyZoneTrigger::MaskHas(mask, c), c == 1 || c == 9 || c == 39) << c;
}

TEST(EnemyZoneTriggerSandbox, ADisabledTriggerIgnoresARespawnAndAnEnabledOneChecksAgain) {
    for (const bool disabled : {true, false}) {
        SCOPED_TRACE(disabled);
        test::RunInChildProcess([disabled] {
            testsupport::TestTempDir dir("zone-trigger-respawn");
            sandbox::LogicSandbox sb(dir.Path());
            tools::ParamBlockBuilder b(EnemyZoneTrigger::kOffWideGroups + 4);
            b.U32(EnemyZoneTrigger::kOffStartDisabled, disabled ? 1 : 0);
            b.F32(EnemyZoneTrigger::kOffCheckPeriod, 0.5f);
            const sandbox::Obj t = sb.Spawn("EnemyZoneTrigger", b.Bytes(), {.package = 10, .name = "EnemyZone", .type = 262});
            ASSERT_TRUE(sb.Start());
            sb.Step();
            sb.Step();
            sb.Send(t, kMsg_Respawned, {});
            sb.Step();
            sb.Step();
            const std::string trace = sb.TraceText();
            // An enabled trigger is (back) in its checking state; a disabled one never enters it.
            EXPECT_EQ(trace.find("state none -> 0") != std::string::npos, !disabled) << trace;
        });
    }
}

TEST(SpawnerSandbox, AClassWithoutTemplateReportsNothingAndStaysActivatable) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("spawner-no-template");
        sandbox::LogicSandbox sb(dir.Path());
        tools::ParamBlockBuilder b(Spawner::kParamEnd);
        for (const uint32_t at : {Spawner::kOffSpawnAnim, Spawner::kOffTarget, Spawner::kOffFirstPatrolPoint,
                                  Spawner::kOffPreSpawnAnim, Spawner::kOffCarrier, Spawner::kOffPatrolZone, Spawner::kOffAttackZone}) {
            b.U32(at, 0xFFFFFFFFu);
        }
        b.U32(Spawner::kOffClass, 18);
        const sandbox::Obj s = sb.Spawn("Spawner", b.Bytes(), {.package = 10, .name = "LoneSpawner"});
        sb.SpawnHelper("Activator", 10);
        ASSERT_TRUE(sb.Start());
        sb.Step();
        ActivateSpawnerData data;
        data.hRequester = sb.Handle(sb.Find("Activator"));
        std::vector<uint8_t> bytes(ActivateSpawnerData::kWireSize);
        uint8_t wire[ActivateSpawnerData::kWireSize];
        data.ToBytes(wire);
        std::memcpy(bytes.data(), wire, sizeof wire);
        for (int i = 0; i < 2; ++i) {
            sb.Send(s, kMsg_ActivateSpawner, bytes);
            sb.Step();
        }
        const std::string trace = sb.TraceText();
        size_t activations = 0;
        for (size_t at = trace.find("LoneSpawner activate"); at != std::string::npos; at = trace.find("LoneSpawner activate", at + 1)) {
            ++activations;
        }
        EXPECT_EQ(activations, 2u) << trace;
        const size_t logged = trace.find("class 18 has no template");
        ASSERT_NE(logged, std::string::npos);
        EXPECT_EQ(trace.find("class 18 has no template", logged + 1), std::string::npos) << "logged once";
        EXPECT_EQ(trace.find("kMsg_SpawnerEnemySpawned"), std::string::npos) << "an enemy that never appeared was reported";
        std::vector<uint8_t> dead(1, 7);
        sb.SendQuery(s, kMsg_IsSpawnedEnemyDead, &dead);
        EXPECT_EQ(dead[0], 0);
    });
}

TEST(SpawnerSandbox, AClassOutsideOneTo39RemovesTheSpawnerAtInit) {
    for (const uint32_t cls : {0u, 40u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(cls);
        test::RunInChildProcess([cls] {
            testsupport::TestTempDir dir("spawner-bad-class");
            sandbox::LogicSandbox sb(dir.Path());
            tools::ParamBlockBuilder b(Spawner::kParamEnd);
            b.U32(Spawner::kOffClass, cls);
            sb.Spawn("Spawner", b.Bytes(), {.package = 10, .name = "BadSpawner"});
            ASSERT_TRUE(sb.Start());
            sb.Step();
            EXPECT_NE(sb.TraceText().find("BadSpawner class " + std::to_string(cls) + ": removed"), std::string::npos) << sb.TraceText();
        });
    }
}

// The block the stand-in enemy rows spawn with.
std::vector<uint8_t> StandInEnemyBlock() {
    std::vector<uint8_t> block(28, 0);
    const uint32_t one = 1, none = 0xFFFFFFFFu;
    std::memcpy(&block[12], &one, 4);
    std::memcpy(&block[16], &none, 4);
    std::memcpy(&block[24], &none, 4);
    return block;
}

TEST(EnemySpawnSandbox, ASpawnAnimationThenTheInitialTransformOrTheFirstState) {
    const struct {
        const char* name;
        uint32_t anim;
        uint8_t flags;
        uint32_t after;  // the state after Spawning (or at once without an animation)
    } rows[] = {
        {"animation, initial transform", 5, 0x11 | BaseEnemy::kSpawnFlag_UseInitialTransform, BaseEnemy::kState_SpawnMoveToInitialPos},
        {"animation, no point", 5, 0x11, BaseEnemy::kState_CombatIdle},
        {"no animation, initial transform", 0xFFFFFFFFu, 0x11 | BaseEnemy::kSpawnFlag_UseInitialTransform,
         BaseEnemy::kState_SpawnMoveToInitialPos},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        test::RunInChildProcess([&r] {
            testsupport::TestTempDir dir("enemy-spawn");
            sandbox::LogicSandbox sb(dir.Path());
            const std::vector<uint8_t> block = StandInEnemyBlock();
            const sandbox::Obj e = sb.Spawn("DemoEnemy", block, {.package = 2, .name = "0xFFFFFFFF"});
            ASSERT_TRUE(sb.Start());
            sb.Step();
            GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(e));
            ASSERT_NE(o, nullptr);
            const DemoEnemy* enemy = static_cast<const DemoEnemy*>(o->GetLogicInstance()->GetLogicObj());
            SpawnData spawn;
            spawn.hSpawnAnim = r.anim;
            spawn.ucFlags = r.flags;
            spawn.vInitialPos = BXVector3(4.0f, 0.0f, 6.0f);
            uint8_t wire[SpawnData::kWireSize];
            spawn.ToBytes(wire);
            sb.Post(e, -1, kMsg_Spawn, std::vector<uint8_t>(wire, wire + sizeof wire));
            sb.Step();
            sb.Step();
            if (r.anim != 0xFFFFFFFFu) {
                EXPECT_EQ(enemy->GetCurrentState(BaseAI::kMainLayer), BaseEnemy::kState_Spawning) << sb.TraceText();
                for (int i = 0; i < 60 && enemy->GetCurrentState(BaseAI::kMainLayer) == BaseEnemy::kState_Spawning; ++i) sb.Step();
            }
            EXPECT_EQ(enemy->GetCurrentState(BaseAI::kMainLayer), r.after) << sb.TraceText();
            if ((r.flags & BaseEnemy::kSpawnFlag_UseInitialTransform) != 0) EXPECT_EQ(enemy->mvInitialPos.z, 6.0f);
        });
    }
}

// Move mode 1 starts the walk with a turn toward the patrol point: entry 4 or 5 by the sign of
// the angle, 6 straight on, the move-by-animation turning |angle| / pi of the clip and carrying
// the clip's displacement toward the point. The enemy faces the world's origin, where the
// pursuit's goal (never set on a patrol) lies, so a turn aimed there would always go straight.
TEST(EnemyPatrolSandbox, TheTurningStartAimsAtThePatrolPoint) {
    const struct {
        const char* name;
        BUVector3 point;
        uint32_t entry;
        float w;  // the angular scale's y, or 0 when the module is left alone
        bool clips = true;  // the class has the turning clips (entries 4 to 6)
    } rows[] = {
        {"point at +z", {10.0f, 0.0f, 10.0f}, BaseEnemy::kAnimPatrolTurnRight, 0.5f},
        {"point at -z", {10.0f, 0.0f, -10.0f}, BaseEnemy::kAnimPatrolTurnLeft, 0.5f},
        {"point at 45 degrees", {5.0f, 0.0f, -5.0f}, BaseEnemy::kAnimPatrolTurnLeft, 0.25f},
        {"point straight ahead", {4.0f, 0.0f, 0.0f}, BaseEnemy::kAnimPatrolTurnStraight, 0.0f},
        // Without a turning clip nothing would end the turn: the walk starts plain.
        {"no turning clip", {10.0f, 0.0f, 10.0f}, BaseEnemy::kAnimPatrolTurnRight, 0.0f, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        test::RunInChildProcess([&r] {
            testsupport::TestTempDir dir("enemy-patrol-turn");
            sandbox::LogicSandbox sb(dir.Path());
            const std::vector<uint8_t> block = StandInEnemyBlock();
            const sandbox::Obj e = sb.Spawn("DemoEnemy", block, {.package = 2, .name = "Walker"});
            const sandbox::Obj point = sb.SpawnHelper("TurnPoint");
            ASSERT_TRUE(sb.Start());
            sb.Step();
            constexpr uint32_t kModule = 7;
            std::vector<PSMoveByAnimationParams> set;
            sb.Answer("APIPhysic.ModuleSetParams", [&set](const sandbox::Call& c) -> std::optional<sandbox::Value> {
                if (c.values[0].i == kModule && c.values[1].p != nullptr) {
                    set.push_back(*static_cast<const PSMoveByAnimationParams*>(c.values[1].p));
                }
                return std::nullopt;
            });
            // The clip's own displacement: 2 m.
            sb.Answer("APIAnimation.AnimCueGetMoveBoneFinalPosition", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
                if (c.values[3].p != nullptr) *static_cast<BUVector3*>(const_cast<void*>(c.values[3].p)) = BUVector3(0.0f, 0.0f, 2.0f);
                return sandbox::Value::Int(1);
            });
            const uint32_t pointHandle = sb.Handle(point);
            ASSERT_TRUE(sb.WithLogic<DemoEnemy>(e, [&](DemoEnemy& enemy) {
                for (uint32_t& clip : enemy.mauiAnimList) clip = 0xFFFFFFFFu;
                if (r.clips) {
                    for (uint32_t entry = 4; entry <= 6; ++entry) enemy.mauiAnimList[entry] = 0x5EED0000u + entry;
                }
                enemy.mphAnimList = enemy.mauiAnimList;
                enemy.muiAnimCount = DemoEnemy::kAnimListCount;
                const BUVector3 up(0.0f, 1.0f, 0.0f), front(-1.0f, 0.0f, 0.0f), at(10.0f, 0.0f, 0.0f), ahead(0.0f, 0.0f, 1.0f);
                gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &at);
                gpAPIGameObj->SetPos(pointHandle, nullptr, &up, &ahead, &r.point);
                enemy.muiMoveByAnimModule = kModule;
                enemy.mhPatrolPoint = pointHandle;
                enemy.mPatrolPointData.eMoveMode = BaseEnemy::kPatrolMove_TurnStart;
                enemy.StartPatrolTurn();
                EXPECT_TRUE(enemy.mbWalkTurnMark);
                EXPECT_EQ((enemy.mucFlags & BaseAI::kFlag_TurnStart) != 0, r.clips);
            }));
            const std::string trace = sb.TraceText();
            EXPECT_EQ(trace.find("Walker patrol turn start " + std::to_string(r.entry)) != std::string::npos, r.clips) << trace;
            if (r.w == 0.0f) {
                EXPECT_TRUE(set.empty());
                return;
            }
            ASSERT_EQ(set.size(), 1u);
            EXPECT_NEAR(set[0].vAngularScale.y, r.w, 1e-4f);
            EXPECT_EQ(set[0].vAngularScale.x, 1.0f);
            EXPECT_EQ(set[0].uiFlags & 1u, 1u);
            // 2 m from the enemy toward the point, on the flat.
            BUVector3 to(r.point.x - 10.0f, 0.0f, r.point.z);
            const float len = std::sqrt(to.x * to.x + to.z * to.z);
            EXPECT_NEAR(set[0].vLinearOffset.x, 2.0f * to.x / len, 1e-4f);
            EXPECT_NEAR(set[0].vLinearOffset.y, 0.0f, 1e-4f);
            EXPECT_NEAR(set[0].vLinearOffset.z, 2.0f * to.z / len, 1e-4f);
            // Leaving the walk during the turn (the hero seen) gives the module back its own
            // motion, so no later turn keeps the patrol turn's scaling.
            ASSERT_TRUE(sb.WithLogic<DemoEnemy>(e, [&](DemoEnemy& enemy) {
                enemy.ExitPatrolMove(BaseEnemy::kState_AggressiveIn);
                EXPECT_EQ(enemy.mucFlags & BaseAI::kFlag_TurnStart, 0);
            }));
            ASSERT_GE(set.size(), 2u);
            EXPECT_EQ(set.back().vAngularScale.y, 1.0f);
            EXPECT_EQ(set.back().vLinearOffset.x, 0.0f);
            EXPECT_EQ(set.back().vLinearOffset.z, 0.0f);
        });
    }
}

// The high jump partner's share by the rise (the landing point already raised by 1.0).
TEST(EnemyJump, ThePartnerWeighsTheRiseUpToFiveMetres) {
    const struct {
        float rise, weight;
    } rows[] = {{5.0f, 1.0f}, {2.5f, 0.5f}, {4.99f, 0.998f}, {12.0f, 1.0f}, {0.0f, 0.0f}, {-3.0f, 0.0f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.rise);
        EXPECT_NEAR(BaseEnemy::JumpPartnerWeight(r.rise), r.weight, 1e-5f);
    }
}

// A path's jump node runs JumpIn, Jump (the arc posted as the enemy's own position, ending 1.0
// above the landing point, where the sandbox body stays), JumpLoop (held in the air: out after
// its 0.5 s stall) and JumpOut, then goes back to the state that met the node; no state of the
// chain waits forever.
TEST(EnemyJumpSandbox, TheJumpUpChainEndsInTheStateThatMetTheNode) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("enemy-jump-up");
        sandbox::LogicSandbox sb(dir.Path());
        const std::vector<uint8_t> block = StandInEnemyBlock();
        const sandbox::Obj e = sb.Spawn("DemoEnemy", block, {.package = 2, .name = "0xFFFFFFFF"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        const BXVector3 landing(3.0f, 2.0f, 4.0f);
        ASSERT_TRUE(sb.WithLogic<BaseEnemy>(e, [&](BaseEnemy& enemy) {
            const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), at(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &at);
            enemy.mvSpecialMoveDestination = landing;
            enemy.muiSpecialMoveReturnState = BaseEnemy::kState_PatrolIdle;
            enemy.SetNextState(BaseEnemy::kState_JumpIn, BaseAI::kMainLayer);
        }));
        std::vector<uint32_t> states;
        BXVector3 atOut;
        for (int i = 0; i < 90; ++i) {
            sb.Step();
            sb.WithLogic<BaseEnemy>(e, [&](BaseEnemy& enemy) {
                const uint32_t now = enemy.GetCurrentState(BaseAI::kMainLayer);
                if (states.empty() || states.back() != now) {
                    states.push_back(now);
                    if (now == BaseEnemy::kState_JumpOut) atOut = enemy.OwnPos();
                }
            });
        }
        EXPECT_EQ(states, std::vector<uint32_t>({BaseEnemy::kState_JumpIn, BaseEnemy::kState_Jump, BaseEnemy::kState_JumpLoop,
                                                 BaseEnemy::kState_JumpOut, BaseEnemy::kState_PatrolIdle}))
            << sb.TraceText();
        EXPECT_NEAR(atOut.x, landing.x, 0.05f);
        EXPECT_NEAR(atOut.y, landing.y + 1.0f, 0.05f);
        EXPECT_NEAR(atOut.z, landing.z, 0.05f);
    });
}

// The extra-data table holds a block for classes 1-39 only; a loader registers its block under
// the class word of the block while it exists and takes it back when it goes.
TEST(EnemyExtraData, TheTableTakesClassesOneTo39AndTheLoaderRegistersWhileItExists) {
    test::RunInChildProcess([] {
        static const uint8_t a[4] = {}, b[4] = {};
        const struct {
            uint32_t cls;
            bool kept;
        } rows[] = {{0, false}, {1, true}, {39, true}, {40, false}, {0xFFFFFFFFu, false}};
        for (const auto& r : rows) {
            SCOPED_TRACE(r.cls);
            Spawner::SetEnemyExtraData(r.cls, a);
            EXPECT_EQ(Spawner::GetEnemyExtraData(r.cls), r.kept ? static_cast<const void*>(a) : nullptr);
            Spawner::SetEnemyExtraData(r.cls, b);
            EXPECT_EQ(Spawner::GetEnemyExtraData(r.cls), r.kept ? static_cast<const void*>(b) : nullptr);
            Spawner::SetEnemyExtraData(r.cls, nullptr);
            EXPECT_EQ(Spawner::GetEnemyExtraData(r.cls), nullptr);
        }

        testsupport::TestTempDir dir("enemy-extra-data");
        sandbox::LogicSandbox sb(dir.Path());
        tools::ParamBlockBuilder block(0x20);
        block.U32(EnemyExtraDataLoader::kOffClass, 7);
        const sandbox::Obj loader = sb.Spawn("EnemyExtraDataLoader", block.Bytes(), {.package = 10, .name = "Extra7"});
        // A spawner made after the loader leaves its registration alone.
        tools::ParamBlockBuilder s(Spawner::kParamEnd);
        s.U32(Spawner::kOffClass, 1);
        sb.Spawn("Spawner", s.Bytes(), {.package = 10, .name = "AfterLoader"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        const void* registered = Spawner::GetEnemyExtraData(7);
        ASSERT_NE(registered, nullptr);
        EXPECT_EQ(trigger::Block(registered).U32(EnemyExtraDataLoader::kOffClass), 7u);
        // A second loader of the class replaces the block; the first one's removal leaves the
        // second's in place, the second's own removal clears it. A block without the class word
        // registers nothing.
        tools::ParamBlockBuilder again(0x20);
        again.U32(EnemyExtraDataLoader::kOffClass, 7);
        const sandbox::Obj second = sb.Spawn("EnemyExtraDataLoader", again.Bytes(), {.package = 10, .name = "Extra7b"});
        tools::ParamBlockBuilder shortBlock(0x8);
        sb.Spawn("EnemyExtraDataLoader", shortBlock.Bytes(), {.package = 10, .name = "ExtraShort"});
        sb.Step();
        const void* replaced = Spawner::GetEnemyExtraData(7);
        EXPECT_NE(replaced, registered);
        EXPECT_EQ(Spawner::GetEnemyExtraData(0), nullptr);
        ASSERT_TRUE(sb.Unload(loader));
        EXPECT_EQ(Spawner::GetEnemyExtraData(7), replaced);
        ASSERT_TRUE(sb.Unload(second));
        EXPECT_EQ(Spawner::GetEnemyExtraData(7), nullptr);
    });
}

// The patrol's walk back to the initial position: already there (within 0.01), it idles at once
// without a path; 3 m away it asks for a path there, waits while the request is queued and idles
// when the search finds none.
TEST(EnemyPatrolSandbox, TheWalkBackIdlesWhenThereOrWithoutAPath) {
    const struct {
        const char* name;
        float away;
        bool asks;
    } rows[] = {{"there", 0.005f, false}, {"3 m away", 3.0f, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        test::RunInChildProcess([&r] {
            testsupport::TestTempDir dir("enemy-patrol-back");
            sandbox::LogicSandbox sb(dir.Path());
            const std::vector<uint8_t> block = StandInEnemyBlock();
            const sandbox::Obj e = sb.Spawn("DemoEnemy", block, {.package = 2, .name = "0xFFFFFFFF"});
            ASSERT_TRUE(sb.Start());
            sb.Step();
            ASSERT_TRUE(sb.WithLogic<BaseEnemy>(e, [&](BaseEnemy& enemy) {
                enemy.mvInitialPos = enemy.OwnPos() + BXVector3(r.away, 0.0f, 0.0f);
                enemy.SetNextState(BaseEnemy::kState_PatrolMoveToInitialPos, BaseAI::kMainLayer);
            }));
            std::vector<uint32_t> states;
            for (int i = 0; i < 30; ++i) {
                // The search's answer after ten frames: no path.
                sb.WithLogic<BaseEnemy>(e, [&](BaseEnemy& enemy) {
                    if (i == 10) enemy.mPathModule.mModule.mucState = PathfindingModule::kState_NoPath;
                });
                sb.Step();
                sb.WithLogic<BaseEnemy>(e, [&](BaseEnemy& enemy) {
                    const uint32_t now = enemy.GetCurrentState(BaseAI::kMainLayer);
                    if (states.empty() || states.back() != now) states.push_back(now);
                });
            }
            const std::vector<uint32_t> expected = r.asks ? std::vector<uint32_t>{BaseEnemy::kState_PatrolMoveToInitialPos,
                                                                                  BaseEnemy::kState_PatrolIdle}
                                                          : std::vector<uint32_t>{BaseEnemy::kState_PatrolIdle};
            EXPECT_EQ(states, expected) << sb.TraceText();
            EXPECT_EQ(sb.TraceText().find(" patrol back to ") != std::string::npos, r.asks) << sb.TraceText();
        });
    }
}

// An interaction clears the ready mark, plays its animation (0.5 s here) and goes back to the
// state it came from; without an animation it stays.
TEST(EnemyPatrolSandbox, AnInteractionGoesBackWhenItsAnimationEnds) {
    const struct {
        const char* name;
        uint32_t anim;
        uint32_t last;
    } rows[] = {{"with an animation", 0x1234u, BaseEnemy::kState_PatrolIdle},
                {"without", 0xFFFFFFFFu, BaseEnemy::kState_PatrolInteraction}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        test::RunInChildProcess([&r] {
            testsupport::TestTempDir dir("enemy-patrol-interaction");
            sandbox::LogicSandbox sb(dir.Path());
            const std::vector<uint8_t> block = StandInEnemyBlock();
            const sandbox::Obj e = sb.Spawn("DemoEnemy", block, {.package = 2, .name = "0xFFFFFFFF"});
            const sandbox::Obj partner = sb.SpawnHelper("Partner");
            ASSERT_TRUE(sb.Start());
            sb.Step();
            sb.AnswerValue("APIAnimation.AnimCueGetDuration", sandbox::Value::Float(0.5));
            const uint32_t partnerHandle = sb.Handle(partner);
            ASSERT_TRUE(sb.WithLogic<BaseEnemy>(e, [&](BaseEnemy& enemy) {
                enemy.mhInteractionPartner = partnerHandle;
                enemy.mhPatrolAnim = r.anim;
                enemy.mbInteractionReady = true;
                enemy.SetNextState(BaseEnemy::kState_PatrolInteraction, BaseAI::kMainLayer);
            }));
            std::vector<uint32_t> states;
            for (int i = 0; i < 30; ++i) {
                sb.Step();
                sb.WithLogic<BaseEnemy>(e, [&](BaseEnemy& enemy) {
                    const uint32_t now = enemy.GetCurrentState(BaseAI::kMainLayer);
                    if (states.empty() || states.back() != now) states.push_back(now);
                    EXPECT_FALSE(enemy.mbInteractionReady);
                });
            }
            ASSERT_FALSE(states.empty());
            EXPECT_EQ(states.front(), uint32_t(BaseEnemy::kState_PatrolInteraction));
            EXPECT_EQ(states.back(), r.last) << sb.TraceText();
        });
    }
}

// The patrol's action queue holds five: a sixth is refused; a patrol frame runs one, the first,
// and moves the rest up, the last slot freed.
TEST(EnemyPatrolSandbox, TheActionQueueHoldsFiveAndRunsFromTheFront) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("enemy-patrol-queue");
        sandbox::LogicSandbox sb(dir.Path());
        const std::vector<uint8_t> block = StandInEnemyBlock();
        const sandbox::Obj e = sb.Spawn("DemoEnemy", block, {.package = 2, .name = "0xFFFFFFFF"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        ASSERT_TRUE(sb.WithLogic<BaseEnemy>(e, [&](BaseEnemy& enemy) {
            ASSERT_EQ(enemy.GetCurrentState(BaseAI::kMainLayer), uint32_t(BaseEnemy::kState_PatrolIdle));
            // Go-to-combat actions (their objects only tell them apart).
            for (uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(enemy.QueuePatrolAction(BaseEnemy::kPatrolKind_CombatIdle, 0x7000u + i));
            EXPECT_FALSE(enemy.QueuePatrolAction(BaseEnemy::kPatrolKind_CombatIdle, 0x7005u)) << "a sixth";
        }));
        sb.Step();
        ASSERT_TRUE(sb.WithLogic<BaseEnemy>(e, [&](BaseEnemy& enemy) {
            uint32_t queued = 0;
            for (const auto& a : enemy.maPatrolActions) queued += a.uiKind != 0 ? 1 : 0;
            EXPECT_EQ(queued, 4u) << "one action a frame";
            EXPECT_EQ(enemy.maPatrolActions[4].uiKind, 0u);
            EXPECT_EQ(enemy.maPatrolActions[4].hObject, kInvalidGameObjHandle);
            EXPECT_EQ(enemy.maPatrolActions[0].hObject, 0x7000u + (5 - queued));
        }));
    });
}

}  // namespace
