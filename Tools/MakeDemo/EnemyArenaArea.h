// The arena of waves (area EnemyArena): the class-1 enemy template the spawners copy (health 20,
// named DemoEnemy in the log), the arena controller WaveArena with its five spawners (wave 1:
// WaveSpawnA and WaveSpawnB, 10 m ahead 1.5 m either side, kills to complete 2 and a delay of
// 1 s; wave 2: WaveSpawnC, WaveSpawnD and WaveSpawnE 12 m ahead, 3 m apart, everybody down),
// the zone ArenaEntry (5 to 35 m ahead) whose trigger starts the arena when the hero walks in,
// and ArenaGate, a time trigger of 0 s asleep at load that the arena's end arms. Distances from
// the area's start (x east, z ahead).
#pragma once

#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace tools {
struct PakParamEntry;
}

namespace enemyarena {

struct SpawnPoint {
    const char* name;
    float east, ahead;
};
constexpr SpawnPoint kWave1[] = {{"WaveSpawnA", -1.5f, 10.0f}, {"WaveSpawnB", 1.5f, 10.0f}};
constexpr SpawnPoint kWave2[] = {{"WaveSpawnC", -3.0f, 12.0f}, {"WaveSpawnD", 0.0f, 12.0f}, {"WaveSpawnE", 3.0f, 12.0f}};
constexpr uint32_t kMaxHealth = 20;
// The class-1 template's name CRC (the spawners' class table).
constexpr uint32_t kClassOneTemplateCRC = 0x622A4AD2u;

void AddEnemyArenaYard(tools::ColMapData& map);
void AddEnemyArenaObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
void AddEnemyArenaBlocks(std::vector<tools::PakParamEntry>& entries);

}  // namespace enemyarena
