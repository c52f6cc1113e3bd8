// The level's nav mesh, one mesh per area.
#include "Tools/MakeDemo/ArenaNavMesh.h"

#include <cmath>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/CEOArenaArea.h"
#include "Tools/MakeDemo/EnemyCombatArea.h"
#include "Tools/MakeDemo/EnemyPathsArea.h"
#include "Tools/MakeDemo/EnemyPatrolArea.h"
#include "Tools/MakeDemo/EnemySentryArea.h"
#include "Tools/MakeDemo/HeroDrivenArea.h"

namespace arenanav {

const std::vector<AreaNavMesh>& AreaNavMeshes() {
    using namespace herodriven;
    static const std::vector<AreaNavMesh> rows = {
        // The autopilot's way: the floor up to the step; the low wall and the off-limit wall.
        {"HeroDriven",
         0.0f,
         {{-kLowWallHalfWidth, kLowWallZ, kLowWallHalfWidth, kLowWallZ + 0.5f},
          {kOffLimitX, -5.0f, kOffLimitX + 0.5f, 24.0f},
          {-20.0f, kStepZ, 20.0f, 60.0f}}},
        // The path-finding enemy's yard: the U-shaped wall.
        {"EnemyPaths", 0.0f, enemypaths::UWalls()},
        // The sentry's yard: the wall WatchWall west of the way.
        {"EnemySentry",
         0.0f,
         {{-enemysentry::kWallWest1, enemysentry::kWallZ, -enemysentry::kWallWest0, enemysentry::kWallZ + 0.5f}}},
        // The idle enemy's yard: a flat floor.
        {"EnemyIdle", 0.0f, {}},
        // The group fight's yard: the low wall.
        {"EnemyCombat", 0.0f, enemycombat::Walls()},
        // The arena of waves: a flat floor.
        {"EnemyArena", 0.0f, {}},
        // The scripted group attack's yard: a flat floor.
        {"EnemyPattern", 0.0f, {}},
        // The zoo's yards: flat floors.
        {"ZooGunner", 0.0f, {}},
        {"ZooRanger", 0.0f, {}},
        {"ZooStunner", 0.0f, {}},
        {"ZooDuskfell", 0.0f, {}},
        {"ZooGrabber", 0.0f, {}},
        // The CEO's arena: the room's walls.
        {"CEOArena", 0.0f, ceoarena::RoomWalls()},
        // The creatures' yard: the perch pillars.
        {"ZooCreatures", 0.0f, {{-6.5f, 17.5f, -5.5f, 18.5f}, {5.5f, 17.5f, 6.5f, 18.5f}}},
        // The tendril boss's electrocution stage: a flat floor (its walk and its teleport).
        {"TharnS15", 0.0f, {}},
        // The club bearer's yard: a flat floor.
        {"ZooBasher", 0.0f, {}},
    };
    return rows;
}

tools::NavMeshData ArenaNavMesh() {
    tools::NavMeshData d;
    for (const AreaNavMesh& row : AreaNavMeshes()) {
        const arena::Area* a = arena::FindArea(row.area);
        if (a == nullptr) continue;
        tools::NavMeshMeshData m;
        m.crc = tools::PakCrc(row.area);
        // Cells inside the area's side walls (0.5 m thick).
        const float x0 = a->minX + 0.5f, x1 = a->maxX - 0.5f, z0 = a->minZ, z1 = a->maxZ;
        const int cx = int(std::floor(x1 - x0)), cz = int(std::floor(z1 - z0));
        for (int j = 0; j < cz; ++j) {
            for (int i = 0; i < cx; ++i) {
                const float xa = x0 + float(i), za = z0 + float(j);
                bool hole = false;
                for (const auto& h : row.holes) {
                    const float hx0 = a->startX + h[0], hz0 = a->startZ + h[1], hx1 = a->startX + h[2], hz1 = a->startZ + h[3];
                    hole = hole || (xa < hx1 && xa + 1.0f > hx0 && za < hz1 && za + 1.0f > hz0);
                }
                if (!hole) tools::NavAddGrid(m, xa, row.y, za, 1, 1, 1.0f, 0xFFFFFFFFu);
            }
        }
        tools::NavLinkNeighbours(m);
        d.meshes.push_back(std::move(m));
    }
    // Areas with ground other than a floor add their meshes after the rows.
    enemypatrol::AddEnemyPatrolNavMesh(d);
    return d;
}

}  // namespace arenanav
