// Cutscene manager life cycle.
#include "Engine/Animation/ANCutsceneMgr.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiCutsceneMgrBuf[sizeof(ANCutsceneMgr)];
ANCutsceneMgr* gpCutsceneMgrPtr = nullptr;

ANCutsceneMgr::ANCutsceneMgr() { VK_LOG("engine", "construct ANCutsceneMgr"); }

ANCutsceneMgr::~ANCutsceneMgr() { VK_LOG("engine", "destroy ANCutsceneMgr"); }

void ANCutsceneMgr::StopAll() { VK_LOG("engine", "ANCutsceneMgr::StopAll"); }
