// The idle enemy yard.
#include "Tools/MakeDemo/EnemyIdleArea.h"

#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoSpawnPoint.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/EnemySentryArea.h"

namespace enemyidle {

namespace {

const arena::Area& IdleArea() { return arena::RequireArea("EnemyIdle"); }

// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kYardMask = 0xF7D7FFFFu;

}  // namespace

void AddEnemyIdleYard(tools::ColMapData& map) {
    const arena::Area& a = IdleArea();
    const uint32_t ground = arena::YardMaterial(map, "EnemyIdleGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddEnemyIdleObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"DemoEnemy", "DemoSpawnPoint", "BaseEnemiesInitializer", "BaseEnemiesControl"}) {
        classes.push_back(tools::LogicResource(name));
    }
    // The template: never active itself, copied by the spawn point.
    tools::PakGameObj templ = enemysentry::EnemyObject("DemoEnemy", IdleArea(), "DemoEnemy", kTemplateZ);
    templ.flags = 0;
    objects.push_back(templ);
    tools::ParamBlockBuilder block(DemoSpawnPoint::kOffTemplateType + 4);
    block.U32(DemoSpawnPoint::kOffTemplateCRC, tools::PakCrc("DemoEnemy"));
    block.U32(DemoSpawnPoint::kOffTemplateType, DemoSpawnPoint::kDefaultType);
    tools::PakGameObj spawn = arena::AreaLogic("IdleSpawn", IdleArea(), "DemoSpawnPoint", block.Bytes(), kSpawnZ);
    enemysentry::FaceStart(spawn);
    objects.push_back(spawn);
    // The level's enemy set-up: the initializer (gone once it has run) and the enemies control.
    objects.push_back(arena::AreaLogic("EnemiesInitializer", IdleArea(), "BaseEnemiesInitializer", {}, 0.0f, -2.0f));
    objects.push_back(arena::AreaLogic("EnemiesControl", IdleArea(), "BaseEnemiesControl", {}, 0.0f, -2.0f));
}

}  // namespace enemyidle
