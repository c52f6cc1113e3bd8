/*
 * Either wake message requests the single state, whose first update asks for 0xFFFF and so ends
 * it; every message, wake or not, still goes on to BaseLogic.
 */
#include "GameAssets/GameLogic/FrontScreen/Manager/CacheManager.h"

#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

CacheManager::CacheManager(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kState_Active, UpdateFn(&CacheManager::UpdateActive), nullptr, nullptr);
}

void CacheManager::UpdateActive(float) { SetNextState(0xFFFF); }

int32_t CacheManager::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_CacheWake || message == kMsg_CacheWakeAlt) SetNextState(kState_Active);
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(CacheManager)
