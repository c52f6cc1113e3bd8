// The group fight's yard (area EnemyCombat): three copies of the enemy template made by the spawn
// points CombatWest, CombatMiddle and CombatEast 18, 20 and 18 m ahead of the start (6 m west,
// on the line, 6 m east), facing away from it; a low wall (1 m high, 8 m wide) 14 m ahead between
// them and the start, a hole in the yard's nav mesh; the level zones the copies are handed: the
// outer attack zone CombatOuter (4..36 m ahead), the inner CombatInner (6..34 m) and the patrol
// zone CombatPatrol (12..36 m), each across the yard. Distances from the area's start (x east, z
// ahead).
#pragma once

#include <array>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace enemycombat {

constexpr float kWallHalfWidth = 4.0f, kWallZ = 14.0f, kWallThickness = 0.3f, kWallHeight = 1.0f;
constexpr float kOuterZ0 = 4.0f, kOuterZ1 = 36.0f, kInnerZ0 = 6.0f, kInnerZ1 = 34.0f, kPatrolZ0 = 12.0f, kPatrolZ1 = 36.0f;

// The copies' spawn points: name, x east and z ahead of the start.
struct SpawnRow {
    const char* name;
    float east, ahead;
};
const std::vector<SpawnRow>& Spawns();

// The low wall as x0, z0, x1, z1 from the area's start.
std::vector<std::array<float, 4>> Walls();

void AddEnemyCombatYard(tools::ColMapData& map);
void AddEnemyCombatObjects(std::vector<tools::PakGameObj>& objects);

}  // namespace enemycombat
