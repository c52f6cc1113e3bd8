// 3D effect objects that fade in and out.
#include "GameAssets/GameLogic/Common/FX/FX3dObj.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameObj/GODeactivableDistances.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Drives a 3D object through four logic states: fade in, full visibility, fade out and dead.
// Messages and actions end in Activate, Deactivate or Pause, which ask for a state through GoTo,
// and the Enter and Update functions then move the opacity. mfClock carries the fade position, and
// muiState holds the state last asked for, which the guards test. Timings are read from the
// parameter block when needed, while attached effects are tracked in slots that StartEffects fills
// and StopEffects empties.
constexpr uint32_t kFx3dMsgBlockChanged = 18;
constexpr uint32_t kFx3dPlayFlags = 16;
const char* const kFx3dStateNames[] = {"FadeIn", "FullVisibility", "FadeOut", "Dead"};

}  // namespace

FX3dObj::FX3dObj(void* paramData)
    : BaseLogic(4, paramData),
      mpBlock(paramData),
      muiTimer(kNoTimer),
      mfClock(0.0f),
      mhAnimation(kInvalidResourceHandle),
      muiEffectCount(0),
      muiState(kNoState) {
    SetStateFn(kState_FadeIn, UpdateFn(&FX3dObj::UpdateFadeIn), StateFn(&FX3dObj::EnterFadeIn), nullptr);
    // Full visibility has no update function: it ends when its timer fires or when Deactivate is
    // called, and its exit function clears the timer either way.
    SetStateFn(kState_FullVisibility, nullptr, StateFn(&FX3dObj::EnterFullVisibility), StateFn(&FX3dObj::ExitFullVisibility));
    SetStateFn(kState_FadeOut, UpdateFn(&FX3dObj::UpdateFadeOut), StateFn(&FX3dObj::EnterFadeOut), nullptr);
    SetStateFn(kState_Dead, nullptr, StateFn(&FX3dObj::EnterDead), nullptr);
    const camparams::Reader block(mpBlock);
    const uint32_t animation = block.U32(kOffAnimation, fxlogic::kNone);
    if (animation != fxlogic::kNone && gpAPIResource != nullptr) mhAnimation = gpAPIResource->FindResourceFromCRC(kAnimationType, animation);
    // Only elements that lie inside the block count.
    uint32_t count = 0;
    block.ArrayElement(kOffEffects, 0, kEffectBytes, &count);
    while (count > 0 && block.ArrayElement(kOffEffects, count - 1, kEffectBytes, nullptr) == 0) --count;
    // If the allocation fails the count stays 0, so the loops over mpEffects do nothing and the
    // object runs without attached effects.
    if (count > 0) {
        mpEffects.reset(new (std::nothrow) FXResultSlot[count]);
        muiEffectCount = mpEffects != nullptr ? count : 0;
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0xC000u);
}

FX3dObj::~FX3dObj() {
    // The object can be destroyed while full visibility is still being timed, so a pending timer
    // is killed here.
    if (muiTimer != kNoTimer && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiTimer);
    muiTimer = kNoTimer;
    StopEffects();
}

// Reads from mpBlock on each call, so a block replaced by kFx3dMsgBlockChanged takes effect at the
// next read, even halfway through a fade.
float FX3dObj::FloatField(size_t offset) const { return fxlogic::Seconds(camparams::Reader(mpBlock), uint32_t(offset)); }

void FX3dObj::Log(const char* state) const {
    VK_LOG("fx", "F%u fx3d %s %s", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, state);
}

// Records the state at once although the change itself happens later. A second Activate in the
// same pass therefore sees kState_FadeIn and does not start the effects twice.
void FX3dObj::GoTo(uint32_t state) {
    muiState = state;
    SetNextState(state);
}

GameObjHandle FX3dObj::EffectHandle(uint32_t i) const {
    return i < muiEffectCount ? mpEffects[i].Get() : kInvalidGameObjHandle;
}

void FX3dObj::SetOpacity(float opacity) {
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, opacity);
}

void FX3dObj::Init() {
    BaseLogic::Init();
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    if (gpAPIGameObj == nullptr) return;
    // Without geometry there is nothing to fade, so the object removes itself before any state is
    // asked for.
    if (gpAPI3dObj == nullptr || gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr) == kInvalidResourceHandle) {
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    // The animation tree has to be set up before Activate below plays the cue on it.
    if (mhAnimation != kInvalidResourceHandle && gpAPIAnimation != nullptr && gpAPIResource != nullptr) {
        gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr, gpAPIResource->FindResourceFromCRC(kTreeType, kTreeCRC));
    }
    if (gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
        Activate();
    } else {
        GoTo(kNoState);
    }
}

// Also run again on kMsg_Respawned, so the distances are registered once more after a respawn.
void FX3dObj::PostInit() {
    BaseLogic::PostInit();
    if (GameManager::smuiSpawnStatus != 2 || gpAPI3dObj == nullptr || gpAPIGameObj == nullptr) return;
    GODeactivableDistances distances;
    const float d = gpAPI3dObj->GetClipDistance(kGameObjHandle_Self, nullptr);
    distances.fDeactivation = d;
    distances.fPhysic = d;
    gpAPIGameObj->AutoDeactivationAddDeactivableObjects(kGameObjHandle_Self, nullptr, distances);
}

// Starts the listed effects. An element whose argument block does not fit inside the parameter
// block is skipped, and its slot is left as it was.
void FX3dObj::StartEffects() {
    const camparams::Reader block(mpBlock);
    for (uint32_t i = 0; i < muiEffectCount; ++i) {
        const uint32_t at = block.ArrayElement(kOffEffects, i, kEffectBytes, nullptr);
        if (at == 0) continue;
        // The FXPlayArgs block: a u16 offset counted from the element's byte 16.
        uint16_t rel = 0;
        std::memcpy(&rel, static_cast<const uint8_t*>(mpBlock) + at + 16, 2);
        // With the element at 100 and rel 24 the arguments start at 100 + 16 + 24 = 140. The sum
        // is 64 bits wide so that it cannot wrap before the size test.
        const uint64_t args = uint64_t(at) + 16 + rel;
        if (args + ParamDescBlocks::FXPlayArgs::kSize > block.Size()) continue;
        ParamDescBlocks::FXPlayArgs play;
        if (!ParamDescBlocks::FXPlayArgs::Read(static_cast<const uint8_t*>(mpBlock) + args, block.Size() - uint32_t(args), play)) continue;
        // The slot's address is passed to receive the effect's handle. The slot array is allocated
        // once in the constructor and never resized, so that address holds for the object's
        // lifetime.
        FXUtil::StartFxEventParentAtBoneThreadSafe(kGameObjHandle_Self, nullptr, &play, &mpEffects[i]);
    }
}

// Asks the running effects to end by message instead of killing them, then empties the slots, so a
// second call posts nothing.
void FX3dObj::StopEffects() {
    for (uint32_t i = 0; i < muiEffectCount; ++i) {
        const GameObjHandle h = mpEffects[i].Get();
        if (h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr) && gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(h, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
        }
        mpEffects[i].Forget();
    }
}

void FX3dObj::Activate() {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    // A start during fade in or full visibility only repeats the activation. A start during fade
    // out, or after Dead, goes on and begins anew.
    if (muiState == kState_FadeIn || muiState == kState_FullVisibility) return;
    // A fade-in time of 0 goes straight to full visibility, without a pass at opacity 0.
    GoTo(FloatField(kOffFadeIn) > 0.0f ? kState_FadeIn : kState_FullVisibility);
    if (mhAnimation != kInvalidResourceHandle) fxlogic::PlayOwnCue(kCueCRC, mhAnimation, kFx3dPlayFlags);
    StartEffects();
}

void FX3dObj::Deactivate() {
    // Keeps a repeated stop from entering the fade again or reviving a dead object.
    if (muiState == kState_FadeOut || muiState == kState_Dead) return;
    GoTo(kState_FadeOut);
    StopEffects();
}

// Leaves muiState alone when pausing, so that resuming carries on in the same state with the same
// mfClock. The attached effects are stopped and started anew.
void FX3dObj::Pause(bool pause) {
    if (gpAPIGameObj == nullptr) return;
    if (pause) {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        StopEffects();
        return;
    }
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    // An object that was never started has no state to resume, so it appears at once without a
    // fade.
    if (muiState == kNoState) GoTo(kState_FullVisibility);
    StartEffects();
}

void FX3dObj::EnterFadeIn(uint32_t) {
    muiState = kState_FadeIn;
    mfClock = 0.0f;
    Log("FadeIn");
}

void FX3dObj::UpdateFadeIn(float dt) {
    const float fadeIn = FloatField(kOffFadeIn);
    mfClock += dt;
    // With a fade-in time of 2 and a clock of 0.5 the opacity is 0.25.
    float o = fadeIn > 0.0f ? mfClock / fadeIn : 1.0f;
    // Written so that a NaN, which fails the comparison, also becomes 1 and the fade still ends.
    o = o < 1.0f ? o : 1.0f;
    SetOpacity(o);
    // If Deactivate has already asked for the fade out, muiState differs and that request is not
    // overwritten.
    if (o >= 1.0f && muiState == kState_FadeIn) GoTo(kState_FullVisibility);
}

void FX3dObj::EnterFullVisibility(uint32_t) {
    muiState = kState_FullVisibility;
    Log("FullVisibility");
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    const float full = FloatField(kOffFull);
    // A time of 0 sets no timer, and the object stays visible until it is stopped.
    if (full > 0.0f && gpAPIGameObj != nullptr) {
        const uint32_t timer = gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, 0, full, true);
        // A returned 0 is stored as kNoTimer, the one value that the exit function, the destructor
        // and the timer message test for.
        muiTimer = timer != 0 ? timer : kNoTimer;
    }
    SetOpacity(1.0f);
}

void FX3dObj::ExitFullVisibility(uint32_t) {
    if (muiTimer != kNoTimer && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiTimer);
    muiTimer = kNoTimer;
}

void FX3dObj::EnterFadeOut(uint32_t) {
    muiState = kState_FadeOut;
    Log("FadeOut");
    const float opacity = gpAPI3dObj != nullptr ? gpAPI3dObj->GetObjectOpacity(kGameObjHandle_Self, nullptr) : 1.0f;
    // Starts the clock where the current opacity lies on the fade. At opacity 0.25 and a fade-out
    // time of 2 it starts at 0.5, so the object fades on from 0.25 without a jump.
    mfClock = (std::isfinite(opacity) ? opacity : 1.0f) * FloatField(kOffFadeOut);
}

void FX3dObj::UpdateFadeOut(float dt) {
    const float fadeOut = FloatField(kOffFadeOut);
    mfClock -= dt;
    // A fade-out time of 0 gives opacity 0 in the first update, which leads directly to Dead.
    float o = fadeOut > 0.0f ? mfClock / fadeOut : 0.0f;
    o = o > 0.0f ? o : 0.0f;
    SetOpacity(o);
    if (o <= 0.0f && muiState == kState_FadeOut) GoTo(kState_Dead);
}

void FX3dObj::EnterDead(uint32_t) {
    muiState = kState_Dead;
    Log("Dead");
    if (gpAPIGameObj == nullptr) return;
    if (fxlogic::IsCopy(kGameObjHandle_Self)) {
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
    } else {
        // A level object is only switched off. Activate accepts kState_Dead, so it can be started
        // again.
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    }
}

int32_t FX3dObj::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
    case kAction_Activate:
    case kAction_FX3dObjStart:
        Activate();
        return 1;
    case kAction_Deactivate:
    case kAction_FX3dObjStop:
        Deactivate();
        return 1;
    case kAction_FX3dObjPause: {
        uint32_t p = 0;
        // The pause flag is the word at byte 12 of the action: non-zero pauses, 0 resumes.
        std::memcpy(&p, static_cast<const uint8_t*>(data->pAction) + 12, 4);
        Pause(p != 0);
        return 1;
    }
    default:
        return BaseLogic::HandleAction(data);
    }
}

int32_t FX3dObj::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Timer: {
        Timer_MsgData timer{};
        if (data != nullptr) std::memcpy(&timer, data, sizeof timer);
        // The handle must match the current timer, so a late message from a timer that was already
        // dropped does not cut a new run short.
        if (data != nullptr && timer.uiHandle == muiTimer && muiTimer != kNoTimer) {
            muiTimer = kNoTimer;
            if (muiState == kState_FullVisibility) GoTo(kState_FadeOut);
        }
        return BaseLogic::HandleMessage(message, data);
    }
    case kFx3dMsgBlockChanged:
        // Later field reads use the new block. The animation handle and the number of effect slots
        // stay as the constructor set them.
        if (gpAPILogic != nullptr) mpBlock = gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr);
        return 0;
    case kMsg_Pause:
        Pause(data != nullptr && *static_cast<const uint8_t*>(data) != 0);
        return 1;
    case kMsg_RespawnReset:
        // With this field at 0 a reset leaves the object running as it is.
        if (camparams::Reader(mpBlock).U32(kOffLeaveOnReset, 0) != 0 && gpAPIGameObj != nullptr) {
            if (fxlogic::IsCopy(kGameObjHandle_Self)) {
                gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
            } else {
                gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
                GoTo(kNoState);
            }
        }
        return 1;
    case kMsg_Activate:
    case kMsg_FXStart:
        Activate();
        return 1;
    case kMsg_Respawned:
        PostInit();
        return 1;
    case kMsg_Deactivate:
        Deactivate();
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(FX3dObj)
