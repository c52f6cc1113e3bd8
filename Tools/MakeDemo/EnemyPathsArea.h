// The path-finding enemy's yard (area EnemyPaths): a U-shaped wall 0.3 m thick whose inside
// spans x -3..3 and z 12..16 (open to the north, away from the start), a copy of the enemy
// template spawned by PathSpawn inside it, and the marker PathGoal 5 m ahead of the start. The
// yard's nav mesh has the wall as holes, so a path from inside the U to the goal leaves through
// its open back; PathCrate (mass 2, a path block) stands west of it. Stepping onto PathPad, 2..3 m ahead, sends the enemy to PathGoal. Distances from the area's start (x east, z ahead).
#pragma once

#include <array>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace enemypaths {

constexpr float kInsideHalfWidth = 3.0f;
constexpr float kInsideZ0 = 12.0f, kInsideZ1 = 16.0f;
constexpr float kWallThickness = 0.3f, kWallHeight = 1.5f;
constexpr float kSpawnZ = 13.5f;
constexpr float kGoalZ = 5.0f;
constexpr float kPadZ0 = 2.0f, kPadZ1 = 3.0f;
constexpr float kCrateX = -4.0f, kCrateZ = 9.0f, kCrateMass = 2.0f;

// The U's three walls as x0, z0, x1, z1 from the area's start: west, east, south.
std::vector<std::array<float, 4>> UWalls();

void AddEnemyPathsYard(tools::ColMapData& map);
void AddEnemyPathsObjects(std::vector<tools::PakGameObj>& objects);

}  // namespace enemypaths
