// The game state manager's statics and base object.
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIDebug.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"

// Keeps the game-wide flag sets, input masks and camera lens table in statics and turns their
// messages into effects. Init publishes the object's handle as the target of the sets, after which
// their changes come back through HandleMessage. Busy and pause changes go on to virtual methods
// that are empty here, while render and input changes are applied to the engine directly. The lens
// table links SetCameraLense, which records a wanted mask, with the render message, which switches
// those masks off and on.
GameObjHandle GameStateManager::smuiMyId = kInvalidGameObjHandle;
uint32_t GameStateManager::smuiCurrentInputMask = 0;
GameObjHandle GameStateManager::smuiLoadingScreenId = kInvalidGameObjHandle;
InputMask GameStateManager::smInputMask;
BusyFlag GameStateManager::smBusyFlag;
PauseFlag GameStateManager::smPauseFlag;
DisableRenderFlag GameStateManager::smDisableRenderFlag;
CameraLenseWantedMask GameStateManager::smCameraLenseWantedMaskList[kCameraLenseCount] = {};

namespace {

// A slot is never handed back explicitly; it becomes reusable once its camera is killed. Without
// the object API every slot counts as free.
bool LenseFree(GameObjHandle camera) {
    return camera == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(camera, nullptr);
}

// Only the engine gets the 0; uiWantedMask stays in the table so that the mask can be restored
// later.
void ApplyLense(const CameraLenseWantedMask& lense, bool renderOn) {
    if (gpAPICamera != nullptr) gpAPICamera->SetRenderCamMask(lense.hCamera, nullptr, renderOn ? lense.uiWantedMask : 0u);
}

// Missing data reads as off.
bool ReadFlagByte(const void* data) { return data != nullptr && *static_cast<const uint8_t*>(data) != 0; }

}  // namespace

GameStateManager::GameStateManager(uint32_t stateCount, void* paramData) : BaseObject(stateCount, paramData, false) {}

GameStateManager::~GameStateManager() { smuiMyId = kInvalidGameObjHandle; }

void GameStateManager::Init() {
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    smuiMyId = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    smInputMask.hTarget = smuiMyId;
    smBusyFlag.hTarget = smuiMyId;
    smPauseFlag.hTarget = smuiMyId;
    smDisableRenderFlag.hTarget = smuiMyId;
}

int32_t GameStateManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_SetGameBusy:
        SetGameBusy(ReadFlagByte(data));
        break;
    case kMsg_SetPause:
        SetPause(ReadFlagByte(data));
        break;
    case kMsg_SetPauseSpecificFlag:
    case kMsg_SetBusySpecificFlag:
        if (data != nullptr) {
            SpecificFlagData flag{};
            std::memcpy(&flag, data, sizeof flag);
            if (message == kMsg_SetPauseSpecificFlag) SetPauseSpecificFlag(flag.uiFlag, flag.bOn != 0);
            else SetBusySpecificFlag(flag.uiFlag, flag.bOn != 0);
        }
        break;
    case kMsg_DisableRender: {
        // The byte says "disabled", so it is inverted: 1 gives masks of 0, and 0 brings the wanted
        // masks back.
        const bool renderOn = !ReadFlagByte(data);
        for (const CameraLenseWantedMask& lense : smCameraLenseWantedMaskList) {
            if (!LenseFree(lense.hCamera)) ApplyLense(lense, renderOn);
        }
        break;
    }
    // This bypasses the smInputMask stack and records the mask in smuiCurrentInputMask, which the
    // stack does not update. The next change of the stack's top replaces what is applied here.
    case kMsg_SetInputMask:
        if (data != nullptr) {
            std::memcpy(&smuiCurrentInputMask, data, sizeof smuiCurrentInputMask);
            if (gpAPIInput != nullptr) {
                gpAPIInput->RemoveInputMask(0xFFFFFFFFu);
                gpAPIInput->AddInputMask(smuiCurrentInputMask);
            }
        }
        break;
    default:
        break;
    }
    return BaseObject::HandleMessage(message, data);
}

void GameStateManager::SetGameBusy(bool) {}
void GameStateManager::SetPause(bool) {}
void GameStateManager::SetPauseSpecificFlag(uint32_t, bool) {}
void GameStateManager::SetBusySpecificFlag(uint32_t, bool) {}

// Sums per kind, so an entry whose mask covers two kinds adds 2. Bits from kBusyFlag_Count up are
// not counted, though IsBusy sees them.
uint32_t GameStateManager::GetTotalBusyFlagCount() {
    uint32_t total = 0;
    for (uint32_t kind = 0; kind < kBusyFlag_Count; ++kind) total += smBusyFlag.GetFlagCount(kind);
    return total;
}

// With one menu entry and two movie entries held, excluding kPauseFlag_Menu gives 2.
uint32_t GameStateManager::GetTotalPauseFlagCount(uint32_t excluded) {
    uint32_t total = 0;
    for (uint32_t kind = 0; kind < kPauseFlag_Count; ++kind) {
        if (kind != excluded) total += smPauseFlag.GetFlagCount(kind);
    }
    return total;
}

bool GameStateManager::SetCameraLense(GameObjHandle camera, uint32_t wantedMask) {
    CameraLenseWantedMask* slot = nullptr;
    // The whole table is searched for the camera before a free slot is considered. If slot 0 is
    // free and the camera sits in slot 3, slot 3 is updated and the camera does not end up with
    // two entries.
    for (CameraLenseWantedMask& lense : smCameraLenseWantedMaskList) {
        if (lense.hCamera == camera) {
            slot = &lense;
            break;
        }
    }
    for (CameraLenseWantedMask& lense : smCameraLenseWantedMaskList) {
        if (slot != nullptr) break;
        if (LenseFree(lense.hCamera)) slot = &lense;
    }
    if (slot == nullptr) {
        if (gpAPIDebug != nullptr) gpAPIDebug->HaltExecution(true, "No more cameralense room available");
        return false;
    }
    *slot = {camera, wantedMask};
    // Asks the set itself because its message is posted and may not have been handled yet. A lens
    // recorded while rendering is disabled gets 0 now and its wanted mask when the off message
    // arrives.
    ApplyLense(*slot, smDisableRenderFlag.GetCount() == 0);
    return true;
}
