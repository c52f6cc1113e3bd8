// The yard of the enemies the hero punches.
#include "Tools/MakeDemo/EnemyHitsArea.h"

#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoSpawnPoint.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/VelkarEssenceLauncher.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/EnemySentryArea.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace enemyhits {

namespace {

const arena::Area& HitsArea() { return arena::RequireArea("EnemyHits"); }

// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kYardMask = 0xF7D7FFFFu;
constexpr const char* kTemplate = "HitsEnemy";
constexpr const char* kExtraData = "HitsEnemyExtra";
constexpr float kTemplateZ = 20.0f;

}  // namespace

void AddEnemyHitsYard(tools::ColMapData& map) {
    const arena::Area& a = HitsArea();
    const uint32_t ground = arena::YardMaterial(map, "EnemyHitsGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddEnemyHitsObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = HitsArea();
    classes.push_back(tools::LogicResource("VelkarEssenceLauncher"));
    // The template: never active itself, copied by the spawn points.
    tools::PakGameObj templ = enemysentry::EnemyObject(kTemplate, a, "DemoEnemy", kTemplateZ, tools::PakCrc(kExtraData));
    templ.position[0] = a.maxX - 2.0f;
    templ.flags = 0;
    objects.push_back(templ);
    struct Point {
        const char* name;
        float east, ahead;
    };
    for (const Point& p : {Point{"HitA", kHitAEast, kHitAZ}, Point{"HitB", kHitBEast, kHitBZ}}) {
        tools::ParamBlockBuilder block(DemoSpawnPoint::kOffTemplateType + 4);
        block.U32(DemoSpawnPoint::kOffTemplateCRC, tools::PakCrc(kTemplate));
        block.U32(DemoSpawnPoint::kOffTemplateType, DemoSpawnPoint::kDefaultType);
        tools::PakGameObj spawn = arena::AreaLogic(p.name, a, "DemoSpawnPoint", block.Bytes(), p.ahead, p.east);
        enemysentry::FaceStart(spawn);
        objects.push_back(spawn);
    }
    // The essence launcher and the orb it copies (an essence orb, inactive until copied).
    classes.push_back(tools::LogicResource("VelkarEssence"));
    objects.push_back(arena::AreaLogic("EssenceLauncher", a, "VelkarEssenceLauncher", {}, 0.0f, -4.0f));
    tools::PakGameObj orb = arena::WithLogic(arena::MeshModel("EssenceOrb", a, scenedemo::kEssenceOrbMesh, a.maxX - 1.0f - a.startX, 0.5f, kTemplateZ),
                                             "VelkarEssence", tools::ParamBlockBuilder(40).Bytes());
    orb.crc = VelkarEssenceLauncher::kOrbTemplateCRC;  // the launcher copies the orb template by this name
    orb.flags = 0;
    objects.push_back(orb);
}

void AddEssenceRecords(tools::ParamBlockBuilder& table) {
    // Class 1 gives three currency orbs of 1.
    const std::vector<size_t> rec = table.List(12, 1, 32);
    table.U32(rec[0] + 12, 1);
    table.U32(rec[0] + 16, 3);
    table.U32(rec[0] + 20, 1);
}

void AddEnemyHitsBlocks(std::vector<tools::PakParamEntry>& entries) {
    tools::ParamBlockBuilder extra(BaseEnemy::kOffExtraGeometry + 4);
    extra.U32(BaseEnemy::kOffExtraMaxHealth, kMaxHealth);
    extra.U32(BaseEnemy::kOffExtraWantedRow, BaseEnemy::kNoWantedRow);
    entries.push_back(arena::BlockEntry(kExtraData, tools::PakCrc(kExtraData), extra.Bytes()));
    // The enemies' essence records live in the game's one essence table (VelkarEssenceTable, with
    // the challenges' payouts): see AddEssenceRecords.
    // Action figures: index 2 unlocks 2 (the demo's), the others nothing.
    tools::ParamBlockBuilder figures(16);
    const std::vector<size_t> fig = figures.List(12, 3, 16);
    for (uint32_t i = 0; i < 3; ++i) figures.U32(fig[i] + 12, i == 2 ? 2 : BaseEnemy::kNoUnlock);
    entries.push_back(arena::BlockEntry("ActionFigureTable", BaseEnemy::kFigureTableCRC, figures.Bytes()));
}

}  // namespace enemyhits
