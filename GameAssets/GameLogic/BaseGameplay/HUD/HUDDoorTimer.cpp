// The door timer HUD.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDDoorTimer.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIInput.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs a countdown shown as a shrinking bar. The start action or the messages set mfTotal and
// mfRemaining, Update takes time off mfRemaining and redraws the bar from the ratio of the two,
// and at zero it asks HUDManager to hide the element. Appear refills the bar from mfTotal, so the
// total has to be set before the element is shown.
HUDDoorTimer::HUDDoorTimer(void* params) : BaseHUDElement(params, false), mfTotal(0.0f), mfRemaining(0.0f), mbPaused(false) {}

HUDDoorTimer::~HUDDoorTimer() { HUDManager::UnsetHUDElementID(kElementId); }

float HUDDoorTimer::BarWidth(float remaining, float total) {
    // Written as a negated test so that a total that is not a number also gives 0. A remaining
    // time of 3 out of 12 gives 0.25.
    if (!(total > 0.0f)) return 0.0f;
    const float w = remaining / total;
    return std::isfinite(w) ? w : 0.0f;
}

void HUDDoorTimer::Init() {
    mhBaseWindow = HUD(kBaseWindowCRC).GetHandle();
    BaseHUDElement::Init();
    mbUpdateWhileVisible = 1;
    mbUpdateDuringTransitions = 1;
    mbPaused = false;
    muiAppearKind = muiDisappearKind = kKind_Fade;
    HUDManager::SetHUDElementID(kElementId, trigger::Self(), kHUDLayer_Gameplay);
    HUDManager::AddHudToLayer(kElementId, kHUDLayer_Gauges);
    HUDManager::ShowHUDElement(kElementId, false);
}

void HUDDoorTimer::Appear() {
    BaseHUDElement::Appear();
    // Each appearance starts full, which replaces a remaining time set before it.
    mfRemaining = mfTotal;
}

// Drops the pause once the bar is gone, so that it does not carry over to the next showing.
void HUDDoorTimer::EndDisappear() { mbPaused = false; }

void HUDDoorTimer::Update(float dt) {
    const bool control = GameStateManager::GetBusyFlagCount(kBusyFlag_Cinematic) == 0 &&
                         gpAPIInput != nullptr && (gpAPIInput->GetInputMask() & kInputs) != 0;
    // Clamped so the last step ends on exactly 0: with 0.01 left and a dt of 0.03 the result is 0,
    // not -0.02.
    if (control && !mbPaused) mfRemaining = mfRemaining - dt > 0.0f ? mfRemaining - dt : 0.0f;
    HUD(kBarWindowCRC).SetWidth(BarWidth(mfRemaining, mfTotal));
    // Updates also run during transitions, so the state test keeps the hide request to the fully
    // visible state.
    if (GetCurrentState(0) == kState_Visible && mfRemaining <= 0.0f && !mbPaused) HUDManager::ShowHUDElement(kElementId, false);
}

void HUDDoorTimer::SetElementAlpha(float alpha) { HUDUtil::SetWindowAlphaRecursive(mhBaseWindow, alpha); }

int32_t HUDDoorTimer::HandleMessage(uint32_t message, void* data) {
    float f = 0.0f;
    switch (message) {
    case kMsg_DoorTimerSetTotal:
        if (data != nullptr) std::memcpy(&mfTotal, data, 4);
        return 1;
    case kMsg_DoorTimerSetRemaining:
        if (data != nullptr) std::memcpy(&f, data, 4), mfRemaining = f;
        return 1;
    case kMsg_DoorTimerPause: {
        uint8_t b = 0;
        // With no data b stays 0, so the message then acts as a resume.
        if (data != nullptr) std::memcpy(&b, data, 1);
        mbPaused = b != 0;
        return 1;
    }
    case kMsg_LevelRespawned:
        HUDManager::ShowHUDElement(kElementId, false);
        mbPaused = false;
        return 1;
    default:
        return BaseHUDElement::HandleMessage(message, data);
    }
}

int32_t HUDDoorTimer::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    if (a.uiAction != kAction_DoorTimerStart) return BaseHUDElement::HandleAction(data);
    float t = 0.0f;
    // Read into a local first, so a record that is too short leaves a running timer unchanged.
    if (!a.Float(0, t)) {
        VK_LOG("gamehud", "F%u door timer start refused: record of %u bytes", trigger::Frame(), a.uiSize);
        return 0;
    }
    mfTotal = mfRemaining = t;
    // When the bar is already visible, the new times set above restart it in place.
    if (GetCurrentState(0) != kState_Visible) HUDManager::ShowHUDElement(kElementId, true);
    return 1;
}

GL_LOGIC_FACTORY(HUDDoorTimer)
