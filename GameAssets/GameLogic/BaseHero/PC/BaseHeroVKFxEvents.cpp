// The hero's effect groups and the animation events that start them, the motion trails its
// animations switch on, the two visual-target markers, and what an external-control module asks
// of the hero it holds.
//
// The effects block "HeroEffects" (parameter block type 21; offsets from the block's start,
// names are CRCs, -1 none; a field beyond the block's size keeps its default):
//   +12, +16, +20   small, medium and large ground-impact effects (emitters)
//   +24, +28, +32   their sounds
//   +36             the cue overrides: an argument array (16-bit self-relative offset, 16-bit
//                   count; element stride first) of 28-byte elements, from +12 of each: key, cue
//                   or -1 to mute, second resource, bone name or -1; at most 8 are kept
//   +40, +44        the hurt effect (emitter) and its sound
//   +48, +80, +112  effect groups A, B and C, 32 bytes each: effect, bone name, offset (three
//                   floats), sound, second effect, second bone name (the second pair: group A)
//   +144, +148      the two effects started at the hero's bone 0xE1B66EA4
//   +152 .. +160    the impact effects of kinds 0, 1 and 2
//   +164            the effect (emitter) started on the ground below a combat target's web
//                   attach point
//   +168            the combo hit effects: an argument array of 24-byte elements, from +12 of
//                   each: combat node, effect (emitter), hit variant (LoadComboHitFX)
// Group A's effects and the bone effects are any objects (type 264), the others emitters (259).
//
// Event words. The engine hands an animation event's first parameter with its message (the
// word after the parameter block's size and two header words); events that need more read the
// block from the animation (AnimationGetEventParams) and take the words that follow it in order,
// so the first word means the same whether an event has a block of one word or more:
//   0xA5DDD892  kind (0..2), bone name, flag (non-zero: parented, else placed at the bone)
//   0x53AB8571  first value, pause time (float), stop time (float), trail count, then that many
//               trail numbers (1..32) — motion trails, taken only while the player's option is on
//
// Motion trails use timers 3 (the stop timer: switches off the trails of the first mask and
// clears both masks) and 4 (the pause timer: pauses the trails of the second mask).
// The player's motion-trail option is the third hero byte of the player record (set by the
// options, off until then).
#include <cmath>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

namespace {

constexpr uint32_t kFxeNone = 0xFFFFFFFFu;
constexpr uint32_t kFxeAnyType = 264, kFxeEmitterType = 259;
constexpr uint32_t kFxeCueOverrideBytes = 28;
constexpr uint32_t kFxeGroupAt = 48, kFxeGroupBytes = 32;
constexpr uint32_t kFxeBoneFXAt = 144, kFxeImpactKindAt = 152, kFxeWebAttachAt = 164;
constexpr uint32_t kFxeHeroBone = 0xE1B66EA4u;
// The events.
constexpr uint32_t kFxeEv_GroupA = 0x2EB4C90Fu, kFxeEv_GroupASecond = 0x6D7B5EE1u;
constexpr uint32_t kFxeEv_GroupB = 0x373026BEu, kFxeEv_GroupC = 0x68A79D15u;
constexpr uint32_t kFxeEv_BoneFX = 0x48942D84u, kFxeEv_BoneFXSecond = 0xD5019774u;
constexpr uint32_t kFxeEv_ImpactAtBone = 0xA5DDD892u;
constexpr uint32_t kFxeEv_ForwardRay = 0xC9AE9302u;
constexpr uint32_t kFxeEv_WebAttachGround = 0x0362A17Fu;
constexpr uint32_t kFxeEv_MotionTrail = 0x53AB8571u;
constexpr uint32_t kFxeTrailStopTimer = 3, kFxeTrailPauseTimer = 4;
constexpr uint32_t kFxeMaxTrails = 32;
constexpr uint32_t kFxeTrailOptionByte = 2;
constexpr uint32_t kFxeMaxEventBlock = 256;
constexpr uint32_t kFxeGroundMask = 0x02000001u;

bool FxeValid(uint32_t v) { return v != kFxeNone && v != 0; }

GameObjHandle FxeObject(uint32_t type, uint32_t crc) {
    if (gpAPIGameObj == nullptr || !FxeValid(crc)) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(type, crc);
}

uint32_t FxeBone(uint32_t crc) {
    if (gpAPI3dObj == nullptr || !FxeValid(crc)) return 0;
    const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, crc);
    return bone >= 255 ? 0 : bone;
}

float FxeFloat(uint32_t word) {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

// A ray of the effects pass (ignoring the hero); false without a finite hit.
bool FxeRay(GameObjHandle self, const BXVector3& from, const BXVector3& delta, PSRayIntersectionOut* out) {
    if (gpAPIPhysic == nullptr) return false;
    PSRayIntersectionIn in;
    in.vOrigin = from;
    in.vDelta = delta;
    in.uiFlags = 0x200;
    in.uiEnvMask = kFxeGroundMask;
    in.uiObjMask = kFxeGroundMask;
    in.hIgnored = self;
    in.hRequester = self;
    if (gpAPIPhysic->RayIntersect(in, *out) == kRayResult_None) return false;
    return std::isfinite(out->vPoint.x) && std::isfinite(out->vPoint.y) && std::isfinite(out->vPoint.z);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The effects block

bool BaseHeroVK::ReadHeroEffects(const void* block, HeroEffectsData* out) {
    if (out == nullptr) return false;
    *out = HeroEffectsData();
    const camparams::Reader r(block);
    if (!r.Valid()) return false;
    for (uint32_t i = 0; i < 3; ++i) {
        out->auiImpactFX[i] = r.U32(12 + 4 * i, kFxeNone);
        out->auiImpactSounds[i] = r.U32(24 + 4 * i, kFxeNone);
        out->auiImpactKindFX[i] = r.U32(kFxeImpactKindAt + 4 * i, kFxeNone);
    }
    uint32_t count = 0;
    r.ArrayElement(36, 0, kFxeCueOverrideBytes, &count);
    for (uint32_t i = 0; i < count && out->uiCueOverrideCount < kMaxCueOverrides; ++i) {
        const uint32_t at = r.ArrayElement(36, i, kFxeCueOverrideBytes, nullptr);
        if (at == 0) break;
        out->aCueOverrides[out->uiCueOverrideCount++] = {r.U32(at + 12, kFxeNone), r.U32(at + 16, kFxeNone),
                                                         r.U32(at + 20, kFxeNone), r.U32(at + 24, kFxeNone)};
    }
    out->uiHurtFX = r.U32(40, kFxeNone);
    out->uiHurtSound = r.U32(44, kFxeNone);
    for (uint32_t g = 0; g < 3; ++g) {
        const uint32_t at = kFxeGroupAt + g * kFxeGroupBytes;
        EffectGroupData& e = out->aGroups[g];
        e.uiFX = r.U32(at, kFxeNone);
        e.uiBone = r.U32(at + 4, kFxeNone);
        e.vOffset = r.Vec(at + 8, BXVector3(0.0f, 0.0f, 0.0f));
        if (!std::isfinite(e.vOffset.x) || !std::isfinite(e.vOffset.y) || !std::isfinite(e.vOffset.z)) {
            e.vOffset = BXVector3(0.0f, 0.0f, 0.0f);
        }
        e.uiSound = r.U32(at + 20, kFxeNone);
        e.uiSecondFX = r.U32(at + 24, kFxeNone);
        e.uiSecondBone = r.U32(at + 28, kFxeNone);
    }
    out->auiBoneFX[0] = r.U32(kFxeBoneFXAt, kFxeNone);
    out->auiBoneFX[1] = r.U32(kFxeBoneFXAt + 4, kFxeNone);
    out->uiWebAttachFX = r.U32(kFxeWebAttachAt, kFxeNone);
    return true;
}

void BaseHeroVK::InitHeroEffectGroups(const HeroEffectsData& d) {
    for (uint32_t g = 0; g < 3; ++g) {
        EffectGroupData& e = maEffectGroups[g];
        e = d.aGroups[g];
        const uint32_t type = g == 0 ? kFxeAnyType : kFxeEmitterType;
        e.uiFX = FxeObject(type, d.aGroups[g].uiFX);
        e.uiSecondFX = FxeObject(type, d.aGroups[g].uiSecondFX);
        e.uiSound = FxeValid(d.aGroups[g].uiSound) && gpAPIResource != nullptr
                        ? gpAPIResource->FindResourceFromCRC(12, d.aGroups[g].uiSound)
                        : kFxeNone;
    }
    for (uint32_t i = 0; i < 2; ++i) mahBoneFX[i] = FxeObject(kFxeAnyType, d.auiBoneFX[i]);
    for (uint32_t i = 0; i < 3; ++i) mahImpactKindFX[i] = FxeObject(kFxeEmitterType, d.auiImpactKindFX[i]);
    mhWebAttachFX = FxeObject(kFxeEmitterType, d.uiWebAttachFX);
}

// ---------------------------------------------------------------------------------------------
// Events

uint32_t BaseHeroVK::HeroEventWords(const void* data, uint32_t* words, uint32_t max) {
    if (data == nullptr || words == nullptr || gpAPIAnimation == nullptr) return 0;
    AnimEvent_MsgData event{};
    std::memcpy(&event, data, sizeof event);
    uint8_t block[kFxeMaxEventBlock] = {};
    uint32_t size = gpAPIAnimation->AnimationGetEventParams(event.hAnim, event.uiEventId, event.fTime, block, sizeof block);
    if (size > sizeof block) size = sizeof block;
    // Words from +16: the size, two header words and the message's word come first.
    uint32_t n = 0;
    for (uint32_t at = 16; n < max && at + 4 <= size; at += 4) std::memcpy(&words[n++], block + at, 4);
    return n;
}

void BaseHeroVK::StartGroupEffect(GameObjHandle fx, uint32_t bone, const BXVector3* offset) {
    if (!FxeValid(fx)) return;
    const BUVector3 local = offset != nullptr ? BUVector3(*offset) : BUVector3(0.0f, 0.0f, 0.0f);
    FXUtil::StartFxEventParentAtBoneThreadSafe(kGameObjHandle_Self, nullptr, fx, bone, nullptr, nullptr,
                                               offset != nullptr ? &local : nullptr, false, false, nullptr);
    muiLastEffectHow = 1;
    mhLastEffect = fx;
    ++muiEffectsStarted;
}

int32_t BaseHeroVK::HandleFXGroupEvent(const void* data) {
    if (data == nullptr) return 0;
    AnimEvent_MsgData event{};
    std::memcpy(&event, data, sizeof event);
    switch (event.uiEventId) {
        case kFxeEv_GroupA: {
            const EffectGroupData& g = maEffectGroups[0];
            StartGroupEffect(g.uiFX, FxeBone(g.uiBone), nullptr);
            StartHeroSound(g.uiSound);
            return 1;
        }
        case kFxeEv_GroupASecond: {
            const EffectGroupData& g = maEffectGroups[0];
            StartGroupEffect(g.uiSecondFX, FxeBone(g.uiSecondBone), &g.vOffset);
            return 1;
        }
        case kFxeEv_GroupB:
        case kFxeEv_GroupC: {
            const EffectGroupData& g = maEffectGroups[event.uiEventId == kFxeEv_GroupB ? 1 : 2];
            StartGroupEffect(g.uiFX, FxeBone(g.uiBone), nullptr);
            return 1;
        }
        case kFxeEv_BoneFX:
        case kFxeEv_BoneFXSecond:
            StartGroupEffect(mahBoneFX[event.uiEventId == kFxeEv_BoneFX ? 0 : 1], FxeBone(kFxeHeroBone), nullptr);
            return 1;
        case kFxeEv_ImpactAtBone: {
            // Kind, then the bone's name and the parenting flag from the event's block.
            uint32_t words[2] = {kFxeNone, 0};
            HeroEventWords(data, words, 2);
            if (event.uiData > 2) return 1;
            const GameObjHandle fx = mahImpactKindFX[event.uiData];
            if (!FxeValid(fx)) return 1;
            const uint32_t bone = FxeBone(words[0]);
            if (words[1] != 0) {
                StartGroupEffect(fx, bone, nullptr);
            } else {
                FXUtil::StartFxEventPosAtObjectThreadSafe(kGameObjHandle_Self, nullptr, fx, bone, false, nullptr, nullptr,
                                                          nullptr, false, false, nullptr);
                muiLastEffectHow = 2;
                mhLastEffect = fx;
                ++muiEffectsStarted;
            }
            return 1;
        }
        case kFxeEv_ForwardRay: {
            // 2 m ahead from half a metre up: a hit is a contact of the hero's main primitive.
            if (gpAPIGameObj == nullptr) return 1;
            BUVector3 at(0.0f, 0.0f, 1.0f), pos;
            gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at, &pos);
            PSRayIntersectionOut out;
            const BXVector3 from(pos.x, pos.y + 0.5f, pos.z);
            if (!FxeRay(mhSelf, from, BXVector3(at) * 2.0f, &out)) return 1;
            PhysicPrimCollision_MsgData col;
            col.vNormal = BUVector3(0.0f, 1.0f, 0.0f);
            col.vPoint = out.vPoint;
            col.uiOwnPrimitiveId = uint32_t(maiPrimitives[0]);
            col.uiOtherPrimitiveId = uint32_t(out.iPrimitive);
            col.hOther = out.hObject;
            HandlePhysicPrimCol(&col);
            return 1;
        }
        case kFxeEv_WebAttachGround: {
            // The ground 2 m above to 8 m below the combat target's web attach object.
            if (mhCombatTarget == kInvalidGameObjHandle || gpAPILogic == nullptr || gpAPIGameObj == nullptr) return 1;
            struct {
                GameObjHandle hObject;
                uint32_t uiBone;
            } attach = {kInvalidGameObjHandle, kNoBone};
            gpAPILogic->SendMessage(mhCombatTarget, nullptr, kMsg_GetWebAttachPoint, &attach);
            if (attach.hObject == kInvalidGameObjHandle || !FxeValid(mhWebAttachFX)) return 1;
            BUVector3 p;
            gpAPIGameObj->GetPos(attach.hObject, nullptr, nullptr, nullptr, nullptr, &p);
            PSRayIntersectionOut out;
            if (!FxeRay(mhSelf, BXVector3(p.x, p.y + 2.0f, p.z), BXVector3(0.0f, -10.0f, 0.0f), &out)) return 1;
            const BUVector3 hit = out.vPoint;
            FXUtil::StartFxEventPosInWorldThreadSafe(mhWebAttachFX, &hit, nullptr, nullptr, false, false, nullptr);
            muiLastEffectHow = 0;
            mhLastEffect = mhWebAttachFX;
            ++muiEffectsStarted;
            return 1;
        }
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Motion trails

int32_t BaseHeroVK::HandleFXPostAnimEvent(void* data) {
    if (data == nullptr) return 0;
    AnimEvent_MsgData event{};
    std::memcpy(&event, data, sizeof event);
    if (event.uiEventId != kFxeEv_MotionTrail) return 0;
    const PlayerData::PlayerSpecificData* player = PlayerData::Hero(muiUniverse);
    if (player == nullptr || player->aucHero[kFxeTrailOptionByte] == 0) return 0;
    if (event.uiData != 0) return 1;
    uint32_t words[3 + kFxeMaxTrails] = {};
    const uint32_t n = HeroEventWords(data, words, 3 + kFxeMaxTrails);
    const float pause = n > 0 ? FxeFloat(words[0]) : 0.0f;
    const float stop = n > 1 ? FxeFloat(words[1]) : 0.0f;
    const uint32_t count = n > 2 ? words[2] : 0;
    for (uint32_t i = 0; i < count && 3 + i < n; ++i) {
        const uint32_t trail = words[3 + i];
        if (trail == 0 || trail > kFxeMaxTrails) continue;
        const uint32_t bit = 1u << (trail - 1);
        mauiTrailMasks[0] |= bit;
        mauiTrailMasks[1] |= bit;
        if (gpAPI3dObj != nullptr) {
            gpAPI3dObj->MotionTrailSetEnable(kGameObjHandle_Self, nullptr, true, trail - 1);
            gpAPI3dObj->MotionTrailSetPause(kGameObjHandle_Self, nullptr, false, trail - 1);
        }
    }
    if (gpAPIGameObj != nullptr) {
        const uint32_t stopTimer = mauiTimers[kFxeTrailStopTimer], pauseTimer = mauiTimers[kFxeTrailPauseTimer];
        if (stopTimer != 0) gpAPIGameObj->TimerReset(stopTimer);
        if (pauseTimer != 0) gpAPIGameObj->TimerReset(pauseTimer);
        if (pauseTimer != 0 && std::isfinite(pause) && pause > 0.0f) {
            gpAPIGameObj->TimerSetInterval(pauseTimer, pause);
            gpAPIGameObj->TimerStart(pauseTimer);
        }
        if (stopTimer != 0) {
            gpAPIGameObj->TimerSetInterval(stopTimer, std::isfinite(stop) ? stop : 0.0f);
            gpAPIGameObj->TimerStart(stopTimer);
        }
    }
    return 1;
}

void BaseHeroVK::HandleMotionTrailTimerEnd(uint32_t timer) {
    const uint32_t mask = mauiTrailMasks[timer == kFxeTrailStopTimer ? 0 : 1];
    for (uint32_t t = 0; t < kFxeMaxTrails && gpAPI3dObj != nullptr; ++t) {
        if ((mask & (1u << t)) == 0) continue;
        if (timer == kFxeTrailStopTimer) {
            gpAPI3dObj->MotionTrailSetEnable(kGameObjHandle_Self, nullptr, false, t);
        } else {
            gpAPI3dObj->MotionTrailSetPause(kGameObjHandle_Self, nullptr, true, t);
        }
    }
    if (timer == kFxeTrailStopTimer) mauiTrailMasks[0] = 0;
    mauiTrailMasks[1] = 0;
}

// ---------------------------------------------------------------------------------------------
// Visual target

void BaseHeroVK::PostCameraUpdateVisualTarget() {
    if (!mbVisualTarget || gpAPILogic == nullptr) return;
    GameObjHandle* markers = mahVisualTargetMarkers;
    auto send = [](GameObjHandle to, uint32_t message, void* payload) {
        if (to != kInvalidGameObjHandle) gpAPILogic->SendMessage(to, nullptr, message, payload);
    };
    if (mucVisualTargetMode == 0) {
        uint8_t off = 0;
        send(markers[0], kMsg_Activate, &off);
        send(markers[1], kMsg_Activate, &off);
        return;
    }
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr && mhVisualTargetObject != kInvalidGameObjHandle) {
        gpAPIGameObj->GetPos(mhVisualTargetObject, nullptr, nullptr, nullptr, nullptr, &p);
    }
    uint8_t markerMode = 1;
    send(markers[1], kMsg_VisualTargetMode, &markerMode);
    uint8_t on = 1;
    send(markers[0], kMsg_Activate, &on);
    send(markers[1], kMsg_Activate, &on);
    // The point, no object, no bone and the marker's kind.
    uint8_t place[24] = {};
    const uint32_t none = kFxeNone;
    std::memcpy(place, &p.x, 4);
    std::memcpy(place + 4, &p.y, 4);
    std::memcpy(place + 8, &p.z, 4);
    std::memcpy(place + 12, &none, 4);
    std::memcpy(place + 16, &none, 4);
    const uint32_t kinds[2] = {0, 3};
    for (uint32_t i = 0; i < 2; ++i) {
        std::memcpy(place + 20, &kinds[i], 4);
        send(markers[i], kMsg_VisualTargetPlace, place);
    }
    if (gpAPI3dObj != nullptr) {
        const uint32_t mask = gpAPI3dObj->GetRenderCamMask(kGameObjHandle_Self, nullptr);
        for (uint32_t i = 0; i < 2; ++i) {
            if (markers[i] != kInvalidGameObjHandle) gpAPI3dObj->SetRenderCamMask(markers[i], nullptr, mask);
        }
    }
    send(markers[1], kMsg_VisualTargetShow, nullptr);
    send(markers[0], mucVisualTargetMode == 1 ? kMsg_VisualTargetMode1 : kMsg_VisualTargetMode2, nullptr);
}

// ---------------------------------------------------------------------------------------------
// What an external-control module asks of the hero

void BaseHeroVK::TakeOverByModule() {
    muiStateFlags = GetPlayerStateFlags(kHeroState_Run);
    mbOnLedge = false;
    if (gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetAngularVelocity(mhSelf, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        gpAPIPhysic->SetContext(mhSelf, nullptr, 0);
    }
}

uint32_t BaseHeroVK::PlayModuleStateAnim(uint32_t anim, uint32_t cueFlags, uint8_t transition, float time, float start,
                                         float factor, float speed, uint32_t blendMode) {
    if (anim == kFxeNone) return kFxeNone;
    return maAnimTrees[0].Play(kNode_Body, anim, cueFlags, transition, time, start, factor, speed, blendMode);
}

float BaseHeroVK::GetModuleStateAnimDuration() { return maAnimTrees[0].GetDuration(kNode_Body); }

void BaseHeroVK::StopModuleStateAnim() {
    if (gpAPIAnimation == nullptr) return;
    AnimCueGetParams sel = maAnimTrees[0].GetCueQuery();
    sel.uiId = kNode_Body;
    gpAPIAnimation->AnimCueStop(maAnimTrees[0].GetObject(), nullptr, sel);
}

float BaseHeroVK::GetModuleStick() { return GetAnalogInput(nullptr, nullptr, kInputMoveX, kInputMoveY); }

bool BaseHeroVK::IsModuleInputDown(uint32_t input) {
    return gpAPIInput != nullptr && gpAPIInput->IsInputDown(input, muiInputChannel);
}
