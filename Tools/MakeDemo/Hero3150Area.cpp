// The 3150 hero's demo.
#include "Tools/MakeDemo/Hero3150Area.h"

#include <cmath>
#include <cstring>
#include <string>

#include "GameAssets/GameLogic/Base3150/Objects/VK3150.h"
#include "GameAssets/GameLogic/BaseHero/Objects/HeroLevelObjects.h"
#include "GameAssets/GameLogic/BaseHero/VelkarSense/BaseVelkarSense.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace hero3150area {

namespace {

const char* const kShield = "HeroShield";
const char* const kSense = "HeroSense";
// The hero finds its sense object by this name CRC.
constexpr uint32_t kSenseCRC = VK3150::kSenseObjectCRC;
constexpr uint32_t kNone = 0xFFFFFFFFu;

const arena::Area& ThisArea() { return arena::RequireArea("Hero3150"); }

uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// A hitter on a pad's zone: its hit and its delay after the entry.
tools::PakGameObj Hitter(const char* name, const char* zone, float z, uint32_t type, int32_t damage, float delay,
                         float east) {
    tools::TriggerBlock t;
    t.name = name;
    t.mode = DemoTrigger::kMode_Hitter;
    t.param = tools::PakCrc(zone);
    t.hitType = type;
    t.hitEffect = 1;
    t.hitDamage = damage;
    t.hitDelay = delay;
    return arena::AreaLogic(name, ThisArea(), "DemoTrigger", t.Bytes(), z, east);
}

// A trigger posting one message to the shield manager: on the hero's entry into `zone`, or
// (no zone) `seconds` after the level starts.
tools::PakGameObj ShieldSwitch(const char* name, const char* zone, float seconds, uint32_t message, float z) {
    tools::TriggerBlock t;
    t.name = name;
    t.mode = zone != nullptr ? DemoTrigger::kMode_Zone : DemoTrigger::kMode_Time;
    t.param = zone != nullptr ? tools::PakCrc(zone) : tools::TriggerBlock::Seconds(seconds);
    t.enterMessages = {{tools::PakCrc(kShield), message, {}}};
    return arena::AreaLogic(name, ThisArea(), "DemoTrigger", t.Bytes(), z);
}

// The sense object's registration action for a crate: colour white, no own range, see-through,
// no objective, the colour index.
tools::ParamBlockBuilder::Action Registration(const SenseCrate& c) {
    tools::ParamBlockBuilder::Action a;
    a.uiTargetCRC = kSenseCRC;
    a.uiAction = BaseVelkarSense::kAction_RegisterVelkarSenseObject;
    a.params = {tools::PakCrc(c.name), Bits(1.0f), Bits(1.0f), Bits(1.0f), Bits(1.0f), Bits(0.0f), 0x00000001u, 0,
                c.colour};
    a.sized = true;
    return a;
}

}  // namespace

void AddHero3150Ground(tools::ColMapData& map) {
    const arena::Area& a = ThisArea();
    const uint32_t ground = arena::YardMaterial(map, "Hero3150Ground", 0xFFFFFFFFu);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddHero3150Objects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = ThisArea();
    for (const char* name : {"ShieldManager", "VelkarSense3150", "TeleportZone", "RunningStartTrigger"}) {
        classes.push_back(tools::LogicResource(name));
    }
    // The shield manager: base and upgraded capacity 100, 20 a second after 2 s.
    tools::ParamBlockBuilder shield(32);
    shield.U32(12, kShieldCapacity);
    shield.U32(16, kShieldRegen);
    shield.F32(20, kShieldRegenDelay);
    shield.U32(24, 0);
    shield.U32(28, kShieldCapacity);
    objects.push_back(arena::AreaLogic(kShield, a, "ShieldManager", shield.Bytes(), 0.0f));
    // Off everywhere once the level has started (the hero's activation starts it), on again here.
    objects.push_back(ShieldSwitch("ShieldOff", nullptr, 0.1f, GameMessages::kMsg_Stop, 0.0f));
    objects.push_back(arena::CrossZone("ShieldOnZone", a, kShieldOnZ0, kShieldOnZ1));
    objects.push_back(ShieldSwitch("ShieldOn", "ShieldOnZone", 0.0f, GameMessages::kMsg_SavingActive, kShieldOnZ1));
    // The hero's wind is heard here only: hushed 0.1 s after the level starts, when this area's
    // zone trigger starts watching; the hero inside it lifts the hush, leaving it puts it back.
    const tools::ParamBlockBuilder::Action hush = {tools::PakCrc("AudioManager"), kAction_AudioApplyMixSnapshot,
                                                   {tools::PakCrc("DemoHushWind")}};
    const tools::ParamBlockBuilder::Action unhush = {tools::PakCrc("AudioManager"), kAction_AudioRemoveMixSnapshot,
                                                     {tools::PakCrc("DemoHushWind")}};
    objects.push_back(arena::Centred(
        arena::ZoneObject("WindArea", a, a.minX + 0.1f, a.maxX - 0.1f, a.minZ + 0.1f, a.maxZ - 0.1f, -10.0f, 20.0f)));
    {
        tools::ZoneTriggerBlock z;
        z.zoneCRC = tools::PakCrc("WindArea");
        z.startDisabled = true;
        z.enter = {unhush};
        z.exit = {hush};
        tools::PakGameObj o;
        o.name = "WindZone";
        for (int i = 0; i < 3; ++i) o.position[i] = objects.back().position[i];
        o.hasLogic = true;
        o.logic.className = "ZoneTrigger";
        o.logic.hasParamBlock = true;
        o.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(z.Bytes())};
        objects.push_back(o);
    }
    {
        tools::TriggerBlock t;
        t.name = "WindHush";
        t.mode = DemoTrigger::kMode_Time;
        t.param = tools::TriggerBlock::Seconds(0.1f);
        t.enterActions = {hush, {tools::PakCrc("WindZone"), kAction_ZoneTriggerEnable, {}}};
        objects.push_back(arena::AreaLogic("WindHush", a, "DemoTrigger", t.Bytes(), 0.0f));
    }
    // The running start.
    tools::ParamBlockBuilder run(24);
    run.F32(12, 1.0f);
    run.F32(16, 7.0f);
    run.U32(20, 0);
    objects.push_back(arena::AreaLogic("RunStart", a, "RunningStartTrigger", run.Bytes(), kRunStartZ1));
    arena::AddPadTrigger(objects, "RunStartPad", a, kRunStartZ0, kRunStartZ1, tools::PakCrc("RunStart"),
                         RunningStartTrigger::kAction_TriggerRunningStart, 0);
    // The shield pads: hitters beside the way (east), so that a hit comes from the side.
    objects.push_back(arena::CrossZone("ShieldPad", a, kShieldPadZ0, kShieldPadZ1));
    objects.push_back(Hitter("ShieldHitterA", "ShieldPad", kShieldPadZ1, 0, 30, 0.0f, 3.0f));
    objects.push_back(Hitter("ShieldHitterB", "ShieldPad", kShieldPadZ1, 6, 40, 0.5f, -3.0f));
    objects.push_back(arena::CrossZone("ShieldPad2", a, kShieldPad2Z0, kShieldPad2Z1));
    objects.push_back(Hitter("ShieldHitterC", "ShieldPad2", kShieldPad2Z1, 0, 50, 0.0f, 3.0f));
    // The sense object: fade 0.5 s, range 20 (a diameter), reveal 1 s, no wave or activation
    // effects.
    tools::ParamBlockBuilder sense(52);
    sense.F32(12, 1.0f);
    sense.F32(16, 1.6f);
    sense.F32(20, kSenseFade);
    sense.F32(24, kSenseRange);
    sense.F32(28, kSenseReveal);
    sense.U32(32, kNone);
    sense.U32(36, kNone);
    sense.F32(40, 1.0f);
    sense.U32(44, kNone);
    sense.U32(48, kNone);
    objects.push_back(arena::AreaLogic(kSense, a, "VelkarSense3150", sense.Bytes(), kSensePointZ));
    objects.back().crc = kSenseCRC;
    // The crates round the sense point, registered 0.2 s after the level starts.
    tools::TriggerBlock registration;
    registration.name = "SenseRegistration";
    registration.mode = DemoTrigger::kMode_Time;
    registration.param = tools::TriggerBlock::Seconds(0.2f);
    for (const SenseCrate& c : kSenseCrates) {
        const float ahead = std::sqrt(c.distance * c.distance - c.east * c.east);
        objects.push_back(scenedemo::CrateModel(c.name, a.startX + c.east, 0.0f, a.startZ + kSensePointZ + ahead));
        registration.enterActions.push_back(Registration(c));
    }
    objects.push_back(arena::AreaLogic(registration.name, a, "DemoTrigger", registration.Bytes(), kSensePointZ));
    // The sense button.
    tools::TriggerBlock button;
    button.name = "SenseButton";
    button.mode = DemoTrigger::kMode_Key;
    button.param = kSenseButtonIndex;
    button.enterMessages = {{kSenseCRC, GameMessages::kMsg_RequestVelkarSense, {}}};
    objects.push_back(arena::AreaLogic(button.name, a, "DemoTrigger", button.Bytes(), kSensePointZ));
    // The pit and its way back.
    objects.push_back(arena::CrossZone("TeleportPit", a, kTeleportPitZ0, kTeleportPitZ1));
    tools::ParamBlockBuilder teleport(32);
    teleport.U32(12, tools::PakCrc("TeleportPit"));
    for (uint32_t at = 16; at <= 28; at += 4) teleport.U32(at, kNone);
    objects.push_back(arena::AreaLogic("PitReturn", a, "TeleportZone", teleport.Bytes(), kTeleportReturnZ));
}

void AddHero3150Blocks(std::vector<tools::PakParamEntry>& entries) {
    // The sense colour table: index 2 gold, index 3 cyan, each at full alpha for the hold.
    tools::ParamBlockBuilder colours(12 + 2 * 20);
    const float rows[2][3] = {{1.0f, 0.8f, 0.2f}, {0.2f, 0.9f, 1.0f}};
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t at = 12 + 20 * i;
        for (uint32_t k = 0; k < 3; ++k) colours.F32(at + 4 * k, rows[i][k]);
        colours.F32(at + 12, 1.0f);
        colours.F32(at + 16, kSenseHold);
    }
    entries.push_back(arena::BlockEntry("SenseColours", BaseVelkarSense::kColourTableBlock, colours.Bytes()));
}

}  // namespace hero3150area
