// The yard of the enemies the hero punches (area EnemyHits): an enemy template of 40 health, the
// spawn points HitA (2 m west, 6 m ahead) and HitB (2 m east, 12 m ahead) whose copies face the
// start, the essence launcher with its orb template, and the level's essence table (class 1: three
// orbs) and action-figure table (index 2: unlock 2). Distances from the area's start (x east, z
// ahead).
#pragma once

#include <vector>

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace tools {
struct PakParamEntry;
}

namespace enemyhits {

constexpr float kHitAEast = -2.0f, kHitAZ = 6.0f;
constexpr float kHitBEast = 2.0f, kHitBZ = 12.0f;
constexpr uint32_t kMaxHealth = 40;

void AddEnemyHitsYard(tools::ColMapData& map);
void AddEnemyHitsObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The enemies' records of the essence table (its array at byte 12: class, then the four counts).
void AddEssenceRecords(tools::ParamBlockBuilder& table);
void AddEnemyHitsBlocks(std::vector<tools::PakParamEntry>& entries);

}  // namespace enemyhits
