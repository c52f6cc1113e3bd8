// The patrol yard.
#include "Tools/MakeDemo/EnemyPatrolArea.h"

#include <cmath>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/PatrolPoint.h"
#include "GameAssets/GameLogic/BaseEnemies/Spawner/Spawner.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/EnemySentryArea.h"

namespace enemypatrol {

namespace {

const arena::Area& PatrolArea() { return arena::RequireArea("EnemyPatrol"); }

// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kYardMask = 0xF7D7FFFFu;
constexpr uint32_t kNoCRC = 0xFFFFFFFFu;
constexpr uint32_t kDropMoveType = 3;
// The spawn animation of 1 s.
constexpr const char* kSpawnCue = "EnemySpawnRise";

struct Link {
    const char* to;
    uint32_t weight;
};

std::vector<uint8_t> PointBlock(const std::vector<Link>& next, uint32_t eventType, float duration) {
    tools::ParamBlockBuilder b(PatrolPoint::kParamEnd);
    b.F32(PatrolPoint::kOffEventDuration, duration);
    b.U32(PatrolPoint::kOffEventType, eventType);
    b.U32(PatrolPoint::kOffMoveMode, 2);
    const std::vector<size_t> e = b.List(PatrolPoint::kOffNextPoints, uint32_t(next.size()), PatrolPoint::kElementBytes);
    for (size_t i = 0; i < next.size(); ++i) {
        b.U32(e[i] + PatrolPoint::kElementFirst, tools::PakCrc(next[i].to));
        b.U32(e[i] + PatrolPoint::kElementSecond, next[i].weight);
    }
    return b.Bytes();
}

}  // namespace

void AddEnemyPatrolYard(tools::ColMapData& map) {
    const arena::Area& a = PatrolArea();
    const float ox = a.startX, oz = a.startZ;
    const uint32_t ground = arena::YardMaterial(map, "EnemyPatrolGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
    // The platform, and the ramp up to it.
    arena::YardBox(map, ground, ox + kPlatformX0, 0.0f, oz + kPlatformZ0, ox + kPlatformX1, kPlatformHeight, oz + kPlatformZ1);
    const float p0[3] = {ox + kRampX0, 0.0f, oz + kRampZ0}, p1[3] = {ox + kRampX1, 0.0f, oz + kRampZ0};
    const float p2[3] = {ox + kRampX1, kPlatformHeight, oz + kPlatformZ0}, p3[3] = {ox + kRampX0, kPlatformHeight, oz + kPlatformZ0};
    arena::UpTri(map, ground, p0, p1, p2);
    arena::UpTri(map, ground, p0, p2, p3);
    const uint32_t wall = arena::YardMaterial(map, "PatrolWall", kYardMask);
    arena::YardBox(map, wall, a.minX, 0.0f, oz + kWallZ, ox + kWallEast, kWallHeight, oz + kWallZ + 0.5f);
}

void AddEnemyPatrolObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = PatrolArea();
    classes.push_back(tools::LogicResource("PatrolPoint"));
    // The spawner at A: class 1, its first patrol point A, the spawn animation.
    tools::ParamBlockBuilder s(Spawner::kParamEnd);
    for (const uint32_t at : {Spawner::kOffTarget, Spawner::kOffPreSpawnAnim, Spawner::kOffCarrier, Spawner::kOffPatrolZone,
                              Spawner::kOffAttackZone}) {
        s.U32(at, kNoCRC);
    }
    s.U32(Spawner::kOffSpawnAnim, tools::PakCrc(kSpawnCue));
    s.U32(Spawner::kOffFirstPatrolPoint, tools::PakCrc("PatrolA"));
    s.U32(Spawner::kOffClass, 1);
    tools::PakGameObj spawner = arena::AreaLogic("PatrolSpawner", a, "Spawner", s.Bytes(), kPoints[0].ahead, kPoints[0].east);
    enemysentry::FaceStart(spawner);
    objects.push_back(spawner);
    // Activated when the hero is put at the yard's start (its run only).
    objects.push_back(arena::Centred(arena::CrossZone("PatrolStartZone", a, -4.0f, 4.0f)));
    objects.push_back(arena::HeroZoneTrigger("PatrolStart", objects.back(),
                                             {{tools::PakCrc("PatrolSpawner"), kAction_ActivateSpawner, {}}}, {}, true));
    // The points.
    const std::vector<uint8_t> blocks[4] = {
        PointBlock({{"PatrolB", 1}}, 0, 0.0f),
        PointBlock({{"PatrolC", 3}, {"PatrolA", 0}}, 1, kBWaitSeconds),
        PointBlock({{"PatrolD", 1}}, 0, 0.0f),
        PointBlock({{"PatrolA", 1}}, 0, 0.0f),
    };
    for (int i = 0; i < 4; ++i) {
        const float up = (i == 2 || i == 3) ? kPlatformHeight : 0.0f;
        objects.push_back(arena::AreaLogic(kPoints[i].name, a, "PatrolPoint", blocks[i], kPoints[i].ahead, kPoints[i].east, up));
    }
}

void AddEnemyPatrolNavMesh(tools::NavMeshData& d) {
    const arena::Area* a = arena::FindArea("EnemyPatrol");
    if (a == nullptr) return;
    const float ox = a->startX, oz = a->startZ;
    // The drop's group: 16 bytes of group data, the movement type in the fourth word.
    const uint32_t group = uint32_t(d.groupCRCs.size());
    d.groupCRCs.push_back(BUCRCGenerate("PatrolDrop"));
    d.groupParams = true;
    tools::NavGroupParam param;
    param.crc = d.groupCRCs.back();
    param.value = kDropMoveType;
    param.blob = {16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(kDropMoveType), 0, 0, 0};
    d.params.push_back(param);
    tools::NavMeshMeshData m;
    m.crc = tools::PakCrc("EnemyPatrol");
    // The floor in 1 m cells south of the drop strip, without the ramp's foot or the wall.
    // (cells on whole metres from the start, so that their edges meet the ramp's and the strip's)
    const float x0 = ox + std::ceil(a->minX + 0.5f - ox), x1 = ox + std::floor(a->maxX - 0.5f - ox);
    for (float z = a->minZ; z < oz + kDropZ0 - 0.01f; z += 1.0f) {
        for (float x = x0; x < x1 - 0.01f; x += 1.0f) {
            const float rx = x - ox, rz = z - oz;
            const bool ramp = rx + 1.0f > kRampX0 && rx < kRampX1 && rz + 1.0f > kRampZ0;
            const bool wall = rx < kWallEast && rz + 1.0f > kWallZ && rz < kWallZ + 0.5f;
            if (!ramp && !wall) tools::NavAddGrid(m, x, 0.0f, z, 1, 1, 1.0f, 0xFFFFFFFFu);
        }
    }
    // The ramp: rising from its foot to the platform.
    for (float z = oz + kRampZ0; z < oz + kPlatformZ0 - 0.01f; z += 1.0f) {
        const float ya = kPlatformHeight * (z - oz - kRampZ0) / (kPlatformZ0 - kRampZ0);
        const float yb = kPlatformHeight * (z + 1.0f - oz - kRampZ0) / (kPlatformZ0 - kRampZ0);
        for (float x = ox + kRampX0; x < ox + kRampX1 - 0.01f; x += 1.0f) {
            const float p0[3] = {x, ya, z}, p1[3] = {x + 1.0f, ya, z}, p2[3] = {x + 1.0f, yb, z + 1.0f}, p3[3] = {x, yb, z + 1.0f};
            tools::NavAddQuad(m, p0, p1, p2, p3, 0xFFFFFFFFu);
        }
    }
    // The platform, and the drop strip at its height off its south edge.
    tools::NavAddGrid(m, ox + kPlatformX0, kPlatformHeight, oz + kPlatformZ0, uint32_t(kPlatformX1 - kPlatformX0),
                      uint32_t(kPlatformZ1 - kPlatformZ0), 1.0f, 0xFFFFFFFFu);
    tools::NavAddGrid(m, ox + kDropX0, kPlatformHeight, oz + kDropZ0, uint32_t(kDropX1 - kDropX0), 1, 1.0f, group);
    tools::NavLinkNeighbours(m);
    d.meshes.push_back(std::move(m));
}

}  // namespace enemypatrol
