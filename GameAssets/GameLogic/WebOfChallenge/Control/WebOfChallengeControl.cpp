// The challenge hub's control.
#include "GameAssets/GameLogic/WebOfChallenge/Control/WebOfChallengeControl.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/MsgTimeDelayTypes.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeObj.h"
#include "Platform/Os/Log.h"

namespace {
// Runs the challenge hub: it opens on request, fades in, starts one of its screens, and either
// moves to another screen or closes when that screen reports back. Opening leads to the fade-in
// state, which activates the screen and then goes idle. A closing code passes through
// DecideHubClose, which picks between reopening, saving first and fading out. When a save is
// requested, the fade-out waits for the save manager's reply. The exit of the fade-out undoes the
// HUD and subtitle changes, tells the opener how the hub was left and deactivates the hub.
constexpr uint32_t kLayer28 = 28;
constexpr uint32_t kLayer13 = 13;
}  // namespace

// Decides what follows a screen's closing without touching the hub, so ScreenClosed applies the
// result. A code below kCodeStart reopens the hub on that screen; kCodeStart and anything above it
// leaves the hub.
HubCloseOutcome DecideHubClose(uint8_t code, bool backAsStart, bool changed) {
    HubCloseOutcome o;
    o.ucCode = code;
    // Tested first so that the map gets the remembered camera target and not the zero one that the
    // other screens use.
    if (code == WebOfChallengeControl::kScreenMap) {
        o.bRememberedCamera = true;
        o.bReopen = true;
        return o;
    }
    if (code < WebOfChallengeControl::kCodeStart) {
        o.bZeroCamera = true;
        o.bReopen = true;
        return o;
    }
    if (code == WebOfChallengeControl::kCodeStart) {
        o.bClearBackAsStart = true;
        o.bZeroCamera = true;
    } else if (backAsStart) {
        // A pending back-as-start turns any other leaving code into kCodeStart, so the opener is
        // told to start. The reopening branches above leave the flag set for a later close.
        o.bClearBackAsStart = true;
        o.bZeroCamera = true;
        o.ucCode = WebOfChallengeControl::kCodeStart;
    }
    // Exactly one of the two is set: with changes the save comes first, without them the hub fades
    // out at once.
    o.bSave = changed;
    o.bFadeOut = !changed;
    return o;
}

WebOfChallengeControl::WebOfChallengeControl(void* paramData) : BaseLogic(3, paramData) {
    mhSelf = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    // State 0 has no functions, so nothing runs in it. The other two states take their update,
    // enter and exit functions in that order.
    SetStateFn(0, nullptr, nullptr, nullptr);
    SetStateFn(kFadeIn, UpdateFn(&WebOfChallengeControl::UpdateFadeIn), StateFn(&WebOfChallengeControl::EnterFadeIn), nullptr);
    SetStateFn(kFadeOut, UpdateFn(&WebOfChallengeControl::UpdateFadeOut), StateFn(&WebOfChallengeControl::EnterFadeOut),
               StateFn(&WebOfChallengeControl::ExitFadeOut));
    GameStateManagerVK3380::shWebOfChallengeObj = mhSelf;
}

void WebOfChallengeControl::Init() {
    BaseLogic::Init();
    // The hub runs over the paused game (the menus pause the packages below them).
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    mFrame.Init(kFrameCRC);
    // The hub starts inactive; Open switches it on and ExitFadeOut switches it off again.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhSelf, nullptr, 0);
}

GameObjHandle WebOfChallengeControl::Find(uint32_t crc) const {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, crc) : kInvalidGameObjHandle;
}

// Looks the object up on every call and silently drops the message if it is not there. Callers
// often pass the address of a local, so a receiver must not keep the pointer after it returns.
void WebOfChallengeControl::SendTo(uint32_t crc, uint32_t message, void* data) const {
    const GameObjHandle h = Find(crc);
    if (h != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(h, nullptr, message, data);
}

void WebOfChallengeControl::SubtitleState(uint32_t value) const {
    SendTo(kSubtitleObjectCRC, kMsg_HubSubtitleState, &value);
}

void WebOfChallengeControl::SetFader(float alpha) const {
    float a = alpha;
    SendTo(kFaderCRC, kMsg_HubFaderSetAlpha, &a);
}

void WebOfChallengeControl::CameraTarget(bool zero, bool overview) {
    WebCameraTargetData t;
    // With zero set, the target keeps the default of WebCameraTargetData; otherwise it is the last
    // one received through kMsg_WebCameraTarget.
    if (!zero) t.vTarget = mvCameraTarget;
    t.ucOverview = overview ? 1 : 0;
    SendTo(kCameraCRC, kMsg_WebCameraTarget, &t);
}

void WebOfChallengeControl::Open(const WebOfChallengeOpenRequest& request) {
    mhOpener = request.hOpener;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhSelf, nullptr, 1);
    mFrame.SetVisible(true);
    // 0xFFFFFFFF marks "no action held". Testing it keeps a second Open from adding another hide
    // action and losing the id needed to remove the first.
    if (muiActionLayer28 == 0xFFFFFFFFu) muiActionLayer28 = HUDManager::AddForceHUDAction(kLayer28, kHUDForce_Hide, 30);
    if (muiActionLayer13 != 0xFFFFFFFFu) {
        HUDManager::RemoveForceHUDAction(kLayer13, muiActionLayer13);
        muiActionLayer13 = 0xFFFFFFFFu;
    }
    SubtitleState(0);
    // Only changes made after this point cause a save on closing.
    mucChanged = 0;
    mucScreen = request.ucScreen;
    // Needs mucScreen to be set already: the map opens on the remembered target, the other screens
    // on the zero one.
    CameraTarget(mucScreen != kScreenMap, true);
    ChallengeManager::smbWebOfChallengePageLocked = request.ucPageLocked;
    mfFadeIn = 0.3f;
    VK_LOG("challenge", "F%u map open screen %u", camlog::Frame(), mucScreen);
    SetNextState(kFadeIn);
}

void WebOfChallengeControl::EnterFadeIn(uint32_t) {
    mfTimer = 0.0f;
    SetFader(1.0f);
    // Layer 13 is hidden only while the shop is the screen. Switching from the shop to another
    // screen passes through here again and releases it.
    if (mucScreen == kScreenShop) {
        if (muiActionLayer13 == 0xFFFFFFFFu) muiActionLayer13 = HUDManager::AddForceHUDAction(kLayer13, kHUDForce_Hide, 30);
    } else if (muiActionLayer13 != 0xFFFFFFFFu) {
        HUDManager::RemoveForceHUDAction(kLayer13, muiActionLayer13);
        muiActionLayer13 = 0xFFFFFFFFu;
    }
}

// The screen's new mark (its bit of GameManager::smNewMenuItems) goes as it opens.
void WebOfChallengeControl::SetIn(uint32_t screenCRC, uint16_t bit, bool withHandle) {
    if ((GameManager::smNewMenuItems & bit) != 0) {
        // Clears just this screen's bit: 0x61 with bit 0x20 leaves 0x41. Since the mark is part of
        // what has changed, mucChanged is set so that closing saves it.
        GameManager::smNewMenuItems = uint16_t(GameManager::smNewMenuItems & ~bit);
        uint32_t zero = 0;
        SendTo(kMenuBarCRC, kMsg_HUDGlobalsRefreshNew, &zero);
        mucChanged = 1;
    }
    const GameObjHandle h = Find(screenCRC);
    if (h == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    GameObjHandle self = mhSelf;
    if (withHandle) {
        gpAPILogic->SendMessage(h, nullptr, kMsg_Activate, &self);
    } else {
        // The node map starts a frame later, once the fade has finished drawing.
        gpAPILogic->PostDelayedMessage(h, nullptr, kMsg_Activate, nullptr, 0, 1, kMsgTimeDelay_None, 0.0f, 0);
    }
}

void WebOfChallengeControl::SetInWOS() { SetIn(kMapCRC, 0x01, false); }
void WebOfChallengeControl::SetInNewspaper() { SetIn(kNewspaperCRC, 0x20, true); }
void WebOfChallengeControl::SetInMemo() { SetIn(kMemoCRC, 0x40, true); }

void WebOfChallengeControl::UpdateFadeIn(float) {
    // The hub runs over a paused game, so it uses unscaled time; scaled time could stand still and
    // the fade would never end.
    mfTimer += gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_Unscaled) : 0.0f;

    if (mfTimer < mfFadeIn) {
        // The fader goes from opaque to clear: with a 0.3 second fade, 0.1 seconds in gives an
        // alpha of about 0.67. A fade length of 0 never gets here, so there is no division by
        // zero.
        SetFader(1.0f - mfTimer / mfFadeIn);
        return;
    }
    SetFader(0.0f);
    switch (mucScreen) {
    case kScreenMap: SetInWOS(); break;
    case kScreenShop: {
        GameObjHandle self = mhSelf;
        const GameObjHandle shop = Find(kShopCRC);
        if (shop != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(shop, nullptr, kMsg_Activate, &self);
        break;
    }
    case kScreenNewspaper: SetInNewspaper(); break;
    case kScreenMemo: SetInMemo(); break;
    default: break;
    }
    // Leaving the state makes the activation above happen once; staying would repeat it on every
    // update.
    SetNextState(kNoState);
}

void WebOfChallengeControl::ScreenClosed(uint8_t code) {
    const HubCloseOutcome o = DecideHubClose(code, mucBackAsStart != 0, mucChanged != 0);
    if (o.bClearBackAsStart) mucBackAsStart = 0;
    if (o.bRememberedCamera) CameraTarget(false, true);
    else if (o.bZeroCamera) CameraTarget(true, true);
    // Stored before any state change, because the fade-in picks its screen from it and ExitFadeOut
    // reports it to the opener.
    mucScreen = o.ucCode;
    if (o.bReopen) {
        // Switching screens fades in faster than the 0.3 seconds used by Open.
        mfFadeIn = 0.2f;
        SetNextState(kFadeIn);
        return;
    }
    if (o.bSave) Save();
    else SetNextState(kFadeOut);
}

void WebOfChallengeControl::Save() {
    // Happens even when automatic saving is off, so the changes still reach the permanent data for
    // a later save.
    SaveDataManager::TransferCurrentDataToPermanentData(false);
    if (!SaveGameManagerLink::smbAutoSave || SaveGameManagerLink::smbSaveDisabledByCheat ||
        SaveGameManagerLink::smhSaveManager == kInvalidGameObjHandle || gpAPILogic == nullptr) {
        SetNextState(kFadeOut);
        return;
    }
    SaveGameMgrMsgParameters request;
    request.hRequester = mhSelf;
    request.uiDeviceMode = 0;
    VK_LOG("challenge", "F%u map save", camlog::Frame());
    // No state is set here: the hub stays open until kMsg_SaveGameSaved or
    // kMsg_SaveGameDoneWithoutAutoSave arrives, and either one starts the fade-out.
    gpAPILogic->SendMessage(SaveGameManagerLink::smhSaveManager, nullptr, kMsg_SaveGameSaveRequest, &request);
}

void WebOfChallengeControl::EnterFadeOut(uint32_t) {
    mfTimer = 0.0f;
    if (muiActionLayer13 != 0xFFFFFFFFu) {
        HUDManager::RemoveForceHUDAction(kLayer13, muiActionLayer13);
        muiActionLayer13 = 0xFFFFFFFFu;
    }
}

void WebOfChallengeControl::UpdateFadeOut(float) {
    mfTimer += gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_Unscaled) : 0.0f;
    const float a = mfTimer / mfFadeOut;
    // The last update usually overshoots the fade length, so alpha is capped at 1. mfFadeOut must
    // not be 0, as it is the divisor.
    SetFader(a < 1.0f ? a : 1.0f);
    if (mfTimer >= mfFadeOut) SetNextState(kNoState);
}

void WebOfChallengeControl::ExitFadeOut(uint32_t) {
    mFrame.SetVisible(false);
    if (muiActionLayer28 != 0xFFFFFFFFu) {
        HUDManager::RemoveForceHUDAction(kLayer28, muiActionLayer28);
        muiActionLayer28 = 0xFFFFFFFFu;
    }
    // Subtitles come back only when nothing else asks to hide them, which 0xFFFFFFFF stands for.
    SubtitleState(GameManager::smuiHideSubtitles == 0xFFFFFFFFu ? 1u : 0u);
    if (mhOpener != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        uint32_t start = mucScreen == kCodeStart ? 1u : 0u;
        // Copied so that both messages reach the same object even if handling the first one
        // changes mhOpener.
        const GameObjHandle opener = mhOpener;
        gpAPILogic->SendMessage(opener, nullptr, kMsg_ChallengeMapClosed, &start);
        uint8_t code = mucScreen;
        gpAPILogic->SendMessage(opener, nullptr, kMsg_HUDCharacterMenuPick, &code);
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhSelf, nullptr, 0);
}

int32_t WebOfChallengeControl::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Activate: {
        WebOfChallengeOpenRequest r;
        if (data != nullptr) std::memcpy(&r, data, sizeof r);
        Open(r);
        return 1;
    }
    case kMsg_ChallengeHubScreenClosed:
        if (data != nullptr) ScreenClosed(*static_cast<const uint8_t*>(data));
        return 1;
    case kMsg_ChallengeHubRefresh:
        mucChanged = 1;
        return 1;
    case kMsg_WebCameraTarget:
        if (data != nullptr) std::memcpy(&mvCameraTarget, data, sizeof mvCameraTarget);
        return 1;
    case kMsg_RequestChallengeStart:
        if (data != nullptr) {
            GameObjHandle h;
            std::memcpy(&h, data, sizeof h);
            // Swaps the opener with the sender's handle, so the read above must come before this
            // write. If B opened the hub and A is passed in, the buffer comes back holding B, and
            // A gets the closing messages.
            std::memcpy(data, &mhOpener, sizeof mhOpener);
            mhOpener = h;
        }
        return 1;
    case kMsg_HideWebOfChallenge: {
        // With no opener, ExitFadeOut skips both of its messages, so a forced hide is not reported
        // as a choice.
        mhOpener = kInvalidGameObjHandle;
        mucScreen = kScreenNone;
        for (uint32_t crc : {kMapCRC, kShopCRC, kBackgroundCRC}) SendTo(crc, kMsg_Deactivate, nullptr);
        SubtitleState(GameManager::smuiHideSubtitles == 0xFFFFFFFFu ? 1u : 0u);
        if (muiActionLayer13 != 0xFFFFFFFFu) {
            HUDManager::RemoveForceHUDAction(kLayer13, muiActionLayer13);
            muiActionLayer13 = 0xFFFFFFFFu;
        }
        SetNextState(kFadeOut);
        return 1;
    }
    case kMsg_SaveGameSaved:
        SetNextState(kFadeOut);
        return 1;
    case kMsg_SaveGameDoneWithoutAutoSave:
        // Switches automatic saving off from here on, so later closings skip the request in Save
        // and fade out directly.
        SaveGameManagerLink::smbAutoSave = false;
        SetNextState(kFadeOut);
        return 1;
    case kMsg_IsHubScreenActive: {
        if (data == nullptr) return 1;
        uint8_t active = 0;
        if (gpAPIGameObj != nullptr) {
            for (uint32_t crc : {kMapCRC, kShopCRC, kNewspaperCRC}) {
                const GameObjHandle h = Find(crc);
                if (h != kInvalidGameObjHandle && gpAPIGameObj->IsActive(h, nullptr)) active = 1;
            }
        }
        *static_cast<uint8_t*>(data) = active;
        return 1;
    }
    case kMsg_ShowWebOfChallengeBackground: {
        // A message without data counts as a request to hide the background.
        const uint8_t show = data != nullptr ? *static_cast<const uint8_t*>(data) : 0;
        GameObjHandle sender = gpAPILogic != nullptr ? gpAPILogic->GetSender() : kInvalidGameObjHandle;
        SendTo(kBackgroundCRC, show != 0 ? kMsg_Activate : kMsg_Deactivate, &sender);
        return 1;
    }
    case kMsg_InitChallengeBars:
        // Remembered until the hub is left; DecideHubClose then reports the leaving code as
        // kCodeStart.
        mucBackAsStart = 1;
        return 1;
    case kMsg_SelectChallengeNode:
    case kMsg_GetNodeNeighbors:
    case kMsg_ChallengeFirstCompleted:
    case kMsg_ResetWebOfChallenge:
        // Passed on with the sender's own data pointer, so anything the map writes there reaches
        // the sender directly. If the map object is not found, the message is dropped but still
        // counts as handled.
        SendTo(kMapCRC, message, data);
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(WebOfChallengeControl)
