// Resource manager life cycle.
#include "Engine/Resources/RZResourceMgr.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiResourceMgrBuf[sizeof(RZResourceMgr)];
RZResourceMgr* gpResourceMgrPtr = nullptr;

namespace {
bool sbInitFailsForTest = false;
}

RZResourceMgr::RZResourceMgr() { VK_LOG("engine", "construct RZResourceMgr"); }

RZResourceMgr::~RZResourceMgr() { VK_LOG("engine", "destroy RZResourceMgr"); }

bool RZResourceMgr::Init() {
    // The loader and request threads start here once they exist.
    VK_LOG("engine", "init RZResourceMgr");
    return !sbInitFailsForTest;
}

void RZResourceMgr::Terminate() { VK_LOG("engine", "RZResourceMgr::Terminate"); }

void RZResourceMgr::SetInitFailsForTest(bool fails) { sbInitFailsForTest = fails; }
