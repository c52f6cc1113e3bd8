// Logic manager construction and destruction.
#include "Engine/GameLogic/GLLogicMgr.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiLogicMgrBuf[sizeof(GLLogicMgr)];
GLLogicMgr* gpLogicMgrPtr = nullptr;

GLLogicMgr::GLLogicMgr() { VK_LOG("engine", "construct GLLogicMgr"); }

GLLogicMgr::~GLLogicMgr() { VK_LOG("engine", "destroy GLLogicMgr"); }

namespace {
uint32_t suiFileIOErrorHandler = 0xFFFFFFFFu;
}

void GLLogicMgr::SendMessageToObject(uint32_t object, uint32_t msg, const void*) {
    VK_LOG("logic", "message %u to object %08X (no logic instance to take it yet)", msg, object);
}

uint32_t GLLogicMgr::GetFileIOErrorHandler() { return suiFileIOErrorHandler; }

void GLLogicMgr::SetFileIOErrorHandler(uint32_t object) { suiFileIOErrorHandler = object; }
