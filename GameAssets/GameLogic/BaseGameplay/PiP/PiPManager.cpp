// PiPManager: plays and withdraws the picture-in-picture views by index.
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

GameObjHandle PiPManager::smhPiPManagerHandle = kInvalidGameObjHandle;
uint32_t PiPManager::smhPiPTVType = 0xFFFFFFFFu;

PiPManager::PiPManager(void* paramData) : BaseLogic(0, paramData) {
    smhPiPManagerHandle = trigger::Self();
    smhPiPTVType = 0xFFFFFFFFu;
}

PiPManager::~PiPManager() {
    smhPiPManagerHandle = kInvalidGameObjHandle;
    smhPiPTVType = 0xFFFFFFFFu;
}

GameObjHandle PiPManager::FindControl(uint32_t index) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return kInvalidGameObjHandle;
    GetObjParams query;
    query.muiFlags = kGetObj_TypeMask | kGetObj_Identifier;
    query.muiIdentifier = kControlGroupId;
    for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query); h != kInvalidGameObjHandle;
         h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &query)) {
        uint32_t answer = 0;
        gpAPILogic->SendMessage(h, nullptr, kMsg_PiPGetIndex, &answer);
        if (answer == index) return h;
    }
    return kInvalidGameObjHandle;
}

int32_t PiPManager::PiPSetWantedStatus(uint32_t index, uint8_t status) {
    const GameObjHandle control = FindControl(index);
    if (control == kInvalidGameObjHandle) return -1;
    gpAPILogic->SendMessage(control, nullptr, kMsg_PiPSetWantedStatus, &status);
    return 0;
}

int32_t PiPManager::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_PiPPlay) {
        if (data == nullptr) return 1;
        uint32_t index;
        std::memcpy(&index, data, sizeof index);
        VK_LOG("pip", "F%u manager play %u", trigger::Frame(), index);
        if (PiPSetWantedStatus(index, kStatus_Playing) != 0) VK_LOG("pip", "F%u no view of index %u", trigger::Frame(), index);
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(PiPManager)
