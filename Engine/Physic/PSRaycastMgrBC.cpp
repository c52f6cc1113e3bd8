// Ray-cast manager life cycle and per-frame launch.
#include "Engine/Physic/PSRaycastMgrBC.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiRaycastMgrBuf[sizeof(PSRaycastMgrBC)];
PSRaycastMgrBC* gpRaycastMgrPtr = nullptr;

PSRaycastMgrBC::PSRaycastMgrBC() { VK_LOG("engine", "construct PSRaycastMgrBC"); }

PSRaycastMgrBC::~PSRaycastMgrBC() { VK_LOG("engine", "destroy PSRaycastMgrBC"); }

void PSRaycastMgrBC::LaunchRaycastJobs() { VK_LOG("passes", "PSRaycastMgrBC::LaunchRaycastJobs"); }
