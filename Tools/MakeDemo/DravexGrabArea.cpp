// The grab fight's area.
#include "Tools/MakeDemo/DravexGrabArea.h"

#include <cstring>

#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/BossDravex/Objects/DemoDravexController.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/DravexYard.h"

namespace dravexgrab {

namespace {

const arena::Area& GrabArea() { return arena::RequireArea("DravexGrab"); }

// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kFloorMask = 0xF7D7FFFFu;

uint32_t Bits(float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// A plain object marking a spot, `east` and `ahead` metres from the area's start.
tools::PakGameObj Spot(const char* name, const arena::Area& a, float east, float ahead) {
    tools::PakGameObj o;
    o.name = name;
    o.position[0] = a.startX + east;
    o.position[2] = a.startZ + ahead;
    return o;
}

}  // namespace

void AddDravexGrabYard(tools::ColMapData& map) {
    const arena::Area& a = GrabArea();
    const uint32_t ground = arena::YardMaterial(map, "DravexGrabGround", kFloorMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
    arena::YardBox(map, ground, a.minX, 0.0f, a.startZ + kWallZ, a.maxX, kWallHeight, a.startZ + kWallZ + 1.0f);
}

void AddDravexGrabBlocks(std::vector<tools::PakParamEntry>& entries) {
    // 200 hit points, fight kind 2; in every phase: close by the fists, the grab (twice as
    // likely), the scissor blade and the blades of fury; in the middle distance the charge (twice
    // as likely) or a walk; beyond, the charge. A charge lasts 3 s, turns to dizziness into a
    // protected hero within 3.5 m; an airborne hero beyond 6 m draws the web shot. Every attack
    // deals 10 in 3.5 m round the boss, the smash (7 and 8) 25.
    tools::DravexTuning t;
    t.uiGruntTableCRC = tools::PakCrc("DravexGrunts");
    t.uiVKGruntTableCRC = tools::PakCrc("DravexHeroGrunts");
    t.fChargeTime = 3.0f;
    t.fChargeDizzyDist = 3.5f;
    t.fAntiAirDist = 6.0f;
    for (uint32_t p = 0; p < 3; ++p) {
        t.lists[p][0] = {{3, 1.0f}, {4, 1.0f}, {5, 1.0f}, {9, 2.0f}, {14, 1.0f}, {15, 1.0f}};
        t.lists[p][1] = {{8, 2.0f}, {1, 1.0f}};
        t.lists[p][2] = t.lists[p][3] = {{8, 1.0f}};
    }
    for (uint32_t i = 0; i <= 18; ++i) t.attacks.push_back({i == 7 || i == 8 ? 25u : 10u, 4.5f});
    entries.push_back(arena::BlockEntry("DravexGrabTuning", tools::PakCrc("DravexGrabTuning"), tools::DravexTuningBlock(t)));
}

void AddDravexGrabObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    (void)classes;  // DemoDravex and DemoDravexController come with the boss yard
    const arena::Area& a = GrabArea();
    tools::PakGameObj boss = dravexyard::BossObject("DravexGrabBoss", a, "DemoDravex", kBossZ, tools::PakCrc("DravexGrabTuning"));
    // 3 m west of the way, facing the wall (+Z), away from the start.
    boss.position[0] -= kBossWest;
    for (auto& [offset, word] : boss.recordWords) {
        if (offset < 48 && offset % 16 < 12) word = Bits(offset / 16 == (offset % 16) / 4 ? 1.0f : 0.0f);
    }
    objects.push_back(boss);
    tools::ParamBlockBuilder ctrl(16);
    ctrl.U32(DemoDravexController::kOffBossCRC, tools::PakCrc("DravexGrabBoss"));
    objects.push_back(arena::AreaLogic("DravexGrabCtrl", a, "DemoDravexController", ctrl.Bytes(), 0.0f, -3.0f));
    const tools::PakGameObj zone = arena::Centred(arena::CrossZone("DravexGrabZone", a, kZoneZ0, kZoneZ1));
    objects.push_back(zone);
    objects.push_back(arena::HeroZoneTrigger("DravexGrabZoneTrigger", zone,
                                             {{tools::PakCrc("DravexGrabCtrl"), GameMessages::kAction_Activate, {0}},
                                              {tools::PakCrc(kBladesCueName), GameMessages::kAction_Activate, {}}},
                                             {}, true));
    // The blades of fury once in the run, whatever the draws: armed with the fight, it forces the
    // boss's next decision to them while the hero stands close by (the other decisions are drawn).
    tools::TriggerBlock blades;
    blades.name = kBladesCueName;
    blades.mode = DemoTrigger::kMode_Time;
    blades.param = tools::TriggerBlock::Seconds(kBladesCueSeconds);
    blades.activeAtLoad = false;
    blades.enterMessages = {{tools::PakCrc("DravexGrabBoss"), GameMessages::kMsg_DravexForceDecision, {kBladesDecision}}};
    objects.push_back(arena::AreaLogic(blades.name, a, "DemoTrigger", blades.Bytes(), kZoneZ0));
    // The blade template: inactive, in the area's corner, two primitives (the blade and its edge).
    tools::PakGameObj blade = arena::MeshModel("DravexBlade", a, "DravexBladeMesh", 25.0f, 0.0f, -3.0f);
    blade.crc = BaseDravex::kBladeTemplateCRC;
    blade.flags = 0;
    arena::AddBoxBody(blade, 0.12f, 1.0f, 0.04f, 1.0f);
    tools::ColVolume edge;
    edge.a = 0.02f, edge.b = 1.0f, edge.c = 0.06f;
    edge.local[13] = 1.0f;
    tools::AppendColVolume(blade.physic.volumeData, edge);
    blade.physic.volumeCount = blade.physic.volumeEntries = 2;
    objects.push_back(blade);
    // The spots: the stomp 6 m left of the boss's start (the boss faces +Z: left is west), the
    // grab and throw spots beside the wall.
    objects.push_back(Spot("StompSpot", a, -kBossWest - 6.0f, kBossZ));
    objects.push_back(Spot("GrabSpotA", a, -4.0f, kWallZ - 4.0f));
    objects.push_back(Spot("GrabSpotB", a, 4.0f, kWallZ - 8.0f));
    objects.push_back(Spot("ThrowSpot", a, 0.0f, kBossZ - 6.0f));
}

}  // namespace dravexgrab
