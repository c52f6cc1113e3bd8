// Parameter block manager life cycle.
#include "Engine/GameLogic/GLParamBlockMgr.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiParamBlockMgrBuf[sizeof(GLParamBlockMgr)];
GLParamBlockMgr* gpParamBlockMgrPtr = nullptr;

GLParamBlockMgr::GLParamBlockMgr() { VK_LOG("engine", "construct GLParamBlockMgr"); }

GLParamBlockMgr::~GLParamBlockMgr() { VK_LOG("engine", "destroy GLParamBlockMgr"); }
