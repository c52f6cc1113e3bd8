// Physics manager life cycle and per-frame step.
#include "Engine/Physic/PSPhysicMgr.h"

#include "Engine/Physic/PSPrimGroup.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiPhysicMgrBuf[sizeof(PSPhysicMgr)];
PSPhysicMgr* gpPhysicMgrPtr = nullptr;

PSPhysicMgr::PSPhysicMgr() { VK_LOG("engine", "construct PSPhysicMgr"); }

PSPhysicMgr::~PSPhysicMgr() { VK_LOG("engine", "destroy PSPhysicMgr"); }

bool PSPhysicMgr::Init() {
    VK_LOG("engine", "init PSPhysicMgr");
    return true;
}

void PSPhysicMgr::Update(float dt) { VK_LOG("passes", "PSPhysicMgr::Update %.9g", dt); }

void PSPhysicMgr::RegisterPrimGroup(PSPrimGroup* group, bool flag) {
    (void)flag;
    if (group) group->SetRegistered(true);
}

void PSPhysicMgr::UnregisterPrimGroup(PSPrimGroup* group) {
    if (group) group->SetRegistered(false);
}
