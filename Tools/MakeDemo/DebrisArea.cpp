// The debris and loot demo.
#include "Tools/MakeDemo/DebrisArea.h"

#include <string>

#include "GameAssets/GameLogic/BaseGameplay/Manager/AntiGravityManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/PickableManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/RainChunkSpawnerManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Misc/DemoLoot.h"
#include "GameAssets/GameLogic/Common/FX/FXPhysicObject.h"
#include "GameAssets/GameLogic/Common/FX/PostFXInitializer.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/animwriter/HeroModel.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace debris {

namespace {

const arena::Area& Area() { return arena::RequireArea("Debris"); }

// Where the rain's templates stand: 5 m west of the area, out of the hero's view.
constexpr float kTemplateX = -1185.0f;

uint32_t Crc(const std::string& name) { return tools::PakCrc(name); }

// A model of one of the yard's meshes (its geometry carries its size) centred at (east, up, ahead).
tools::PakGameObj Box(const std::string& name, const char* mesh, float east, float up, float ahead) {
    const arena::Area& a = Area();
    const float lo[3] = {a.startX + east - 0.5f, up - 0.5f, a.startZ + ahead - 0.5f};
    const float hi[3] = {lo[0] + 1.0f, lo[1] + 1.0f, lo[2] + 1.0f};
    return scenedemo::BoxModel(name, mesh, lo, hi);
}

// The model as a rigid body turning freely, a box of `size` metres.
tools::PakGameObj WithBody(tools::PakGameObj o, float size) {
    o.hasPhysic = true;
    o.physic.bodyFlags = 0x2;  // the body turns
    o.physic.physicDistance = 50.0f;
    o.physic.hasVolumes = true;
    o.physic.volumeCount = 1;
    o.physic.volumeEntries = 1;
    tools::ColVolume box;
    box.a = box.b = box.c = 0.5f * size;
    tools::AppendColVolume(o.physic.volumeData, box);
    return o;
}

// A barrel's block: 5 kg (applied), friction 0.75, the world's gravity, linear damping 0.99 (a
// released barrel slows to a hover), never fading.
std::vector<uint8_t> BarrelBlock() {
    tools::ParamBlockBuilder b(FXPhysicObject::kBlockSize);
    b.F32(FXPhysicObject::kOffMass, 5.0f);
    b.U32(FXPhysicObject::kOffApplyMass, 1);
    b.F32(FXPhysicObject::kOffFriction, 0.75f);
    b.F32(FXPhysicObject::kOffGravity + 4, -9.8f);
    b.F32(FXPhysicObject::kOffLinearDamping, 0.99f);
    b.U32(FXPhysicObject::kOffIdleCue, 0xFFFFFFFFu);
    b.U32(FXPhysicObject::kOffGrindCue, 0xFFFFFFFFu);
    b.U32(FXPhysicObject::kOffIdleEffect, 0xFFFFFFFFu);
    b.U32(FXPhysicObject::kOffCollideObjects, 1);
    return b.Bytes();
}

void AddPad(std::vector<tools::PakGameObj>& objects, const std::string& name, float z0, float z1, uint32_t target,
            uint32_t action, std::vector<uint32_t> words = {}) {
    objects.push_back(arena::Centred(arena::CrossZone(name + "Area", Area(), z0, z1)));
    objects.push_back(arena::HeroZoneTrigger(name, objects.back(), {{target, action, words}}, {}, true));
}

}  // namespace

void AddDebrisGround(tools::ColMapData& map) {
    const arena::Area& a = Area();
    const uint32_t ground = arena::YardMaterial(map, "DebrisGround", 0xFFFFFFFFu);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
    // The rain templates' stand beside the area.
    arena::YardBox(map, ground, kTemplateX - 1.0f, -0.5f, a.startZ + 9.0f, kTemplateX + 1.0f, 0.0f, a.startZ + 13.0f);
}

void AddDebrisObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"RainChunkSpawnerManager", "AntiGravityManager", "PickableManager", "DemoLoot", "FXPhysicObject",
                             "ZoneTrigger", "DemoTrigger"}) {
        classes.push_back(tools::LogicResource(name));
    }
    const arena::Area& a = Area();

    // The rain's templates stand active beside the area (5 m west of its edge, out of view), so
    // that their copies are active and seen.
    const float besideEast = kTemplateX - a.startX;
    objects.push_back(WithBody(Box("RockA", scenedemo::kDebrisRockMesh, besideEast, 0.15f, 10.0f), 0.3f));
    objects.push_back(WithBody(Box("RockB", scenedemo::kDebrisRockMesh, besideEast, 0.15f, 12.0f), 0.3f));
    {
        tools::ParamBlockBuilder b(RainChunkSpawnerManager::kOffTrack2 + 4);
        b.F32(RainChunkSpawnerManager::kOffRangeX, kRainHalf[0]);
        b.F32(RainChunkSpawnerManager::kOffRangeY, kRainHalf[1]);
        b.F32(RainChunkSpawnerManager::kOffRangeZ, kRainHalf[2]);
        b.U32(RainChunkSpawnerManager::kOffTrack1, 0xFFFFFFFFu);
        b.U32(RainChunkSpawnerManager::kOffTrack2, 0xFFFFFFFFu);
        const size_t list = b.Record({Crc("RockA"), Crc("RockB")});
        b.U16(RainChunkSpawnerManager::kOffTemplates, uint16_t(list - RainChunkSpawnerManager::kOffTemplates));
        b.U16(RainChunkSpawnerManager::kOffTemplates + 2, 2);
        objects.push_back(arena::AreaLogic("RockRain", a, "RainChunkSpawnerManager", b.Bytes(), kRainCentre[2], kRainCentre[0],
                                           kRainCentre[1]));
    }
    AddPad(objects, "RainPad", 4.0f, 6.0f, Crc("RockRain"), kAction_RainChunksStart);
    AddPad(objects, "RainStopPad", 20.0f, 22.0f, Crc("RockRain"), kAction_RainChunksStop);

    // The barrels and the field that lifts them.
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 5; ++i) {
            const std::string name = "Barrel" + std::to_string(row * 5 + i);
            tools::PakGameObj barrel =
                WithBody(Box(name, scenedemo::kDebrisBarrelMesh, -6.0f + float(i), 0.3f, row == 0 ? 31.0f : 34.0f), 0.6f);
            objects.push_back(arena::WithLogic(barrel, "FXPhysicObject", BarrelBlock()));
        }
    }
    {
        tools::ParamBlockBuilder b(AntiGravityManager::kOffSteps + 4);
        b.F32(AntiGravityManager::kOffStartTime, 1.0f);
        b.F32(AntiGravityManager::kOffEndTime, 3.0f);
        b.U32(AntiGravityManager::kOffSteps, 3);
        objects.push_back(arena::AreaLogic("LiftField", a, "AntiGravityManager", b.Bytes(), 32.5f, -4.0f));
    }
    AddPad(objects, "LiftPad", 24.0f, 26.0f, Crc("LiftField"), kAction_AntiGravityStart);
    AddPad(objects, "DropPad", 27.0f, 28.5f, Crc("LiftField"), kAction_GravityRestore);

    // The pickable manager (named by its CRC: the pickables find it so) and the gems.
    {
        tools::ParamBlockBuilder b(PickableManager::kOffHalos + 4);
        b.F32(PickableManager::kOffPickUpDist, 1.5f);
        b.U32(PickableManager::kOffHalos, 1);
        tools::PakGameObj manager = arena::AreaLogic("LootManager", a, "PickableManager", b.Bytes(), 40.0f);
        manager.crc = PickableManager::kManagerCRC;
        objects.push_back(manager);
    }
    for (int i = 0; i < 3; ++i) {
        tools::ParamBlockBuilder b(DemoLoot::kBlockSize);
        b.U32(DemoLoot::kOffKind, 0);
        b.U32(DemoLoot::kOffHeroBone, tools::kHeroPelvisCRC);
        const float* p = kLootPos[i];
        objects.push_back(arena::WithLogic(Box(std::string("Gem") + char('A' + i), scenedemo::kDebrisLootMesh, p[0], p[1], p[2]),
                                           "DemoLoot", b.Bytes()));
    }
    // The arena's look has no halo: LookPad gives the hero's camera the look with it.
    AddPad(objects, "LookPad", 38.0f, 39.5f, Crc("DebrisLook"), PostFXInitializer::kAction_InitOnCamera, {Crc("CamLens0")});
    {
        tools::TriggerBlock halo;
        halo.name = "HaloPad";
        halo.mode = 0;
        halo.param = Crc("HaloPadArea");
        halo.enterMessages = {{PickableManager::kManagerCRC, kMsg_PickableHalosOn, {}}};
        objects.push_back(arena::Centred(arena::CrossZone("HaloPadArea", a, 40.0f, 42.0f)));
        objects.push_back(arena::AreaLogic("HaloPad", a, "DemoTrigger", halo.Bytes(), 41.0f));
    }
}

}  // namespace debris
