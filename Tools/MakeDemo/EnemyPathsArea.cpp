// The path-finding enemy's yard.
#include "Tools/MakeDemo/EnemyPathsArea.h"

#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoSpawnPoint.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/EnemySentryArea.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace enemypaths {

namespace {

const arena::Area& PathsArea() { return arena::RequireArea("EnemyPaths"); }

// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kYardMask = 0xF7D7FFFFu;

}  // namespace

std::vector<std::array<float, 4>> UWalls() {
    const float w = kInsideHalfWidth, t = kWallThickness;
    return {{-w - t, kInsideZ0 - t, -w, kInsideZ1},
            {w, kInsideZ0 - t, w + t, kInsideZ1},
            {-w - t, kInsideZ0 - t, w + t, kInsideZ0}};
}

void AddEnemyPathsYard(tools::ColMapData& map) {
    const arena::Area& a = PathsArea();
    const uint32_t ground = arena::YardMaterial(map, "EnemyPathsGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
    for (const auto& w : UWalls()) {
        arena::YardBox(map, ground, a.startX + w[0], 0.0f, a.startZ + w[1], a.startX + w[2], kWallHeight, a.startZ + w[3]);
    }
}

void AddEnemyPathsObjects(std::vector<tools::PakGameObj>& objects) {
    const arena::Area& a = PathsArea();
    // PathSpawn copies the idle yard's enemy template inside the U, facing the start.
    tools::ParamBlockBuilder block(DemoSpawnPoint::kOffTemplateType + 4);
    block.U32(DemoSpawnPoint::kOffTemplateCRC, tools::PakCrc("DemoEnemy"));
    block.U32(DemoSpawnPoint::kOffTemplateType, DemoSpawnPoint::kDefaultType);
    tools::PakGameObj spawn = arena::AreaLogic("PathSpawn", a, "DemoSpawnPoint", block.Bytes(), kSpawnZ);
    enemysentry::FaceStart(spawn);
    objects.push_back(spawn);
    tools::PakGameObj goal;
    goal.name = "PathGoal";
    goal.position[0] = a.startX;
    goal.position[2] = a.startZ + kGoalZ;
    objects.push_back(goal);
    // PathPad: the enemy walks to PathGoal (the action goes to the spawn point, which passes it on).
    // PathCrate: a crate of mass 2 west of the U's mouth, registered as a path block; its shared
    // lock makes the west way round dearer than the east.
    tools::ParamBlockBuilder crate(20);
    crate.F32(12, kCrateMass);
    crate.U32(16, 1);
    objects.push_back(arena::WithLogic(scenedemo::PhysicCrateModel("PathCrate", a.startX + kCrateX, 0.5f, a.startZ + kCrateZ),
                                       "DemoThrowable", crate.Bytes()));
    arena::AddPadTrigger(objects, "PathPad", a, kPadZ0, kPadZ1, tools::PakCrc("PathSpawn"), kAction_DemoWalkTo,
                         tools::PakCrc("PathGoal"));
}

}  // namespace enemypaths
