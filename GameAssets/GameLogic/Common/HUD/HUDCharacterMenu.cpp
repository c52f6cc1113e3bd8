// The character menu over the global menu bar.
#include "GameAssets/GameLogic/Common/HUD/HUDCharacterMenu.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Runs a menu session between the object that opened it and the shared menu bar. kMsg_Activate
// stores the caller and the wanted mode and requests kOpening, whose entry requests kSelected,
// where the mode is handed to GameStateManagerVK3380. Input events are acted on only while kActive
// is the next state. Back returns control with a message that depends on the caller, mucReturn and
// mucChosenMode. Bar and caller are reached by handle, and a message to an invalid handle is
// dropped.
constexpr uint32_t kCharMenuGameObjType = 257;
constexpr uint32_t kCharMenuCueType = 12;
constexpr uint32_t kCharMenuInputHorizontal = 7;
constexpr uint32_t kCharMenuInputConfirm = 9;
constexpr uint32_t kCharMenuInputBack = 10;

void CharMenuSend(GameObjHandle to, uint32_t message, void* data) {
    if (to == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(to, nullptr, message, data);
}
}  // namespace

HUDCharacterMenu::HUDCharacterMenu(void* paramData) : BaseLogic(3, paramData, 1) {
    SetStateFn(kOpening, nullptr, StateFn(&HUDCharacterMenu::EnterOpening), nullptr);
    // No functions here: the state just waits, and what happens in it starts from HandleMessage.
    SetStateFn(kActive, nullptr, nullptr, nullptr);
    SetStateFn(kSelected, nullptr, StateFn(&HUDCharacterMenu::EnterSelected), nullptr);
}

void HUDCharacterMenu::Init() {
    BaseLogic::Init();
    for (int32_t i = 0; i < kEntryCount; ++i) {
        mahLabels[i] = gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(kuiHUDCharacterMenuStringCRCs[i]) : kInvalidStringHandle;
    }
    // A failed lookup is not final, since SendBar tries again while the handle is invalid.
    mhMenuBar = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kCharMenuGameObjType, kMenuBarCRC) : kInvalidGameObjHandle;
    miHighlighted = 1;
}

// Needs a current challenge that is not completed, is flagged as tracked and runs outside
// challenge mode. EnterOpening and Back each ask afresh, so a change in between can hide the
// tracker without bringing it back.
bool HUDCharacterMenu::ChallengeTracked() {
    return GameManager::smuiCurrentChallenge != 0 && GameManager::smbChallengeCompleted == 0 && GameManager::smiChallengeMode == 0 &&
           GameManager::smbIsCurrentChallengeTracked != 0;
}

void HUDCharacterMenu::ShowTracker(uint8_t show) {
    if (HUDManager::smpHudsData == nullptr) return;
    // Widened to four bytes, so a receiver that reads a whole word stays inside this variable.
    uint32_t value = show;
    CharMenuSend(HUDManager::smpHudsData[kTrackerElement].hElement, kMsg_HUDAppear, &value);
}

void HUDCharacterMenu::SendCaller(uint32_t message, void* data) const { CharMenuSend(mRequest.hCaller, message, data); }
void HUDCharacterMenu::SendBar(uint32_t message, void* data) {
    // The bar may live in a package that loads after this one.
    if (mhMenuBar == kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        // Once found, the handle is kept. If this lookup fails too, the current message is lost
        // and the next call searches again.
        mhMenuBar = gpAPIGameObj->FindGameObjFromCRC(kCharMenuGameObjType, kMenuBarCRC);
    }
    CharMenuSend(mhMenuBar, message, data);
}

void HUDCharacterMenu::PlayCue(uint32_t crc) const {
    if (gpAPIAudio == nullptr || gpAPIResource == nullptr) return;
    const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kCharMenuCueType, crc);
    if (cue != 0xFFFFFFFFu) gpAPIAudio->PlayCueOnce(cue);
}

bool HUDCharacterMenu::CallerIsPauseMenu() const {
    // An invalid caller has to be ruled out first: if the pause menu is not found either, the two
    // invalid handles would compare equal and give true.
    if (gpAPIGameObj == nullptr || mRequest.hCaller == kInvalidGameObjHandle) return false;
    return gpAPIGameObj->FindGameObjFromCRC(kCharMenuGameObjType, kPauseMenuCRC) == mRequest.hCaller;
}

// Tells the caller that the menu closes, then sends one message that hands control back. For the
// pause menu, mucReturn 1 gives kMsg_PauseMenuResume and 0 gives kMsg_Activate. For another
// caller, mode 1 gives kMsg_Activate and mode 2 gives kMsgCallerReturn. The state is not touched,
// so whoever calls this must also set kNoState.
void HUDCharacterMenu::Back() {
    SendCaller(kMsgCallerClosing);
    SendCaller(kMsg_RestoreRenderCam);
    // A local copy, so a receiver that writes through the pointer cannot alter the stored request.
    uint32_t callerData = mRequest.uiCallerData;
    if (CallerIsPauseMenu()) {
        if (mucReturn != 0) {
            SendCaller(kMsg_PauseMenuResume);
        } else {
            SendCaller(kMsg_Activate, &callerData);
        }
    } else {
        SendCaller(mucChosenMode == 1 ? kMsg_Activate : kMsgCallerReturn, &callerData);
    }
    if (ChallengeTracked()) ShowTracker(1);
}

void HUDCharacterMenu::EnterOpening(uint32_t) {
    SetNextState(kSelected);
    // Mode 0 leaves the tracker showing. Back sends the show message whatever the mode was.
    if (mucChosenMode != 0 && ChallengeTracked()) ShowTracker(0);
}

void HUDCharacterMenu::EnterSelected(uint32_t) {
    // Mode 1 opens the web without touching the bar, and opens it again when kMsg_HUDGlobalsClosed
    // arrives.
    if (mucChosenMode != 1) {
        SendBar(kMsgBarSelected);
        SendBar(kMsg_HUDGlobalsShowHighlightOnly);
    }
    VK_LOG("gamehud", "character menu: mode %u", mucChosenMode);
    GameStateManagerVK3380::ShowTheWebOfChallenge(kGameObjHandle_Self, WebOfChallengeMode_e(mucChosenMode), false);
}

void HUDCharacterMenu::HandleInputEvent(void* data) {
    if (data == nullptr) return;
    InputEvent event;
    std::memcpy(&event, data, sizeof event);
    // Fields are read from the copy, but ucPassOn has to be cleared through this pointer, as a
    // write to the copy would never reach the sender's record.
    InputEvent* live = static_cast<InputEvent*>(data);
    switch (event.uiLogicInput) {
    case kCharMenuInputHorizontal: {
        // A value of exactly 0 counts as left.
        const bool right = event.fValue > 0.0f;
        int32_t entry = miHighlighted;
        if (right && entry < kEntryCount - 1) ++entry;
        if (!right && entry > 0) --entry;
        // The highlight stops at both ends without a sound or message: right on entry 3 stays at
        // 3, while right on entry 1 goes on with 2.
        if (entry == miHighlighted) return;
        SendBar(right ? kMsg_HUDRightArrowPressed : kMsg_HUDLeftArrowPressed);
        PlayCue(right ? kCueRight : kCueLeft);
        miHighlighted = entry;
        uint32_t index = uint32_t(entry);
        SendBar(kMsg_HUDGlobalsSetHighlight, &index);
        return;
    }
    case kCharMenuInputConfirm:
        PlayCue(kCueConfirm);
        live->ucPassOn = 0;
        if (miHighlighted >= 0 && miHighlighted < kEntryCount) mucChosenMode = uint8_t(miHighlighted);
        SetNextState(kSelected);
        return;
    case kCharMenuInputBack:
        PlayCue(kCueBack);
        mucChosenMode = kModeNone;
        SendBar(kMsg_HUDGlobalsRequestClose);
        GameStateManagerVK3380::ShowTheWebOfChallengeBackground(false);
        SetNextState(kNoState);
        live->ucPassOn = 0;
        // The pending flag is spent here, so it counts for one back press. Without a
        // kMsg_HUDCharacterMenuSetPendingReturn before it, mucReturn becomes 0.
        mucReturn = mucPendingReturn;
        mucPendingReturn = 0;
        return;
    default: return;
    }
}

int32_t HUDCharacterMenu::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Activate: {
        // The fields lie at byte offsets 0, 4 and 8. With null data the previous request stays in
        // force, or the defaults with mode 4 on first use.
        if (data != nullptr) {
            std::memcpy(&mRequest.hCaller, data, sizeof mRequest.hCaller);
            std::memcpy(&mRequest.uiCallerData, static_cast<const uint8_t*>(data) + 4, sizeof mRequest.uiCallerData);
            std::memcpy(&mRequest.ucMode, static_cast<const uint8_t*>(data) + 8, sizeof mRequest.ucMode);
        }
        mucChosenMode = mRequest.ucMode;
        // Modes 0, 2 and 3 highlight their own entry and everything else falls to entry 1. Mode 4,
        // for example, gives highlight 1 but keeps mucChosenMode at 4, and the caller gets no
        // opening message.
        if (mRequest.ucMode == 0 || mRequest.ucMode == 2 || mRequest.ucMode == 3) {
            miHighlighted = mRequest.ucMode;
        } else {
            miHighlighted = 1;
            if (mRequest.ucMode == 1) SendCaller(kMsgCallerOpening);
        }
        SetNextState(kOpening);
        break;
    }
    case kMsg_PauseMenuShowPage:
        Back();
        SetNextState(kNoState);
        break;
    case kMsg_Deactivate:
        // Unlike Back, this neither reactivates the caller nor shows the tracker again.
        SendCaller(kMsgCallerClosing);
        SetNextState(kNoState);
        break;
    case kMsg_HUDGlobalsOpened:
        if (GetNextState() == kOpening) SetNextState(kActive);
        break;
    case kMsg_InputEvent:
        if (GetNextState() == kActive) HandleInputEvent(data);
        break;
    case kMsg_HUDGlobalsClosed:
        if (mucChosenMode == 1) GameStateManagerVK3380::ShowTheWebOfChallenge(kGameObjHandle_Self, WebOfChallengeMode_e(1), false);
        break;
    case kMsg_HUDCharacterMenuPick: {
        // 0xFF is out of range on purpose, so null data takes the same path as a choice of 4 or
        // more. A choice of 2 only moves the highlight; mucChosenMode and the state stay as they
        // are.
        uint8_t choice = 0xFF;
        if (data != nullptr) std::memcpy(&choice, data, 1);
        if (choice < kEntryCount) {
            miHighlighted = choice;
            uint32_t index = choice;
            SendBar(kMsg_HUDGlobalsFadeToHighlight, &index);
            break;
        }
        if (miHighlighted == 1) {
            Back();
            SetNextState(kNoState);
        } else {
            GameStateManagerVK3380::ShowTheWebOfChallengeBackground(false);
        }
        // Leaves before the base class sees the message, whereas a choice in range goes on to it.
        return 1;
    }
    case kMsg_ChallengeMapClosed:
        if (data != nullptr) std::memcpy(&mucReturn, data, 1);
        break;
    case kMsg_HUDCharacterMenuSetPendingReturn: mucPendingReturn = 1; break;
    case kMsg_HUDCharacterMenuQueryCaller:
        if (data != nullptr) *static_cast<uint8_t*>(data) = CallerIsPauseMenu() ? 1 : 0;
        break;
    default: break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HUDCharacterMenu)
