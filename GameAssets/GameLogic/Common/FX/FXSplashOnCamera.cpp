// Splashes on the camera lens.
#include "GameAssets/GameLogic/Common/FX/FXSplashOnCamera.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Puts effects on the camera lens when the controlled hero is near enough. PostInit resolves the
// trigger and emitter names once and enters the Active state if the object is active. UpdateActive
// then adds up time and calls Splash when both the distance and the interval allow it. Splash
// replaces the effects held in maEffects and sets a flag that ends a one-shot object at its next
// update. Deactivation and reset stop the effects, and a copy kills itself instead.
constexpr uint32_t kSplashNoState = 0xFFFF;
constexpr uint32_t kSplashMsgBlockChanged = 18;

// Returns the world origin when the object API is missing.
BXVector3 SplashPosOf(GameObjHandle h) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
    return p;
}

}  // namespace

FXSplashOnCamera::FXSplashOnCamera(void* paramData)
    : BaseLogic(1, paramData),
      mpBlock(paramData),
      mfTime(0.0f),
      mfInterval(0.0f),
      mahEmitters{kInvalidGameObjHandle, kInvalidGameObjHandle},
      muiEmitterCount(0),
      mucFlags(0) {
    SetStateFn(kState_Active, UpdateFn(&FXSplashOnCamera::UpdateActive), nullptr, StateFn(&FXSplashOnCamera::ExitActive));
    ReadInterval();
}

FXSplashOnCamera::~FXSplashOnCamera() { StopEffects(); }

// The interval is the one block number cached in a member, since an action can override it; the
// others are read from the block when needed.
void FXSplashOnCamera::ReadInterval() {
    mfInterval = fxlogic::Finite(camparams::Reader(mpBlock), kOffInterval, 0.0f, "splash", "interval");
}

void FXSplashOnCamera::Init() {
    BaseLogic::Init();
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    for (FXResultSlot& e : maEffects) e.Forget();
    mfTime = 0.0f;
    // Clears this one bit and leaves the others in the byte alone.
    mucFlags &= uint8_t(~kFlag_Splashed);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x2000u);
}

// Rebuilds both lists from the block, stopping at an entry that cannot be reached. Trigger names
// that are not found are dropped, so a list in which none is found acts like an empty one and the
// object's own position is used.
void FXSplashOnCamera::FindObjects() {
    mTriggers.clear();
    muiEmitterCount = 0;
    if (gpAPIGameObj == nullptr) return;
    const camparams::Reader block(mpBlock);
    uint32_t count = 0;
    block.ArrayElement(kOffTriggers, 0, kTriggerBytes, &count);
    for (uint32_t i = 0; i < count && mTriggers.size() < kMaxTriggers; ++i) {
        const uint32_t at = block.ArrayElement(kOffTriggers, i, kTriggerBytes, nullptr);
        if (at == 0) break;
        const GameObjHandle h = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, block.U32(at + 16, fxlogic::kNone));
        if (h != kInvalidGameObjHandle) mTriggers.push_back(h);
    }
    // The object holds two emitter slots: a longer list uses its first two.
    block.ArrayElement(kOffEmitters, 0, kEmitterBytes, &count);
    for (uint32_t i = 0; i < count && muiEmitterCount < kMaxEmitters; ++i) {
        const uint32_t at = block.ArrayElement(kOffEmitters, i, kEmitterBytes, nullptr);
        if (at == 0) break;
        // An emitter that is not found still takes one of the two slots; Splash skips it when
        // starting effects.
        mahEmitters[muiEmitterCount++] = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, block.U32(at + 12, fxlogic::kNone));
    }
}

void FXSplashOnCamera::PostInit() {
    BaseLogic::PostInit();
    FindObjects();
    if (gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
        SetNextState(kState_Active);
    } else {
        SetNextState(kSplashNoState);
    }
}

// A distance above 5000 passes at once, even without a hero, and one that is not finite never
// passes. Otherwise the hero must be strictly closer than the distance to any one trigger, or to
// this object if it has none.
bool FXSplashOnCamera::CheckTriggerObjDistance() const {
    const camparams::Reader block(mpBlock);
    const float distance = block.F32(kOffDistance, 0.0f);
    if (!std::isfinite(distance)) return false;
    if (distance > kAlways) return true;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle) return false;
    const BXVector3 at = SplashPosOf(hero);
    if (mTriggers.empty()) return (SplashPosOf(kGameObjHandle_Self) - at).Length() < distance;
    for (GameObjHandle t : mTriggers) {
        // Killed triggers are skipped, not removed. If all of them are dead the test fails; it
        // does not fall back to the object's own position.
        if (gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(t, nullptr)) continue;
        if ((SplashPosOf(t) - at).Length() < distance) return true;
    }
    return false;
}

void FXSplashOnCamera::UpdateActive(float dt) {
    const camparams::Reader block(mpBlock);
    // A one-shot object leaves Active on the update after its splash. ExitActive then clears the
    // flag, so a later activation can splash again.
    if (block.U32(kOffRepeat, 0) == 0 && (mucFlags & kFlag_Splashed) != 0) {
        SetNextState(kSplashNoState);
        return;
    }
    // Time runs whether or not the hero is near. With an interval of 2 seconds, a hero already in
    // range waits until more than 2 have passed, while one who arrives after 10 gets the splash at
    // once.
    mfTime += dt;
    if (CheckTriggerObjDistance() && mfTime > mfInterval) Splash();
}

// Tests neither distance nor interval; UpdateActive does that, and the start action skips both on
// purpose of an immediate splash.
void FXSplashOnCamera::Splash() {
    const camparams::Reader block(mpBlock);
    // The block's universe counts only when its switch is set; otherwise the controlled hero's
    // lens is used.
    const uint32_t universe = block.U32(kOffUseUniverse, 0) != 0 ? block.U32(kOffUniverse, PlayerData::kControlledHero)
                                                                 : PlayerData::kControlledHero;
    const GameObjHandle lens = PlayerData::GetCameraLenseID(universe);
    float d = block.F32(kOffLensDistance, 0.0f);
    if (!std::isfinite(d)) d = 0.0f;
    const BUVector3 offset(0.0f, 0.0f, d);
    uint32_t started = 0;
    for (uint32_t i = 0; i < muiEmitterCount; ++i) {
        const GameObjHandle running = maEffects[i].Get();
        // The previous effect in the slot is retired before the emitter and lens are checked, so
        // it goes even if nothing replaces it.
        if (running != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr && !gpAPIGameObj->IsKilled(running, nullptr)) {
            gpAPILogic->PostMessage(running, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
        }
        maEffects[i].Forget();
        if (mahEmitters[i] == kInvalidGameObjHandle || lens == kInvalidGameObjHandle) continue;
        // The slot is passed along to receive the new effect's handle, which the next Splash or
        // StopEffects reads to end it.
        FXUtil::StartFxEventParentAtBoneThreadSafe(lens, nullptr, mahEmitters[i], 0, nullptr, nullptr, &offset, false, false, &maEffects[i]);
        ++started;
    }
    mfTime = 0.0f;
    // Set even when no emitter was started, so a one-shot object without a lens or emitters still
    // counts as done.
    mucFlags |= kFlag_Splashed;
    VK_LOG("fx", "F%u splash %s %u", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, started);
}

// Leaves running effects alone, so a one-shot splash plays on after the state ends.
void FXSplashOnCamera::ExitActive(uint32_t) {
    mucFlags &= uint8_t(~kFlag_Splashed);
    mfTime = 0.0f;
}

// Ends whatever the slots still hold and forgets the handles, so calling it twice does no harm.
// Effects that are 3D objects are told through SendMessage, the rest through the posted queue.
void FXSplashOnCamera::StopEffects() {
    for (FXResultSlot& e : maEffects) {
        const GameObjHandle h = e.Get();
        if (h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr && !gpAPIGameObj->IsKilled(h, nullptr)) {
            if (gpAPIGameObj->GetType(h, nullptr) == kGOType_3dObj) {
                gpAPILogic->SendMessage(h, nullptr, kMsg_Deactivate, nullptr);
            } else {
                gpAPILogic->PostMessage(h, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
            }
        }
        e.Forget();
    }
}

// Leaves the state unchanged for a level object; Deactivate adds the state change.
void FXSplashOnCamera::Reset() {
    mfTime = 0.0f;
    if (fxlogic::IsCopy(kGameObjHandle_Self)) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    StopEffects();
}

void FXSplashOnCamera::Deactivate() {
    if (fxlogic::IsCopy(kGameObjHandle_Self)) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    Reset();
    SetNextState(kSplashNoState);
}

int32_t FXSplashOnCamera::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
    case kAction_SplashStart:
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        SetNextState(kState_Active);
        Splash();
        return 1;
    case kAction_SplashStop:
        Deactivate();
        return 1;
    case kAction_SplashSetInterval: {
        float f = 0.0f;
        // Copied bytewise because the value sits at a raw offset in the action data.
        std::memcpy(&f, static_cast<const uint8_t*>(data->pAction) + 12, 4);
        // A NaN interval would make the time comparison in UpdateActive false for good, so the old
        // value is kept.
        if (std::isfinite(f)) {
            mfInterval = f;
        } else {
            VK_LOG("fx", "F%u splash %s refused interval", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
        }
        return 1;
    }
    default:
        return BaseLogic::HandleAction(data);
    }
}

int32_t FXSplashOnCamera::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Activate:
    case kMsg_FXStart:
        SetNextState(kState_Active);
        return 1;
    case kMsg_Deactivate:
        Deactivate();
        return 1;
    case kMsg_LevelRespawned:  // kMsg_ResetObject
        Reset();
        return 1;
    // Takes the new block pointer if there is one, then refreshes the cached interval. The trigger
    // and emitter handles remain those found in PostInit.
    case kSplashMsgBlockChanged:
        if (gpAPILogic != nullptr) {
            void* block = gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr);
            if (block != nullptr) mpBlock = block;
        }
        ReadInterval();
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(FXSplashOnCamera)
