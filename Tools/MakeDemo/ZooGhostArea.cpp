// The enemy zoo's ghost yard.
#include "Tools/MakeDemo/ZooGhostArea.h"

#include <string>

#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/EnemySentryArea.h"
#include "Tools/MakeDemo/ZooArea.h"

namespace zooghost {

namespace {

constexpr const char* kGhost = "ZooGhostDouble";
constexpr float kGhostEast = 1.5f, kGhostAhead = 3.0f, kGhostWakes = 8.0f;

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
        // The ghost itself, placed and active, in its own look.
        const zoo::ZooYard ghostYard{y.area, "EnemyGhost", {}, {}, nullptr, nullptr, "Enemy_Ghost3150"};
        tools::PakGameObj ghost = zoo::EnemyTemplate(ghostYard, {kGhost, 23, kGhostEast});
        ghost.flags = enemysentry::EnemyObject(kGhost, a, "Enemy_Ghost3150", kGhostAhead).flags;
        ghost.position[2] = a.startZ + kGhostAhead;
        objects.push_back(ghost);
        tools::TriggerBlock wake;
        wake.name = "GhostStart";
        wake.mode = DemoTrigger::kMode_Time;
        wake.param = tools::TriggerBlock::Seconds(kGhostWakes);
        wake.enterMessages = {{tools::PakCrc(kGhost), GameMessages::kMsg_DecoyStart, {}}};
        objects.push_back(arena::AreaLogic(wake.name, a, "DemoTrigger", wake.Bytes(), 1.0f));
    }
}

}  // namespace zooghost
