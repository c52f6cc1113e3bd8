/*
 * Runs the title as a state machine in which most states only have an enter function that requests
 * the next one, so control runs through them until a state has to wait. Waiting ends through
 * HandleMessage (START, the timer, the save manager's answers) or through the title animation
 * reaching its end. The way out is stored as a member function pointer when sign-in finishes and
 * is called only from an update, once title A's animation is complete. That call tells the front
 * screen's control how to go on, after which the object switches itself off until a message
 * activates it again.
 */
#include "GameAssets/GameLogic/FrontScreen/HUD/HUDStartScreen.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Hud/HUDHandles.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/SaveGameManager.h"
#include "GameAssets/GameLogic/Common/Misc/CheatsManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/FrontScreen/Control/FrontScreenControl.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kStartObjType = 257;
constexpr uint32_t kStartAnyType = 264;
constexpr uint32_t kStartTimerMessage = 5;
constexpr uint32_t kStartCueType = 12;
constexpr uint32_t kStartConfirmCueCRC = 0x226397BBu;
constexpr uint32_t kStartMenuBarCRC = 0xACCC1642u;
constexpr uint32_t kStartPadLockFrames = 2;

uint32_t StartFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

GameObjHandle StartFind(uint32_t type, uint32_t crc) {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(type, crc) : kInvalidGameObjHandle;
}

// Drops the message when the target was not found or the logic API is absent, so callers can pass
// a lookup result unchecked. Several callers pass the address of a local as data, so a receiver
// must not keep the pointer.
void StartSend(GameObjHandle target, uint32_t message, void* data = nullptr) {
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(target, nullptr, message, data);
}

}  // namespace

HUDStartScreen::HUDStartScreen(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mpPendingCall(nullptr),
      mucIntro(0),
      mucSignInMode(kSignIn_Normal),
      mbInputRegistered(false) {
    // Intro and Loading get no update function: once they wait, only a message moves them on.
    // Numbers 7 and 9 lie within kStateCount but have no functions.
    SetStateFn(kState_Opening, UpdateFn(&HUDStartScreen::UpdateOpening), StateFn(&HUDStartScreen::EnterOpening), nullptr);
    SetStateFn(kState_Active, UpdateFn(&HUDStartScreen::UpdateActive), StateFn(&HUDStartScreen::EnterActive),
               StateFn(&HUDStartScreen::ExitActive));
    SetStateFn(kState_Intro, nullptr, StateFn(&HUDStartScreen::EnterIntro), nullptr);
    SetStateFn(kState_SigningIn, nullptr, StateFn(&HUDStartScreen::EnterSigningIn), nullptr);
    SetStateFn(kState_Loading, nullptr, StateFn(&HUDStartScreen::EnterLoading), nullptr);
    SetStateFn(kState_CheckQuorvaneSaveGame, nullptr, StateFn(&HUDStartScreen::EnterCheckQuorvaneSaveGame), nullptr);
    SetStateFn(kState_PostSignIn, nullptr, StateFn(&HUDStartScreen::PostSignIn), nullptr);
    SetStateFn(kState_Closing, UpdateFn(&HUDStartScreen::UpdateClosing), nullptr, nullptr);
}

HUDStartScreen::~HUDStartScreen() {
    // Covers destruction while the title is still active, when ExitActive has not released the
    // registration. The flag keeps each Register matched by one Unregister.
    if (mbInputRegistered) InputEventHelper::Unregister();
    mbInputRegistered = false;
}

GameObjHandle HUDStartScreen::Self() const {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}

void HUDStartScreen::Init() {
    BaseLogic::Init();
    mucIntro = 0;
    if (gpAPIGraphics != nullptr) gpAPIGraphics->EnableLightPrePassLighting(true);
    maTitles[0].Init(kTitleWindowA);
    const HUD child(kTitleChildWindow);
    // The child is attached only when both windows exist, and title A itself then goes under the
    // lower root, taking the child along.
    if (child.IsValid() && maTitles[0].IsValid()) {
        child.SetParent(maTitles[0]);
        child.SetVisible(true);
        child.SetWidth(1.0f);
        child.SetSize(1.0f, 1.0f);
        child.SetPos(BUVector2{0.0f, -0.2f});
    }
    if (maTitles[0].IsValid()) maTitles[0].SetParent(HUD::FromHandle(kHUDWnd_LowerRoot));
    maTitles[1].Init(kTitleWindowB);
    for (AnimatedHUD& title : maTitles) {
        title.AnimSetTiming(kTitleFadeTime, 0.0f);
        // Alpha runs from 0 to 1 over the fade time, and the reset puts both titles at the start
        // of that run.
        title.AnimSetAlpha(0.0f, 1.0f);
        title.AnimReset();
    }
}

void HUDStartScreen::FadeTitlesIn() {
    for (AnimatedHUD& title : maTitles) {
        title.ClearFlags(AnimatedHUD::kFlag_Reversed);
        title.AnimReset();
    }
}

void HUDStartScreen::RunPendingCall() {
    if (mpPendingCall == nullptr) return;
    // The pointer is cleared before the call, so the call runs once and may itself store a new one
    // without it being wiped on return.
    const PendingCall call = mpPendingCall;
    mpPendingCall = nullptr;
    (this->*call)();
}

void HUDStartScreen::EnterOpening(uint32_t) {
    StartSend(StartFind(kStartAnyType, FrontScreenControl::kObjectCRC), kMsg_HUDForceFadeIn);
    HUDWndHandle title = maTitles[0].GetHandle();
    StartSend(StartFind(kStartAnyType, kTitleHolderCRC), kMsg_Activate, &title);
    StartSend(StartFind(kStartObjType, kStartMenuBarCRC), kMsg_Deactivate);
    GameManager::smbPassedTitleScreen = 0;
}

void HUDStartScreen::UpdateOpening(float) {
    RunPendingCall();
    SetNextState(kState_Intro);
}

void HUDStartScreen::EnterIntro(uint32_t) {
    // Without an intro the title becomes active at once. Otherwise the screen stays here until
    // kMsg_AnimCueEnd starts the ready timer, whose message requests Active 0.25 s later.
    if (mucIntro == 0) {
        SetNextState(kState_Active);
        return;
    }
    mucIntro = 0;
}

void HUDStartScreen::EnterActive(uint32_t) {
    VK_LOG("frontend", "F%u title shown", StartFrame());
    if (!mbInputRegistered) InputEventHelper::Register();
    mbInputRegistered = true;
    // The pad lock is released by a delayed message, two frames after the title becomes active,
    // not at once.
    if (gpAPILogic != nullptr && InputManager::smuiMyObjHandle != kInvalidGameObjHandle)
        gpAPILogic->PostDelayedMessage(InputManager::smuiMyObjHandle, nullptr, kMsg_InvalidateLockedPad, nullptr, 0,
                                       kStartPadLockFrames, kMsgTimeDelay_None, 0.0f, 0);
    // Auto-save stays off while the title shows; EnterSigningIn turns it on after START, before
    // the load is considered.
    SaveGameManagerLink::smbAutoSave = false;
    StartSend(CheatsManager::smhMyID, kMsg_DeactivateCheats);
    // Restarts the fade already reset on activation, since the titles only advance in UpdateActive
    // and UpdateClosing.
    FadeTitlesIn();
}

void HUDStartScreen::UpdateActive(float dt) {
    for (AnimatedHUD& title : maTitles) title.AnimUpdate(dt);
    if (maTitles[0].AnimGetTime() >= 1.0f) RunPendingCall();
}

void HUDStartScreen::ExitActive(uint32_t) {
    if (mbInputRegistered) InputEventHelper::Unregister();
    mbInputRegistered = false;
    if (maTitles[0].IsValid()) maTitles[0].SetVisible(false);
}

void HUDStartScreen::EnterSigningIn(uint32_t) {
    SaveGameManagerLink::smbAutoSave = true;
    SetNextState(kState_Loading);
}

void HUDStartScreen::EnterLoading(uint32_t) {
    // With saving off or no save manager there would be no answer to wait for, and this state has
    // no update to leave by, so the load is skipped.
    if (!SaveGameManager::IsAutoSave() || SaveGameManagerLink::smhSaveManager == kInvalidGameObjHandle) {
        SetNextState(kState_PostSignIn);
        return;
    }
    SaveGameMgrMsgParameters request;
    request.hRequester = Self();
    // Passes on how sign-in was started: 0 after START, 2 when the storage is being chosen again.
    // The state then waits for kMsg_SaveGameLoaded or kMsg_SaveGameDoneWithoutAutoSave.
    request.uiDeviceMode = mucSignInMode;
    StartSend(SaveGameManagerLink::smhSaveManager, kMsg_SaveGameLoadRequest, &request);
}

void HUDStartScreen::EnterCheckQuorvaneSaveGame(uint32_t) {
    SetNextState(kState_PostSignIn);
    if (SaveGameManager::smSaveGameData.uiEarlierGameFound == 0) {
        GameObjHandle self = Self();
        StartSend(SaveGameManagerLink::smhSaveManager, kMsg_SaveGameExistsRequest, &self);
    }
}

void HUDStartScreen::PostSignIn(uint32_t) { HandleAfterSignIn(); }

void HUDStartScreen::HandleAfterSignIn() {
    // The call is only stored here; UpdateClosing runs it. The choice is made from IsAutoSave at
    // this moment, replacing any call stored earlier.
    mpPendingCall = SaveGameManager::IsAutoSave() ? &HUDStartScreen::Continue : &HUDStartScreen::ContinueWithoutSaving;
    SetNextState(kState_Closing);
}

void HUDStartScreen::UpdateClosing(float dt) {
    for (AnimatedHUD& title : maTitles) title.AnimUpdate(dt);
    // Title time stands still during sign-in and loading, so START pressed in mid-fade leaves the
    // rest of the fade to run here before the title is passed.
    if (maTitles[0].AnimGetTime() < 1.0f) return;
    // Has to come before the object deactivates itself below, as no later update would run the
    // stored call.
    RunPendingCall();
    for (AnimatedHUD& title : maTitles) {
        if (title.IsValid()) title.SetVisible(false);
    }
    uint32_t zero = 0;
    StartSend(StartFind(kStartAnyType, kTitleHolderCRC), kMsg_Deactivate, &zero);
    // 0xFFFF is none of the states set up in the constructor; kMsg_Activate or kMsg_SelectStorage
    // requests a real one again.
    SetNextState(0xFFFF);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

void HUDStartScreen::PassTitle(uint8_t toSaveSelect) {
    VK_LOG("frontend", "F%u title passed %u", StartFrame(), unsigned(toSaveSelect));
    StartSend(StartFind(kStartObjType, FrontScreenControl::kObjectCRC), kMsg_TitlePassed, &toSaveSelect);
}

void HUDStartScreen::Continue() {
    GameManager::smbPassedTitleScreen = 1;
    // One used slot is enough to go to slot selection. With empty flags 1, 0, 1 the second slot
    // ends the search and 1 is sent; with 1, 1, 1 the loop runs out, slot 0 becomes current and is
    // marked used, and 0 is sent.
    for (const SaveGameSlot& slot : SaveGameManager::smSaveGameData.aSlots) {
        if (slot.uiEmpty == 0) {
            PassTitle(1);
            return;
        }
    }
    SaveGameManager::smuiCurrentSaveSlot = 0;
    SaveGameManager::smSaveGameData.aSlots[0].uiEmpty = 0;
    PassTitle(0);
}

// Sends the same 0 as a fresh start but leaves the slots and the current slot number untouched.
void HUDStartScreen::ContinueWithoutSaving() {
    GameManager::smbPassedTitleScreen = 1;
    PassTitle(0);
}

int32_t HUDStartScreen::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_Activate: {
            FadeTitlesIn();
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            // Cleared first so that an activation without data means no intro; otherwise just the
            // first byte of the data is read.
            mucIntro = 0;
            if (data != nullptr) std::memcpy(&mucIntro, data, 1);
            SetNextState(kState_Opening);
            return 1;
        }
        case kMsg_Deactivate:
            SetNextState(0xFFFF);
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
            return 1;
        case kMsg_StartScreenShowTitle: {
            // Tests the requested state, so the titles are not brought back once sign-in or
            // closing has been asked for.
            const uint16_t pending = GetNextState();
            if (pending == kState_Opening || pending == kState_Active) {
                for (AnimatedHUD& title : maTitles) {
                    title.AnimReset();
                    if (title.IsValid()) title.SetVisible(true);
                }
            }
            return 1;
        }
        case kMsg_AnimCueEnd:
            if (gpAPIGameObj != nullptr) gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, kTimer_StartScreenReady, kReadyTime, false);
            return 1;
        case kStartTimerMessage: {
            if (data == nullptr) return 1;
            Timer_MsgData timer{};
            std::memcpy(&timer, data, sizeof timer);
            // Timers with another id are ignored.
            if (timer.uiId == kTimer_StartScreenReady) SetNextState(kState_Active);
            return 1;
        }
        case kMsg_InputEvent: {
            // Once START has requested SigningIn this test fails, so a second press cannot start
            // another sign-in.
            if (data == nullptr || GetNextState() != kState_Active) return 1;
            InputEvent* event = static_cast<InputEvent*>(data);
            if (event->uiLogicInput != kStartInput) return 1;
            // The event is consumed only when it is START; other inputs return earlier with the
            // flag as it was.
            event->ucPassOn = 0;
            VK_LOG("frontend", "F%u title start", StartFrame());
            if (gpAPIAudio != nullptr && gpAPIResource != nullptr) {
                const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kStartCueType, kStartConfirmCueCRC);
                // The sound is optional: a missing cue or audio API does not hold up sign-in.
                if (cue != 0xFFFFFFFFu) gpAPIAudio->PlayCueOnce(cue);
            }
            mucSignInMode = kSignIn_Normal;
            SetNextState(kState_SigningIn);
            return 1;
        }
        case kMsg_SelectStorage:
            mucSignInMode = kSignIn_SelectStorage;
            // The object switched itself off when the title closed, so it must be active again for
            // its states to run. Going straight to SigningIn skips the opening and the input
            // registration.
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            SetNextState(kState_SigningIn);
            return 1;
        case kMsg_SaveGameLoaded:
            HandleAfterSignIn();
            return 1;
        case kMsg_SaveGameDoneWithoutAutoSave:
            // Clearing the flag matters more than the call stored below, because PostSignIn goes
            // through HandleAfterSignIn, which chooses the call again from IsAutoSave.
            SaveGameManagerLink::smbAutoSave = false;
            mpPendingCall = &HUDStartScreen::ContinueWithoutSaving;
            SetNextState(kState_PostSignIn);
            return 1;
        case kMsg_SaveGameExistsResult: {
            uint8_t exists = 0;
            if (data != nullptr) std::memcpy(&exists, data, 1);
            // An answer of 0, or none at all, leaves an earlier find standing.
            if (exists != 0) SaveGameManager::smSaveGameData.uiEarlierGameFound = 1;
            SetNextState(kState_PostSignIn);
            return 1;
        }
        case kMsg_FrontTransitionStarted:
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDStartScreen)
