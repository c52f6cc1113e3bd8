// The game ROM's idle enemy yard (area EnemyIdle): its ground, the enemy template Android
// (EnemyHuman of class 1, white; inactive) 10 m ahead of the start, and the spawn point IdleSpawn
// 8 m ahead facing the start, which copies the template when the level is activated. The stand-in
// template DemoEnemy the combat and paths yards copy lies 1 m beyond it. The level's enemy
// initializer and enemies control are placed here too.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace enemyidle {

// Relative to the area's start (z ahead).
constexpr float kTemplateZ = 10.0f;
constexpr float kSpawnZ = 8.0f;
// The Android template and its class.
constexpr const char* kTemplate = "Android";
constexpr uint32_t kAndroidClass = 1;

void AddEnemyIdleYard(tools::ColMapData& map);
void AddEnemyIdleObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The templates' extra data AndroidExtra and DemoEnemyExtra: maximum health 100, no wanted row,
// and the geometry array of two looks (EnemyAndroidMesh or EnemyMesh, and EnemyPaleMesh), of which
// each copy takes one at random.
void AddEnemyIdleBlocks(std::vector<tools::PakParamEntry>& entries);

}  // namespace enemyidle
