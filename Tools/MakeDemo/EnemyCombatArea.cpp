// The group fight's yard.
#include "Tools/MakeDemo/EnemyCombatArea.h"

#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoSpawnPoint.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace enemycombat {

namespace {

// Builds the yard in two passes, collision and game objects, both placed from the same area
// record. The collision pass lays a ground slab and raises a box for each wall rectangle; the
// object pass adds the zones, then a spawn point for each row. Spawn points refer to the template
// and zones by name CRC alone, so a name changed here must change in both places.
const arena::Area& CombatArea() { return arena::RequireArea("EnemyCombat"); }

// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kYardMask = 0xF7D7FFFFu;
constexpr float kZoneHeight = 4.0f;

}  // namespace

const std::vector<SpawnRow>& Spawns() {
    static const std::vector<SpawnRow> rows = {{"CombatWest", -6.0f, 18.0f}, {"CombatMiddle", 0.0f, 20.0f}, {"CombatEast", 6.0f, 18.0f}};
    return rows;
}

std::vector<std::array<float, 4>> Walls() { return {{-kWallHalfWidth, kWallZ, kWallHalfWidth, kWallZ + kWallThickness}}; }

void AddEnemyCombatYard(tools::ColMapData& map) {
    const arena::Area& a = CombatArea();
    const uint32_t ground = arena::YardMaterial(map, "EnemyCombatGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
    // Wall rectangles are offsets from the start, unlike the ground's bounds: this one spans
    // startZ + 14 to startZ + 14.3.
    for (const auto& w : Walls()) {
        arena::YardBox(map, ground, a.startX + w[0], 0.0f, a.startZ + w[1], a.startX + w[2], kWallHeight, a.startZ + w[3]);
    }
}

void AddEnemyCombatObjects(std::vector<tools::PakGameObj>& objects) {
    const arena::Area& a = CombatArea();
    objects.push_back(arena::CrossZone("CombatOuter", a, kOuterZ0, kOuterZ1, 0.0f, kZoneHeight));
    objects.push_back(arena::CrossZone("CombatInner", a, kInnerZ0, kInnerZ1, 0.0f, kZoneHeight));
    objects.push_back(arena::CrossZone("CombatPatrol", a, kPatrolZ0, kPatrolZ1, 0.0f, kZoneHeight));
    // Each spawn point copies the idle yard's enemy template facing +Z (away from the start) and
    // hands it the three zones.
    for (const SpawnRow& s : Spawns()) {
        // The size leaves room for three 4-byte zone CRCs at the block's end.
        tools::ParamBlockBuilder block(DemoSpawnPoint::kOffZoneCRCs + 12);
        block.U32(DemoSpawnPoint::kOffTemplateCRC, tools::PakCrc("DemoEnemy"));
        block.U32(DemoSpawnPoint::kOffTemplateType, DemoSpawnPoint::kDefaultType);
        // The slots run inner, outer, patrol, not the order the zones were added in.
        block.U32(DemoSpawnPoint::kOffZoneCRCs, tools::PakCrc("CombatInner"));
        block.U32(DemoSpawnPoint::kOffZoneCRCs + 4, tools::PakCrc("CombatOuter"));
        block.U32(DemoSpawnPoint::kOffZoneCRCs + 8, tools::PakCrc("CombatPatrol"));
        // Ahead comes before east here, the reverse of SpawnRow; swapped, CombatWest would land 6
        // m behind the start and 18 m east.
        objects.push_back(arena::AreaLogic(s.name, a, "DemoSpawnPoint", block.Bytes(), s.ahead, s.east));
    }
}

}  // namespace enemycombat
