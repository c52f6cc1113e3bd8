// Text, yes/no and two-way choice dialogs.
#include "GameAssets/GameLogic/Main/HUD/DialogWindowComponents.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/HUDButtonHelper.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"

namespace {

// Runs three modal dialogs that the window manager drives through the component protocol.
// Initialize resets a dialog and finds its windows, so the caller sets the message text after it.
// The manager then shows the dialog, activates it and calls Update until that returns true;
// SendResult reports the answer to the requester. Help labels go to the button help bar, and
// sounds and text styles are looked up by name CRC when needed.
constexpr uint32_t kInHorizontal = 7;
constexpr uint32_t kInVertical = 8;
constexpr uint32_t kInSelect = 9;
constexpr uint32_t kInBack = 10;
constexpr uint32_t kSelectedStyle = 0x2CA86B19u;
constexpr uint32_t kUnselectedStyle = 0x45A14053u;
constexpr uint32_t kCueNegative = 0xF4D03DBAu;
constexpr uint32_t kCuePositive = 0xA93C6CB6u;
constexpr uint32_t kCueConfirm = 0xBDD64F6Du;
constexpr uint32_t kCueCancel = 0xDDD5DB45u;

ResourceHandle Find(uint32_t type, uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(type, crc) : 0xFFFFFFFFu;
}

void Cue(uint32_t crc) {
    const ResourceHandle cue = Find(12, crc);
    if (cue != 0xFFFFFFFFu && gpAPIAudio != nullptr) gpAPIAudio->PlayCueOnce(cue);
}

void Style(const HUD& window, bool selected) { window.SetTextStyle(Find(25, selected ? kSelectedStyle : kUnselectedStyle)); }

// Replaces the mask of layer 0 in the help bar (HUD element 1); bit n of the mask selects label n.
void HelpMask(uint32_t mask) {
    ButtonHelpMaskData d{0, mask};
    HUDManager::SendMessageHUD(1, GameMessages::kMsg_SetButtonHelpMask, &d);
}

bool Pressed(uint32_t players, uint32_t input) { return InputManager::GetInputDown(players, input); }

float Axis(uint32_t players, uint32_t input) {
    const float v = InputManager::GetInput(players, input);
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

// A formatted buffer wins over the string handle, even if formatting gave an empty text; the
// handle is used when there is no buffer.
void ShowText(const HUD& window, const FormattedTextBuffer& buffer, StringHandle text) {
    if (buffer.Has()) {
        if (gpAPIHUD != nullptr) gpAPIHUD->TextWndSetFormatedString(window.GetHandle(), buffer.Text(), buffer.Length());
    } else {
        window.SetText(text);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void FormattedTextBuffer::Format(StringHandle format, uint32_t maxUnits, va_list args) {
    Free();
    // A failed allocation leaves no buffer, so Has() is false and ShowText falls back to the plain
    // string.
    mBuffer.reset(new (std::nothrow) uint8_t[kBytes]);
    if (mBuffer == nullptr) return;
    ++smiLive;
    std::memset(mBuffer.get(), 0, kBytes);
    // The first four header bytes hold the whole size, 4104 = 8 + 2048 * 2; the other four stay
    // zero from the memset.
    const uint32_t size = kBytes;
    std::memcpy(mBuffer.get(), &size, sizeof size);
    char16_t* text = reinterpret_cast<char16_t*>(mBuffer.get() + 8);
    const uint32_t capacity = maxUnits < kUnits ? maxUnits : kUnits;
    muiLength = gpAPIString != nullptr ? gpAPIString->VFormatWString(text, capacity, format, args) : 0;
    // Keeps the last unit out of the length: with a capacity of 1024, a result of 1024 or more
    // becomes 1023.
    if (muiLength >= capacity) muiLength = capacity - 1;
}

// Counts down only when a buffer exists, so repeated calls, the destructor's included, keep
// smiLive right.
void FormattedTextBuffer::Free() {
    if (mBuffer != nullptr) --smiLive;
    mBuffer.reset();
    muiLength = 0;
}

const char16_t* FormattedTextBuffer::Text() const {
    return mBuffer != nullptr ? reinterpret_cast<const char16_t*>(mBuffer.get() + 8) : u"";
}

// ---------------------------------------------------------------------------------------------

void TextWindowComponent::Initialize(bool callerOwned, TextWindowComponentType_e type) {
    // Must come first: the base assigns mucFlags afresh, and flags added before it would be lost.
    BaseWindowComponent::Initialize(callerOwned, false);
    mucType = type;
    mbConfirmed = false;
    if (type != kTextWindow_NoInput) mucFlags |= kFlag_InputMask;
    mucFlags |= kFlag_PauseWindow | kFlag_BusyWindow;
    // Text, buffer and cue are emptied here, so a caller sets them after Initialize and before the
    // dialog is shown.
    mhText = 0xFFFFFFFFu;
    mBuffer.Free();
    mhCue = 0xFFFFFFFFu;
    mContentWindow.Init(kContentCRC);
    if (gpAPIHUD != nullptr)
        gpAPIHUD->TextWndSetAlternateColor(mContentWindow.GetHandle(), 0,
                                           BUVector4(230.0f / 255.0f, 220.0f / 255.0f, 220.0f / 255.0f, 1.0f));
}

void TextWindowComponent::SetFormattedText(StringHandle format, ...) {
    va_list args;
    va_start(args, format);
    mBuffer.Format(format, 1024, args);
    va_end(args);
}

// Silences the global reverb while the dialog waits; Update sets it back to 1 on confirmation. The
// bar gets the mask for the dialog's type, for example 0x1000 (bit 12) for type 2, and an empty
// mask for a type outside the table.
void TextWindowComponent::NotifyActive(bool active) {
    if (!active) return;
    if (gpAPIAudio != nullptr) gpAPIAudio->SetReverbGlobalVolume(0.0f);
    static const uint32_t kMasks[4] = {0, 0x20, 0x1000, 0x2000};
    HelpMask(mucType < 4 ? kMasks[mucType] : 0);
}

// The cue plays only on showing, while the text is written on both calls.
void TextWindowComponent::NotifyVisible(bool visible) {
    BaseWindowComponent::NotifyVisible(visible);
    if (visible && mhCue != 0xFFFFFFFFu && gpAPIAudio != nullptr) gpAPIAudio->PlayCueOnce(mhCue);
    ShowText(mContentWindow, mBuffer, mhText);
}

// A dialog without input does not finish by itself: this returns true only once other code sets
// mbConfirmed. The flag latches, so the sound plays once.
bool TextWindowComponent::Update(float) {
    if (mucType != kTextWindow_NoInput && !mbConfirmed && Pressed(muiPlayerMask, kInSelect)) {
        Cue(kCueCancel);
        mbConfirmed = true;
        if (gpAPIAudio != nullptr) gpAPIAudio->SetReverbGlobalVolume(1.0f);
    }
    return mbConfirmed;
}

void TextWindowComponent::SendResult(uint32_t windowId, GameObjHandle requester) {
    SendWindowResult(requester, windowId, kWindowResult_Text, mbConfirmed ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------

void YesNoWindowComponent::Initialize(bool callerOwned) {
    BaseWindowComponent::Initialize(callerOwned, false);
    mucFlags |= kFlag_PauseWindow | kFlag_InputMask | kFlag_BusyWindow;
    mhText = 0xFFFFFFFFu;
    mContentWindow.Init(kContentCRC);
    mNo.Init(kNoCRC);
    mYes.Init(kYesCRC);
    mucSelection = 0;
    ApplyStyles();
}

void YesNoWindowComponent::ApplyStyles() const {
    Style(mNo, mucSelection == 0);
    Style(mYes, mucSelection == 1);
}

void YesNoWindowComponent::NotifyActive(bool active) {
    if (active) HelpMask(0x20001);
}

void YesNoWindowComponent::NotifyVisible(bool visible) {
    BaseWindowComponent::NotifyVisible(visible);
    // Looked up and written at each showing, so mhText may be set at any time between Initialize
    // and then.
    if (visible) HUD(kTextCRC).SetText(mhText);
}

bool YesNoWindowComponent::Update(float) {
    // Reacts once per press: a negative axis moves from no to yes, a positive one back. Pushing
    // further the same way changes nothing and makes no sound.
    if (Pressed(muiPlayerMask, kInHorizontal)) {
        const float v = Axis(muiPlayerMask, kInHorizontal);
        if (v < 0.0f && mucSelection == 0) {
            mucSelection = 1;
            Cue(kCueNegative);
        } else if (v > 0.0f && mucSelection == 1) {
            mucSelection = 0;
            Cue(kCuePositive);
        }
        ApplyStyles();
    }
    // Back answers no whatever is highlighted, and is tested before select, so it wins if both go
    // down in one frame.
    if (Pressed(muiPlayerMask, kInBack)) {
        Cue(kCueCancel);
        mucSelection = 0;
        return true;
    }
    if (Pressed(muiPlayerMask, kInSelect)) {
        Cue(mucSelection == 1 ? kCueConfirm : kCueCancel);
        return true;
    }
    return false;
}

void YesNoWindowComponent::SendResult(uint32_t windowId, GameObjHandle requester) {
    SendWindowResult(requester, windowId, kWindowResult_YesNo, mucSelection);
}

// ---------------------------------------------------------------------------------------------

void ChoiceWindowComponent::Initialize(bool callerOwned) {
    BaseWindowComponent::Initialize(callerOwned, false);
    mucFlags |= kFlag_PauseWindow | kFlag_InputMask | kFlag_BusyWindow;
    mhText = 0xFFFFFFFFu;
    mBuffer.Free();
    mContentWindow.Init(kContentCRC);
    mFirst.Init(kFirstCRC);
    mSecond.Init(kSecondCRC);
    // Choice texts already set are kept, unlike the question text; only the unset ones get the
    // default string.
    const StringHandle fallback = gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(kDefaultChoiceCRC) : 0xFFFFFFFFu;
    if (mhChoice1 == 0xFFFFFFFFu) mhChoice1 = fallback;
    if (mhChoice2 == 0xFFFFFFFFu) mhChoice2 = fallback;
    // 0xFF matches no choice, so the next call cannot return early and writes the styles and
    // texts.
    mucSelection = 0xFF;
    SetSelectedChoice(kChoice_First);
    mucBackChoice = kChoice_First;
}

void ChoiceWindowComponent::SetFormattedText(StringHandle format, ...) {
    va_list args;
    va_start(args, format);
    mBuffer.Format(format, 2048, args);
    va_end(args);
}

void ChoiceWindowComponent::SetChoice1String(StringHandle s) {
    mhChoice1 = s != 0xFFFFFFFFu ? s : (gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(kDefaultChoiceCRC) : s);
    mFirst.FitText(mhChoice1);
}

void ChoiceWindowComponent::SetChoice2String(StringHandle s) {
    mhChoice2 = s != 0xFFFFFFFFu ? s : (gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(kDefaultChoiceCRC) : s);
    mSecond.FitText(mhChoice2);
}

void ChoiceWindowComponent::WriteChoices() const {
    mFirst.FitText(mhChoice1);
    mSecond.FitText(mhChoice2);
}

void ChoiceWindowComponent::SetSelectedChoice(uint8_t choice) {
    if (choice == mucSelection) return;
    mucSelection = choice;
    Style(mSecond, choice == kChoice_Second);
    Style(mFirst, choice != kChoice_Second);
    WriteChoices();
}

void ChoiceWindowComponent::NotifyActive(bool active) {
    // With back disabled, label 17 is dropped from the bar, so mucBackChoice must be set before
    // the dialog becomes active.
    if (active) HelpMask(mucBackChoice == kChoice_BackDisabled ? 1 : 0x20001);
}

void ChoiceWindowComponent::NotifyVisible(bool visible) {
    BaseWindowComponent::NotifyVisible(visible);
    if (!visible) return;
    ShowText(HUD(kTextCRC), mBuffer, mhText);
    WriteChoices();
}

bool ChoiceWindowComponent::Update(float) {
    if (Pressed(muiPlayerMask, kInVertical)) {
        const float v = Axis(muiPlayerMask, kInVertical);
        if (v > 0.0f && mucSelection == kChoice_Second) {
            SetSelectedChoice(kChoice_First);
            Cue(kCuePositive);
        } else if (v < 0.0f && mucSelection == kChoice_First) {
            SetSelectedChoice(kChoice_Second);
            Cue(kCueNegative);
        }
    }
    // Back returns the configured choice, not the highlighted one. It is written straight to the
    // field, so the styles stay as they are while the dialog closes. When disabled, the press is
    // ignored.
    if (Pressed(muiPlayerMask, kInBack) && mucBackChoice != kChoice_BackDisabled) {
        mucSelection = mucBackChoice;
        Cue(kCueCancel);
        return true;
    }
    if (Pressed(muiPlayerMask, kInSelect)) {
        Cue(mucSelection == kChoice_Second ? kCueConfirm : kCueCancel);
        return true;
    }
    return false;
}

// The value is the enum's: 1 for the first answer, 0 for the second.
void ChoiceWindowComponent::SendResult(uint32_t windowId, GameObjHandle requester) {
    SendWindowResult(requester, windowId, kWindowResult_Choice, mucSelection);
}
