// The hero's combat demo.
#include "Tools/MakeDemo/HeroCombatArea.h"

#include <string>

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaEffects.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace herocombatarea {

namespace {

const arena::Area& CombatArea() { return arena::RequireArea("HeroCombat"); }

tools::PakGameObj Dummy(const std::string& name, float ahead, float up, uint32_t health) {
    const arena::Area& a = CombatArea();
    return CombatDummyAt(name, a.startX, up, a.startZ + ahead, health);
}

}  // namespace

tools::PakGameObj CombatDummyAt(const std::string& name, float x, float up, float z, uint32_t health, uint32_t objFlags) {
    tools::PakGameObj o = scenedemo::PhysicCrateModel(name, x, up + 0.5f, z);
    o.physic.bodyFlags = 0;
    // The thuds' samples load with the dummy.
    o.refResources.push_back({12, tools::PakCrc("DemoThud")});
    o.refResources.push_back({12, tools::PakCrc("DemoThudHeavy")});
    o.physic.volumeData.clear();
    tools::ColVolume capsule;
    capsule.type = 1;
    capsule.a = 0.3f;
    capsule.b = 0.6f;
    capsule.local[13] = 0.4f;  // from the ground up 1.8 m (the crate's centre 0.5 m up)
    capsule.objFlags = objFlags;
    tools::AppendColVolume(o.physic.volumeData, capsule);
    tools::ParamBlockBuilder block(20);
    block.U32(12, health);
    block.U32(16, 4);
    o.hasLogic = true;
    o.logic.className = "DemoCombatDummy";
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(block.Bytes())};
    return o;
}

void AddHeroCombatGround(tools::ColMapData& map) {
    const arena::Area& a = CombatArea();
    const uint32_t ground = arena::YardMaterial(map, "HeroCombatGround", 0xFFFFFFFFu);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
    // The platform, as wide as the ramp's top and the way's middle together.
    const float x = a.startX, z = a.startZ;
    arena::YardBox(map, ground, x + kRampX0, 0.0f, z + kPlatformZ0, x + kPlatformHalfWidth, kPlatformHeight, z + kPlatformZ1);
    // The ramp up to its near edge.
    const float p0[3] = {x + kRampX0, 0.0f, z + kRampZ0}, p1[3] = {x + kRampX1, 0.0f, z + kRampZ0};
    const float p2[3] = {x + kRampX1, kPlatformHeight, z + kPlatformZ0}, p3[3] = {x + kRampX0, kPlatformHeight, z + kPlatformZ0};
    arena::UpTri(map, ground, p0, p1, p2);
    arena::UpTri(map, ground, p0, p2, p3);
}

void AddHeroCombatObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    classes.push_back(tools::LogicResource("DemoCombatDummy"));
    objects.push_back(Dummy("DummyA", kDummyAZ, 0.0f, kDummyAHealth));
    objects.push_back(Dummy("DummyB", kDummyBZ, 0.0f, kDummyBHealth));
    objects.push_back(Dummy("DummyC", kDummyCZ, 0.0f, 100));
    // The hero's hit effect on them (its effects block names it): a short burst of sparks.
    objects.push_back(arenafx::SparkEmitter("ComboSpark"));
}

}  // namespace herocombatarea
