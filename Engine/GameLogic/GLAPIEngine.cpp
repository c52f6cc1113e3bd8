// Facade table APIEngine: the entry bodies.
#include "Engine/GameLogic/GLAPIEngine.h"

#define VK_API_SERVICE Engine
#include "Engine/GameLogic/GLAPITableImpl.h"

#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/KNEngineMgr.h"

uint32_t GLAPIEngine::GetFrameCount() {
    if (gpEngineMgrPtr != nullptr) return gpEngineMgrPtr->GetFrameCounter();
    // Without an engine (tools and tests drive the passes): the logic manager's counter.
    return gpLogicMgrPtr != nullptr ? gpLogicMgrPtr->GetFrameCounter() : 0u;
}
