// A fog look requested while the utility is started.
#include "GameAssets/GameLogic/Common/FX/FXFogUtil.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Misc/PostFXManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Asks PostFXManager for a fog look on a camera lens and withdraws it again. Messages and trigger
// actions both lead to StartFog or to StopAndMaybeKill, and muiStarted pairs the two, so a
// repeated start or stop does nothing. The look is read from the object's init block at each call
// and is not stored here. The object deactivates itself on construction, so fog waits for a
// message or an action, and the destructor withdraws a look that is still requested.
FXFogUtil::FXFogUtil(void* paramData) : BaseLogic(0, paramData), muiStarted(0) {
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
    gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

FXFogUtil::~FXFogUtil() { StopFog(); }

GameObjHandle FXFogUtil::Lens() const {
    uint32_t universe = GetUniverse();
    if (universe == UniverseManager::kNoUniverse) universe = UniverseManager::smuiControlledUniverse;
    // PlayerData is asked only for universes 0 and 1. The controlled universe put in above is held
    // to the same limit.
    if (universe > 1) return kInvalidGameObjHandle;
    const GameObjHandle lens = PlayerData::GetCameraLenseID(universe);
    if (lens == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(lens, nullptr)) {
        return kInvalidGameObjHandle;
    }
    return lens;
}

void FXFogUtil::StartFog() {
    if (muiStarted != 0 || gpAPILogic == nullptr) return;
    const GameObjHandle lens = Lens();
    // Without a lens muiStarted stays 0, so a later start message tries again.
    if (lens == kInvalidGameObjHandle) return;
    const ParamFields block(gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr));
    const PostFx_Fog fog{{block.F32(24), block.F32(20), block.F32(40), block.F32(44), block.F32(48), block.F32(52)},
                         block.U32(16) != 0, PostFXManager::kFogGamma};
    PostFXManager::SetupFog(lens, fog, block.U32(36), block.F32(32));
    muiStarted = 1;
}

void FXFogUtil::StopFog() {
    if (muiStarted == 0 || gpAPILogic == nullptr) return;
    const GameObjHandle lens = Lens();
    if (lens == kInvalidGameObjHandle) return;
    const ParamFields block(gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr));
    // The word at 36 is the same one StartFog passed to SetupFog, so both calls must keep reading
    // the same offset.
    PostFXManager::ClearFog(lens, block.U32(36), false, block.F32(12));
    muiStarted = 0;
}

void FXFogUtil::StopAndMaybeKill() {
    StopFog();
    if (gpAPIGameObj != nullptr && gpAPIGameObj->GetGameObjCRC(kGameObjHandle_Self, nullptr) == 0xFFFFFFFFu) {
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
    }
}

int32_t FXFogUtil::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Activate || message == kMsg_FogStart) {
        StartFog();
    } else if (message == kMsg_Deactivate || message == kMsg_RespawnReset || message == kMsg_FogStop) {
        StopAndMaybeKill();
    }
    // The base class also sees the messages acted on above, while a handled action returns 1
    // without reaching it.
    return BaseLogic::HandleMessage(message, data);
}

int32_t FXFogUtil::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    uint32_t action;
    std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, 4);
    if (action == kAction_StartFog) {
        StartFog();
        return 1;
    }
    if (action == kAction_StopFog) {
        StopAndMaybeKill();
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

GL_LOGIC_FACTORY(FXFogUtil)
