// Camera manager life cycle.
#include "Engine/Graphics/GRCameraMgr.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiCameraMgrBuf[sizeof(GRCameraMgr)];
GRCameraMgr* gpCameraMgrPtr = nullptr;

GRCameraMgr::GRCameraMgr() { VK_LOG("engine", "construct GRCameraMgr"); }

GRCameraMgr::~GRCameraMgr() { VK_LOG("engine", "destroy GRCameraMgr"); }

void GRCameraMgr::FreeCameras(bool all) { VK_LOG("engine", "GRCameraMgr::FreeCameras %d", all ? 1 : 0); }
