// Animation manager life cycle.
#include "Engine/Animation/ANAnimationMgr.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiAnimationMgrBuf[sizeof(ANAnimationMgr)];
ANAnimationMgr* gpAnimationMgrPtr = nullptr;

ANAnimationMgr::ANAnimationMgr() { VK_LOG("engine", "construct ANAnimationMgr"); }

ANAnimationMgr::~ANAnimationMgr() { VK_LOG("engine", "destroy ANAnimationMgr"); }

bool ANAnimationMgr::Init() {
    VK_LOG("engine", "init ANAnimationMgr");
    return true;
}

void ANAnimationMgr::AnimUpdateStart(float dt) { (void)dt; }

void ANAnimationMgr::AnimUpdateEnd() {}
