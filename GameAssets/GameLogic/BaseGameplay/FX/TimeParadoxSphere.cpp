// TimeParadoxSphere: the flux attack's bubble round the hero.
#include "GameAssets/GameLogic/BaseGameplay/FX/TimeParadoxSphere.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/AoeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/TimeParadoxManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs a two-state timer: kMsg_FluxAttackTime stores its seconds in mfRemaining and requests
// Active, whose update counts them down and requests Idle once they fall below zero. Leaving
// Active runs the end actions through Finish. The object itself is killed in End, which is reached
// from the animation's end message, from a level message, or straight from the exit when no
// closing animation was started. These paths can overlap, so byte flags keep the closing, the end
// actions and the kill from being repeated.
GL_LOGIC_FACTORY(TimeParadoxSphere)

namespace {
constexpr uint32_t kTpsNone = 0xFFFFFFFFu;
}  // namespace

// Idle gets no handlers, so the sphere does nothing until a time arrives. mbRunning starts at 0,
// so a sphere ended before it ever started owes no end actions.
TimeParadoxSphere::TimeParadoxSphere(void* paramData)
    : BaseLogic(kStateCount, paramData), mfRemaining(0.0f), miMaterial(-1), mhCloseAnim(kTpsNone), mbClosingPlayed(0),
      mbClosingAnimated(0), mbRunning(0), mbEnded(0) {
    SetStateFn(kState_Active, UpdateFn(&TimeParadoxSphere::UpdateActive), StateFn(&TimeParadoxSphere::EnterActive),
               StateFn(&TimeParadoxSphere::ExitActive));
}

TimeParadoxSphere::~TimeParadoxSphere() = default;

void TimeParadoxSphere::Init() {
    BaseLogic::Init();
    // The mask goes on copies alone; the template is left without it.
    if (fxlogic::IsCopy(kGameObjHandle_Self) && gpAPIGameObj != nullptr) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kCopyGroupMask);
    }
    const camparams::Reader block(GetParamData(), "TimeParadoxSphere");
    if (gpAPI3dObj != nullptr) {
        miMaterial = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, block.U32(kOffMaterial, kTpsNone));
        // The animation is looked up by material index, so a failed material search leaves
        // mhCloseAnim at kTpsNone and the sphere later closes without an animation.
        if (miMaterial >= 0) {
            mhCloseAnim = gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, uint32_t(miMaterial),
                                                                   block.U32(kOffCloseAnim, kTpsNone));
        }
    }
    SetNextState(kState_Idle);
}

void TimeParadoxSphere::SendActions(uint32_t offset) {
    const camparams::Reader block(GetParamData(), "TimeParadoxSphere");
    // The array's first four bytes must lie inside the block: offset 0x18 needs a size of at least
    // 0x1C. The sum is made in 64 bits so that a large offset can't wrap round and pass.
    if (!block.Valid() || uint64_t(offset) + 4 > block.Size()) return;
    const uint8_t* base = static_cast<const uint8_t*>(GetParamData());
    const auto* actions = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(base + offset);
    if (actions->GetCount() != 0) TriggerUtil::SendActions(*actions, nullptr, base, base + block.Size());
}

// Needs mfRemaining already set, because it becomes the duration of the area hit. Setting
// mbRunning here is what makes Finish owe the end actions.
void TimeParadoxSphere::EnterActive(uint32_t) {
    SendActions(kOffStartActions);
    mbRunning = 1;
    const camparams::Reader block(GetParamData(), "TimeParadoxSphere");
    const GameObjHandle hero = trigger::ControlledHero();
    BUVector3 centre(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) {
        // Without a hero the centre stays at the origin, no emitter starts, and the sphere and its
        // hit are still placed there.
        if (hero != kInvalidGameObjHandle) gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &centre);
        const uint32_t emitterCRC = block.U32(kOffEmitter, kTpsNone);
        const GameObjHandle emitter =
            emitterCRC != kTpsNone ? gpAPIGameObj->FindGameObjFromCRC(kEmitterType, emitterCRC) : kInvalidGameObjHandle;
        if (hero != kInvalidGameObjHandle && emitter != kInvalidGameObjHandle) {
            // The started effect is delivered into mEffect, which Finish reads to switch it off.
            FXUtil::StartFxEventPosAtObjectThreadSafe(hero, nullptr, emitter, 255u, false, nullptr, nullptr, nullptr,
                                                      false, true, &mEffect);
        }
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &centre);
    }
    float radius = block.F32(kOffRadius, 0.0f);
    if (!std::isfinite(radius) || radius < 0.0f) radius = 0.0f;
    AoeDataIn aoe;
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    aoe.cast.hRequester = self;
    aoe.hHitAttacker = self;
    aoe.cast.vCentre = centre;
    aoe.cast.fRadius = radius;
    // The hit begins just inside its full radius: a radius of 5.0 starts at 4.9.
    aoe.fStartRadius = radius - kStartRadiusInset;
    aoe.fDuration = mfRemaining;
    aoe.cast.uiObjMask = kHitMask;
    aoe.uiType = kHitType;
    aoe.uiSubtype = kHitSubtype;
    // Force and damage are zero, so what the hit passes on is its type and subtype.
    aoe.fForce = 0.0f;
    aoe.uiMinDamage = 0;
    aoe.uiMaxDamage = 0;
    aoe.uiIgnoredGroupId = kIgnoredGroup;
    AoeManager::ExecuteAoe(aoe);
    mbClosingPlayed = 0;
    mbClosingAnimated = 0;
}

// Marks the closing as played before the early return, so a sphere without an animation doesn't
// try again on each update. mbClosingAnimated is set only past that check, since ExitActive uses
// it to decide whether an end message can be awaited.
void TimeParadoxSphere::PlayClosing() {
    mbClosingPlayed = 1;
    VK_LOG("paradox", "F%u sphere closing", fxlogic::Frame());
    if (gpAPI3dObj == nullptr || miMaterial < 0 || mhCloseAnim == kTpsNone) return;
    mbClosingAnimated = 1;
    // The notify flag, with this object as owner, brings the kMsg_MaterialAnimEnded that leads to
    // End.
    gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, uint32_t(miMaterial), mhCloseAnim,
                                 ANMaterialAnim::kPlay_NotifyOwner, kGameObjHandle_Self, nullptr);
}

void TimeParadoxSphere::UpdateActive(float dt) {
    // A step that is not a number would spoil mfRemaining for good: both comparisons below would
    // then be false and the sphere would never close.
    if (std::isfinite(dt)) mfRemaining -= dt;
    // A 5 second attack starts closing just after 3 seconds and leaves Active just after 5; one of
    // 1.5 seconds starts closing on its first update.
    if (mfRemaining < kClosingTime && mbClosingPlayed == 0) PlayClosing();
    if (mfRemaining < 0.0f) SetNextState(kState_Idle);
}

void TimeParadoxSphere::ExitActive(uint32_t) {
    // Covers leaving Active before the timer reached the closing time.
    if (mbClosingPlayed == 0) PlayClosing();
    Finish();
    // Without a closing animation no end message comes: the sphere would stay, and the manager
    // would refuse every later attack. It ends with its time instead.
    if (mbClosingAnimated == 0) End();
}

void TimeParadoxSphere::Finish() {
    if (mbRunning == 0) return;
    // Cleared before the work, so the second call, from End after a normal exit, does nothing.
    mbRunning = 0;
    SendActions(kOffEndActions);
    const GameObjHandle effect = mEffect.Get();
    // The effect may already be gone by itself, so the message is posted only to one that is still
    // alive.
    if (effect != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr &&
        !gpAPIGameObj->IsKilled(effect, nullptr)) {
        gpAPILogic->PostMessage(effect, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mEffect.Forget();
}

// Can be reached both from a message and from ExitActive; mbEnded lets the first call do the work
// and turns later ones away.
void TimeParadoxSphere::End() {
    if (mbEnded != 0) return;
    mbEnded = 1;
    // Ended before its time ran out (a reset or a reload): the end actions are still owed.
    Finish();
    // The manager's handle is dropped before the kill, so it doesn't go on naming a sphere that is
    // being removed.
    TimeParadoxManager::smhCurrentSphere = kInvalidGameObjHandle;
    VK_LOG("paradox", "F%u sphere end", fxlogic::Frame());
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

int32_t TimeParadoxSphere::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    switch (message) {
        case kMsg_FluxAttackTime: {
            float seconds = 0.0f;
            if (data == nullptr || size < 4) {
                VK_LOG("paradox", "F%u sphere refused: no time", fxlogic::Frame());
                return 1;
            }
            std::memcpy(&seconds, data, 4);
            // A negative time runs out on the first update; a time that is no number never would.
            if (std::isnan(seconds)) {
                VK_LOG("paradox", "F%u sphere refused: time not a number", fxlogic::Frame());
                return 1;
            }
            // Stored before the state change because EnterActive reads it.
            mfRemaining = seconds;
            SetNextState(kState_Active);
            VK_LOG("paradox", "F%u sphere active time %.3f", fxlogic::Frame(), double(mfRemaining));
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1u);
            return 1;
        }
        case kMsg_GetTimeParadoxTimeLeft:  // also named kMsg_QuerySphereTime
            // Once the time has run out and the closing animation is still playing, the answer is
            // slightly negative, because the countdown stops on leaving Active.
            if (data != nullptr && size >= 4) std::memcpy(data, &mfRemaining, 4);
            return 1;
        // All three end the sphere at once; a level message doesn't wait for the closing
        // animation.
        case kMsg_MaterialAnimEnded:
        case kMsg_LevelReload:
        case kMsg_RespawnReset:
            End();
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}
