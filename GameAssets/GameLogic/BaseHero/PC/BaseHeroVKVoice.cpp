// The hero aloud: grunts (a weighted draw between two voice lines and silence, always with a
// body sound), footsteps at each touch-down of a foot, and the sound variables its body speed
// drives.
//
// Data. The grunt block is the parameter block (type 21) named by tuning word 161: at +12 a list
// of grunt records (record t serves grunt type t: line A, body sound, line B, then the three
// weights), at +16 the voice bone's name. The footstep tables come from the block
// "HeroFootsteps" (type 21): at +12 a list of records, each (from +12) a surface index, the
// footstep effect's name, the footstep sound and the walk footstep sound; entries beyond the 16
// surfaces are ignored, and surface indices beyond the tables (or empty entries) use entry 0.
//
// Log ("hero"): "F<frame> <name> grunt <type> <A|B|body|none>" and
// "F<frame> <name> footstep foot <i> surface <s>".
#include <cmath>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kVoiceBlockType = 21;
constexpr uint32_t kGruntBlockWord = 161;
constexpr uint32_t kGruntRecordBytes = 36;
constexpr uint32_t kFootRecordBytes = 28;
constexpr uint32_t kFootVariable = 0x22E3F873;
constexpr uint32_t kVoNone = 0xFFFFFFFFu;

const void* VoiceBlockData(uint32_t resource) {
    if (gpAPIResource == nullptr || resource == kVoNone) return nullptr;
    GLParamBlock* block = gpAPIResource->GetParamBlock(resource);
    return block != nullptr ? block->GetData() : nullptr;
}

uint32_t VoiceResource(uint32_t type, uint32_t crc) {
    if (gpAPIResource == nullptr || crc == kVoNone || crc == 0) return kVoNone;
    return gpAPIResource->FindResourceFromCRC(type, crc);
}

bool VoValid(uint32_t v) { return v != kVoNone && v != 0; }

const char* GruntName(uint8_t draw) {
    switch (draw) {
        case BaseHeroVK::kGrunt_LineA:
            return "A";
        case BaseHeroVK::kGrunt_LineB:
            return "B";
        case BaseHeroVK::kGrunt_BodyOnly:
            return "body";
        default:
            return "none";
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

void BaseHeroVK::InitVoiceAndFootsteps() {
    const uint32_t grunts = ParamU32(4 * kGruntBlockWord, kVoNone);
    muiGruntBlock = grunts != kVoNone && gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kVoiceBlockType, grunts) : kVoNone;
    for (uint32_t i = 0; i < kFootSurfaces; ++i) mauiFootFX[i] = mauiFootSounds[i] = mauiWalkFootSounds[i] = kVoNone;
    const uint32_t feet =
        gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kVoiceBlockType, BUCRCGenerate("HeroFootsteps")) : kVoNone;
    const void* block = VoiceBlockData(feet);
    uint32_t surface = 0, crcs[3] = {};
    for (uint32_t i = 0; ReadFootstepRecord(block, i, &surface, crcs); ++i) {
        if (surface >= kFootSurfaces) continue;
        mauiFootFX[surface] = VoValid(crcs[0]) && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(0x103, crcs[0]) : kVoNone;
        mauiFootSounds[surface] = VoiceResource(12, crcs[1]);
        mauiWalkFootSounds[surface] = VoiceResource(12, crcs[2]);
    }
}

bool BaseHeroVK::ReadFootstepRecord(const void* block, uint32_t index, uint32_t* surface, uint32_t crcs[3]) {
    const camparams::Reader r(block);
    if (!r.Valid()) return false;
    const uint32_t at = r.ArrayElement(12, index, kFootRecordBytes, nullptr);
    if (at == 0) return false;
    *surface = r.U32(at + 12, kVoNone);
    for (uint32_t k = 0; k < 3; ++k) crcs[k] = r.U32(at + 16 + 4 * k, kVoNone);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Grunts

BaseHeroVK::GruntDraw BaseHeroVK::DrawGrunt(const int32_t weights[3], uint32_t random, bool crawling) {
    if (weights[0] < 0 || weights[1] < 0 || weights[2] < 0) return kGrunt_Nothing;
    const int64_t total = int64_t(weights[0]) + weights[1] + weights[2];
    // A total beyond the generator's range cannot be drawn fairly: nothing plays.
    if (total <= 0 || total > 0x7FFFFFFF) return kGrunt_Nothing;
    const int64_t r = int64_t(random % uint64_t(total));
    if (r < weights[0]) return kGrunt_LineA;
    if (!crawling && r - weights[0] < weights[1]) return kGrunt_LineB;
    return kGrunt_BodyOnly;
}

uint32_t BaseHeroVK::GruntVOType(GruntDraw draw, uint32_t priority) {
    if (draw != kGrunt_LineA && draw != kGrunt_LineB) return 0;
    if (priority != 0) return priority;
    return draw == kGrunt_LineA ? 5 : 4;
}

bool BaseHeroVK::ReadGruntItem(const void* block, uint32_t type, GruntItem* out) {
    const camparams::Reader r(block);
    if (!r.Valid()) return false;
    const uint32_t at = r.ArrayElement(12, type, kGruntRecordBytes, nullptr);
    if (at == 0) return false;
    out->uiLineA = r.U32(at + 12, kVoNone);
    out->uiBody = r.U32(at + 16, kVoNone);
    out->uiLineB = r.U32(at + 20, kVoNone);
    for (uint32_t i = 0; i < 3; ++i) out->aiWeights[i] = int32_t(r.U32(at + 24 + 4 * i, 0));
    return true;
}

void BaseHeroVK::PlayGruntVO(const GruntItem& item, uint32_t bone, uint32_t priority) {
    const uint32_t random = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0;
    const bool crawling = (GetPlayerStateFlags(GetCurrentState(0)) & 0x20) != 0;
    const GruntDraw draw = DrawGrunt(item.aiWeights, random, crawling);
    mucLastGruntDraw = draw;
    if (draw == kGrunt_Nothing) return;
    const uint32_t line = draw == kGrunt_LineA ? item.uiLineA : draw == kGrunt_LineB ? item.uiLineB : kVoNone;
    const uint32_t cue = VoiceResource(12, line);
    if (VoValid(cue)) {
        muiLastGruntVOType = GruntVOType(draw, priority);
        ++muiGruntLines;
        VOManager::AddVO(cue, muiLastGruntVOType, mhSelf, bone, kInvalidGameObjHandle, 1.0f, true, 3);
    }
    const uint32_t body = VoiceResource(12, item.uiBody);
    ++muiGruntBodies;
    if (VoValid(body)) {
        FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, body, 2, kVoNone, false, kVoNone, false, BUVector3(0.0f, 0.0f, 0.0f));
    }
}

bool BaseHeroVK::TryPlayEventSpecificGrunt(uint32_t type, uint32_t priority) {
    if (mpGruntOverrides == nullptr) return false;
    // Override records: a grunt type at +12 and at +16 a 16-bit offset, from that field, to a
    // grunt record.
    const camparams::Reader r(mpGruntOverrides);
    uint32_t count = 0;
    r.ArrayElement(12, 0, 20, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = r.ArrayElement(12, i, 20, nullptr);
        if (at == 0) break;
        if (r.U32(at + 12, kVoNone) != type) continue;
        const uint32_t item = at + 16 + (r.U32(at + 16, 0) & 0xFFFF);
        if (uint64_t(item) + kGruntRecordBytes > r.Size()) return false;
        GruntItem g;
        g.uiLineA = r.U32(item + 12, kVoNone);
        g.uiBody = r.U32(item + 16, kVoNone);
        g.uiLineB = r.U32(item + 20, kVoNone);
        for (uint32_t k = 0; k < 3; ++k) g.aiWeights[k] = int32_t(r.U32(item + 24 + 4 * k, 0));
        const camparams::Reader block(VoiceBlockData(muiGruntBlock));
        const uint32_t boneCRC = block.U32(16, kVoNone);
        const uint32_t bone = gpAPI3dObj != nullptr && boneCRC != kVoNone ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, boneCRC) : 255;
        PlayGruntVO(g, bone, priority);
        return true;
    }
    return false;
}

void BaseHeroVK::TryPlayGrunt(uint32_t type, uint32_t priority) {
    // 1. Without a grunt block, nothing (overrides included).
    const void* block = VoiceBlockData(muiGruntBlock);
    if (block == nullptr) return;
    // 2.
    if (TryPlayEventSpecificGrunt(type, priority)) return;
    // 3.
    GruntItem item;
    if (!ReadGruntItem(block, type, &item)) return;
    const camparams::Reader r(block);
    const uint32_t boneCRC = r.U32(16, kVoNone);
    const uint32_t bone = gpAPI3dObj != nullptr && boneCRC != kVoNone ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, boneCRC) : 255;
    PlayGruntVO(item, bone, priority);
    VK_LOG("hero", "F%u %s grunt %u %s", camlog::Frame(), LogName(), type, GruntName(mucLastGruntDraw));
}

void BaseHeroVK::TryPlayEnemyGrunt(uint32_t type) {
    if (gpAPILogic == nullptr) return;
    for (uint32_t i = 0; i < EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies && i < EnemyGroupManager::kMaxCombatEnemies; ++i) {
        uint32_t word = type;
        gpAPILogic->SendMessage(EnemyGroupManager::smpRegisteredCombatEnemies[i].hEnemy, nullptr, kMsg_PlayGrunt, &word);
    }
}

// ---------------------------------------------------------------------------------------------
// Footsteps

float BaseHeroVK::FootstepVariable(float speed) {
    if (!std::isfinite(speed) || speed < 0.0f) speed = 0.0f;
    return 100.0f * (speed < 2.5f ? speed * 0.4f : 1.0f);
}

uint32_t BaseHeroVK::FootTableEntry(const uint32_t* table, uint32_t count, uint32_t index) {
    if (count == 0) return kVoNone;
    if (index < count && VoValid(table[index])) return table[index];
    return table[0];
}

bool BaseHeroVK::FootInContact(const BXVector3& offset, bool ledge, bool noState) {
    if (ledge) return offset.SquaredLength() < 0.02f;
    return offset.y < (noState ? 0.1f : 0.12f);
}

void BaseHeroVK::StartFootFX(const BXVector3& position) {
    const uint32_t state = GetCurrentState(0);
    // 1.
    uint32_t sound;
    if (state == kHeroState_ForceWalkMove || state == 0xFFFFu) {
        sound = FootTableEntry(mauiWalkFootSounds, kFootSurfaces, muiGroundMaterial);
    } else if (state == kHeroState_LedgeRun) {
        sound = FootTableEntry(mauiFootSounds, kFootSurfaces, muiLedgeSurface);
    } else {
        sound = FootTableEntry(mauiFootSounds, kFootSurfaces, muiGroundMaterial);
    }
    // 2.
    const uint32_t fx = FootTableEntry(mauiFootFX, kFootSurfaces, muiGroundMaterial);
    muiLastFootSound = sound, muiLastFootFX = fx;
    if (VoValid(fx)) {
        const BUVector3 p = position;
        FXUtil::StartFxEventPosInWorldThreadSafe(fx, &p, nullptr, nullptr, false, false, nullptr);
        ++muiEffectsStarted;
    }
    // 3.
    if (VoValid(sound)) {
        muiFootSoundHandle =
            FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, sound, 2, kVoNone, false, kVoNone, false, BUVector3(0.0f, 0.0f, 0.0f));
        ++muiSoundsStarted;
    }
}

void BaseHeroVK::Footstep(uint32_t foot, const BXVector3& position, float speed) {
    VK_LOG("hero", "F%u %s footstep foot %u surface %u", camlog::Frame(), LogName(), foot, muiGroundMaterial);
    ++muiFootsteps;
    muiLastStepFoot = foot;
    StartFootFX(position);
    mfLastFootVariable = FootstepVariable(speed);
    if (gpAPIAudio != nullptr && muiFootSoundHandle != kVoNone) {
        gpAPIAudio->SetVariableAtHandle(muiFootSoundHandle, kFootVariable, mfLastFootVariable);
    }
}

// The landing is the feet's touch-down: one footstep at once, on the foot whose turn it is.
// The move after it takes the feet as they stand (below), so it does not step again at once.
void BaseHeroVK::FootstepsOnStateEntered(uint32_t state) {
    if (state != kHeroState_Land || gpAPI3dObj == nullptr) return;
    const uint32_t foot = muiLastStepFoot == 0 ? 1 : 0;
    const uint32_t bone = GetBone(smuiIKLegBones[3 * foot]);
    if (bone == kNoBone) return;
    BUVector3 world;
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, bone, nullptr, nullptr, nullptr, &world);
    Footstep(foot, BXVector3(world), mafFootSpeed[foot]);
}

void BaseHeroVK::UpdateFootSound(float dt) {
    if (gpAPI3dObj == nullptr || gpAPIGameObj == nullptr || !(dt > 0.0f)) return;
    // The contacts are those of the last frame only while the update runs every frame: after a
    // pause of it (standing, in the air) the feet are taken as they stand, without a footstep
    // for a foot that was already down.
    const uint32_t frame = camlog::Frame();
    const bool resumed = frame != muiFootUpdateFrame + 1;
    muiFootUpdateFrame = frame;
    BUVector3 heroPos;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &heroPos);
    const uint32_t state = GetCurrentState(0);
    const bool ledge = state == kHeroState_LedgeRun && mhFootLedgeSpline != kInvalidGameObjHandle;
    for (uint32_t foot = 0; foot < 2; ++foot) {
        // The feet are the ends of the three-bone legs (entries 31 and 32): entries 9 and 10
        // (`uiBoneIndex`) are the swinging hands in this hero's data.
        const uint32_t bone = GetBone(smuiIKLegBones[3 * foot]);
        if (bone == kNoBone) continue;
        // 1.
        BUVector3 world;
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, bone, nullptr, nullptr, nullptr, &world);
        const BXVector3 footPos(world);
        // 2.–3.
        BXVector3 reference(heroPos);
        if (ledge && gpAPIBSpline != nullptr) {
            BUVector3 nearest = world;
            gpAPIBSpline->GetNearestPoint(mhFootLedgeSpline, nullptr, 7, world, &nearest, nullptr);
            reference = nearest;
        }
        const BXVector3 offset = footPos - reference;
        const bool contact = FootInContact(offset, ledge, state == 0xFFFFu);
        // 4.
        mafFootSpeed[foot] = resumed ? 0.0f : std::fabs(mavFootOffset[foot].y - offset.y) / dt;
        // 5. One footstep per touch-down; the feet take turns (a foot that settles again after
        // its own step is not a new one).
        if (contact && !mabFootContact[foot] && !resumed && foot != muiLastStepFoot) Footstep(foot, footPos, mafFootSpeed[foot]);
        // 6.
        mabFootContact[foot] = contact;
        mavFootOffset[foot] = offset;
    }
}

// ---------------------------------------------------------------------------------------------
// Speed-driven sound variables

void BaseHeroVK::SetAudioVariable(uint32_t kind, float) {
    struct Row {
        uint32_t kind;
        float fullScale, factor;
    };
    static constexpr Row kRows[3] = {{0, 2.5f, 0.4f}, {1, 30.0f, 1.0f / 30.0f}, {5, 40.0f, 0.025f}};
    const Row* row = nullptr;
    for (const Row& r : kRows) row = r.kind == kind ? &r : row;
    if (row == nullptr || gpAPIPhysic == nullptr || gpAPIAudio == nullptr) return;
    const uint32_t handle = kind == 0 ? muiFootSoundHandle : kind == 5 ? muiMoveLoopSound : muiZipSwingSound;
    if (handle == kVoNone) return;
    BUVector3 v(0.0f, 0.0f, 0.0f);
    gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    float s = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!std::isfinite(s)) s = 0.0f;
    const float value = 100.0f * (s < row->fullScale ? s * row->factor : 1.0f);
    gpAPIAudio->SetVariableAtHandle(handle, maAudioVariables[kind].uiVariable, value);
}
