// The first boss fight's area.
#include "Tools/MakeDemo/DravexTutorialArea.h"

#include <cmath>
#include <cstring>
#include <string>

#include "GameAssets/GameLogic/BossDravex/Boss/Dravex1.h"
#include "GameAssets/GameLogic/BossDravex/Objects/Dravex1Controller.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Simple3DObj.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/DravexYard.h"
#include "Tools/MakeDemo/EnemySentryArea.h"

namespace dravextutorial {

namespace {

const arena::Area& TutorialArea() { return arena::RequireArea("DravexTutorial"); }

constexpr uint32_t kFloorMask = 0xF7D7FFFFu;
constexpr uint32_t kNone = 0xFFFFFFFFu;

uint32_t Crc(const std::string& name) { return tools::PakCrc(name); }
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

std::string TipName(uint32_t tip) { return "DravexTutorialTip" + std::to_string(tip); }

// A tip's list: every other board hidden, its own shown.
std::vector<tools::ParamBlockBuilder::Action> TipActions(uint32_t tip) {
    std::vector<tools::ParamBlockBuilder::Action> actions;
    for (uint32_t i = 0; i < kTipCount; ++i) {
        if (i != tip) actions.push_back({Crc(TipName(i)), GameMessages::kAction_Deactivate, {}});
    }
    actions.push_back({Crc(TipName(tip)), GameMessages::kAction_Activate, {}});
    return actions;
}

// A level camera (CameraFix) at `east`, `up`, `ahead` from the area's start looking along `at`:
// mode 1 turns it to its named target (the hero without one); `ownPose` takes its pose from its
// object when it becomes active (an object its controller places), `viewPose` from the view.
tools::PakGameObj FixCamera(const std::string& name, uint32_t mode, uint32_t targetCRC, float east, float up, float ahead,
                            const float at[3], bool ownPose, bool viewPose) {
    const arena::Area& a = TutorialArea();
    tools::ParamBlockBuilder b(132);
    b.F32(12, 0.5f);
    b.U32(16, 0);
    b.F32(20, 1.0f);
    b.U32(24, 0);
    b.U32(28, kNone);
    b.U32(32, kNone);
    b.U32(76, 0);
    b.U32(80, mode);
    b.F32(84, 0.0f), b.F32(88, 1.0f), b.F32(92, 0.0f);
    b.U32(96, targetCRC);
    b.F32(100, 0.0f), b.F32(104, 1.5f), b.F32(108, 0.0f);
    b.U32(112, kNone);
    b.U32(116, ownPose ? 1 : 0);
    b.U32(120, viewPose ? 1 : 0);
    b.F32(124, 0.0f), b.F32(128, 0.0f);
    tools::PakGameObj o = arena::AreaLogic(name, a, "CameraFix", b.Bytes(), ahead, east, up);
    const float flat = std::sqrt(at[0] * at[0] + at[2] * at[2]);
    const float len = std::sqrt(at[0] * at[0] + at[1] * at[1] + at[2] * at[2]);
    const float side[3] = {at[2] / flat, 0.0f, -at[0] / flat};
    const float fwd[3] = {at[0] / len, at[1] / len, at[2] / len};
    const float upv[3] = {fwd[1] * side[2] - fwd[2] * side[1], fwd[2] * side[0] - fwd[0] * side[2],
                          fwd[0] * side[1] - fwd[1] * side[0]};
    for (uint32_t k = 0; k < 3; ++k) {
        o.recordWords.push_back({0 + 4 * k, Bits(side[k])});
        o.recordWords.push_back({16 + 4 * k, Bits(upv[k])});
        o.recordWords.push_back({32 + 4 * k, Bits(fwd[k])});
    }
    return o;
}

// The controller's block: the boss, the tips, the cameras (focus 15, fixed 19 placed 4 m to the
// boss's side, 3 m up and 9 m ahead of it), the finishing shot's flash, cue, camera and sound,
// the hero's line at stage 0, a 2 s stage 3.
std::vector<uint8_t> ControllerBlock() {
    using C = Dravex1Controller;
    tools::ParamBlockBuilder b(C::kBlockSize);
    b.U32(C::kOffBoss, Crc("DravexTutorialBoss"));
    // Tips 6, 2, 1, 3, 0, 4, 5 at 0x14 to 0x2C, tip 7 at 0x58.
    constexpr uint32_t kTipOffsets[kTipCount] = {0x24, 0x1C, 0x18, 0x20, 0x28, 0x2C, 0x14, 0x58};
    for (uint32_t tip = 0; tip < kTipCount; ++tip) b.Actions(kTipOffsets[tip], TipActions(tip));
    b.U32(C::kOffBossCam, Crc("DravexTutorialFocusCam"));
    b.U32(C::kOffStage3CamCue, kNone);
    b.F32(C::kOffStage3Duration, 2.0f);
    b.U32(C::kOffFixedCam, Crc("DravexTutorialFixedCam"));
    b.F32(C::kOffFixedCamOffsets, 4.0f);
    b.F32(C::kOffFixedCamOffsets + 4, 3.0f);
    b.F32(C::kOffFixedCamOffsets + 8, 9.0f);
    b.U32(C::kOffFinisherObj, Crc("DravexTutorialFlash"));
    b.U32(C::kOffFinisherCue, Crc(dravexyard::kFlashCue));
    b.U32(C::kOffFinisherCam, Crc("DravexTutorialShotCam"));
    b.U32(C::kOffFinisherSound, Crc("DemoBeep"));
    b.U32(C::kOffTakeOverCam, Crc("DravexTutorialTakeOverCam"));
    b.SelfOffset(C::kOffVoiceList, b.Record({Crc("DemoGruntHello")}));
    return b.Bytes();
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

void AddDravexTutorialYard(tools::ColMapData& map) {
    const arena::Area& a = TutorialArea();
    const uint32_t ground = arena::YardMaterial(map, "DravexTutorialGround", kFloorMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddDravexTutorialBlocks(std::vector<tools::PakParamEntry>& entries) {
    // 300 hit points, damage limits 60 (phase 0), 60 (phase 2), 40 (phase 3). Decisions: 3
    // FistCombo, 5 FistUppercut, 10 Repel, 17 Taunt close by; 1 Walk in the middle distance; 2
    // Run and 7 WebShot beyond; from phase 2 the charge (8) in every context.
    tools::Dravex1Tuning t;
    for (uint32_t p = 0; p < 5; ++p) {
        t.lists[p][0] = {{3, 1.0f}, {5, 1.0f}, {10, 1.0f}, {17, 1.0f}};
        t.lists[p][1] = {{1, 1.0f}};
        t.lists[p][2] = t.lists[p][3] = {{2, 1.0f}, {7, 1.0f}};
        if (p >= 2) {
            for (auto& list : t.lists[p]) list.push_back({8, 2.0f});
        }
    }
    for (const tools::PakParamEntry& e : tools::Dravex1ParamLibrary(t)) entries.push_back(e);
}

void AddDravexTutorialObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"Dravex1", "Dravex1Controller", "RedirectionObj"}) classes.push_back(tools::LogicResource(name));
    const arena::Area& a = TutorialArea();
    // The controller first: the flash finds it by name when it is made.
    objects.push_back(arena::AreaLogic("DravexTutorialCtrl", a, "Dravex1Controller", ControllerBlock(), -3.0f));
    tools::PakGameObj boss = dravexyard::BossObject("DravexTutorialBoss", a, "Dravex1", kBossZ);
    boss.flags &= ~0x1u;  // inactive until stage 0 spawns it
    objects.push_back(boss);
    // The tips: boards 6 m wide and 2 m tall over the far end, side by side in two rows.
    for (uint32_t tip = 0; tip < kTipCount; ++tip) {
        const float east = -10.5f + 7.0f * float(tip % 4);
        const float up = 3.5f + 2.5f * float(tip / 4);
        tools::PakGameObj board = arena::MeshModel(TipName(tip), a, ("DravexTipMesh" + std::to_string(tip)).c_str(), east, up, 26.0f);
        board.recordWords = {{80, Crc("DravexSkeleton")}, {84, Crc("DravexTipMesh" + std::to_string(tip))}, {88, 1}};
        board.flags = 0;
        board = arena::WithLogic(board, "Simple3DObj", ShownByActions());
        objects.push_back(board);
    }
    // The cameras: the boss's focus behind the start, the fixed one the controller places, the
    // finishing shot's (from the view, turned to the hero) and the one taking over after it.
    const float north[3] = {0.0f, -0.25f, 1.0f};
    objects.push_back(FixCamera("DravexTutorialFocusCam", 1, Crc("DravexTutorialBoss"), 0.0f, 4.0f, -6.0f, north, false, false));
    objects.push_back(FixCamera("DravexTutorialFixedCam", 1, Crc("DravexTutorialBoss"), 0.0f, 4.0f, 0.0f, north, true, false));
    objects.push_back(FixCamera("DravexTutorialShotCam", 1, kNone, 0.0f, 4.0f, 0.0f, north, false, true));
    objects.push_back(FixCamera("DravexTutorialTakeOverCam", 0, kNone, 0.0f, 4.0f, 0.0f, north, true, false));
    // The finishing shot's flash: a white board on the boss skeleton's right arm, which its cue
    // sweeps up; it hands the cue's end to the controller.
    tools::ParamBlockBuilder redirect(24);
    redirect.U32(12, Crc("DravexTutorialCtrl"));
    redirect.U32(16, kNone);
    redirect.U32(20, kNone);
    tools::PakGameObj flash = enemysentry::EnemyObject("DravexTutorialFlash", a, "RedirectionObj", 8.0f);
    flash = arena::WithLogic(flash, "RedirectionObj", redirect.Bytes());
    for (auto& [offset, word] : flash.recordWords) {
        if (offset == 80) word = Crc("DravexSkeleton");
        if (offset == 84) word = Crc("DravexFlashMesh");
    }
    for (auto& ref : flash.refResources) {
        if (ref.second == Crc("EnemyMesh")) ref.second = Crc("DravexFlashMesh");
    }
    flash.refResources.push_back({23, Crc(dravexyard::kFlashCue)});
    flash.hasPhysic = false;
    flash.physic = {};
    flash.flags &= ~0x1u;
    objects.push_back(flash);
    // The pad starts stage 0 once (the controller reads the action's record as a sized block).
    objects.push_back(arena::Centred(arena::CrossZone("DravexTutorialPad", a, kPadZ0, kPadZ1)));
    objects.push_back(arena::HeroZoneTrigger("DravexTutorialPadTrigger", objects.back(),
                                             {{Crc("DravexTutorialCtrl"), GameMessages::kAction_Dravex1StartStage, {0}, true}}, {},
                                             true));
}

}  // namespace dravextutorial
