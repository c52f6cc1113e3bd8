// Game object update pass.
#include "Engine/GameObj/3ds/GOGameObjMgrImp.h"

#include "Engine/KNEngineMgr.h"
#include "Platform/Os/Log.h"

void GOGameObjMgrImp::Update(float dt) {
    if (gpEngineMgrPtr) gpEngineMgrPtr->SetEngineState(kEngineState_GameObjects);
    VK_LOG("passes", "GOGameObjMgrImp::Update %.9g", dt);
    if (gpEngineMgrPtr) gpEngineMgrPtr->SetEngineState(kEngineState_Requests);
    ProcessActivationRequests();
    ProcessKillRequests(false);
}
