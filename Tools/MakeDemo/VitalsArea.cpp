// The health demo.
#include "Tools/MakeDemo/VitalsArea.h"

#include <string>

#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/ArenaEffects.h"
#include "Tools/MakeDemo/HazardsArea.h"

namespace vitals {

namespace {

// Every query bit but the crawlable ones.
constexpr uint32_t kVitalsQueryMask = 0xFFD7FFFFu;
// Curve entries of the regen block: one per unlocked count.
constexpr uint32_t kVitalsCurveEntries = 4;

const arena::Area& VitalsAreaRect() { return arena::RequireArea("Vitals"); }

// A zone across the area from 1 m below the ground, 3.5 m high.
tools::PakGameObj VitalsZone(const std::string& name, float z0, float z1) {
    return arena::CrossZone(name, VitalsAreaRect(), z0, z1, -1.0f, 3.5f);
}

tools::PakGameObj VitalsLogic(const std::string& name, const std::string& className, const std::vector<uint8_t>& block,
                              float z) {
    return arena::AreaLogic(name, VitalsAreaRect(), className, block, z);
}

}  // namespace

void AddVitalsGround(tools::ColMapData& map) {
    const arena::Area& a = VitalsAreaRect();
    map.materials.push_back(tools::ColMapMaterial{tools::PakCrc("VitalsGround"), uint16_t(map.materials.size() + 1), 0,
                                                  kVitalsQueryMask, 0.6f, 0.0f, 0.0f});
    const uint32_t ground = uint32_t(map.materials.size() - 1);
    const uint32_t hot = hazardsarea::AddDamagingMaterial(map, "HotFloor", kVitalsQueryMask);
    auto box = [&map](uint32_t material, float z0, float z1) {
        const arena::Area& r = VitalsAreaRect();
        const float lo[3] = {r.minX, -0.5f, z0}, hi[3] = {r.maxX, 0.0f, z1};
        tools::AddColMapBox(map, lo, hi, material);
    };
    // The way in three pieces, so that HotFloor's strip is the only floor there.
    box(ground, a.minZ, a.startZ + kHotFloorZ0);
    box(hot, a.startZ + kHotFloorZ0, a.startZ + kHotFloorZ1);
    box(ground, a.startZ + kHotFloorZ1, a.maxZ);
}

std::vector<uint8_t> RegenBlock() {
    tools::ParamBlockBuilder b(20 + 4 * kVitalsCurveEntries);
    b.F32(12, kRegenDelay);
    b.U16(16, 4);  // the table right after the header, at 20
    b.U16(18, kVitalsCurveEntries);
    for (uint32_t i = 0; i < kVitalsCurveEntries; ++i) b.U32(20 + 4 * i, tools::PakCrc(kRegenCurveName));
    return b.Bytes();
}

void AddVitalsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"DamageSurfaceManager", "DoTManager", "DamageSurface"}) {
        classes.push_back(tools::LogicResource(name));
    }
    objects.push_back(VitalsLogic("DamageSurfaceManager", "DamageSurfaceManager", {}, 0.0f));
    objects.push_back(VitalsLogic("DoTManager", "DoTManager", {}, 0.0f));
    objects.push_back(arenafx::SparkEmitter("HotSpark"));
    // HotFloor's material burns: damage 5 every 0.5 s, lingering 0.2 s, sparks on the victim.
    objects.push_back(VitalsLogic("HotFloor", "DamageSurface",
                                  hazardsarea::OwnDamageSurfaceBlock(tools::PakCrc("HotFloor"), tools::PakCrc("Courtyard"), kHotDamage,
                                                                     kHotTick, kHotLinger, tools::PakCrc("HotSpark")),
                                  (kHotFloorZ0 + kHotFloorZ1) * 0.5f));
    // HitPad: one hit of type 0, damage 60.
    objects.push_back(VitalsZone("VitalsHitPad", kHitPadZ0, kHitPadZ1));
    tools::TriggerBlock t;
    t.name = "VitalsHitter";
    t.mode = DemoTrigger::kMode_Hitter;
    t.param = tools::PakCrc("VitalsHitPad");
    t.hitType = 0;
    t.hitEffect = 1;
    t.hitDamage = kHitPadDamage;
    t.hitDelay = 0.0f;
    objects.push_back(VitalsLogic("VitalsHitter", "DemoTrigger", t.Bytes(), kHitPadZ1));
}

}  // namespace vitals
