// The scripted group attack's yard (area EnemyPattern): three copies of its own enemy template
// (class 24, which only this yard's pattern takes) made by the spawn points PatternWest,
// PatternMiddle and PatternEast 12 m ahead of the start (4 m west, on the line, 4 m east), facing
// the start; the attack zones PatternOuter (2..24 m ahead) and PatternInner (3..23 m) and the
// patrol zone PatternPatrol (8..24 m), each across the yard; the pattern loader PatternLoader
// with one simple pattern: one role of class 24 that takes every such enemy in combat, one
// attack event at 1.5 s (the second and third participants wait 1.5 s and 3 s first).
// Distances from the area's start (x east, z ahead).
#pragma once

#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace enemypattern {

constexpr uint32_t kPatternClass = 24;
constexpr float kSpawnZ = 12.0f, kSpawnEast = 4.0f;
constexpr float kEventTime = 1.5f;

void AddEnemyPatternYard(tools::ColMapData& map);
void AddEnemyPatternObjects(std::vector<tools::PakGameObj>& objects);

}  // namespace enemypattern
