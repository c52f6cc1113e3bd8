// The arena of waves.
#include "Tools/MakeDemo/EnemyArenaArea.h"

#include "GameAssets/GameLogic/BaseEnemies/Manager/Arena/ArenaController.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseEnemies/Spawner/Spawner.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/EnemySentryArea.h"

namespace enemyarena {

namespace {

// Looks the area up by name on every call, so the floor, the objects and the wave logic all take
// their bounds from one entry.
const arena::Area& WaveArea() { return arena::RequireArea("EnemyArena"); }

// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kYardMask = 0xF7D7FFFFu;
// Keys the template's extra block: the template refers to it by this string's CRC and
// AddEnemyArenaBlocks files the block under the same CRC, so both sides must use this constant.
constexpr const char* kExtraData = "ArenaEnemyExtra";
constexpr uint32_t kNoCRC = 0xFFFFFFFFu;

// A class-1 spawner's block: every CRC none, no flags.
std::vector<uint8_t> SpawnerBlock() {
    tools::ParamBlockBuilder b(Spawner::kParamEnd);
    // Each reference is written explicitly because "none" is all bits set here; a field left out
    // of this list would not hold that value.
    for (const uint32_t at : {Spawner::kOffSpawnAnim, Spawner::kOffTarget, Spawner::kOffFirstPatrolPoint,
                              Spawner::kOffPreSpawnAnim, Spawner::kOffCarrier, Spawner::kOffPatrolZone, Spawner::kOffAttackZone}) {
        b.U32(at, kNoCRC);
    }
    b.U32(Spawner::kOffClass, 1);
    return b.Bytes();
}

}  // namespace

void AddEnemyArenaYard(tools::ColMapData& map) {
    const arena::Area& a = WaveArea();
    const uint32_t ground = arena::YardMaterial(map, "EnemyArenaGround", kYardMask);
    // The slab is half a metre thick with its top at y = 0, and spans the area's whole x and z
    // extent.
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddEnemyArenaObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = WaveArea();
    for (const char* name : {"Spawner", "ArenaController"}) classes.push_back(tools::LogicResource(name));
    // The template: never active itself, copied by every class-1 spawner.
    tools::PakGameObj templ = enemysentry::EnemyObject("DemoEnemyClass1", a, "DemoEnemy", 30.0f, tools::PakCrc(kExtraData));
    // Replaces the CRC that EnemyObject set with the fixed one for class 1. This, the position and
    // the flags must be set before the push, which stores a copy.
    templ.crc = kClassOneTemplateCRC;
    templ.position[0] = a.maxX - 2.0f;
    templ.flags = 0;
    objects.push_back(templ);
    // The spawner is named from the same SpawnPoint that the wave table hashes below, which is
    // what ties a wave to its spawners.
    auto addSpawner = [&](const SpawnPoint& p) {
        tools::PakGameObj s = arena::AreaLogic(p.name, a, "Spawner", SpawnerBlock(), p.ahead, p.east);
        enemysentry::FaceStart(s);
        objects.push_back(s);
    };
    for (const SpawnPoint& p : kWave1) addSpawner(p);
    for (const SpawnPoint& p : kWave2) addSpawner(p);
    // The arena: two waves, its end arms the gate.
    tools::ParamBlockBuilder arenaBlock(ArenaController::kOffStartActions + 4);
    arenaBlock.U32(ArenaController::kOffTargetCRC, kNoCRC);
    // List hands back each record's offset within the block, so a wave's field is written at its
    // record offset plus the field's own.
    const std::vector<size_t> waves = arenaBlock.List(ArenaController::kOffWaves, 2, ArenaController::kWaveRecordBytes);
    struct WaveRow {
        float limit;
        uint32_t kills;
        float delay;
        const SpawnPoint* points;
        uint32_t count;
    };
    // The last number must match the length of the point array: wave one lists 2 spawners and asks
    // for 2 kills, wave two lists 3. Too small a count leaves a placed spawner out of its wave,
    // and too large a one reads past the array.
    const WaveRow rows[2] = {{0.0f, 2, 1.0f, kWave1, 2}, {0.0f, 0, 0.0f, kWave2, 3}};
    for (uint32_t i = 0; i < 2; ++i) {
        const size_t w = waves[i];
        arenaBlock.F32(w + ArenaController::kWaveTimeLimit, rows[i].limit);
        arenaBlock.U32(w + ArenaController::kWaveKills, rows[i].kills);
        arenaBlock.F32(w + ArenaController::kWaveDelay, rows[i].delay);
        arenaBlock.U32(w + ArenaController::kWaveAttackZone, kNoCRC);
        arenaBlock.U32(w + ArenaController::kWavePatrolZone, kNoCRC);
        // Each wave record owns a nested list, sized by its row.
        const std::vector<size_t> spawners =
            arenaBlock.List(w + ArenaController::kWaveSpawners, rows[i].count, ArenaController::kSpawnerElementBytes);
        for (uint32_t k = 0; k < rows[i].count; ++k) {
            arenaBlock.U32(spawners[k] + ArenaController::kSpawnerCRCAt, tools::PakCrc(rows[i].points[k].name));
        }
    }
    // The gate is reached by the CRC of its name, so this string must stay equal to the one the
    // gate object is given below.
    arenaBlock.Actions(ArenaController::kOffEndActions, {{tools::PakCrc("ArenaGate"), kAction_Activate, {}}});
    objects.push_back(arena::AreaLogic("WaveArena", a, "ArenaController", arenaBlock.Bytes(), 4.0f, -4.0f));
    // Walking in starts it.
    objects.push_back(arena::Centred(arena::CrossZone("ArenaEntry", a, 5.0f, 35.0f)));
    // The zone must be the last object pushed, since the trigger takes it from objects.back();
    // anything added in between would be bound in its place.
    objects.push_back(arena::HeroZoneTrigger("ArenaEntryTrigger", objects.back(),
                                             {{tools::PakCrc("WaveArena"), kAction_StartArena, {}}}, {}, true));
    // The gate: a time trigger of 0 s, asleep until the arena's end arms it.
    tools::TriggerBlock gate;
    gate.name = "ArenaGate";
    gate.mode = 1;
    gate.param = tools::TriggerBlock::Seconds(0.0f);
    // With a delay of 0 s, a gate awake at load would have no wait to hold it back until the waves
    // are over.
    gate.activeAtLoad = false;
    objects.push_back(arena::AreaLogic("ArenaGate", a, "DemoTrigger", gate.Bytes(), 4.0f, 4.0f));
}

void AddEnemyArenaBlocks(std::vector<tools::PakParamEntry>& entries) {
    // Sized to reach through the geometry field, though only the health and wanted row are written
    // here.
    tools::ParamBlockBuilder extra(BaseEnemy::kOffExtraGeometry + 4);
    extra.U32(BaseEnemy::kOffExtraMaxHealth, kMaxHealth);
    extra.U32(BaseEnemy::kOffExtraWantedRow, BaseEnemy::kNoWantedRow);
    entries.push_back(arena::BlockEntry(kExtraData, tools::PakCrc(kExtraData), extra.Bytes()));
}

}  // namespace enemyarena
