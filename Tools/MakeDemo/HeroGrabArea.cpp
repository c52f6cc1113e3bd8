// The game ROM's grab yard and the hero's web-action tuning.
#include "Tools/MakeDemo/HeroGrabArea.h"

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace herograb {

namespace {

const arena::Area& GrabArea() { return arena::RequireArea("HeroGrab"); }

tools::PakGameObj GrabLogic(tools::PakGameObj o, const char* className, const std::vector<uint8_t>& block,
                            uint32_t id) {
    o.hasLogic = true;
    o.logic.className = className;
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = {id, tools::PakParamBlock::Blob(block)};
    return o;
}

}  // namespace

void AddHeroGrabYard(tools::ColMapData& map) {
    const arena::Area& a = GrabArea();
    // Every query bit but the web's reach and the crawlable ones (0x280000): a flat yard.
    map.materials.push_back(tools::ColMapMaterial{tools::PakCrc("HeroGrabGround"), uint16_t(map.materials.size() + 1),
                                                  0, 0xF7D7FFFFu, 0.6f, 0.0f, 0.0f});
    const uint32_t material = uint32_t(map.materials.size() - 1);
    const float lo[3] = {a.minX, -0.5f, a.minZ}, hi[3] = {a.maxX, 0.0f, a.maxZ};
    tools::AddColMapBox(map, lo, hi, material);
}

void AddHeroGrabObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = GrabArea();
    classes.push_back(tools::LogicResource("DemoThrowable"));
    classes.push_back(tools::LogicResource("DemoCombatDummy"));
    // The swing point the web climb hangs from (a marker: the climb needs only a point outside
    // every no-swing zone).
    objects.push_back(scenedemo::CrateModel("GrabSwingPoint", a.startX, kSwingPointHeight, a.startZ + kSwingPointZ));
    tools::ParamBlockBuilder crate(16);
    crate.F32(12, kCrateMass);
    objects.push_back(GrabLogic(scenedemo::PhysicCrateModel("GrabCrate", a.startX, 0.5f, a.startZ + kCrateZ),
                                "DemoThrowable", crate.Bytes(), 0xFFFFFFFFu));
    // The throw target: a training dummy (an enemy stand-in, a target of the web throw).
    tools::ParamBlockBuilder dummy(20);
    dummy.U32(12, 100);
    dummy.U32(16, 4);
    objects.push_back(GrabLogic(scenedemo::CrateModel("GrabDummy", a.startX, 0.5f, a.startZ + kDummyZ), "DemoCombatDummy",
                                dummy.Bytes(), 0xFFFFFFFFu));
}

const std::vector<std::pair<uint32_t, float>>& HeroGrabTuning() {
    // Kick launch speeds 12 to 20, grab blend distances 4 to 12, throw search 30° within 25 m,
    // aerial throw speeds 15 to 25.
    static const std::vector<std::pair<uint32_t, float>> words = {
        {0x0C, 12.0f}, {0x10, 20.0f}, {0x14, 4.0f}, {0x18, 12.0f}, {0x1C, 30.0f}, {0x20, 25.0f}, {0x44, 15.0f}, {0x48, 25.0f},
    };
    return words;
}

}  // namespace herograb
