// The area blasts demo.
#include "Tools/MakeDemo/BlastsArea.h"

#include <cstring>
#include <string>

#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaLights.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace blasts {

namespace {

const arena::Area& BlastsArea() { return arena::RequireArea("Blasts"); }

// The pads reach from 1 m below the ground (the hero's feet sink by a hair) to 2.5 m above it.
constexpr float kPadBase = -1.0f, kPadHeight = 3.5f;
// The light group of the posts' own light, which nothing else takes light from.
constexpr uint32_t kPostLightGroup = 0x4;

// A 1 m post (the crate's unit box, standing on the ground) that takes hits. It takes light
// like the level's crates: its red glow tints the lit colour, and an unlit post stays black.
// A post of `width` (less than 1 m) has its shape narrowed along x and z (its model stays the
// 1 m box: a scaled model would scale the shape's body too).
tools::PakGameObj Post(const std::string& name, float east, float width = 1.0f) {
    const arena::Area& a = BlastsArea();
    tools::PakGameObj o = scenedemo::PhysicCrateModel(name, a.startX + east, 0.5f, a.startZ + kCentreZ);
    o.physic.bodyFlags = 0;  // stands still
    if (width < 1.0f) {
        o.physic.volumeData.clear();
        tools::ColVolume box;  // the crate's volume, narrowed
        box.a = box.c = 0.5f * width;
        tools::AppendColVolume(o.physic.volumeData, box);
    }
    o.recordWords.push_back({88, arenalights::kArenaSurfaceLightMask | kPostLightGroup});
    o.hasLogic = true;
    o.logic.className = "DemoHitPost";
    return o;
}

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

tools::PakGameObj PadTrigger(const char* name, const tools::PakGameObj& pad, const tools::ParamBlockBuilder::Action& action) {
    return arena::HeroZoneTrigger(name, pad, {action});
}

}  // namespace

// kAction_ExecuteAoe to the manager: {offset to the definition block, centre name CRC}, then the
// definition block (a 12-byte header, then its 40 bytes of fields).
tools::ParamBlockBuilder::Action ExecuteAoe(uint32_t centreCRC, const HitDefinition& def) {
    tools::ParamBlockBuilder::Action action{kAoeManagerCRC, kAction_ExecuteAoe, {}, true};
    action.params = {8, centreCRC, 0, 0, 0};  // the offset from its own field (record byte 12) to byte 20
    const uint32_t fields[10] = {def.uiType,         def.uiSubtype,      Bits(def.fForce),
                                 def.uiSubtypeParam, def.uiDamage,       Bits(def.fAreaStartRadius),
                                 Bits(def.fAreaRadius), Bits(def.fAreaDuration), def.uiAreaMaxDamage,
                                 def.uiAreaIgnoredGroupId};
    action.params.insert(action.params.end(), fields, fields + 10);
    return action;
}

void AddBlastsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    classes.push_back(tools::LogicResource("AoeManager"));
    classes.push_back(tools::LogicResource("DemoHitPost"));
    tools::PakGameObj manager = arena::AreaLogic("AoeManager", BlastsArea(), "AoeManager", {}, 0.0f);
    manager.crc = kAoeManagerCRC;
    objects.push_back(manager);
    tools::PakGameObj centre;
    centre.name = "BlastCentre";
    centre.position[0] = BlastsArea().startX;
    centre.position[2] = BlastsArea().startZ + kCentreZ;
    objects.push_back(centre);
    objects.push_back(Post("PostA", kPostEast[0]));
    objects.push_back(Post("PostB", kPostEast[1]));
    objects.push_back(Post("PostC", kPostEast[2]));
    objects.push_back(Post("PostD", -kPostDWest, kPostDWidth));
    // A white light on the posts alone (their own light group), from behind the start: the area
    // lies away from the sun's zone, and the sky's fill alone leaves the posts too dark for their
    // glow to show.
    objects.push_back(arenalights::LightObject("BlastsPostLight", 0x40, BlastsArea().startX, 4.0f, BlastsArea().startZ,
                                               2.0f, 0.0f, 0.0f, {255, 250, 240}, true, kPostLightGroup));
    HitDefinition ring;
    ring.uiType = 2;
    ring.uiDamage = kRingMin;
    ring.fAreaStartRadius = kRingStart;
    ring.fAreaRadius = kRingRadius;
    ring.fAreaDuration = kRingSeconds;
    ring.uiAreaMaxDamage = kRingMax;
    objects.push_back(arena::Centred(arena::CrossZone("RingPad", BlastsArea(), kRingPadZ0, kRingPadZ1, kPadBase, kPadHeight)));
    objects.push_back(PadTrigger("RingTrigger", objects.back(), ExecuteAoe(tools::PakCrc("BlastCentre"), ring)));
    HitDefinition pulse;
    pulse.uiDamage = kPulseDamage;
    pulse.fAreaRadius = kPulseRadius;
    // The pulse is centred on PostC through a marker at PostC's place: the object an action names
    // is the request's attacker too, and an attacker is not hit by its own blast.
    tools::PakGameObj pulseCentre;
    pulseCentre.name = "PulseCentre";
    pulseCentre.position[0] = BlastsArea().startX + kPostEast[2];
    pulseCentre.position[1] = 0.5f;
    pulseCentre.position[2] = BlastsArea().startZ + kCentreZ;
    objects.push_back(pulseCentre);
    objects.push_back(arena::Centred(arena::CrossZone("PulsePad", BlastsArea(), kPulsePadZ0, kPulsePadZ1, kPadBase, kPadHeight)));
    objects.push_back(PadTrigger("PulseTrigger", objects.back(), ExecuteAoe(tools::PakCrc("PulseCentre"), pulse)));
}

}  // namespace blasts
