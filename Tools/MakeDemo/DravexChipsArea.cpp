// The last boss fight's area.
#include "Tools/MakeDemo/DravexChipsArea.h"

#include <cmath>
#include <cstring>
#include <string>

#include "GameAssets/GameLogic/BossDravex/Boss/Dravex6.h"
#include "GameAssets/GameLogic/BossDravex/Objects/Dravex6Controller.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Simple3DObj.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/animwriter/HeroModel.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/DravexYard.h"

namespace dravexchips {

namespace {

const arena::Area& ChipsArea() { return arena::RequireArea("DravexChips"); }

constexpr uint32_t kFloorMask = 0xF7D7FFFFu;
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The hero skeleton's chest: the chips hang on it, behind.
constexpr uint32_t kChestBone = 3;

uint32_t Crc(const std::string& name) { return tools::PakCrc(name); }
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Stage 2 hands over to stage 3 after its charge; stage 3 frees the boss from the pose it
// starts in a second later.
constexpr const char* kStage3Name = "DravexChipsStage3";
constexpr const char* kReleaseName = "DravexChipsRelease";

std::string ChipName(uint32_t i) { return "DravexChip" + std::to_string(i); }
std::string BreakName(uint32_t i) { return "DravexChipsBreak" + std::to_string(i); }

// A plain marker object (a place the controller reads) at `east`, `ahead` from the start,
// facing `back` ? -Z : +Z.
tools::PakGameObj Marker(const std::string& name, float east, float ahead, bool back = false) {
    const arena::Area& a = ChipsArea();
    tools::PakGameObj o;
    o.name = name;
    o.position[0] = a.startX + east, o.position[2] = a.startZ + ahead;
    if (back) {
        // side -X, up +Y, front -Z
        o.recordWords = {{0, Bits(-1.0f)}, {20, Bits(1.0f)}, {40, Bits(-1.0f)}};
    }
    return o;
}

// The chips shown with `shown` chips: the first `shown` on, the others off.
std::vector<tools::ParamBlockBuilder::Action> ChipList(uint32_t shown) {
    std::vector<tools::ParamBlockBuilder::Action> list;
    for (uint32_t i = 0; i < kChipCount; ++i) {
        list.push_back({Crc(ChipName(i)), i < shown ? GameMessages::kAction_Activate : GameMessages::kAction_Deactivate, {}});
    }
    return list;
}

// The controller's block: the boss; four goo spots; the walk target; the stage lists arming the
// next break (stage 1 also lets the boss decide again: command 18); the per-stage places; the
// landing, grab, throw and stomp spots; the hero's places of stages 2 and 4; the prompt's exit
// ending it; the end camera 8 m before the boss and 3 m up.
std::vector<uint8_t> ControllerBlock() {
    using C = Dravex6Controller;
    const uint32_t ctrl = Crc("DravexChipsCtrl");
    tools::ParamBlockBuilder b(C::kBlockSize);
    b.U32(C::kOffBossCRC, Crc("DravexChipsBoss"));
    const std::vector<size_t> spots = b.List(C::kOffSpots, 4, 16);
    for (size_t i = 0; i < spots.size(); ++i) b.U32(spots[i] + 12, Crc("DravexChipsSpot" + std::to_string(i)));
    b.U32(C::kOffWalkTargetCRC, Crc("DravexChipsPodWalk"));
    b.Actions(C::kOffStage0Actions, {{Crc(BreakName(1)), GameMessages::kAction_Activate, {}}});
    b.Actions(C::kOffStage1Actions, {{ctrl, GameMessages::kAction_Dravex6BossCommand, {18}},
                                     {Crc(BreakName(2)), GameMessages::kAction_Activate, {}}});
    b.Actions(C::kOffStage2Actions, {{Crc(kStage3Name), GameMessages::kAction_Activate, {}}});
    b.Actions(C::kOffStage3Actions, {{Crc(BreakName(3)), GameMessages::kAction_Activate, {}},
                                     {Crc(kReleaseName), GameMessages::kAction_Activate, {}}});
    std::vector<uint32_t> places;
    for (uint32_t s = 0; s < C::kStageCount; ++s) places.push_back(Crc("DravexChipsPlace" + std::to_string(s)));
    b.SelfOffset(C::kOffStagePlaces, b.Record(places));
    b.U32(C::kOffLandingSpotCRC, Crc("DravexChipsLanding"));
    b.U32(C::kOffGrabPosCRC, Crc("DravexChipsGrabPos"));
    b.U32(C::kOffThrowSpotCRC, Crc("DravexChipsThrow"));
    b.U32(C::kOffPosQueryCRC, Crc("DravexChipsPodWalk"));
    b.U32(C::kOffHeroPlace2CRC, Crc("DravexChipsHero2"));
    b.U32(C::kOffHeroPlace4CRC, Crc("DravexChipsHero4"));
    b.Actions(C::kOffPromptExitActions, {{ctrl, GameMessages::kAction_Dravex6PromptEnd, {}}});
    b.U32(C::kOffStompSpotCRC, Crc("DravexChipsStomp"));
    b.F32(C::kOffCamSide, 0.0f);
    b.F32(C::kOffCamUp, 3.0f);
    b.F32(C::kOffCamForward, -8.0f);
    b.U32(C::kOffEndCameraCRC, Crc("DravexChipsEndCam"));
    return b.Bytes();
}

// The end camera: a CameraFix taking its pose from its object (which the controller places).
tools::PakGameObj EndCamera() {
    tools::ParamBlockBuilder b(132);
    b.F32(12, 0.5f);
    b.U32(16, 0);
    b.F32(20, 1.0f);
    b.U32(28, kNone);
    b.U32(32, kNone);
    b.U32(80, 0);
    b.F32(88, 1.0f);
    b.U32(96, kNone);
    b.U32(112, kNone);
    b.U32(116, 1);
    return arena::AreaLogic("DravexChipsEndCam", ChipsArea(), "CameraFix", b.Bytes(), 0.0f, 0.0f, 3.0f);
}

// A plain prop's block (opaque, no sound, no body): its logic shows and hides it on the
// activation actions.
std::vector<uint8_t> ShownByActions() {
    using S = Simple3DObj;
    tools::ParamBlockBuilder b(S::kBlockSize);
    b.F32(S::kOffStartOpacity, 1.0f);
    b.F32(S::kOffEndOpacity, 1.0f);
    b.U32(S::kOffSoundCurve, kNone);
    b.U32(S::kOffSoundCue, kNone);
    b.U32(S::kOffRespawnZone, kNone);
    return b.Bytes();
}

}  // namespace

void AddDravexChipsYard(tools::ColMapData& map) {
    const arena::Area& a = ChipsArea();
    const uint32_t ground = arena::YardMaterial(map, "DravexChipsGround", kFloorMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
    // A wall 1.5 m behind the hero's stage-2 place: the boss's ram pins him there, over the floor
    // (against the area's fence he would hang outside it and fall when let go).
    arena::YardBox(map, ground, a.startX - 6.0f, 0.0f, a.startZ + kPlaceZ - 18.0f, a.startX + 6.0f, 3.0f,
                   a.startZ + kPlaceZ - 17.5f);
    // Walls 1.5 m inside the side fences, for the same reason: a carry that runs sideways ends in
    // a ram over the floor instead of sliding along the fence to the end of the stage.
    arena::YardBox(map, ground, a.minX + 1.0f, 0.0f, a.minZ, a.minX + 1.5f, 3.0f, a.maxZ);
    arena::YardBox(map, ground, a.maxX - 1.5f, 0.0f, a.minZ, a.maxX - 1.0f, 3.0f, a.maxZ);
}

void AddDravexChipsBlocks(std::vector<tools::PakParamEntry>& entries) {
    // 300 hit points, fight kind 2, thresholds {0.6, 0.6, 0.5, 0.5}, ratios {0.8, 0.8, 0.7, 0.7};
    // every phase: FistCombo, FistUppercut, Repel or Idle close by, Walk in the middle distance,
    // Run or Charge beyond, Run far away.
    tools::Dravex6Tuning t;
    t.base.uiHitPoints = 300;
    t.base.uiFightKind = 2;
    t.base.uiGruntTableCRC = Crc("DravexGrunts");
    t.base.uiVKGruntTableCRC = Crc("DravexHeroGrunts");
    const std::vector<tools::DravexTuning::Entry> lists[4] = {
        {{3, 1.0f}, {5, 1.0f}, {10, 1.0f}, {0, 1.0f}}, {{1, 1.0f}}, {{2, 1.0f}, {8, 1.0f}}, {{2, 1.0f}}};
    for (uint32_t c = 0; c < 4; ++c) {
        const std::string name = "DravexChipsCtx" + std::to_string(c);
        entries.push_back(arena::BlockEntry(name.c_str(), Crc(name), tools::DravexDecisionBlock(lists[c])));
        for (auto& phase : t.auiDecisionBlocks) phase[c] = Crc(name);
    }
    entries.push_back(arena::BlockEntry("DravexChipsTuning", Dravex6::kTuningCRC, tools::Dravex6TuningBlock(t)));
}

void AddDravexChipsObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"Dravex6", "Dravex6Controller"}) classes.push_back(tools::LogicResource(name));
    const arena::Area& a = ChipsArea();
    // The places first: the controller finds them when it is made.
    for (uint32_t s = 0; s < Dravex6Controller::kStageCount; ++s) {
        objects.push_back(Marker("DravexChipsPlace" + std::to_string(s), 0.0f, kPlaceZ, true));
    }
    for (uint32_t i = 0; i < 4; ++i) {
        objects.push_back(Marker("DravexChipsSpot" + std::to_string(i), i < 2 ? -8.0f : 8.0f, 10.0f + 10.0f * float(i % 2)));
    }
    objects.push_back(Marker("DravexChipsPodWalk", 10.0f, 30.0f));
    objects.push_back(Marker("DravexChipsLanding", 0.0f, 20.0f, true));
    objects.push_back(Marker("DravexChipsGrabPos", 0.0f, 8.0f));
    objects.push_back(Marker("DravexChipsThrow", 0.0f, 24.0f));
    objects.push_back(Marker("DravexChipsStomp", 0.0f, kPlaceZ, true));
    // Stage 2 sets the hero 16 m before the boss for its charge; stage 4 6 m before it.
    objects.push_back(Marker("DravexChipsHero2", 0.0f, kPlaceZ - 16.0f));
    objects.push_back(Marker("DravexChipsHero4", 0.0f, kPlaceZ - 6.0f));
    objects.push_back(EndCamera());
    objects.push_back(arena::AreaLogic("DravexChipsCtrl", a, "Dravex6Controller", ControllerBlock(), -3.0f));
    tools::PakGameObj boss = dravexyard::BossObject("DravexChipsBoss", a, "Dravex6", kPlaceZ, 0xFFFFFFFFu, [](tools::ParamBlockBuilder& b) {
        b.Actions(Dravex6::kObjOffChipsShown3, ChipList(3));
        b.Actions(Dravex6::kObjOffChipsShown2, ChipList(2));
        b.Actions(Dravex6::kObjOffChipsShown1, ChipList(1));
        b.Actions(Dravex6::kObjOffChipsHidden, ChipList(0));
    });
    boss.flags &= ~0x1u;  // inactive until stage 0 spawns it
    objects.push_back(boss);
    // The chips: green cubes on the boss's chest bone, on its back and standing out over the
    // shoulders (seen from before it too), side by side; dark until shown.
    const uint32_t chest = tools::HeroBoneCRCs()[kChestBone];
    for (uint32_t i = 0; i < kChipCount; ++i) {
        tools::PakGameObj chip = arena::MeshModel(ChipName(i), a, "DravexChipMesh", 0.0f, 0.0f, 0.0f);
        chip.position[0] = 0.4f * (float(i) - 1.0f) * dravexyard::kScale;
        chip.position[1] = 0.45f * dravexyard::kScale;
        chip.position[2] = -0.25f * dravexyard::kScale;
        chip.parentCRC = Crc("DravexChipsBoss");
        chip.parentBoneCRC = chest;
        chip.recordWords = {{80, Crc("DravexSkeleton")}, {84, Crc("DravexChipMesh")}, {88, 1}};
        chip.flags = 0;
        chip = arena::WithLogic(chip, "Simple3DObj", ShownByActions());
        objects.push_back(chip);
    }
    // A chip breaks 20 s after stages 0 and 1 start, the last 30 s after stage 3 starts (the
    // stage's list arms its trigger).
    for (uint32_t i = 1; i <= kChipCount; ++i) {
        tools::TriggerBlock t;
        t.name = BreakName(i);
        t.mode = DemoTrigger::kMode_Time;
        t.param = tools::TriggerBlock::Seconds(i < kChipCount ? kBreakAfter : kLastBreakAfter);
        t.activeAtLoad = false;
        t.enterActions = {{Crc("DravexChipsCtrl"), GameMessages::kAction_DravexNextStep, {}}};
        objects.push_back(arena::AreaLogic(BreakName(i), a, "DemoTrigger", t.Bytes(), 0.0f, 2.0f * float(i)));
    }
    // Stage 3 starts kStage3After seconds into stage 2 (the boss, active, is announced its phase
    // and activated in it: one chip left); a second later the level releases it to its charges.
    auto timed = [&](const char* name, float seconds, const tools::TriggerActions& enter, float ahead) {
        tools::TriggerBlock t;
        t.name = name;
        t.mode = DemoTrigger::kMode_Time;
        t.param = tools::TriggerBlock::Seconds(seconds);
        t.activeAtLoad = false;
        t.enterActions = enter;
        objects.push_back(arena::AreaLogic(name, a, "DemoTrigger", t.Bytes(), 0.0f, ahead));
    };
    timed(kStage3Name, kStage3After, {{Crc("DravexChipsCtrl"), GameMessages::kAction_Dravex6StartStage, {3}}}, 8.0f);
    timed(kReleaseName, 1.0f, {{Crc("DravexChipsBoss"), GameMessages::kAction_DravexGrabRamEnd, {}}}, 10.0f);
    // The pad starts stage 0 once.
    objects.push_back(arena::Centred(arena::CrossZone("DravexChipsPad", a, kPadZ0, kPadZ1)));
    objects.push_back(arena::HeroZoneTrigger("DravexChipsPadTrigger", objects.back(),
                                             {{Crc("DravexChipsCtrl"), GameMessages::kAction_Dravex6StartStage, {0}}}, {},
                                             true));
}

}  // namespace dravexchips
