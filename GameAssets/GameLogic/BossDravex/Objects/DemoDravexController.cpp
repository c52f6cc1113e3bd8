// The demo yard's boss controller.
#include "GameAssets/GameLogic/BossDravex/Objects/DemoDravexController.h"

#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

DemoDravexController::DemoDravexController(void* paramData) : BaseLogic(1, paramData) {
    const camparams::Reader r(paramData, "DemoDravexController");
    muiBossCRC = r.U32(kOffBossCRC, BUCRCGenerate("Dravex"));
}

void DemoDravexController::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

bool DemoDravexController::IsBossReport(uint32_t message) {
    switch (message) {
        case kMsg_BossPhaseChanged: case kMsg_StandStillEntered: case kMsg_StandStillOver: case kMsg_DravexFinalPhaseEnd:
        case kMsg_DravexPhaseCueA: case kMsg_DravexPhaseCueB: case kMsg_DravexAnimCueActions:
        case kMsg_DravexUnnamed920BA091: case kMsg_DravexUnnamedEEA00DFF: case kMsg_DravexUnnamed4BEA7DB2:
        case kMsg_DravexUnnamed001F9B2A: case kMsg_DravexUnnamed9C63446D:
            return true;
        default:
            return false;
    }
}

int32_t DemoDravexController::HandleMessage(uint32_t message, void* data) {
    if (!IsBossReport(message)) return BaseLogic::HandleMessage(message, data);
    if (message == kMsg_BossPhaseChanged && data != nullptr) {
        uint32_t phase = 0;
        std::memcpy(&phase, data, 4);
        VK_LOG("boss", "F%u DravexCtrl recv %s %u", camlog::Frame(), GameMessageName(message), phase);
    } else {
        VK_LOG("boss", "F%u DravexCtrl recv %s -", camlog::Frame(), GameMessageName(message));
    }
    return 1;
}

int32_t DemoDravexController::HandleAction(DoActionData*) {
    // The zone's action: the fight starts, the boss reporting to this object.
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return 0;
    const GameObjHandle boss = gpAPIGameObj->FindGameObjFromCRC(264, muiBossCRC);
    if (boss == kInvalidGameObjHandle) {
        VK_LOG("boss", "F%u DravexCtrl boss 0x%08X not found", camlog::Frame(), muiBossCRC);
        return 1;
    }
    const GameObjHandle self = mhSelf;
    gpAPILogic->PostMessage(boss, nullptr, kMsg_Activate, &self, 4, kPostQueue_Auto);
    return 1;
}

GL_LOGIC_FACTORY(DemoDravexController)
