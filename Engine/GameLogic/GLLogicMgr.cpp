// Logic manager construction and destruction.
#include "Engine/GameLogic/GLLogicMgr.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiLogicMgrBuf[sizeof(GLLogicMgr)];
GLLogicMgr* gpLogicMgrPtr = nullptr;

GLLogicMgr::GLLogicMgr() { VK_LOG("engine", "construct GLLogicMgr"); }

GLLogicMgr::~GLLogicMgr() { VK_LOG("engine", "destroy GLLogicMgr"); }
