// The end-of-level manager.
#include "GameAssets/GameLogic/Common/Manager/EndLevelManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "GameAssets/GameLogic/Common/Manager/LevelStreamingManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// The manager starts switched off and stays in state 0, so UpdateActive returns at its first test
// until kMsg_EndLevelUnload activates the object.
EndLevelManager::EndLevelManager(void* paramData) : BaseLogic(1, paramData) {
    SetStateFn(0, UpdateFn(&EndLevelManager::UpdateActive), nullptr, nullptr);
    SetNextState(0);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    }
}

int32_t EndLevelManager::HandleMessage(uint32_t message, void* data) {
    if (message == GameMessages::kMsg_EndLevelUnload && data != nullptr) {
        EndLevelUnloadMsg m;
        std::memcpy(&m, data, sizeof m);
        // The count is capped at the array's size, so a message naming 40 packages makes
        // UpdateActive check the first 32 and never read past mauiPackages. The whole array is
        // copied whatever the count is; entries past the count are not looked at.
        muiPackageCount = m.uiCount < kMaxPackages ? m.uiCount : kMaxPackages;
        std::memcpy(mauiPackages, m.auiPackages, sizeof mauiPackages);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        SetNextState(0);
        VK_LOG("level", "end of level: waiting for %u packages", muiPackageCount);
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

void EndLevelManager::UpdateActive(float) {
    if (gpAPIGameObj == nullptr || !gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) return;
    if (gpAPILogic == nullptr || gpAPIPackage == nullptr) return;
    // Without a streaming manager there is no state to wait for, and the package test alone
    // decides.
    if (LevelStreamingManager::smhLevelStreamingManager != kInvalidGameObjHandle &&
        gpAPILogic->GetCurrentState(LevelStreamingManager::smhLevelStreamingManager, nullptr) != 0)
        return;
    // The first package still loaded ends this update, and the next one starts again from index 0.
    // A count of 0 passes straight through.
    for (uint32_t i = 0; i < muiPackageCount; ++i) {
        if (!gpAPIPackage->IsUnloaded(mauiPackages[i])) return;
    }
    VK_LOG("level", "end of level: old packages gone, switching");
    gpAPILogic->PostMessageLight(GameStateManager::smuiMyId, nullptr, GameMessages::kMsg_SwitchToNextLevel, nullptr,
                                 EngineStates_e(0xFFFFFFFFu));
    // Switching off here keeps later updates from posting the switch message again.
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

GL_LOGIC_FACTORY(EndLevelManager)
