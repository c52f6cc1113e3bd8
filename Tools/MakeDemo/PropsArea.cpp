// The props' yard.
#include "Tools/MakeDemo/PropsArea.h"

#include <cmath>
#include <cstring>
#include <string>

#include "GameAssets/GameLogic/BaseGameplay/FX/FXMatAnimByDistance.h"
#include "GameAssets/GameLogic/BaseGameplay/Misc/PreparedCue.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/AnimatedObject.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/MovingObject.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Simple3DObj.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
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

// The drawbridge: its deck bone turns about x on the hinge, standing up (a quarter turn) at rest,
// lying flat ahead once lowered. Its two cues play the lowering (its end goes on to the next)
// and the tremble, which loops.
constexpr uint32_t kHierarchyLib = 5, kCueLib = 52;
constexpr float kUpright = -1.5707964f;
constexpr uint32_t kDeckColour = 0x8C5A32FFu;  // weathered planks
const char* const kBridgeCues[2] = {"BridgeLower", "BridgeShake"};

tools::AnimQuat AboutX(float angle) { return {std::sin(0.5f * angle), 0.0f, 0.0f, std::cos(0.5f * angle)}; }

// A clip of the deck bone turning by angle(f) over `seconds`, keyed every 3 frames.
template <class Angle>
tools::AnimClip DeckClip(const char* name, float seconds, Angle angle) {
    tools::AnimClipBone b;
    b.name = "BridgeDeck";
    const uint32_t n = uint32_t(std::lround(seconds * 10.0f));
    for (uint32_t k = 0; k <= n; ++k) {
        const float f = float(k) / float(n);
        b.times.push_back(float(k) * (1.0f / 30.0f) * 3.0f);
        b.rot.push_back(AboutX(angle(f)));
    }
    tools::AnimClip c;
    c.name = name;
    c.duration = seconds;
    c.bones = {b};
    return c;
}

std::vector<uint8_t> BridgeBlock() {
    using A = AnimatedObject;
    tools::ParamBlockBuilder b(A::kBlockSize);
    for (uint32_t off : {A::kOffSpline, A::kOffLoopCue, A::kOffOnceCue, A::kOffLinked, A::kOffSoundBone}) b.U32(off, kNone);
    const std::vector<size_t> e = b.List(A::kOffAnims, 2, A::kAnimBytes);
    const uint32_t endModes[2] = {A::kEnd_Next, A::kEnd_Loop};
    for (size_t i = 0; i < 2; ++i) {
        b.U32(e[i] + A::kAnimOffAnim, Crc(kBridgeCues[i]));
        b.U32(e[i] + A::kAnimOffEndMode, endModes[i]);
        b.U32(e[i] + A::kAnimOffZone, i == 0 ? Crc("BridgeZone") : kNone);
        b.U32(e[i] + A::kAnimOffZoneObject, kNone);
        b.U32(e[i] + A::kAnimOffStartMode, 0);
    }
    return b.Bytes();
}

tools::PakGameObj BridgeObject() {
    const arena::Area& a = Area();
    tools::PakGameObj o;
    o.name = "Drawbridge";
    o.type = 258;
    o.infoVersion = 18;
    o.position[0] = a.startX, o.position[1] = 0.0f, o.position[2] = a.startZ + kBridgeAhead;
    o.recordWords = {{80, Crc("BridgeSkeleton")}, {84, Crc("BridgeMesh")}, {88, 1}, {276, AnimatedObject::kTreeCRC}};
    o.refResources = {{3, Crc("BridgeMesh")}, {24, AnimatedObject::kTreeCRC}};
    for (const char* cue : kBridgeCues) o.refResources.push_back({23, Crc(cue)});
    return arena::WithLogic(o, "AnimatedObject", BridgeBlock());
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

    classes.push_back(tools::LogicResource("AnimatedObject"));
    objects.push_back(arena::CrossZone("BridgeZone", a, kBridgeZoneZ0, kBridgeZoneZ1));
    objects.push_back(BridgeObject());
}

arena::AnimatedModelPatches WriteBridgeModel(tools::PakWriter& w) {
    arena::AnimatedModelPatches p;
    tools::ModelBone hinge;
    hinge.name = "BridgeHinge";
    tools::ModelBone deck;
    deck.name = "BridgeDeck";
    deck.parent = 0;
    // Standing up: the deck's length (its z) along the world's y.
    deck.local.m[5] = 0.0f, deck.local.m[6] = -1.0f;
    deck.local.m[9] = 1.0f, deck.local.m[10] = 0.0f;
    deck.sphere[2] = 0.5f * kBridgeLength, deck.sphere[3] = 0.5f * kBridgeLength + 0.5f;
    tools::ModelHierarchy h;
    h.bones = {hinge, deck};
    tools::PakResource skeleton;
    skeleton.name = "BridgeSkeleton";
    skeleton.body = tools::HierarchyBody(h);
    tools::WriteLibrary(w, kHierarchyLib, {skeleton});

    // The deck in its bone's space: 3 m wide, 0.2 m thick with its top a little above the
    // ground once lowered, 6 m long from the hinge.
    const float lo[3] = {-kBridgeHalfWidth, -0.18f, 0.0f}, hi[3] = {kBridgeHalfWidth, 0.02f, kBridgeLength};
    arena::WriteMeshes(w, {{"BridgeMesh", arena::BoxGeometry("BridgePlanks", kDeckColour, 1, lo, hi, 0.5f * kBridgeLength,
                                                                 0.5f * kBridgeLength + 1.0f)}},
                       p.meshes);

    // Lowering eases in and out from upright to flat; the tremble lifts the far end by up to
    // 0.18 m and lets it fall back.
    arena::WriteClips(w,
                      {DeckClip("BridgeLowerClip", kBridgeLowerSeconds,
                                [](float f) { return kUpright * (1.0f - f * f * (3.0f - 2.0f * f)); }),
                       DeckClip("BridgeShakeClip", kBridgeShakeSeconds,
                                [](float f) { return -0.015f * (1.0f - std::cos(6.2831853f * f)); })},
                      p);

    std::vector<tools::PakResource> cues;
    for (const char* name : kBridgeCues) {
        tools::PakResource r;
        r.name = name;
        r.body = tools::AnimCueBody({{std::string(name) + "Clip", 1, 1.0f, 0}});
        cues.push_back(r);
    }
    tools::WriteLibrary(w, kCueLib, cues);
    return p;
}

void WriteBridgeModelStreamed(tools::PakWriter& w, const arena::AnimatedModelPatches& patches) {
    arena::WriteAnimatedModelStreamed(w, patches);
}

}  // namespace props
