// The main boss fight's area.
#include "Tools/MakeDemo/DravexMainArea.h"

#include "GameAssets/GameLogic/BossDravex/Objects/DravexController.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/DravexYard.h"

namespace dravexmain {

namespace {

const arena::Area& MainArea() { return arena::RequireArea("DravexMain"); }

// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kFloorMask = 0xF7D7FFFFu;

// The controller's block: the boss, the stage-7 limit 20 s and stillness interval 3 s, the
// stage-5 duration 4 s; no goo spots, grab points or spawn points (the boss stays where it is
// placed), no action lists.
std::vector<uint8_t> ControllerBlock() {
    using DC = DravexController;
    tools::ParamBlockBuilder b(DC::kBlockSize);
    b.U32(DC::kOffLanding, 0xFFFFFFFFu);
    b.U32(DC::kOffBoss, tools::PakCrc("DravexMainBoss"));
    b.U32(DC::kOffStompSpot, 0xFFFFFFFFu);
    b.U32(DC::kOffCameraCue, 0xFFFFFFFFu);
    b.F32(DC::kOffStage7Limit, 20.0f);
    b.F32(DC::kOffStillInterval, 3.0f);
    b.F32(DC::kOffStage5Duration, 4.0f);
    return b.Bytes();
}

}  // namespace

void AddDravexMainYard(tools::ColMapData& map) {
    const arena::Area& a = MainArea();
    const uint32_t ground = arena::YardMaterial(map, "DravexMainGround", kFloorMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddDravexMainBlocks(std::vector<tools::PakParamEntry>& entries) {
    // 300 hit points, ratios 0.7, 0.5, -, 0.6, -, 0.4, regeneration to 0.9 (0.6 once weakened),
    // fight kind 1; every phase: Idle close by, Walk from 4 m, Run from 10 m. A walk lasts 60 s:
    // its time-out forces the web shot, whose clips this yard's boss does not have.
    tools::Dravex5Tuning tuning = tools::DemoDravex5Tuning();
    tuning.fWalkTime = 60.0f;
    for (const tools::NamedParamBlock& b : tools::Dravex5Blocks(tuning, "DravexMain")) {
        entries.push_back(arena::BlockEntry(b.name.c_str(), b.crc, b.bytes));
    }
}

void AddDravexMainObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"Dravex5", "DravexController"}) classes.push_back(tools::LogicResource(name));
    const arena::Area& a = MainArea();
    tools::PakGameObj boss = dravexyard::BossObject("DravexMainBoss", a, "Dravex5", kBossZ);
    boss.flags &= ~0x1u;  // inactive until stage 0 spawns it
    objects.push_back(boss);
    objects.push_back(arena::AreaLogic("DravexMainCtrl", a, "DravexController", ControllerBlock(), 0.0f, -3.0f));
    // The pad starts stage 0 once (the hero crosses it again when he backs off).
    objects.push_back(arena::Centred(arena::CrossZone("DravexMainStage0", a, kStage0Z0, kStage0Z1)));
    objects.push_back(arena::HeroZoneTrigger("DravexMainStage0Trigger", objects.back(),
                                             {{tools::PakCrc("DravexMainCtrl"), GameMessages::kAction_DravexStartStage, {0}}},
                                             {}, true));
}

}  // namespace dravexmain
