// Soft-body manager life cycle.
#include "Engine/Physic/SBSoftBodyMgr.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiSoftBodyMgrBuf[sizeof(SBSoftBodyMgr)];
SBSoftBodyMgr* gpSoftBodyMgrPtr = nullptr;

SBSoftBodyMgr::SBSoftBodyMgr() { VK_LOG("engine", "construct SBSoftBodyMgr"); }

SBSoftBodyMgr::~SBSoftBodyMgr() { VK_LOG("engine", "destroy SBSoftBodyMgr"); }
