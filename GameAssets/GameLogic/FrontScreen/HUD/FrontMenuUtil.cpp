/*
 * Thin helpers over the engine's global API pointers, for menu code that may run while an API is
 * absent. Each tests the pointers it uses and then does nothing or returns a neutral value.
 * Messages to objects go through Send or Post, which drop an invalid target, so the result of Find
 * can be passed on unchecked.
 */
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/HUDButtonHelper.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"

namespace frontmenu {

// Without an engine the result is 0, which a caller cannot tell from a real frame count of 0.
uint32_t Frame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

GameObjHandle Self() {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}

GameObjHandle Find(uint32_t type, uint32_t crc) {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(type, crc) : kInvalidGameObjHandle;
}

void Send(GameObjHandle target, uint32_t message, void* data) {
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(target, nullptr, message, data);
}

// The receiver gets the address of this function's parameter, so the pointer is valid only until
// the call returns.
void SendU32(GameObjHandle target, uint32_t message, uint32_t value) { Send(target, message, &value); }

void Post(GameObjHandle target, uint32_t message, const void* data, uint32_t size) {
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr)
        gpAPILogic->PostMessage(target, nullptr, message, data, size, kPostQueue_Auto);
}

void ActivateSelf(bool on) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, on ? 1 : 0);
}

void PlayCue(uint32_t crc) {
    constexpr uint32_t kCueType = 12;
    if (gpAPIAudio == nullptr || gpAPIResource == nullptr) return;
    const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kCueType, crc);
    // A CRC that resolves to no cue is skipped silently.
    if (cue != 0xFFFFFFFFu) gpAPIAudio->PlayCueOnce(cue);
}

void SetButtons(uint32_t mask) {
    ButtonHelpMaskData d{kButtonHelpLayer_Second, mask};
    HUDManager::SendMessageHUD(HUDButtonHelper::kElementId, GameMessages::kMsg_SetButtonHelpMask, &d);
}

// Three conditions must hold together: autosave on, no cheat block, and a save manager registered.
bool CanSave() {
    return SaveGameManagerLink::smbAutoSave && !SaveGameManagerLink::smbSaveDisabledByCheat &&
           SaveGameManagerLink::smhSaveManager != kInvalidGameObjHandle;
}

// Tests neither the autosave nor the cheat flag, so callers consult CanSave first; only an invalid
// manager handle is stopped, by Send.
void RequestSave() {
    SaveGameMgrMsgParameters request;
    request.hRequester = Self();
    request.uiDeviceMode = 0;
    Send(SaveGameManagerLink::smhSaveManager, GameMessages::kMsg_SaveGameSaveRequest, &request);
}

}  // namespace frontmenu
