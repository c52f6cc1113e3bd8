// PiPWhiteFlash: the white card over a view's camera.
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPWhiteFlash.h"

#include <algorithm>
#include <cstring>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace pipflash {
// Drives a white card through fade-in, hold and fade-out in front of the camera of one
// picture-in-picture view. Start stores the three durations and the view index and requests the
// fade-in; EnterFadeIn hangs the object under that view's camera. The update functions advance the
// shared mfTimer and request the next state once their duration has passed, and the enter
// functions zero it, so a duration counts from the start of its own state. Messages and actions
// both end in Start or StopFlash.
float Delta() { return gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f; }
// NaN is the one value that differs from itself, so it becomes 0. Left in a duration it would make
// every "timer >= duration" test false and the state would not end.
float Finite(float v) { return v == v ? v : 0.0f; }
}  // namespace pipflash

PiPWhiteFlash::PiPWhiteFlash(void* paramData)
    : BaseLogic(kStateCount, paramData), mfFadeIn(0.0f), mfShown(0.0f), mfFadeOut(0.0f), muiIndex(51), mfTimer(0.0f) {
    SetStateFn(kState_FadeIn, UpdateFn(&PiPWhiteFlash::UpdateFadeIn), StateFn(&PiPWhiteFlash::EnterFadeIn), nullptr);
    SetStateFn(kState_Shown, UpdateFn(&PiPWhiteFlash::UpdateShown), StateFn(&PiPWhiteFlash::EnterShown), nullptr);
    SetStateFn(kState_FadeOut, UpdateFn(&PiPWhiteFlash::UpdateFadeOut), StateFn(&PiPWhiteFlash::EnterFadeOut),
               StateFn(&PiPWhiteFlash::ExitFadeOut));
    trigger::AddGroups(0x4000);
}

float PiPWhiteFlash::FadeInOpacity(float timer, float time) {
    // This return also keeps a zero or negative time away from the division below. Otherwise 0.1 s
    // into a 0.4 s fade gives 0.25.
    if (time <= kInstantFade) return 1.0f;
    return std::clamp(timer / time, 0.0f, 1.0f);
}

void PiPWhiteFlash::SetOpacity(float opacity) {
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, opacity);
}

void PiPWhiteFlash::Start(float in, float shown, float out, uint32_t index) {
    // Off and ExitFadeOut deactivate the object, so a new flash has to switch it on again.
    trigger::ActivateSelf(true);
    mfFadeIn = pipflash::Finite(in);
    mfShown = pipflash::Finite(shown);
    mfFadeOut = pipflash::Finite(out);
    muiIndex = index;
    SetNextState(kState_FadeIn);
}

void PiPWhiteFlash::StopFlash() {
    // A first stop asks for the fade-out. A second one, coming when the fade-out is already the
    // requested state, drops the card at once.
    if (GetNextState() == kState_FadeOut) {
        Off();
    } else {
        SetNextState(kState_FadeOut);
    }
}

void PiPWhiteFlash::Off() {
    // Logs when there is a state to leave, so a repeated off adds no line.
    if (GetCurrentState() != trigger::kNoState || GetNextState() != trigger::kNoState) {
        VK_LOG("pip", "F%u %s off", trigger::Frame(), trigger::SelfName().sz);
    }
    SetNextState(trigger::kNoState);
    trigger::ActivateSelf(false);
}

void PiPWhiteFlash::EnterFadeIn(uint32_t) {
    VK_LOG("pip", "F%u %s FadeIn", trigger::Frame(), trigger::SelfName().sz);
    mfTimer = 0.0f;
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->LeaveParent(kGameObjHandle_Self, nullptr);
        // This placement holds for the paths that return before a camera is found; it is set again
        // below once the card has its new parent.
        const BUVector3 up(0.0f, 0.0f, -1.0f), front(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 0.19f);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &at);
    }
    SetOpacity(0.0f);
    const GameObjHandle view = PiPManager::FindControl(muiIndex);
    // Without a view the state still runs its course, with the card left unparented.
    if (view == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    uint32_t info[8];
    // All ones reads as the invalid handle, so a view that does not answer leaves info[1] without
    // a camera.
    std::memset(info, 0xFF, sizeof info);
    gpAPILogic->SendMessage(view, nullptr, kMsg_PiPGetCameraInfo, info);
    const GameObjHandle camera = info[1];
    if (camera == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    gpAPIGameObj->AddChild(camera, nullptr, kGameObjHandle_Self, nullptr);
    if (gpAPICamera != nullptr) {
        const BUVector3 up(0.0f, 0.0f, -1.0f), front(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 0.19f);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &at);
        gpAPICamera->SetRenderCamMask(kGameObjHandle_Self, nullptr, info[4]);
    }
}

// The dt argument goes unused in the updates; the time comes from the engine's unscaled, limited
// delta, and without an engine the timer stands still.
void PiPWhiteFlash::UpdateFadeIn(float) {
    mfTimer += pipflash::Delta();
    SetOpacity(FadeInOpacity(mfTimer, mfFadeIn));
    if (mfTimer >= mfFadeIn) SetNextState(kState_Shown);
}

void PiPWhiteFlash::EnterShown(uint32_t) {
    VK_LOG("pip", "F%u %s Shown", trigger::Frame(), trigger::SelfName().sz);
    mfTimer = 0.0f;
    SetOpacity(1.0f);
}

void PiPWhiteFlash::UpdateShown(float) {
    mfTimer += pipflash::Delta();
    if (mfTimer >= mfShown) SetNextState(kState_FadeOut);
}

void PiPWhiteFlash::EnterFadeOut(uint32_t) {
    VK_LOG("pip", "F%u %s FadeOut", trigger::Frame(), trigger::SelfName().sz);
    mfTimer = 0.0f;
    SetOpacity(1.0f);
}

void PiPWhiteFlash::UpdateFadeOut(float) {
    mfTimer += pipflash::Delta();
    // A fade-out of zero length skips the division and goes straight to 0. With 0.5 s, a timer of
    // 0.2 gives 0.6.
    SetOpacity(mfFadeOut > 0.0f ? std::max(0.0f, 1.0f - mfTimer / mfFadeOut) : 0.0f);
    if (mfTimer >= mfFadeOut) Off();
}

void PiPWhiteFlash::ExitFadeOut(uint32_t) {
    mfTimer = 0.0f;
    SetOpacity(0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->LeaveParent(kGameObjHandle_Self, nullptr);
    trigger::ActivateSelf(false);
}

int32_t PiPWhiteFlash::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_WhiteFlashStart: {
        // A size of all ones means unknown and is accepted. A known size must cover three floats
        // (bytes 0 to 11) and the index (bytes 12 to 15).
        const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
        if (data == nullptr || (size != 0xFFFFFFFFu && size < 16)) {
            VK_LOG("pip", "F%u %s start refused: %u bytes", trigger::Frame(), trigger::SelfName().sz, size);
            break;
        }
        float w[3];
        uint32_t index;
        std::memcpy(w, data, sizeof w);
        std::memcpy(&index, static_cast<const uint8_t*>(data) + 12, 4);
        Start(w[0], w[1], w[2], index);
        break;
    }
    case kMsg_WhiteFlashStop:
        StopFlash();
        break;
    // Ends the flash without fading. The cleanup is repeated here because ExitFadeOut belongs to
    // the fade-out state and does not run from the other two.
    case kMsg_Reset:
        if (gpAPIGameObj != nullptr) gpAPIGameObj->LeaveParent(kGameObjHandle_Self, nullptr);
        SetNextState(trigger::kNoState);
        mfTimer = 0.0f;
        SetOpacity(0.0f);
        trigger::ActivateSelf(false);
        break;
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t PiPWhiteFlash::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    if (a.uiAction == kAction_WhiteFlashStart) {
        float in = 0.0f, shown = 0.0f, out = 0.0f;
        uint32_t index = 0;
        // All four words must be readable, so a short record changes nothing in a flash that is
        // already running.
        if (!a.Float(0, in) || !a.Float(1, shown) || !a.Float(2, out) || !a.Word(3, index)) {
            VK_LOG("pip", "F%u %s start refused: record of %u bytes", trigger::Frame(), trigger::SelfName().sz, a.uiSize);
            return 0;
        }
        Start(in, shown, out, index);
        return 1;
    }
    if (a.uiAction == kAction_WhiteFlashStop) {
        StopFlash();
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

GL_LOGIC_FACTORY(PiPWhiteFlash)
