// The arena's lights, glows and their timeline.
#include "Tools/MakeDemo/ArenaLights.h"

#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/Common/FX/FXEmitterCompanions.h"
#include "GameAssets/GameLogic/Common/FX/FXLights.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace arenalights {
namespace {

constexpr uint32_t kLightsNone = 0xFFFFFFFFu;
// Crate A: the crate in the middle of the idle start view, which glows and plays its glow
// animation.
constexpr const char* kCrateA = "DemoCrate1";

uint32_t LightBits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

tools::PakGameObj LightsLogic(tools::PakGameObj o, const std::string& className, const std::vector<uint8_t>& block) {
    static uint32_t nextId = 3700;
    o.hasLogic = true;
    o.logic.className = className;
    if (!block.empty()) {
        o.logic.hasParamBlock = true;
        o.logic.paramBlock = {nextId++, tools::PakParamBlock::Blob(block)};
    }
    return o;
}

// Turns an object's axes: up (0, c, s) and at (0, -s, c), looking down by the angle whose sine
// and cosine are s and c (the record's rows 1 and 2).
void LookDown(tools::PakGameObj& o, float s, float c) {
    const float up[3] = {0.0f, c, s}, at[3] = {0.0f, -s, c};
    for (uint32_t k = 0; k < 3; ++k) {
        o.recordWords.push_back({16 + 4 * k, LightBits(up[k])});
        o.recordWords.push_back({32 + 4 * k, LightBits(at[k])});
    }
}

// Every crate model of the level takes light from the courtyard surfaces' groups (copies take
// their leader's mask).
void LightCrates(std::vector<tools::PakGameObj>& objects) {
    const uint32_t crate = BUCRCGenerate("DemoCrateMesh");
    for (tools::PakGameObj& o : objects) {
        bool isCrate = false, hasMask = false;
        for (const std::pair<uint32_t, uint32_t>& w : o.recordWords) {
            isCrate = isCrate || (w.first == 84 && w.second == crate);
            hasMask = hasMask || w.first == 88;
        }
        if (isCrate && !hasMask) o.recordWords.push_back({88, kArenaSurfaceLightMask});
    }
}

tools::PakGameObj LightsTrigger(const char* name, float seconds, const std::vector<tools::ParamBlockBuilder::Action>& actions,
                                const std::vector<tools::TriggerMessage>& messages = {}) {
    tools::TriggerBlock t;
    t.name = name;
    t.mode = DemoTrigger::kMode_Time;
    t.channel = DemoTrigger::kChannel_Fx;
    t.param = tools::TriggerBlock::Seconds(seconds);
    t.activeAtLoad = false;
    t.enterActions = actions;
    t.enterMessages = messages;
    tools::PakGameObj o;
    o.name = name;
    return LightsLogic(o, "DemoTrigger", t.Bytes());
}

}  // namespace

tools::PakGameObj LightObject(const char* name, uint32_t kind, float x, float y, float z, float intensity, float rangeStart,
                              float rangeEnd, std::array<uint8_t, 3> colour, bool active, uint32_t groupMask) {
    tools::PakGameObj o;
    o.name = name;
    o.type = 260;
    o.infoVersion = 16;
    o.position[0] = x, o.position[1] = y, o.position[2] = z;
    o.flags = active ? 1u : 0u;
    tools::PakLight l;
    l.flags = kind;
    l.colourB = colour;
    l.intensityB = intensity;
    l.rangeStart = rangeStart;
    l.rangeEnd = rangeEnd;
    l.groupMask = groupMask;
    if (kind == 0x20) l.angleInner = 20.0f, l.angleOuter = 35.0f;
    o.recordTail = tools::LightRecordTail(l);
    return o;
}

std::vector<std::string> ArenaLightTriggers() {
    return {"ArenaSunOff", "ArenaSunRearm", "ArenaLampOn", "ArenaGlowOn", "ArenaTorchOn", "ArenaSparksOn", "ArenaLampOff", "ArenaSparksOff"};
}

void LightCourtyard(tools::PakOctree& courtyard) {
    for (tools::PakOctreePrim& p : courtyard.prims) p.w[16] = kArenaSurfaceLightMask;
    for (tools::PakOctreeInstance& in : courtyard.instances) in.lightMask = kArenaSurfaceLightMask;
}

void AddArenaLights(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    LightCrates(objects);
    for (const char* name : {"ManagedLight", "LightManager", "FlickerLight", "FXLightAnimated", "FXEmitterAnimationTime",
                             "FXEmitterLight", "FXMultipleEmitterOnObject", "DemoLightCues"}) {
        classes.push_back(tools::LogicResource(name));
    }
    // The sun: a white directional light from behind the camera, 50 degrees down. Its group
    // (0x2) lights the courtyard's surfaces and the crates; the walker takes group 0x1 only.
    tools::PakGameObj sun = LightObject("ArenaSun", 0x40, 0.0f, 8.0f, -6.0f, 1.0f, 0.0f, 0.0f, {255, 250, 235}, true, 0x2);
    LookDown(sun, 0.766f, 0.643f);
    objects.push_back(LightsLogic(sun, "ManagedLight", {}));
    // The sky's light in the sun's group (ambient): a part switched with the sun and a part that
    // stays, so the courtyard and the crates keep their texture out of the sun, and in runs
    // that never switch the sun on (the hero starting away from its zone).
    for (const bool switched : {true, false}) {
        tools::PakGameObj sky;
        sky.name = switched ? "ArenaSkyLight" : "ArenaSkyFill";
        sky.type = 260;
        sky.infoVersion = 16;
        sky.flags = 1;
        tools::PakLight l;
        l.flags = 0x8;
        l.colourA = {200, 215, 255};
        l.intensityA = switched ? 0.15f : 0.2f;
        l.groupMask = 0x2;
        sky.recordTail = tools::LightRecordTail(l);
        objects.push_back(switched ? LightsLogic(sky, "ManagedLight", {}) : sky);
    }
    // The hero's start (0, 0, -4) inside a square of 2 m.
    tools::PakGameObj zone;
    zone.name = "ArenaStartZone";
    zone.type = 262;
    zone.zone.height = 2.5f;
    zone.zone.points = {{-1.0f, 0.0f, -5.0f}, {1.0f, 0.0f, -5.0f}, {1.0f, 0.0f, -3.0f}, {-1.0f, 0.0f, -3.0f}};
    objects.push_back(zone);
    {
        tools::ParamBlockBuilder b(LightManager::kBlockSize);
        const std::vector<size_t> e = b.List(LightManager::kOffLights, 2, 16);
        b.U32(e[0] + 12, BUCRCGenerate("ArenaSun"));
        b.U32(e[1] + 12, BUCRCGenerate("ArenaSkyLight"));
        b.F32(LightManager::kOffFadeIn, 1.0f);
        b.F32(LightManager::kOffFadeOut, 1.0f);
        b.U32(LightManager::kOffZone, BUCRCGenerate("ArenaStartZone"));
        b.U32(LightManager::kOffTarget, kLightsNone);
        b.U32(LightManager::kOffSwitchOthers, 0);
        tools::PakGameObj m;
        m.name = "ArenaSunSwitch";
        objects.push_back(LightsLogic(m, "LightManager", b.Bytes()));
    }
    // The torch: a warm point light right of the middle, off until its emitter light starts it.
    objects.push_back(LightObject("ArenaTorch", 0x10, 1.5f, 1.5f, 1.5f, 1.0f, 0.5f, 4.0f, {255, 170, 80}, false));
    {
        tools::PakGameObj t;
        t.name = "ArenaTorchLight";
        objects.push_back(LightsLogic(t, "FXEmitterLight", {}));
    }
    // The lamp by the west wall, left in the view: flickers between 1.0 and 0.2.
    {
        tools::ParamBlockBuilder b(FlickerLight::kBlockSize);
        b.F32(FlickerLight::kOffHigh, 1.0f);
        b.F32(FlickerLight::kOffLow, 0.2f);
        b.F32(FlickerLight::kOffShortest, 0.2f);
        b.F32(FlickerLight::kOffLongest, 0.6f);
        objects.push_back(LightsLogic(LightObject("ArenaLamp", 0x10, -3.0f, 1.8f, 0.5f, 1.0f, 0.5f, 5.0f, {255, 220, 160}, false),
                                      "FlickerLight", b.Bytes()));
    }
    // The beacon: copies of the spot, ramps and holds of 0.5 s between 0 and 1.5.
    {
        tools::PakGameObj spot = LightObject("ArenaSpot", 0x20, 2.0f, 3.0f, 0.0f, 1.5f, 1.0f, 8.0f, {120, 200, 255}, false);
        LookDown(spot, 0.94f, 0.342f);
        objects.push_back(spot);
        using L = FXLightAnimated;
        tools::ParamBlockBuilder b(L::kBlockSize);
        b.F32(L::kOffInTime, 0.5f);
        b.F32(L::kOffOutTime, 0.5f);
        b.F32(L::kOffHoldOn, 0.5f);
        b.F32(L::kOffHoldOff, 0.5f);
        b.F32(L::kOffOnIntensity, 1.5f);
        b.U32(L::kOffMode, 0);
        b.F32(L::kOffOnOuter, 8.0f);
        b.F32(L::kOffOffOuter, 8.0f);
        b.F32(L::kOffOnInner, 1.0f);
        b.F32(L::kOffOffInner, 1.0f);
        b.F32(L::kOffOffIntensity, 0.0f);
        const std::vector<size_t> e = b.List(L::kOffTemplates, 1, 16);
        b.U32(e[0] + 12, BUCRCGenerate("ArenaSpot"));
        b.U32(L::kOffInSound, kLightsNone);
        b.U32(L::kOffOutSound, kLightsNone);
        tools::PakGameObj beacon;
        beacon.name = "ArenaBeacon";
        beacon.flags = 0;
        beacon.position[0] = 2.0f, beacon.position[1] = 3.0f;
        objects.push_back(LightsLogic(beacon, "FXLightAnimated", b.Bytes()));
    }
    // Crate A's glow animation: the wood's "DemoCrateGlow", looped, three plays.
    {
        using A = FXEmitterAnimationTime;
        tools::ParamBlockBuilder b(A::kBlockSize);
        b.U32(A::kOffZone, kLightsNone);
        b.U32(A::kOffTarget, BUCRCGenerate(kCrateA));
        b.U32(A::kOffGeometry, kLightsNone);
        const std::vector<size_t> e = b.List(A::kOffMaterials, 1, A::kEntryBytes);
        b.U32(e[0] + 12, BUCRCGenerate("DemoCrateMaterial"));
        b.U32(e[0] + 16, BUCRCGenerate("DemoCrateGlow"));
        b.U32(A::kOffAnimation, kLightsNone);
        b.U32(A::kOffLoop, 1);
        b.U32(A::kOffMaxPlays, 3);
        tools::PakGameObj a;
        a.name = "ArenaCrateGlow";
        a.flags = 0;
        objects.push_back(LightsLogic(a, "FXEmitterAnimationTime", b.Bytes()));
    }
    // Sparks on a copy of a crate kept far below the courtyard, placed right of the middle.
    {
        tools::PakGameObj host = scenedemo::CrateModel("ArenaSparkHost", 0.0f, -40.0f, 0.0f);
        host.flags = 0;
        objects.push_back(host);
        using M = FXMultipleEmitterOnObject;
        tools::ParamBlockBuilder b(M::kBlockSize);
        b.U32(M::kOffHost, BUCRCGenerate("ArenaSparkHost"));
        const std::vector<size_t> e = b.List(M::kOffEntries, 2, 32);
        b.U32(e[0] + 12, BUCRCGenerate("SparkBurst"));
        b.U32(e[0] + 16, kLightsNone);
        b.U32(e[1] + 12, BUCRCGenerate("DustPuff"));
        b.U32(e[1] + 16, kLightsNone);
        tools::PakGameObj s;
        s.name = "ArenaCrateSparks";
        s.flags = 0;
        s.position[0] = 2.0f, s.position[1] = 0.5f, s.position[2] = 1.0f;
        objects.push_back(LightsLogic(s, "FXMultipleEmitterOnObject", b.Bytes()));
    }
    {
        tools::PakGameObj cues;
        cues.name = "ArenaLightCues";
        objects.push_back(LightsLogic(cues, "DemoLightCues", {}));
    }

    // The timeline: 24 s the sun off at once; 26 s the zone re-armed (the sun fades in over 1 s);
    // 28 s the lamp and the beacon on; 30 s crate A glows 2 s; 31 s the torch flickers and the
    // crate's glow animation plays three times; 32 s sparks on a crate copy; 34 s the lamp, the
    // beacon and the torch off (the torch flickers without dark phases, so it fades from where it is); 35 s the sparks' copies removed.
    const uint32_t sunSwitch = BUCRCGenerate("ArenaSunSwitch");
    const uint32_t lamp = BUCRCGenerate("ArenaLamp"), beacon = BUCRCGenerate("ArenaBeacon");
    const uint32_t torch = BUCRCGenerate("ArenaTorchLight"), cues = BUCRCGenerate("ArenaLightCues");
    const uint32_t sparks = BUCRCGenerate("ArenaCrateSparks");
    objects.push_back(LightsTrigger("ArenaSunOff", 24.0f, {}, {{sunSwitch, kMsg_RespawnRequest, {}}}));
    objects.push_back(LightsTrigger("ArenaSunRearm", 26.0f, {}, {{sunSwitch, kMsg_LevelRespawned, {}}}));
    objects.push_back(LightsTrigger("ArenaLampOn", 28.0f, {{lamp, FlickerLight::kActionOn, {}}}, {{beacon, kMsg_Activate, {}}}));
    // Pulse (flag 1), rise 0.25 s, fall 0.25 s, 2 s, colour 255/120/40/255.
    objects.push_back(LightsTrigger("ArenaGlowOn", 30.0f,
                                    {{cues, BUCRCGenerate("DemoStartGlow"),
                                      {BUCRCGenerate(kCrateA), 1, LightBits(0.25f), LightBits(0.25f), LightBits(2.0f), 0xFF2878FFu}}}));
    objects.push_back(LightsTrigger("ArenaTorchOn", 31.0f,
                                    {{cues, BUCRCGenerate("DemoEmitterLight"),
                                      {torch, BUCRCGenerate("ArenaTorch"), LightBits(0.3f), LightBits(0.5f), LightBits(0.6f), LightBits(1.2f),
                                       2, 4, 0, 0, LightBits(0.5f), LightBits(1.0f), LightBits(3.0f), LightBits(4.0f)}}},
                                    {{BUCRCGenerate("ArenaCrateGlow"), kMsg_Activate, {}}}));
    objects.push_back(LightsTrigger("ArenaSparksOn", 32.0f, {{sparks, kAction_MultipleEmittersOn, {}}}));
    objects.push_back(LightsTrigger("ArenaLampOff", 34.0f, {{lamp, FlickerLight::kActionOff, {}}},
                                    {{beacon, kMsg_Deactivate, {}}, {torch, kMsg_Pause, {1}}}));
    objects.push_back(LightsTrigger("ArenaSparksOff", 35.0f, {{sparks, kAction_MultipleEmittersOff, {}}}));
}

}  // namespace arenalights
