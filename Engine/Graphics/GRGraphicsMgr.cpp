// Graphics manager life cycle and per-frame passes.
#include "Engine/Graphics/GRGraphicsMgr.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiGraphicsMgrBuf[sizeof(GRGraphicsMgr)];
GRGraphicsMgr* gpGraphicsMgrPtr = nullptr;

GRGraphicsMgr::GRGraphicsMgr() { VK_LOG("engine", "construct GRGraphicsMgr"); }

GRGraphicsMgr::~GRGraphicsMgr() { VK_LOG("engine", "destroy GRGraphicsMgr"); }

bool GRGraphicsMgr::Init() {
    VK_LOG("engine", "init GRGraphicsMgr");
    return true;
}

void GRGraphicsMgr::Update(float dt) { VK_LOG("passes", "GRGraphicsMgr::Update %.9g", dt); }

void GRGraphicsMgr::Render() { VK_LOG("passes", "GRGraphicsMgr::Render"); }

void GRGraphicsMgr::StopRendering() { VK_LOG("engine", "GRGraphicsMgr::StopRendering"); }
