// The idle enemy yard.
#include "Tools/MakeDemo/EnemyIdleArea.h"

#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoSpawnPoint.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/EnemySentryArea.h"
#include "Tools/MakeDemo/ZooArea.h"

namespace enemyidle {

namespace {

const arena::Area& IdleArea() { return arena::RequireArea("EnemyIdle"); }

// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kYardMask = 0xF7D7FFFFu;
constexpr const char* kExtraData = "AndroidExtra";
// The stand-in template the combat and paths yards still copy, and its extra data.
constexpr const char* kStandIn = "DemoEnemy";
constexpr const char* kStandInExtra = "DemoEnemyExtra";
constexpr uint32_t kMaxHealth = 100;

// Extra data: maximum health 100, no wanted row, and the geometry array of two looks.
tools::PakParamEntry ExtraEntry(const char* name, const char* look, const char* other) {
    tools::ParamBlockBuilder extra(BaseEnemy::kOffExtraGeometry + 4);
    extra.U32(BaseEnemy::kOffExtraMaxHealth, kMaxHealth);
    extra.U32(BaseEnemy::kOffExtraWantedRow, BaseEnemy::kNoWantedRow);
    const std::vector<size_t> looks = extra.List(BaseEnemy::kOffExtraGeometry, 2, 16);
    extra.U32(looks[0] + 12, tools::PakCrc(look));
    extra.U32(looks[1] + 12, tools::PakCrc(other));
    tools::PakParamEntry e;
    e.header.name = name;
    e.header.crc = tools::PakCrc(name);
    e.blocks.push_back({e.header.crc, tools::PakParamBlock::Blob(extra.Bytes())});
    return e;
}

}  // namespace

void AddEnemyIdleYard(tools::ColMapData& map) {
    const arena::Area& a = IdleArea();
    const uint32_t ground = arena::YardMaterial(map, "EnemyIdleGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddEnemyIdleObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"EnemyHuman", "DemoEnemy", "DemoSpawnPoint", "BaseEnemiesInitializer", "BaseEnemiesControl"}) {
        classes.push_back(tools::LogicResource(name));
    }
    // The template: never active itself, copied by the spawn point.
    // Its extra data names the second look it may take, which loads with it.
    tools::PakGameObj templ = zoo::HumanTemplate(kTemplate, IdleArea(), kAndroidClass, "EnemyAndroid", kTemplateZ,
                                                 tools::PakCrc(kExtraData));
    templ.refResources.push_back({3, tools::PakCrc("EnemyPaleMesh")});
    objects.push_back(templ);
    tools::PakGameObj standIn =
        enemysentry::EnemyObject(kStandIn, IdleArea(), kStandIn, kTemplateZ + 1.0f, tools::PakCrc(kStandInExtra));
    standIn.flags = 0;
    standIn.refResources.push_back({3, tools::PakCrc("EnemyPaleMesh")});
    objects.push_back(standIn);
    tools::ParamBlockBuilder block(DemoSpawnPoint::kOffTemplateType + 4);
    block.U32(DemoSpawnPoint::kOffTemplateCRC, tools::PakCrc(kTemplate));
    block.U32(DemoSpawnPoint::kOffTemplateType, DemoSpawnPoint::kDefaultType);
    tools::PakGameObj spawn = arena::AreaLogic("IdleSpawn", IdleArea(), "DemoSpawnPoint", block.Bytes(), kSpawnZ);
    enemysentry::FaceStart(spawn);
    objects.push_back(spawn);
    // The level's enemy set-up: the initializer (gone once it has run) and the enemies control.
    objects.push_back(arena::AreaLogic("EnemiesInitializer", IdleArea(), "BaseEnemiesInitializer", {}, 0.0f, -2.0f));
    objects.push_back(arena::AreaLogic("EnemiesControl", IdleArea(), "BaseEnemiesControl", {}, 0.0f, -2.0f));
}

void AddEnemyIdleBlocks(std::vector<tools::PakParamEntry>& entries) {
    entries.push_back(ExtraEntry(kExtraData, "EnemyAndroidMesh", "EnemyPaleMesh"));
    entries.push_back(ExtraEntry(kStandInExtra, "EnemyMesh", "EnemyPaleMesh"));
}

}  // namespace enemyidle
