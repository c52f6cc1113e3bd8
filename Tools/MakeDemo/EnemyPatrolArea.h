// The patrol yard (area EnemyPatrol): the spawner PatrolSpawner at A with a spawn animation,
// activated when the hero is put at the yard's start (the zone PatrolStartZone),
// the patrol points A (-10, 20), B (10, 20; a 2 s wait), C (10, 32) on a platform 1.5 m high
// reached by a ramp east of it, D (-10, 32) whose edge drops back to A's level, the weights
// A -> B 1; B -> C 3, B -> A 1; C -> D 1; D -> A 1; and the wall PatrolWall 10 m ahead that
// hides the yard from the start until the hero walks east past its end at x 8. Distances from
// the area's start (x east, z ahead).
#pragma once

#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/Lib/navmeshwriter/NavMeshWriter.h"

namespace tools {
struct PakParamEntry;
}

namespace enemypatrol {

struct Point {
    const char* name;
    float east, ahead;
};
constexpr Point kPoints[] = {{"PatrolA", -10.0f, 20.0f}, {"PatrolB", 10.0f, 20.0f}, {"PatrolC", 10.0f, 32.0f},
                             {"PatrolD", -10.0f, 32.0f}};
constexpr float kPlatformHeight = 1.5f;
// The platform (x, z), the ramp up to it from the south (rising over z), the drop strip off its
// south edge near D.
constexpr float kPlatformX0 = -12.0f, kPlatformX1 = 12.0f, kPlatformZ0 = 28.0f, kPlatformZ1 = 34.0f;
constexpr float kRampX0 = 8.0f, kRampX1 = 12.0f, kRampZ0 = 22.0f;
constexpr float kDropX0 = -12.0f, kDropX1 = -8.0f, kDropZ0 = 27.0f;
constexpr float kWallZ = 10.0f, kWallEast = 8.0f, kWallHeight = 3.0f;
constexpr float kBWaitSeconds = 2.0f;

void AddEnemyPatrolYard(tools::ColMapData& map);
void AddEnemyPatrolObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The yard's nav mesh: the floor, the ramp, the platform and the drop (a group of movement type
// 3, which stepping up into is closed to), appended to the level's.
void AddEnemyPatrolNavMesh(tools::NavMeshData& d);

}  // namespace enemypatrol
