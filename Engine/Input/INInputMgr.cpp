// Input manager construction, termination and destruction.
#include "Engine/Input/INInputMgr.h"

#include "Platform/Os/Log.h"

// Reserves aligned raw storage for one input manager and a null pointer to publish it; the member
// functions here only log.
alignas(16) unsigned char guiInputMgrBuf[sizeof(INInputMgr)];
INInputMgr* gpInputMgrPtr = nullptr;

INInputMgr::INInputMgr() { VK_LOG("engine", "construct INInputMgr"); }

INInputMgr::~INInputMgr() { VK_LOG("engine", "destroy INInputMgr"); }

void INInputMgr::Terminate() { VK_LOG("engine", "INInputMgr::Terminate"); }
