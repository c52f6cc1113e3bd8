// The enemy zoo's ghost yard.
#include "Tools/MakeDemo/ZooGhostArea.h"

#include <string>

#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoSpawnPoint.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/EnemySentryArea.h"
#include "Tools/MakeDemo/ZooArea.h"

namespace zooghost {

namespace {

constexpr const char* kGhost = "ZooGhostDouble";
constexpr const char* kGhostSpawn = "ZooGhostDoubleSpawn";
constexpr float kGhostEast = 1.5f, kGhostAhead = 3.0f;
// The hero wakes the ghost by stepping 3 to 5 m ahead of the start.
constexpr const char* kGhostWakeZone = "ZooGhostWake";
constexpr float kGhostWakeZ0 = 3.0f, kGhostWakeZ1 = 5.0f;

const std::vector<zoo::ZooYard>& Yards() {
    static const std::vector<zoo::ZooYard> yards = {
        {"ZooGhost", "EnemyStunner", {{"ZooGhostFoeA", 24, -3.0f}, {"ZooGhostFoeB", 24, 3.0f}}, {3}, nullptr},
    };
    return yards;
}

}  // namespace

void AddGhostYards(tools::ColMapData& map) {
    for (const zoo::ZooYard& y : Yards()) zoo::AddYardFloor(map, y);
}

void AddGhostBlocks(std::vector<tools::PakParamEntry>& entries) {
    for (const zoo::ZooYard& y : Yards()) zoo::AddYardBlock(entries, y);
}

void AddGhostObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    classes.push_back(tools::LogicResource("Enemy_Ghost3150"));
    for (const zoo::ZooYard& y : Yards()) {
        const arena::Area& a = arena::RequireArea(y.area);
        zoo::AddYardObjects(objects, y);
        // The ghost, in its own look: a template and the spawn point that copies it beside the
        // hero (a named enemy is a template) and hands its copy the start.
        const zoo::ZooYard ghostYard{y.area, "EnemyGhost", {}, {}, nullptr, nullptr, "Enemy_Ghost3150"};
        objects.push_back(zoo::EnemyTemplate(ghostYard, {kGhost, 23, kGhostEast}));
        // Its own pattern: the five-blow combo (order 7) over and over once it fights.
        const zoo::ZooYard ghostOrders{y.area, "EnemyGhost", {{kGhost, 23, kGhostEast, {7}}}, {7}, nullptr};
        objects.push_back(arena::AreaLogic("ZooGhostDoublePatterns", a, "PatternLoader", zoo::LoaderBlock(ghostOrders, false), 1.0f, -8.0f));
        tools::ParamBlockBuilder block(DemoSpawnPoint::kOffCopyOnRelay + 4);
        block.U32(DemoSpawnPoint::kOffTemplateCRC, tools::PakCrc(kGhost));
        block.U32(DemoSpawnPoint::kOffTemplateType, DemoSpawnPoint::kDefaultType);
        for (uint32_t k = 0; k < 3; ++k) block.U32(DemoSpawnPoint::kOffZoneCRCs + 4 * k, 0xFFFFFFFFu);
        block.U32(DemoSpawnPoint::kOffSpawnRecord, 0);
        block.U32(DemoSpawnPoint::kOffSpawnTarget, 0xFFFFFFFFu);
        block.U32(DemoSpawnPoint::kOffCopyOnRelay, 1);
        tools::PakGameObj spawn = arena::AreaLogic(kGhostSpawn, a, "DemoSpawnPoint", block.Bytes(), kGhostAhead, kGhostEast);
        enemysentry::FaceStart(spawn);
        objects.push_back(spawn);
        tools::TriggerBlock wake;
        wake.name = "GhostStart";
        // Woken where only this yard's script walks the hero (a time trigger would wake it in
        // every run of the level).
        objects.push_back(arena::Centred(arena::CrossZone(kGhostWakeZone, a, kGhostWakeZ0, kGhostWakeZ1)));
        wake.mode = DemoTrigger::kMode_Zone;
        wake.param = tools::PakCrc(kGhostWakeZone);
        wake.enterMessages = {{tools::PakCrc(kGhostSpawn), GameMessages::kMsg_DecoyStart, {}}};
        objects.push_back(arena::AreaLogic(wake.name, a, "DemoTrigger", wake.Bytes(), 1.0f));
    }
}

}  // namespace zooghost
