// HUD manager construction and destruction.
#include "Engine/Hud/3ds/HUDMgrImp.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiHUDMgrBuf[sizeof(HUDMgrImp)];
HUDMgrImp* gpHUDMgrPtr = nullptr;

HUDMgrImp::HUDMgrImp() { VK_LOG("engine", "construct HUDMgrImp"); }

HUDMgrImp::~HUDMgrImp() { VK_LOG("engine", "destroy HUDMgrImp"); }
