// The props' yard.
#include "Tools/MakeDemo/PropsArea.h"

#include <cstring>
#include <string>

#include "GameAssets/GameLogic/BaseGameplay/FX/FXMatAnimByDistance.h"
#include "GameAssets/GameLogic/BaseGameplay/Misc/PreparedCue.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/MovingObject.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Simple3DObj.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace props {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kYardMask = 0xFFFFFFFFu;

const arena::Area& Area() { return arena::RequireArea("Props"); }
uint32_t Crc(const std::string& name) { return tools::PakCrc(name); }

// A point of the yard without logic.
tools::PakGameObj Marker(const std::string& name, float east, float up, float ahead) {
    tools::PakGameObj o;
    o.name = name;
    o.position[0] = Area().startX + east, o.position[1] = up, o.position[2] = Area().startZ + ahead;
    return o;
}

// A stand-in trigger firing once, `seconds` after the level's start.
tools::PakGameObj StartTrigger(const char* name, float seconds, const std::vector<tools::ParamBlockBuilder::Action>& actions) {
    tools::TriggerBlock t;
    t.name = name;
    t.mode = DemoTrigger::kMode_Time;
    t.param = tools::TriggerBlock::Seconds(seconds);
    t.enterActions = actions;
    return arena::WithLogic(Marker(name, 0.0f, 0.0f, 0.0f), "DemoTrigger", t.Bytes());
}

// The lift: up 4 m in 3 s with 1 s ramps, back and forth with a second's wait at each end, still
// until an action starts it; no physics body, sound, effects nor actions of its own.
std::vector<uint8_t> LiftBlock() {
    using M = MovingObject;
    tools::ParamBlockBuilder b(M::kBlockSize);
    for (uint32_t off : {M::kOffMoveCue, M::kOffExplosionFx, M::kOffAttachedFx, M::kOffAttachedFxBone, M::kOffEndObject,
                         M::kOffSpline, M::kOffToucher, M::kOffStopCue, M::kOffStopCueBone}) {
        b.U32(off, kNone);
    }
    b.F32(M::kOffTravelTime, kLiftTravel);
    b.F32(M::kOffAccelTime, kLiftAccel);
    b.F32(M::kOffEndWait, kLiftWait);
    b.U32(M::kOffBackAndForth, 1);
    b.U32(M::kOffWaitForStart, 1);
    b.F32(M::kOffEndOffset + 4, kLiftRise);
    return b.Bytes();
}

// The spiked block: put back at once at every reset, its rigid body's primitives set up by the
// reset with the contact notification, 10 points to the hero on contact.
std::vector<uint8_t> SpikeBlock() {
    using S = Simple3DObj;
    tools::ParamBlockBuilder b(S::kBlockSize);
    b.F32(S::kOffStartOpacity, 1.0f);
    b.F32(S::kOffEndOpacity, 1.0f);
    b.U32(S::kOffSoundCurve, kNone);
    b.U32(S::kOffSoundCue, kNone);
    b.U32(S::kOffResetRigidBody, 1);
    b.F32(S::kOffFriction, 0.75f);
    b.F32(S::kOffGravity + 4, -10.0f);
    b.F32(S::kOffLinearSleep, 0.8f);
    b.F32(S::kOffAngularSleep, 1.0f);
    b.U32(S::kOffRespawnZone, kNone);
    b.U32(S::kOffContactDamage, 1);
    b.U32(S::kOffDamage, kSpikeDamage);
    return b.Bytes();
}

}  // namespace

void AddPropsGround(tools::ColMapData& map) {
    const arena::Area& a = Area();
    const uint32_t ground = arena::YardMaterial(map, "PropsGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddPropsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = Area();
    for (const char* name : {"MovingObject", "PreparedCue", "FXMatAnimByDistance", "Simple3DObj"}) classes.push_back(tools::LogicResource(name));

    objects.push_back(arena::WithLogic(arena::MeshModel("Lift", a, scenedemo::kPropsLiftMesh, kLiftEast, 0.0f, kLiftAhead), "MovingObject",
                                       LiftBlock()));
    tools::ParamBlockBuilder hum(PreparedCue::kBlockSize);
    hum.U32(PreparedCue::kOffCue, Crc("DemoLiftHum"));
    hum.U32(PreparedCue::kOffEmitter, kNone);
    objects.push_back(arena::WithLogic(Marker("LiftHum", kLiftEast, 1.0f, kLiftAhead), "PreparedCue", hum.Bytes()));
    objects.push_back(StartTrigger("LiftHumPrepare", kStartDelay, {{Crc("LiftHum"), kAction_CuePrepare, {}}}));
    objects.push_back(arena::Centred(arena::CrossZone("LiftPadZone", a, kPadZ0, kPadZ1)));
    objects.push_back(arena::HeroZoneTrigger("LiftPad", objects.back(),
                                             {{Crc("Lift"), kAction_MovingObjectStart, {}}, {Crc("LiftHum"), kAction_CuePlay, {}}}));

    tools::PakGameObj spike = scenedemo::PhysicCrateModel("SpikeBlock", a.startX + kSpikeEast, 0.5f, a.startZ + kSpikeAhead);
    spike.physic.bodyFlags = 0;  // stands still
    objects.push_back(arena::WithLogic(spike, "Simple3DObj", SpikeBlock()));

    tools::ParamBlockBuilder glow(FXMatAnimByDistance::kBlockSize);
    glow.U32(FXMatAnimByDistance::kOffMaterial, Crc("GlowPanelMaterial"));
    glow.U32(FXMatAnimByDistance::kOffMatAnim, Crc("GlowPanelGlow"));
    glow.F32(FXMatAnimByDistance::kOffRange, kGlowRange);
    glow.F32(FXMatAnimByDistance::kOffMinDistance, kGlowMin);
    objects.push_back(arena::WithLogic(arena::MeshModel("GlowPanel", a, scenedemo::kGlowPanelMesh, 0.0f, kPanelUp, kPanelAhead),
                                       "FXMatAnimByDistance", glow.Bytes()));
    objects.push_back(Marker("GlowRef", 0.0f, 0.0f, kPanelAhead));
    objects.push_back(StartTrigger("GlowStart", kStartDelay, {{Crc("GlowPanel"), kAction_MatAnimSetReference, {Crc("GlowRef")}}}));
}

}  // namespace props
