// Game object request passes and post-physics animation.
#include "Engine/GameObj/GOGameObjMgrBC.h"

#include "Platform/Os/Log.h"

void GOGameObjMgrBC::ProcessActivationRequests() { VK_LOG("passes", "GOGameObjMgrBC::ProcessActivationRequests"); }

void GOGameObjMgrBC::ProcessKillRequests(bool firstPass) {
    VK_LOG("passes", "GOGameObjMgrBC::ProcessKillRequests %d", firstPass ? 1 : 0);
}

void GOGameObjMgrBC::UpdatePostPhysicAnim(float dt) { VK_LOG("passes", "GOGameObjMgrBC::UpdatePostPhysicAnim %.9g", dt); }
