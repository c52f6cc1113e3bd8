// Voice manager life cycle.
#include "Engine/Audio/ADVoiceMgr.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiVoiceMgrBuf[sizeof(ADVoiceMgr)];
ADVoiceMgr* gpVoiceMgrPtr = nullptr;

ADVoiceMgr::ADVoiceMgr() { VK_LOG("engine", "construct ADVoiceMgr"); }

ADVoiceMgr::~ADVoiceMgr() { VK_LOG("engine", "destroy ADVoiceMgr"); }
