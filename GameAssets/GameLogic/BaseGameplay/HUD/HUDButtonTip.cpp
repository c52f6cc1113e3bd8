// The button tip.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDButtonTip.h"

#include <cstring>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Turns show and hide messages into state changes and leaves the element's visibility to the state
// handlers: entering TransitIn shows it, leaving TransitOut hides it. Each transit state lasts
// until its first update. The text is written directly from the message, while the appear and fade
// messages switch the main window alone and leave the state as it is.
constexpr uint32_t kBtNone = 0xFFFFFFFFu;
constexpr uint32_t kBtNoState = 0xFFFF;
// The text's alternate colour 0: 0xFFDCDCE6 read as alpha, red, green, blue.
constexpr RGBA kBtTextColour = {0xDC, 0xDC, 0xE6, 0xFF};
}  // namespace

HUDButtonTip::HUDButtonTip(void* params) : BaseLogic(4, params), muiString(kBtNone) {
    // Hidden and Shown have no handlers; they simply wait for the next message.
    SetStateFn(kState_TransitIn, UpdateFn(&HUDButtonTip::UpdateTransitIn), StateFn(&HUDButtonTip::EnterTransitIn), nullptr);
    SetStateFn(kState_TransitOut, UpdateFn(&HUDButtonTip::UpdateTransitOut), nullptr, StateFn(&HUDButtonTip::ExitTransitOut));
}

// Gives the element id back so the manager doesn't keep a destroyed object under it.
HUDButtonTip::~HUDButtonTip() { HUDManager::UnsetHUDElementID(kElementId); }

void HUDButtonTip::Init() {
    BaseLogic::Init();
    mMain.Init(kMainWindowCRC);
    mText.Init(kTextWindowCRC);
    if (mText.IsValid()) mText.SetAlternateTextColor(0, kBtTextColour);
    HUDManager::SetHUDElementID(kElementId, trigger::Self(), kHUDLayer_Gameplay);
    SetNextState(kState_Hidden);
}

void HUDButtonTip::SetMainVisible(bool visible) {
    if (mMain.IsValid()) mMain.SetVisible(visible);
}

void HUDButtonTip::EnterTransitIn(uint32_t) {
    HUDManager::ShowHUDElement(kElementId, true);
    SetMainVisible(true);
    VK_LOG("gamehud", "F%u button tip show", trigger::Frame());
}

void HUDButtonTip::UpdateTransitIn(float) { SetNextState(kState_Shown); }

void HUDButtonTip::UpdateTransitOut(float) { SetNextState(kState_Hidden); }

void HUDButtonTip::ExitTransitOut(uint32_t) {
    HUDManager::ShowHUDElement(kElementId, false);
    SetMainVisible(false);
    VK_LOG("gamehud", "F%u button tip hide", trigger::Frame());
}

int32_t HUDButtonTip::HandleMessage(uint32_t message, void* data) {
    const uint32_t state = GetCurrentState(0);
    switch (message) {
    case kMsg_ShowButtonTip:
        // The string is remembered, so a show message without data brings back the previous text.
        // Before the first string muiString is kBtNone and the text window is left untouched.
        if (data != nullptr) std::memcpy(&muiString, data, 4);
        if (mText.IsValid() && muiString != kBtNone) mText.SetText(muiString);
        // A tip already in Shown just gets its new text, without running the transition again.
        if (state != kState_Shown) SetNextState(kState_TransitIn);
        return 1;
    case kMsg_HideButtonTip:
        // A hide is ignored when the tip is already hidden or no state is current yet.
        if (state != kState_Hidden && state != kBtNoState) SetNextState(kState_TransitOut);
        return 1;
    case kMsg_HUDAppear:
        if (data != nullptr) SetMainVisible(*static_cast<const uint8_t*>(data) != 0);
        return 1;
    case kMsg_HUDForceFadeIn:
    case kMsg_HUDForceFadeOut:
        SetMainVisible(message == kMsg_HUDForceFadeIn);
        return 1;
    case kMsg_HUDGetBaseWindow:
        if (data != nullptr) {
            // Copies the handle's value into the caller's buffer, which must have room for it.
            const HUDWndHandle h = mMain.GetHandle();
            std::memcpy(data, &h, sizeof h);
        }
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDButtonTip)
