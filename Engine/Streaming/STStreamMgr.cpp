// Stream manager construction, start-up and shutdown.
#include "Engine/Streaming/STStreamMgr.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiStreamMgrBuf[sizeof(STStreamMgr)];
STStreamMgr* gpStreamMgrPtr = nullptr;

namespace {
bool sbInitFailsForTest = false;
}

STStreamMgr::STStreamMgr() { VK_LOG("engine", "construct STStreamMgr"); }

STStreamMgr::~STStreamMgr() { VK_LOG("engine", "destroy STStreamMgr"); }

bool STStreamMgr::Init() {
    VK_LOG("engine", "init STStreamMgr");
    if (sbInitFailsForTest) return false;
    return STStreamMgrImp::Init();
}

void STStreamMgr::Quit() { VK_LOG("engine", "STStreamMgr::Quit"); }

void STStreamMgr::SetInitFailsForTest(bool fails) { sbInitFailsForTest = fails; }
