// Resource manager life cycle.
#include "Engine/Resources/RZResourceMgr.h"

#include "Platform/Os/Log.h"

// Provides aligned static storage and a published pointer for the resource manager, whose Init
// starts the worker threads through StartThreads and whose Terminate removes the references of
// packages that still have a record.
alignas(16) unsigned char guiResourceMgrBuf[sizeof(RZResourceMgr)];
RZResourceMgr* gpResourceMgrPtr = nullptr;

namespace {
bool sbInitFailsForTest = false;
}

RZResourceMgr::RZResourceMgr() { VK_LOG("engine", "construct RZResourceMgr"); }

RZResourceMgr::~RZResourceMgr() { VK_LOG("engine", "destroy RZResourceMgr"); }

bool RZResourceMgr::Init() {
    VK_LOG("engine", "init RZResourceMgr");
    // Returns before StartThreads, so a forced failure creates no threads.
    if (sbInitFailsForTest) return false;
    return StartThreads();
}

void RZResourceMgr::Terminate() {
    VK_LOG("engine", "RZResourceMgr::Terminate");
    for (uint32_t p = 0; p < kMaxPackages; ++p) {
        if (pPackages[p]) RemovePackageRef(p);
    }
}

void RZResourceMgr::SetInitFailsForTest(bool fails) { sbInitFailsForTest = fails; }
