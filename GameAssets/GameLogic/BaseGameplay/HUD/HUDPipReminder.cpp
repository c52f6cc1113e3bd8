// HUDPipReminder: the two reminder windows.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDPipReminder.h"

#include <algorithm>

#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace pipreminder {
// Keeps a pair of reminder windows showing and hiding as one HUD element. Init binds both windows,
// places them under separate roots and registers the element, leaving everything hidden. From then
// on messages go through Show, while Appear, Disappear and SetElementAlpha extend the base
// element's transitions to both windows. The upper window's handle also serves as the base window,
// so Show does nothing when that window was not found.
constexpr uint32_t kUpperRoot = 0xFFFFFFFEu, kLowerRoot = 0xFFFFFFFDu;
}  // namespace pipreminder

HUDPipReminder::HUDPipReminder(void* params) : BaseHUDElement(params, false) {
    muiAppearKind = kKind_Instant;
    muiDisappearKind = kKind_Instant;
}

HUDPipReminder::~HUDPipReminder() {
    mUpper.SetVisible(false);
    mLower.SetVisible(false);
    HUDManager::RemoveHudFromLayer(kElementId, kHUDLayer_PiP);
    HUDManager::UnsetHUDElementID(kElementId);
}

void HUDPipReminder::Init() {
    mUpper.Init(kUpperWindowCRC);
    mLower.Init(kLowerWindowCRC);
    if (mUpper.IsValid()) mUpper.SetParent(HUD::FromHandle(pipreminder::kUpperRoot));
    if (mLower.IsValid()) mLower.SetParent(HUD::FromHandle(pipreminder::kLowerRoot));
    mhBaseWindow = mUpper.GetHandle();
    BaseHUDElement::Init();
    HUDManager::SetHUDElementID(kElementId, trigger::Self(), kHUDLayer_Gameplay);
    HUDManager::AddHudToLayer(kElementId, kHUDLayer_PiP);
    HUDManager::ShowHUDElement(kElementId, false);
    mUpper.SetVisible(false);
    mLower.SetVisible(false);
}

void HUDPipReminder::Show(bool shown) {
    if (mhBaseWindow == kInvalidHUDWndHandle) return;
    HUDManager::ShowHUDElement(kElementId, shown);
    mUpper.SetVisible(shown);
    mLower.SetVisible(shown);
}

void HUDPipReminder::Appear() {
    BaseHUDElement::Appear();
    mUpper.SetVisible(true);
    mLower.SetVisible(true);
}

void HUDPipReminder::Disappear() {
    BaseHUDElement::Disappear();
    // The windows are hidden here only if the base class has already reached Inactive; otherwise
    // they stay visible when this call returns.
    if (GetCurrentState(0) == kState_Inactive) {
        mUpper.SetVisible(false);
        mLower.SetVisible(false);
    }
}

void HUDPipReminder::SetElementAlpha(float alpha) {
    // NaN fails the self-comparison and becomes 0, because clamp would let it through; 1.5 becomes
    // 1.
    const float a = std::clamp(alpha == alpha ? alpha : 0.0f, 0.0f, 1.0f);
    mUpper.SetAlpha(a, false);
    mLower.SetAlpha(a, false);
}

int32_t HUDPipReminder::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    switch (message) {
    case kMsg_Activate:
        Show(true);
        return 1;
    case kMsg_Deactivate:
        Show(false);
        return 1;
    case kMsg_HUDForceHide:
        // The byte is read only when there is a payload. An empty message is still consumed, with
        // no change.
        if (data != nullptr && size != 0) Show(*static_cast<const uint8_t*>(data) == 0);
        return 1;
    default:
        return BaseHUDElement::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDPipReminder)
