// The save-game manager and its modules.
#include "GameAssets/GameLogic/Common/Manager/SaveGameManager.h"

#include <cstring>

#include "Engine/3ds/KNEngineMgrImp.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPISaveGame.h"
#include "GameAssets/GameLogic/Common/HUD/HUDPopupManager.h"
#include "GameAssets/GameLogic/Common/HUD/HUDSaving.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Misc/TimeStamp.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// The one image of all slots: an accepted load replaces it, a save refreshes the current slot in
// it and then serialises it whole. Being static, it does not go away with a manager object.
SaveGameData SaveGameManager::smSaveGameData;

namespace {

// What the state getters give when no state runs or none is requested; it is compared with 16-bit
// state values.
constexpr uint16_t kNoState = 0xFFFF;
constexpr uint32_t kSaveTimerId = 0x5A6E0001u;
// The engine's notice that the save medium went away.
constexpr uint32_t kEngineMsg_SaveDeviceDisconnected = 29;
// Shortest time the saving notice stays up. An operation that ends sooner passes through its wait
// state until the timer message arrives.
constexpr float kMinimumNotice = 1.0f;
constexpr uint32_t kImageBytes = uint32_t(savelayout::kImageSize);
constexpr uint32_t kSaveVersion = savelayout::kVersion;

// The popup answer record: the answer in the low byte of the first word, then the type.
struct PopupAnswer {
    uint32_t uiAnswer;
    uint32_t uiType;
};

// Only the low byte of the first word is the answer, so 0x0101 reads as 1. Without a payload the
// answer is 0 and the type 0xFFFFFFFF, which is wider than the 8-bit types Popup shows.
PopupAnswer ReadAnswer(const void* data) {
    PopupAnswer a{0, 0xFFFFFFFFu};
    if (data != nullptr) std::memcpy(&a, data, sizeof a);
    a.uiAnswer &= 0xFF;
    return a;
}

// A message without a payload reads as a failure, so missing data cannot pass for success, which
// is result 0.
SaveGameResult_MsgData ReadResult(const void* data) {
    SaveGameResult_MsgData r{kSaveGameResult_Failed, kDeviceState_Ok};
    if (data != nullptr) std::memcpy(&r, data, sizeof r);
    return r;
}

// Puts the bytes together lowest first, whatever the alignment or the byte order of the processor:
// 01 02 00 00 gives 0x0201, or 513.
uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

GameObjHandle SaveManagerSelf() {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Common module base

SaveGameManager_Module::SaveGameManager_Module(uint32_t stateCount, const char* name, const FlowStates& states)
    : BaseModule(stateCount), mpName(name), mStates(states) {}

// Ends the operation. With no timer running it goes straight to the done state; otherwise it goes
// to the wait state, and kMsg_Timer moves on from there. Entering the done state runs Finish.
void SaveGameManager_Module::DoneOrWait() { Go(muiTimer == kNoTimer ? mStates.uiDone : mStates.uiWait); }

// The message handling shared by load and save: mStates translates each common step into the
// module's own state number. A service result that arrives in another state than the one waiting
// for it returns 0 and changes nothing, so a late result cannot push the flow forward.
int32_t SaveGameManager_Module::HandleFlowMessage(uint32_t message, void* data) {
    const uint16_t state = GetCurrentState();
    switch (message) {
        case EngineMessages_e::kMsg_SaveGameListed: {
            const SaveGameResult_MsgData r = ReadResult(data);
            if (state != mStates.uiCheck) return 0;
            if (r.ucResult == 0) Go(mStates.uiWork);
            else OnServiceError(r.ucResult, r.ucDeviceState);
            return 1;
        }
        case EngineMessages_e::kMsg_SaveGameLoaded:
        case EngineMessages_e::kMsg_SaveGameSaved: {
            // Load and save both get here, but each reacts only to the completion message it was
            // constructed with.
            if (message != mStates.uiWorkMessage) return 0;
            const SaveGameResult_MsgData r = ReadResult(data);
            if (state != mStates.uiWork) return 0;
            if (r.ucResult != 0) OnServiceError(r.ucResult, r.ucDeviceState);
            else OnWorkDone();
            return 1;
        }
        case EngineMessages_e::kMsg_SaveGameDeleted: {
            const SaveGameResult_MsgData r = ReadResult(data);
            if (state != mStates.uiDelete) return 0;
            if (r.ucResult != 0) {
                OnServiceError(r.ucResult, r.ucDeviceState);
            } else {
                VK_LOG("gamesave", "deleted");
                OnDeleted();
                // The flow starts again from the check so that the game list is read afresh. A
                // load then goes on to find what is left, and a save writes a new file.
                Go(mStates.uiCheck);
            }
            return 1;
        }
        case EngineMessages_e::kMsg_Timer:
            // The timer is forgotten in whatever state it fires. If the work is still running,
            // nothing else happens here, and the later DoneOrWait goes straight to done.
            muiTimer = kNoTimer;
            if (state == mStates.uiWait) Go(mStates.uiDone);
            return 1;
        case GameMessages::kMsg_PopupResult:
            if (state == kNoState) return 0;
            {
                const PopupAnswer a = ReadAnswer(data);
                OnPopupAnswer(uint8_t(a.uiAnswer), a.uiType);
            }
            return 1;
        case GameMessages::kMsg_PopupClosed:
            // The player closed the popup: the operation ends without its result.
            if (state == kNoState) return 0;
            AutoSaveOff();
            // Without a requester Finish sends no answer, so whoever asked hears nothing when the
            // popup was closed.
            mhRequester = kInvalidGameObjHandle;
            DoneOrWait();
            return 1;
        default:
            return 0;
    }
}

SaveGameManager_Module::~SaveGameManager_Module() { ReleaseData(); }

SaveGameManager* SaveGameManager_Module::Owner() const { return static_cast<SaveGameManager*>(mpOwner); }

void SaveGameManager_Module::SetParams(const SaveGameMgrMsgParameters& p) {
    mhRequester = p.hRequester;
    mucDeviceMode = uint8_t(p.uiDeviceMode);
}

void SaveGameManager_Module::Go(uint32_t state) {
    // A requested state that has not been entered yet is where the flow already stands, so it is
    // preferred over the current one as the origin in the log.
    const uint16_t from = GetNextState() != kNoState ? GetNextState() : GetCurrentState();
    if (from == kNoState) VK_LOG("gamesave", "%s: state %u", mpName, state);
    else VK_LOG("gamesave", "%s: state %u -> %u", mpName, from, state);
    SetNextState(state);
}

void SaveGameManager_Module::TakeBusy() {
    // At most one flag is held per module, so a repeated call adds no second flag that Deactivate
    // would not remove.
    if (muiBusyFlag == kNoHandle) muiBusyFlag = GameStateManager::AddBusyFlag(kBusyFlag_SaveGame);
}

void SaveGameManager_Module::Deactivate() {
    if (muiBusyFlag != kNoHandle) {
        GameStateManager::RemoveBusyFlag(muiBusyFlag);
        muiBusyFlag = kNoHandle;
    }
}

void SaveGameManager_Module::StartTimer() {
    if (gpAPIGameObj == nullptr) return;
    const uint32_t t = gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, kSaveTimerId, kMinimumNotice, false);
    // A timer that could not be started is stored as kNoTimer; otherwise DoneOrWait would wait for
    // a message that does not come.
    muiTimer = t != 0 ? t : kNoTimer;
}

// With answered set, this manager is named as the receiver, and the flow can rest until
// kMsg_PopupResult or kMsg_PopupClosed. Without it no answer is expected, so the caller has to
// move the flow on itself.
void SaveGameManager_Module::Popup(uint8_t type, bool answered) {
    VK_LOG("gamesave", "popup %u", type);
    HUDPopupManager::ShowError(ErrorMessageType_e(type), answered ? SaveManagerSelf() : kInvalidGameObjHandle);
}

void SaveGameManager_Module::AutoSaveOff() {
    if (SaveGameManagerLink::smbAutoSave) VK_LOG("gamesave", "auto-save off");
    SaveGameManager::SetAutoSave(false);
}

void SaveGameManager_Module::ReleaseData() {
    // The buffer belongs to the save service and goes back to it. The pointer is cleared in either
    // case, so a second call does nothing.
    if (mpGameData != nullptr && gpAPISaveGame != nullptr) gpAPISaveGame->ReleaseGameData(mpGameData);
    mpGameData = nullptr;
}

// Asks the service for the game list. A return of 1 means the result follows as
// kMsg_SaveGameListed, 0 means the caller can go on at once, and anything else, including 2 for no
// service, means the check failed; then neither timer nor notice is started.
int32_t SaveGameManager_Module::StartCheck() {
    const int32_t r = gpAPISaveGame != nullptr ? gpAPISaveGame->RefreshGameList() : 2;
    if (r == 1 || r == 0) {
        StartTimer();
        SaveGameManager::ShowSavingMsg();
    }
    return r;
}

// Returns false only when the service exists and did not accept the deletion, which is why the
// callers may ask the service for the error without testing it first. An accepted deletion is
// answered by kMsg_SaveGameDeleted.
bool SaveGameManager_Module::StartDelete() {
    if (gpAPISaveGame == nullptr) return true;
    unsigned size = 0;
    void* loaded = gpAPISaveGame->GetLoadedGameData(&size);
    // A buffer the service still holds from a load is given back first. If it is the one in
    // mpGameData it is left alone, because ReleaseData returns that one later and it would
    // otherwise be released twice.
    if (loaded != nullptr && loaded != mpGameData) gpAPISaveGame->ReleaseGameData(loaded);
    return gpAPISaveGame->DeleteGame(SaveGameManager::kFileName) == 1;
}

// The common end of load and save: takes the notice down, answers the requester, returns the
// buffer and then stops both the module and the manager's state, so that a new request can be
// accepted.
void SaveGameManager_Module::Finish(bool saving) {
    // Select keeps its first owner until it is dropped. Without this the next operation's device
    // step would call back this module instead of its own.
    if (SaveGameManager* owner = Owner()) owner->mSelect.DropOwner();
    if (saving) SaveGameManager::EndSavingMsg();
    else SaveGameManager::EndLoadingMsg();
    if (mhRequester != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // The answer depends on whether auto-save is still on, not on a result code. The failure
        // paths that call AutoSaveOff therefore report kMsg_SaveGameDoneWithoutAutoSave, while a
        // load that found no save still reports kMsg_SaveGameLoaded if auto-save was on.
        const uint32_t answer = SaveGameManager::IsAutoSave()
                                    ? (saving ? GameMessages::kMsg_SaveGameSaved : GameMessages::kMsg_SaveGameLoaded)
                                    : GameMessages::kMsg_SaveGameDoneWithoutAutoSave;
        gpAPILogic->SendMessage(mhRequester, nullptr, answer, nullptr);
    }
    ReleaseData();
    SetNextState(kBaseObjectNoState);
    if (mpOwner != nullptr) mpOwner->SetNextState(kBaseObjectNoState);
}

// ---------------------------------------------------------------------------------------------
// Load module

SaveGameManagerLoadModule::SaveGameManagerLoadModule()
    : SaveGameManager_Module(6, "load", {kCheck, kLoad, kDone, kDelete, kWait, EngineMessages_e::kMsg_SaveGameLoaded}) {
    SetStateFn(kSelect, nullptr, StateFn(&SaveGameManagerLoadModule::EnterSelect), nullptr);
    SetStateFn(kCheck, nullptr, StateFn(&SaveGameManagerLoadModule::EnterCheck), nullptr);
    SetStateFn(kLoad, nullptr, StateFn(&SaveGameManagerLoadModule::EnterLoad), nullptr);
    SetStateFn(kDone, nullptr, StateFn(&SaveGameManagerLoadModule::EnterDone), nullptr);
    SetStateFn(kDelete, nullptr, StateFn(&SaveGameManagerLoadModule::EnterDelete), nullptr);
    // Nothing runs in this state; the timer message leads from it to kDone.
    SetStateFn(kWait, nullptr, nullptr, nullptr);
}

void SaveGameManagerLoadModule::Activate() {
    // The busy flag is held from here until Deactivate, across all the states of the operation.
    TakeBusy();
    Go(kSelect);
}

void SaveGameManagerLoadModule::EnterSelect(uint32_t) {
    SaveGameManager* owner = Owner();
    if (owner == nullptr) return;
    owner->mSelect.mucConfirmOverwrite = 0;
    // A load needs no free room, hence size 0. Select calls OnSelectDeviceDone before it returns,
    // so the next state is already requested when this function ends.
    owner->mSelect.Select(this, 0);
}

void SaveGameManagerLoadModule::OnSelectDeviceDone(uint8_t deviceState) {
    if (deviceState == 0) {
        Go(kCheck);
        return;
    }
    AutoSaveOff();
    DoneOrWait();
    // The popup takes no answer because the operation is already on its way to its end.
    if (deviceState == 3) Popup(kErrorMessage_NoMedium, false);
}

void SaveGameManagerLoadModule::EnterCheck(uint32_t) {
    const int32_t r = StartCheck();
    if (r == 0) Go(kLoad);
    else if (r != 1) DoneOrWait();
}

void SaveGameManagerLoadModule::EnterLoad(uint32_t) {
    if (gpAPISaveGame == nullptr || gpAPISaveGame->GetGameCount() == 0) {
        // No file is not an error: the image is emptied so that slots from an earlier load do not
        // linger, and auto-save stays as it was.
        if (SaveGameManager* owner = Owner()) owner->ClearSaveGame();
        VK_LOG("gamesave", "no save: all slots empty");
        DoneOrWait();
        return;
    }
    const int32_t r = gpAPISaveGame->LoadGame(SaveGameManager::kFileName);
    // A return of 1 means the outcome arrives later as kMsg_SaveGameLoaded. With any other value
    // no message is waited for, and the error is read from the service at once.
    if (r != 1) HandleLoadError(gpAPISaveGame->GetLastResult(), gpAPISaveGame->GetActiveDeviceState());
}

// Takes over the buffer the service loaded, checks it and puts its slots into the static image.
// Accepted data without damage ends the operation; otherwise a popup is shown and the module waits
// for its answer. The buffer stays in mpGameData until Finish returns it.
void SaveGameManagerLoadModule::TakeLoaded() {
    unsigned size = 0;
    mpGameData = gpAPISaveGame != nullptr ? static_cast<uint8_t*>(gpAPISaveGame->GetLoadedGameData(&size)) : nullptr;
    // The header fields and the byte count are all checked: a truncated file whose header is
    // intact is refused as a wrong size, never taken short.
    const uint32_t version = mpGameData != nullptr && size >= 4 ? LoadU32(mpGameData) : 0u;
    // A missing buffer or one under 4 bytes counts as version 0 and fails here, ending at the
    // wrong-version popup. A good header needs at least 8 bytes: the version first, then the image
    // size at offset 4.
    const bool headerOk = mpGameData != nullptr && size >= 8 && version == kSaveVersion &&
                          LoadU32(mpGameData + 4) == kImageBytes;
    uint32_t damagedSlots = 0;
    // SetSaveData is reached only with a good header and changes the image only if the whole parse
    // succeeds, so a refused file leaves the earlier slots in place.
    if (headerOk && SaveGameManager::SetSaveData(mpGameData, size, &damagedSlots)) {
        if (damagedSlots == 0) {
            VK_LOG("gamesave", "loaded slot %u", SaveGameManager::smuiCurrentSaveSlot);
            DoneOrWait();
            return;
        }
        // A refused slot is announced before anything can save over it: deleting the file is
        // offered, keeping it goes on without saving.
        VK_LOG("gamesave", "load: %u damaged slot(s), the others taken", damagedSlots);
        Popup(kErrorMessage_Damaged, true);
        return;
    }
    VK_LOG("gamesave", "load: refused %u bytes (version %u)", size, version);
    // HandleTRCWindowResult has no case for this popup, so its default branch turns auto-save off
    // and ends the load for any answer. Auto-save therefore does not go on to write over the newer
    // file.
    if (version > kSaveVersion) {
        // A newer game's file is kept as it is: said so, never offered for deletion.
        Popup(kErrorMessage_NewerVersion, true);
        return;
    }
    // A file of the right version also gets here when its size word is wrong or the parse refuses
    // it.
    Popup(kErrorMessage_WrongVersion, true);
}

void SaveGameManagerLoadModule::EnterDone(uint32_t) { Finish(false); }

void SaveGameManagerLoadModule::EnterDelete(uint32_t) {
    if (!StartDelete()) HandleLoadError(gpAPISaveGame->GetLastResult(), gpAPISaveGame->GetActiveDeviceState());
}

// Turns a service error into a popup, an end of the operation, or both. Popups with an answer
// leave the decision to HandleTRCWindowResult; the other branches have to switch auto-save off and
// finish themselves.
void SaveGameManagerLoadModule::HandleLoadError(uint8_t result, uint8_t deviceState) {
    VK_LOG("gamesave", "load failed: result %u, device state %u", result, deviceState);
    const uint16_t state = GetNextState() != kNoState ? GetNextState() : GetCurrentState();
    switch (result) {
        case 2:
            // A failure while listing is always shown as unusable. While loading or deleting, the
            // device state decides: kDeviceState_Unusable gives the same notice, any other state
            // gives the read-failed question.
            if (state == kCheck || ((state == kLoad || state == kDelete) && deviceState == kDeviceState_Unusable))
                Popup(kErrorMessage_Unusable, false);
            else if (state == kLoad || state == kDelete) Popup(kErrorMessage_ReadFailed, true);
            AutoSaveOff();
            // The flow moves on even though the read-failed popup asks for an answer.
            // OnPopupAnswer accepts that answer only while the module is in kWait, where a retry
            // can still replace the end.
            DoneOrWait();
            break;
        case 3:
            Popup(kErrorMessage_Damaged, true);
            break;
        case 4:
            Popup(kErrorMessage_Unreadable, true);
            break;
        case 5:
            Popup(kErrorMessage_Unusable, false);
            AutoSaveOff();
            DoneOrWait();
            break;
        case 6:
            Popup(kErrorMessage_DeviceBusy, true);
            break;
        case 7:
            // Handled like an empty game list: the slots are cleared and auto-save is left alone.
            if (SaveGameManager* owner = Owner()) owner->ClearSaveGame();
            DoneOrWait();
            break;
        case 8:
            // The loaded data is still taken, with the same checks as after a normal load; only
            // auto-save is given up.
            TakeLoaded();
            Popup(kErrorMessage_MediumChanged, false);
            AutoSaveOff();
            break;
        default:
            AutoSaveOff();
            DoneOrWait();
            break;
    }
}

// Answer 0 agrees to what the popup offers, a retry or a deletion; any other answer goes on
// without auto-save. Deleting takes two agreements, the offer and then kErrorMessage_Sure.
void SaveGameManagerLoadModule::HandleTRCWindowResult(uint8_t answer, uint32_t type) {
    VK_LOG("gamesave", "answer %u to popup %u", answer, type);
    switch (type) {
        case kErrorMessage_ReadFailed:
        case kErrorMessage_DeviceBusy:
            if (answer == 0) Go(kSelect);
            else {
                AutoSaveOff();
                DoneOrWait();
            }
            break;
        case kErrorMessage_Damaged:
        case kErrorMessage_WrongVersion:
        case kErrorMessage_Unreadable:
            if (answer == 0) {
                // Remembers which offer led to the second question, so that declining returns to
                // it. For example, Damaged with answer 0 shows Sure; answer 1 there shows Damaged
                // again; answer 1 to that ends the load with the file kept.
                mucLastPopup = uint8_t(type);
                Popup(kErrorMessage_Sure, true);
            } else {
                AutoSaveOff();
                DoneOrWait();
            }
            break;
        case kErrorMessage_Sure:
            if (answer == 0) Go(kDelete);
            else Popup(mucLastPopup, true);
            break;
        default:
            AutoSaveOff();
            DoneOrWait();
            break;
    }
}

int32_t SaveGameManagerLoadModule::HandleMessageWhenActive(uint32_t message, void* data) {
    return HandleFlowMessage(message, data);
}

void SaveGameManagerLoadModule::OnPopupAnswer(uint8_t answer, uint32_t type) {
    // An answer to popup 2 counts only while the module still waits for it.
    if (type == kErrorMessage_ReadFailed && GetCurrentState() != kWait) return;
    HandleTRCWindowResult(answer, type);
}

// ---------------------------------------------------------------------------------------------
// Save module

SaveGameManagerSaveModule::SaveGameManagerSaveModule()
    : SaveGameManager_Module(7, "save", {kCheck, kSave, kDone, kDelete, kWait, EngineMessages_e::kMsg_SaveGameSaved}) {
    SetStateFn(kPreSelect, nullptr, StateFn(&SaveGameManagerSaveModule::EnterPreSelect), nullptr);
    SetStateFn(kSelect, nullptr, StateFn(&SaveGameManagerSaveModule::EnterSelect), nullptr);
    SetStateFn(kCheck, nullptr, StateFn(&SaveGameManagerSaveModule::EnterCheck), nullptr);
    SetStateFn(kSave, nullptr, StateFn(&SaveGameManagerSaveModule::EnterSave), nullptr);
    SetStateFn(kDone, nullptr, StateFn(&SaveGameManagerSaveModule::EnterDone), nullptr);
    SetStateFn(kDelete, nullptr, StateFn(&SaveGameManagerSaveModule::EnterDelete), nullptr);
    SetStateFn(kWait, nullptr, nullptr, nullptr);
}

void SaveGameManagerSaveModule::Activate() {
    TakeBusy();
    // The save has one state more than the load, kPreSelect, which clears the overwrite
    // confirmation before the device step.
    Go(kPreSelect);
}

// The common way out for a save that cannot be done: the requester is told by Finish that
// auto-save is off.
void SaveGameManagerSaveModule::ContinueWithoutSaving() {
    AutoSaveOff();
    DoneOrWait();
}

void SaveGameManagerSaveModule::EnterPreSelect(uint32_t) {
    if (SaveGameManager* owner = Owner()) owner->mSelect.mucConfirmOverwrite = 0;
    Go(kSelect);
}

void SaveGameManagerSaveModule::EnterSelect(uint32_t) {
    SaveGameManager* owner = Owner();
    if (owner == nullptr) return;
    // The service is asked what the image takes up as a saved game, and that size, not the bare
    // image size, is what the device step requires. Without a service the image size stands in.
    const uint32_t size = gpAPISaveGame != nullptr ? gpAPISaveGame->GetSaveGameSize(kImageBytes) : kImageBytes;
    owner->mSelect.Select(this, size);
}

void SaveGameManagerSaveModule::OnSelectDeviceDone(uint8_t deviceState) {
    if (deviceState == 0) {
        Go(kCheck);
        return;
    }
    ContinueWithoutSaving();
    if (deviceState == 3) Popup(kErrorMessage_NoMedium, false);
}

void SaveGameManagerSaveModule::EnterCheck(uint32_t) {
    const int32_t r = StartCheck();
    // 0 continues at once, 1 waits for kMsg_SaveGameListed, and any other value ends the
    // operation.
    if (r == 0) Go(kSave);
    else if (r != 1) DoneOrWait();
}

void SaveGameManagerSaveModule::EnterSave(uint32_t) {
    if (gpAPISaveGame == nullptr) return;
    const uint32_t size = gpAPISaveGame->GetSaveGameSize(kImageBytes);
    // Room is checked only when no game is listed yet; with one present the matter is left to
    // SaveGame. Result 2 in state kSave makes HandleSaveError choose the popup by device state.
    if (gpAPISaveGame->GetGameCount() == 0 && !gpAPISaveGame->HasEnoughRoomFor(size)) {
        HandleSaveError(2, gpAPISaveGame->GetActiveDeviceState());
        return;
    }
    // A buffer from an earlier pass, such as one before a deletion, is returned before a new one
    // is asked for, as mpGameData can hold only one.
    ReleaseData();
    mpGameData = static_cast<uint8_t*>(gpAPISaveGame->AllocSaveGameData(kImageBytes));
    if (mpGameData == nullptr) {
        HandleSaveError(2, 0);
        return;
    }
    // The slot has to be refreshed before the image is serialised, or the file would hold the
    // date, play time and progress of the previous update.
    SaveGameManager::UpdateSaveDataForCurrentSlot();
    SerialiseSaveGameData(SaveGameManager::smSaveGameData, mpGameData);
    // The write may finish after this call, so the buffer is kept in mpGameData and not released
    // here; Finish returns it once the operation is over.
    const int32_t r = gpAPISaveGame->SaveGame(SaveGameManager::kFileName, "VK3380", 0, mpGameData, kImageBytes,
                                              kSaveGameFlag_None);
    if (r != 1) HandleSaveError(gpAPISaveGame->GetLastResult(), gpAPISaveGame->GetActiveDeviceState());
}

void SaveGameManagerSaveModule::EnterDone(uint32_t) { Finish(true); }

void SaveGameManagerSaveModule::EnterDelete(uint32_t) {
    if (!StartDelete()) HandleSaveError(gpAPISaveGame->GetLastResult(), gpAPISaveGame->GetActiveDeviceState());
}

// Decides by the step that failed and, for a failed write, by the device state. As in the load
// module, a popup with an answer suspends the flow in its current state, and one without has to be
// followed by ContinueWithoutSaving.
void SaveGameManagerSaveModule::HandleSaveError(uint8_t result, uint8_t deviceState) {
    VK_LOG("gamesave", "save failed: result %u, device state %u", result, deviceState);
    const uint16_t state = GetNextState() != kNoState ? GetNextState() : GetCurrentState();
    switch (result) {
        case 2:
            if (state == kCheck) {
                // A medium that cannot be listed is said so; play goes on without saving.
                Popup(kErrorMessage_NotSaved, false);
                ContinueWithoutSaving();
            } else if (state == kSave) {
                // States 2 to 5 each have their own popup and wait for an answer, and
                // HandleTRCWindowResult then ends the save without saving. Auto-save stays on
                // until that answer or the closing of the popup.
                switch (deviceState) {
                    case 2: Popup(kErrorMessage_WriteFailed, true); break;
                    case 3: Popup(kErrorMessage_WriteBusy, true); break;
                    case 4: Popup(kErrorMessage_WriteProtected, true); break;
                    case 5: Popup(kErrorMessage_WriteRemoved, true); break;
                    case kDeviceState_Full:
                        // A notice that does not stop play: the save ends without saving now.
                        Popup(kErrorMessage_Full, false);
                        ContinueWithoutSaving();
                        break;
                    default:
                        // A failed write (the previous file is kept) is said so, and play goes
                        // on without saving once the player closes the popup.
                        Popup(kErrorMessage_NotSaved, true);
                        AutoSaveOff();
                        break;
                }
            } else {
                ContinueWithoutSaving();
            }
            break;
        case 4:
            // This one offers a deletion: two answers of 0 lead to kDelete, and after it the check
            // and the save run again.
            Popup(kErrorMessage_Unreadable, true);
            break;
        case 5:
            Popup(kErrorMessage_Unusable, false);
            ContinueWithoutSaving();
            break;
        case 6:
            Popup(kErrorMessage_DeviceBusy, true);
            break;
        default:
            ContinueWithoutSaving();
            break;
    }
}

void SaveGameManagerSaveModule::HandleTRCWindowResult(uint8_t answer, uint32_t type) {
    VK_LOG("gamesave", "answer %u to popup %u", answer, type);
    switch (type) {
        case kErrorMessage_DeviceBusy:
        case kErrorMessage_NotSaved:
        case kErrorMessage_Full:
        case kErrorMessage_WriteFailed:
        case kErrorMessage_WriteProtected:
        case kErrorMessage_WriteRemoved:
        case kErrorMessage_WriteBusy:
            // These popups only inform, so the answer is not looked at and each leads to the same
            // end.
            ContinueWithoutSaving();
            break;
        case kErrorMessage_Unreadable:
            if (answer == 0) {
                // Kept so that declining the second question shows the unreadable popup again
                // instead of ending the save.
                mucLastPopup = kErrorMessage_Unreadable;
                Popup(kErrorMessage_Sure, true);
            } else {
                ContinueWithoutSaving();
            }
            break;
        case kErrorMessage_Sure:
            if (answer == 0) Go(kDelete);
            else Popup(mucLastPopup, true);
            break;
        // An answer of any other type changes nothing here, whereas the load module ends its
        // operation in that case.
        default:
            break;
    }
}

int32_t SaveGameManagerSaveModule::HandleMessageWhenActive(uint32_t message, void* data) {
    return HandleFlowMessage(message, data);
}

// The logged size adds the file word to the image bytes, although only the image bytes were handed
// to SaveGame. The buffer is still held at this point and is returned in Finish.
void SaveGameManagerSaveModule::OnWorkDone() {
    VK_LOG("gamesave", "saved slot %u (%u bytes)", SaveGameManager::smuiCurrentSaveSlot,
           kImageBytes + uint32_t(savelayout::kFileWordSize));
    DoneOrWait();
}

// ---------------------------------------------------------------------------------------------
// Device step

SaveGameManager_SelectDeviceModule::SaveGameManager_SelectDeviceModule() : BaseModule(2) {}

// There is no device to choose: the step marks the device ready and reports success (0) within
// this same call. Callers must therefore expect OnSelectDeviceDone to run before Select returns.
void SaveGameManager_SelectDeviceModule::Select(SaveGameManager_Module* owner, uint32_t requiredSize) {
    // An owner already set is kept, and it is the one called back, until Finish drops it.
    if (mpDeviceOwner == nullptr) mpDeviceOwner = owner;
    muiRequiredSize = requiredSize;
    mucDeviceReady = 1;
    mucForceDeviceMenu = 0;
    mucConfirmOverwrite = 0;
    if (mpDeviceOwner != nullptr) mpDeviceOwner->OnSelectDeviceDone(0);
}

// ---------------------------------------------------------------------------------------------
// Exists check

SaveGameManager_SaveGameExistsModule::SaveGameManager_SaveGameExistsModule() : BaseModule(1) {
    SetStateFn(0, nullptr, StateFn(&SaveGameManager_SaveGameExistsModule::EnterCheck), nullptr);
}

void SaveGameManager_SaveGameExistsModule::Activate() { SetNextState(0); }

// Reports the result and stops the module and the manager's state, as Finish does for the other
// modules. The payload is the address of this function's own parameter, so a receiver may read it
// only during the call.
void SaveGameManager_SaveGameExistsModule::Answer(uint8_t exists) {
    VK_LOG("gamesave", "exists: %u", exists);
    if (mhRequester != kInvalidGameObjHandle && gpAPILogic != nullptr)
        gpAPILogic->SendMessage(mhRequester, nullptr, GameMessages::kMsg_SaveGameExistsResult, &exists);
    SetNextState(kBaseObjectNoState);
    if (mpOwner != nullptr) mpOwner->SetNextState(kBaseObjectNoState);
}

void SaveGameManager_SaveGameExistsModule::EnterCheck(uint32_t) {
    // The earlier game's save is asked for with an empty name, which the service refuses:
    // the check then answers at once that there is none.
    const int32_t r = gpAPISaveGame != nullptr ? gpAPISaveGame->SaveGameExists("") : 2;
    // A return of 1 means the result comes as kMsg_SaveGameExists; any other value, or no service,
    // is answered as "no save" right away.
    if (r != 1) Answer(0);
}

int32_t SaveGameManager_SaveGameExistsModule::HandleMessageWhenActive(uint32_t message, void* data) {
    if (message != EngineMessages_e::kMsg_SaveGameExists || GetCurrentState() != 0) return 0;
    // The service's 0 for success is turned into 1 for "exists". A message without a payload reads
    // as a failure and so answers 0.
    Answer(ReadResult(data).ucResult == 0 ? 1 : 0);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The manager

SaveGameManager::SaveGameManager(void* paramData) : BaseLogic(0, paramData) {
    SaveGameManagerLink::smhSaveManager = SaveManagerSelf();
}

SaveGameManager::~SaveGameManager() { SaveGameManagerLink::smhSaveManager = kInvalidGameObjHandle; }

void SaveGameManager::Init() {
    BaseLogic::Init();
    SaveGameManagerLink::smhSaveManager = SaveManagerSelf();
    // The service is given this object's handle, so that its result messages come here and can
    // reach the active module.
    if (gpAPISaveGame != nullptr) gpAPISaveGame->SetLogicSaveGameMgr(SaveManagerSelf(), nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    // The modules reach the manager through this link. Without it the select steps return early,
    // and a finished module could not clear the manager's state.
    mLoad.RegisterOwner(this);
    mSave.RegisterOwner(this);
    mExists.RegisterOwner(this);
    SetNextState(kBaseObjectNoState);
}

// Covers the gap between requesting a state or module and its becoming current. Together with the
// test of the current module it keeps two requests from overlapping.
bool SaveGameManager::Pending() const {
    return GetNextState() != kNoState || GetNextModule() != nullptr;
}

int32_t SaveGameManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_SaveGameLoadRequest:
        case GameMessages::kMsg_SaveGameSaveRequest: {
            const bool load = message == GameMessages::kMsg_SaveGameLoadRequest;
            if (data == nullptr) return 1;
            // One request runs at a time. A second one is dropped, not queued, and its requester
            // gets no answer.
            if (Pending() || GetStateInfo(0)->pCurrentModule != nullptr) {
                VK_LOG("gamesave", "%s request dropped: another request runs", load ? "load" : "save");
                return 1;
            }
            SaveGameMgrMsgParameters p;
            std::memcpy(&p, data, sizeof p);
            SaveGameManager_Module& m = load ? static_cast<SaveGameManager_Module&>(mLoad) : mSave;
            // The requester is stored before the module is queued, because the module's last step
            // reads it to send the answer.
            m.SetParams(p);
            SetNextModule(&m);
            return 1;
        }
        case GameMessages::kMsg_SaveGameExistsRequest:
            if (data == nullptr) return 1;
            if (Pending() || GetStateInfo(0)->pCurrentModule != nullptr) return 1;
            std::memcpy(&mExists.mhRequester, data, sizeof mExists.mhRequester);
            SetNextModule(&mExists);
            return 1;
        case GameMessages::kMsg_SaveGameApplySlot:
            // Loading only fills the image. The game takes over a slot's play time and data when
            // this message arrives.
            ApplyCurrentSlot();
            return 1;
        case GameMessages::kMsg_SaveGameNewGame:
            GameManager::NewGame();
            return 1;
        case GameMessages::kMsg_SaveGameIsDeviceReady:
            // The answer is written into the sender's payload, which must have room for one byte.
            if (data != nullptr) *static_cast<uint8_t*>(data) = mSelect.mucDeviceReady;
            return 1;
        case kEngineMsg_SaveDeviceDisconnected:
        case GameMessages::kMsg_SaveDeviceDisconnected:
            // Clears only the ready flag; the next device step sets it again.
            mSelect.mucDeviceReady = 0;
            return 1;
        // These are the answers Finish sends to requesters. The manager has nothing to do with
        // them and keeps them from the base class.
        case GameMessages::kMsg_SaveGameLoaded:
        case GameMessages::kMsg_SaveGameSaved:
        case GameMessages::kMsg_SaveGameDoneWithoutAutoSave:
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

void SaveGameManager::ClearSaveGame() { SaveImageClearSaveGame(smSaveGameData); }

// All four functions switch the same display and nothing is counted, so one end call takes the
// notice down however often it was shown.
void SaveGameManager::ShowLoadingMsg() { HUDSaving::SetActive(true); }
void SaveGameManager::ShowSavingMsg() { HUDSaving::SetActive(true); }
void SaveGameManager::EndLoadingMsg() { HUDSaving::SetActive(false); }
void SaveGameManager::EndSavingMsg() { HUDSaving::SetActive(false); }

// Parses into a local copy first, so data that is refused leaves the current image and
// *damagedSlots untouched. True does not mean that every slot was good: the count tells the caller
// how many were refused.
bool SaveGameManager::SetSaveData(const void* data, uint32_t size, uint32_t* damagedSlots) {
    SaveGameData loaded;
    SaveParseReport report;
    if (data == nullptr ||
        ParseSaveGameData(static_cast<const uint8_t*>(data), size, loaded, &report) != kSaveParse_Ok)
        return false;
    if (damagedSlots != nullptr) {
        *damagedSlots = 0;
        // Each flagged slot adds one, so a report with two flags set gives 2.
        for (bool damaged : report.abSlotDamaged) *damagedSlots += damaged ? 1u : 0u;
    }
    SaveImageSetSaveData(smSaveGameData, loaded);
    // An accepted file lifts the block that a cheat put on saving.
    SaveGameManagerLink::smbSaveDisabledByCheat = false;
    return true;
}

// Gathers the clock, the play time and the permanent game data and writes them into the current
// slot of the image; the other slots are not passed on for change. Nothing reaches the medium
// until EnterSave serialises the image. Without an engine the clock fields stay zero.
void SaveGameManager::UpdateSaveDataForCurrentSlot() {
    SysTime t{};
    if (gpAPIEngine != nullptr) gpAPIEngine->GetSysClock(&t);
    SaveDate now;
    now.uiYear = t.year;
    now.uiMonth = t.month;
    now.uiDay = t.day;
    now.uiWeekDay = t.weekday;
    now.uiHour = t.hour;
    now.uiMinute = t.minute;
    now.uiSecond = t.second;
    LevelRatingStatistics play;
    play.uiHours = TimeStamp::smPlayTime.uiHours;
    play.uiMinutes = TimeStamp::smPlayTime.uiMinutes;
    play.fSeconds = TimeStamp::smPlayTime.fSeconds;
    AllGameSaveData permanent;
    SaveDataManager::GetDataToSave(permanent);
    SaveImageUpdateSlot(smSaveGameData, smuiCurrentSaveSlot, now, play, permanent);
}

// The counterpart of UpdateSaveDataForCurrentSlot: copies play time and permanent data from the
// image back into the game. A slot number outside the image is ignored, and the running game keeps
// its values.
void SaveGameManager::ApplyCurrentSlot() {
    if (smuiCurrentSaveSlot >= savelayout::kSlotCount) return;
    const SaveGameSlot& slot = smSaveGameData.aSlots[smuiCurrentSaveSlot];
    TimeStamp::smPlayTime = {slot.mPlayTime.uiHours, slot.mPlayTime.uiMinutes, slot.mPlayTime.fSeconds};
    SaveDataManager::SetLoadedData(slot.mData);
}

GL_LOGIC_FACTORY(SaveGameManager)
