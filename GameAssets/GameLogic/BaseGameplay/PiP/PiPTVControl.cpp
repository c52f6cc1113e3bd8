// PiPTVControl: the TV view's status and frame.
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPTVControl.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

PiPTVControl::PiPTVControl(void* paramData)
    : BaseLogic(0, paramData), mBlock(paramData), muiIndex(mBlock.U32(kOffIndex)), mucStatus(PiPManager::kStatus_UnPrepared) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, PiPManager::kControlGroupId);
    trigger::AddGroups(kDialogGroupMask | trigger::kGroup_LevelRespawn);
}

void PiPTVControl::Init() {
    BaseLogic::Init();
    HUD(mBlock.U32(kOffFrameWindow, 0xFFFFFFFFu)).SetVisible(false);
}

void PiPTVControl::SetStatus(uint8_t status) {
    if (status == mucStatus) return;
    VK_LOG("pip", "F%u %s status %u -> %u", trigger::Frame(), trigger::SelfName().sz, mucStatus, status);
    mucStatus = status;
    HUD(mBlock.U32(kOffFrameWindow, 0xFFFFFFFFu)).SetVisible(status == PiPManager::kStatus_Playing);
}

int32_t PiPTVControl::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_PiPGetIndex:
        if (data != nullptr) *static_cast<uint32_t*>(data) = muiIndex;
        return 1;
    case kMsg_PiPIsActive:
        if (data != nullptr) *static_cast<uint8_t*>(data) = mucStatus == PiPManager::kStatus_Playing ? 1 : 0;
        return 1;
    case kMsg_PiPSetWantedStatus:
        // Playing is wanted: it plays; stopped or unprepared: it stops.
        if (data != nullptr) {
            const uint8_t wanted = *static_cast<const uint8_t*>(data);
            SetStatus(wanted == PiPManager::kStatus_Playing ? PiPManager::kStatus_Playing : PiPManager::kStatus_UnPrepared);
        }
        return 1;
    case kMsg_LevelRespawned:
        SetStatus(PiPManager::kStatus_UnPrepared);
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(PiPTVControl)
