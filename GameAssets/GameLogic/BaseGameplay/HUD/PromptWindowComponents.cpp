// The button prompt window and the tutorial page window.
#include "GameAssets/GameLogic/BaseGameplay/HUD/ButtonPromptWindowComponent.h"

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/TutorialScreenWindowComponent.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/HUDButtonHelper.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"

namespace {

// Runs two modal windows that wait for one button: a prompt with a text, and a tutorial page with
// a text and a picture. Initialize binds the HUD windows and resets the handles, NotifyVisible
// puts the owner's text and picture on screen, and NotifyActive sets the button help. Update
// returns true once the button has gone down, and SendResult reports that to the requester. Since
// Initialize clears the handles, the owner has to fill them in after it and before the window
// becomes visible.
constexpr uint32_t kWcNone = 0xFFFFFFFFu;
constexpr uint32_t kWcButtonHelper = 1;
constexpr uint32_t kWcObjectType = 257;
// The texts' alternate colour 0 (230, 220, 220).
constexpr RGBA kWcTextColour = {0xE6, 0xDC, 0xDC, 0xFF};

void SetHelpMask(uint32_t mask) {
    ButtonHelpMaskData d{0, mask};
    HUDManager::SendMessageHUD(kWcButtonHelper, GameMessages::kMsg_SetButtonHelpMask, &d);
}

void BindText(HUD& window, uint32_t crc) {
    window.Init(crc);
    // A window that did not resolve stays invalid, and the later text calls test for that and skip
    // it.
    if (window.IsValid()) window.SetAlternateTextColor(0, kWcTextColour);
}

void ShowString(const HUD& window, StringHandle text) {
    if (!window.IsValid()) return;
    if (text != kWcNone) window.SetText(text);
    else window.ClearText();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ButtonPromptWindowComponent::ButtonPromptWindowComponent()
    : muiPromptType(Enums::kButtonPrompt_None), mhText(kWcNone) {}

void ButtonPromptWindowComponent::Initialize(bool callerOwned, Enums::ButtonPromptType_e type) {
    BaseWindowComponent::Initialize(callerOwned, false);
    mhText = kWcNone;
    muiPromptType = type;
    mbPressed = false;
    // Added with OR after the base Initialize, so flags already set there are kept.
    mucFlags |= kFlag_PauseWindow | kFlag_InputMask | kFlag_BusyWindow;
    BindText(mContentWindow, kTextWindowCRC);
}

// Each prompt type owns one bit, from bit 29 to bit 31. Other types give 0, and NotifyActive still
// sends that, as an empty mask.
uint32_t ButtonPromptWindowComponent::HelpMask(uint32_t type) {
    switch (type) {
    case Enums::kButtonPrompt_Action: return 0x20000000u;
    case Enums::kButtonPrompt_Action2: return 0x40000000u;
    case Enums::kButtonPrompt_Special: return 0x80000000u;
    default: return 0;
    }
}

void ButtonPromptWindowComponent::NotifyActive(bool active) {
    // Deactivation sends nothing, so the former mask is not restored from here.
    if (active) SetHelpMask(HelpMask(muiPromptType));
}

void ButtonPromptWindowComponent::NotifyVisible(bool visible) {
    BaseWindowComponent::NotifyVisible(visible);
    ShowString(mContentWindow, mhText);
}

bool ButtonPromptWindowComponent::Update(float) {
    // Types past Special have no button to wait for: the window finishes at once, and since
    // mbPressed is still false the result is 0.
    if (muiPromptType > Enums::kButtonPrompt_Special) return true;
    // Action and Action2 wait for the same input; only their help masks differ.
    const uint32_t input = muiPromptType == Enums::kButtonPrompt_Special ? kInputSpecial : kInputAction;
    // The press is latched because the input reports down for a single frame, while SendResult
    // reads it later.
    if (InputManager::GetInputDown(muiPlayerMask, input)) mbPressed = true;
    return mbPressed;
}

void ButtonPromptWindowComponent::SendResult(uint32_t windowId, GameObjHandle requester) {
    SendWindowResult(requester, windowId, kWindowResult_Plain, mbPressed ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------

void TutorialScreenWindowComponent::Initialize(bool callerOwned, Enums::TutorialScreenCloseButton_e button) {
    BaseWindowComponent::Initialize(callerOwned, false);
    mhText = kWcNone;
    mhPicture = kWcNone;
    muiCloseButton = button;
    mbClosed = false;
    mucFlags |= kFlag_PauseOverlay | kFlag_InputMask | kFlag_BusyWindow;
    mContentWindow.Init(kContentCRC);
    BindText(mText, kTextWindowCRC);
    mPicture.Init(kPictureWindowCRC);
}

void TutorialScreenWindowComponent::NotifyActive(bool active) {
    // The help bit has to be chosen by the same test as the input in Update, or the page would
    // advertise a button that does not close it.
    if (active) SetHelpMask(muiCloseButton == Enums::kTutorialClose_PauseMenu ? 0x01000000u : 0x00001000u);
}

void TutorialScreenWindowComponent::NotifyVisible(bool visible) {
    BaseWindowComponent::NotifyVisible(visible);
    ShowString(mText, mhText);
    if (!mPicture.IsValid()) return;
    if (mhPicture != kWcNone) mPicture.SetTexture(mhPicture);
    else mPicture.ClearTexture();
}

bool TutorialScreenWindowComponent::Update(float) {
    // Later calls stop here, so the cue and the pause message go out at most once per Initialize.
    if (mbClosed) return true;
    const bool pauseMenu = muiCloseButton == Enums::kTutorialClose_PauseMenu;
    if (!InputManager::GetInputDown(muiPlayerMask, pauseMenu ? kInputPauseMenu : kInputSelect)) return false;
    // Neither the cue nor the pause control is required: if an API, the resource or the object is
    // missing, that step is skipped and the page still closes.
    if (gpAPIResource != nullptr && gpAPIAudio != nullptr) {
        const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(12, kCloseCueCRC);
        if (cue != kWcNone) gpAPIAudio->PlayCueOnce(cue);
    }
    if (pauseMenu && gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        const GameObjHandle control = gpAPIGameObj->FindGameObjFromCRC(kWcObjectType, kPauseControlCRC);
        uint8_t open = 1;
        if (control != kInvalidGameObjHandle)
            gpAPILogic->SendMessage(control, nullptr, GameMessages::kMsg_OpenPauseMenuPageFromTutorial, &open);
    }
    mbClosed = true;
    return true;
}

// Empties both HUD windows so that this page's text and texture do not linger in them.
void TutorialScreenWindowComponent::Free() {
    mhText = kWcNone;
    if (mText.IsValid()) mText.ClearText();
    if (mPicture.IsValid()) mPicture.ClearTexture();
}

void TutorialScreenWindowComponent::SendResult(uint32_t windowId, GameObjHandle requester) {
    SendWindowResult(requester, windowId, kWindowResult_Plain, mbClosed ? 1 : 0);
}
