// Camera manager life cycle and the per-screen draw lists.
#include "Engine/Graphics/GRCameraMgr.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiCameraMgrBuf[sizeof(GRCameraMgr)];
GRCameraMgr* gpCameraMgrPtr = nullptr;

GRCameraMgr::GRCameraMgr() { VK_LOG("engine", "construct GRCameraMgr"); }

GRCameraMgr::~GRCameraMgr() { VK_LOG("engine", "destroy GRCameraMgr"); }

void GRCameraMgr::FreeCameras(bool all) { VK_LOG("engine", "GRCameraMgr::FreeCameras %d", all ? 1 : 0); }

void GRCameraMgr::UpdateCameras() {
    VK_LOG("render", "cameras: upper %u, lower %u", muiDrawCount[0], muiDrawCount[1]);
}

bool GRCameraMgr::AddDrawCamera(unsigned screen, GRCamera* camera) {
    unsigned& n = muiDrawCount[screen & 1];
    if (n >= kMaxDrawCameras) return false;
    mpDrawList[screen & 1][n++] = camera;
    return true;
}

void GRCameraMgr::ClearDrawLists() { muiDrawCount[0] = muiDrawCount[1] = 0; }
