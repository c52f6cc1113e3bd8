// The hazards' yard.
#include "Tools/MakeDemo/HazardsArea.h"

#include <cstring>
#include <limits>
#include <string>

#include "GameAssets/GameLogic/BaseGameplay/Objects/DamageSurface/DamageSurface.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/DamageZone/DamageZone.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/ForceField/ForceField.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/Switch.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/DoorsArea.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace hazardsarea {

namespace {

constexpr uint32_t kHazardsNone = 0xFFFFFFFFu;
// The hot strip: an environment floor marked damaging (as the damage surface marks it when it
// registers), every query bit but the crawlable ones.
constexpr uint32_t kHazardsEnvFlags = 0x2000001u | DamageSurface::kDamageSurfaceFlag;
constexpr uint32_t kHazardsQueryMask = 0xFFD7FFFFu;

const arena::Area& HazardsRect() { return arena::RequireArea("Hazards"); }
uint32_t HazardsCrc(const std::string& name) { return tools::PakCrc(name); }

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The vent: its zone, the nested settings (tick, damage time, rest, warning, the hit, no hero
// actions), the hero affected, starting enabled once the hero is spawned.
std::vector<uint8_t> VentBlock() {
    using Z = DamageZone;
    tools::ParamBlockBuilder b(52);
    b.U32(Z::kOffZone, HazardsCrc("SteamVentZone"));
    b.U32(Z::kOffSettingsResource, kHazardsNone);
    tools::ParamBlockBuilder settings(36);
    settings.F32(Z::kSetTick, kVentTick);
    settings.F32(Z::kSetDuration, kVentDamageTime);
    settings.F32(Z::kSetRest, kVentRest);
    settings.F32(Z::kSetWarning, kVentWarning);
    tools::ParamBlockBuilder hit(32);
    hit.U32(12, 2);  // type
    hit.U32(16, 1);  // subtype
    hit.F32(20, 1.0f);
    hit.U32(24, 0);
    hit.U32(28, kVentDamage);
    settings.Nested(Z::kSetHit, hit);
    b.Nested(Z::kOffSettings, settings);
    b.U32(Z::kOffStartEnabled, 1);
    b.U32(Z::kOffHero, 1);
    return b.Bytes();
}

// The barrier's model with a fixed box body of its size.
tools::PakGameObj BarrierModel(const arena::Area& a) {
    tools::PakGameObj o = arena::MeshModel("Barrier", a, scenedemo::kBarrierMesh, 0.0f, 1.5f, kBarrierAhead);
    arena::AddBoxBody(o, 3.0f, 1.5f, 0.1f);
    return o;
}

}  // namespace

std::vector<uint8_t> BarrierGeometryBlock() {
    tools::ParamBlockBuilder b(28, ForceField::kGeometryBlockType);
    b.U32(12, HazardsCrc("BarrierMaterial"));
    b.U32(16, kHazardsNone);  // no switch-on animation
    b.U32(20, kHazardsNone);  // nor a loop while on
    b.U32(24, HazardsCrc("BarrierFade"));
    return b.Bytes();
}

uint32_t AddDamagingMaterial(tools::ColMapData& map, const char* name, uint32_t queryMask) {
    const uint16_t index = uint16_t(map.materials.size());
    map.materials.push_back(tools::ColMapMaterial{HazardsCrc(name), index, kHazardsEnvFlags, queryMask, 0.6f, 0.0f, 0.0f});
    return index;
}

std::vector<uint8_t> OwnDamageSurfaceBlock(uint32_t material, uint32_t environment, uint32_t damage, float tick, float linger,
                                           uint32_t fxCRC) {
    using S = DamageSurface;
    tools::ParamBlockBuilder b(16);
    const std::vector<size_t> e = b.List(S::kOffSurfaces, 1, S::kElemBytes);
    b.U32(e[0] + S::kElemMaterial, material);
    b.U32(e[0] + S::kElemPreset, 0);
    b.U32(e[0] + S::kElemEnvironment, environment);
    // Its block: size, header, then type, subtype, force, subtype parameter, damage, linger,
    // tick, a reserved word, the effect and the preset.
    const std::vector<uint32_t> values = {52, 0, 0, 2, 1, Bits(1.0f), 0, damage, Bits(linger), Bits(tick), 0, fxCRC, 0};
    b.SelfOffset(e[0] + S::kElemDamage, b.Record(values));
    return b.Bytes();
}

void AddHazardsGround(tools::ColMapData& map) {
    const arena::Area& a = HazardsRect();
    const uint32_t ground = arena::YardMaterial(map, "HazardsGround", kHazardsNone);
    const uint32_t hotIndex = AddDamagingMaterial(map, "HotFloor2", kHazardsQueryMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.startZ + kHotZ0);
    arena::YardBox(map, hotIndex, a.minX, -0.5f, a.startZ + kHotZ0, a.maxX, 0.0f, a.startZ + kHotZ1);
    arena::YardBox(map, ground, a.minX, -0.5f, a.startZ + kHotZ1, a.maxX, 0.0f, a.maxZ);
}

void AddHazardsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"DamageZone", "DamageSurface", "ForceField"}) classes.push_back(tools::LogicResource(name));
    const arena::Area& a = HazardsRect();
    objects.push_back(arena::ZoneObject("SteamVentZone", a, a.startX - kVentHalfWidth, a.startX + kVentHalfWidth, a.startZ + kVentZ0,
                                        a.startZ + kVentZ1));
    objects.push_back(arena::AreaLogic("SteamVent", a, "DamageZone", VentBlock(), 0.5f * (kVentZ0 + kVentZ1)));
    // The vent is switched on once the level runs: at the first load the hero is not spawned yet
    // when the zone starts, so it starts off.
    tools::TriggerBlock on;
    on.name = "VentOn";
    on.mode = DemoTrigger::kMode_Time;
    on.param = tools::TriggerBlock::Seconds(kVentOnAfter);
    on.enterActions = {{HazardsCrc("SteamVent"), kAction_DamageZoneEnable, {}}};
    objects.push_back(arena::AreaLogic("VentOn", a, "DemoTrigger", on.Bytes(), 0.0f, 2.0f));
    objects.push_back(arena::AreaLogic("HotFloor2", a, "DamageSurface",
                                       OwnDamageSurfaceBlock(HazardsCrc("HotFloor2"), HazardsCrc("Courtyard"), kHotDamage, kHotTick,
                                                             kHotLinger, kHazardsNone), 0.5f * (kHotZ0 + kHotZ1)));
    tools::ParamBlockBuilder field(40);
    field.U32(ForceField::kOffStartsOn, 1);
    objects.push_back(arena::WithLogic(BarrierModel(a), "ForceField", field.Bytes()));
    // The lever starts On; pulled, it goes Off and switches the barrier off.
    tools::ParamBlockBuilder lever(Switch::kBlockSize);
    lever.U32(Switch::kOffResetPosition, 0);
    lever.Actions(Switch::kOffOffActions, {{HazardsCrc("Barrier"), kAction_ForceFieldDisable, {}}});
    classes.push_back(tools::LogicResource("Switch"));
    objects.push_back(arena::WithLogic(doorsarea::LeverPost(a, "BarrierLever", kLeverEast, kLeverAhead, false), "Switch", lever.Bytes()));
}

}  // namespace hazardsarea
