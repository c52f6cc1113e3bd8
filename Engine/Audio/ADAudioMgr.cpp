// Audio manager life cycle and per-frame pass.
#include "Engine/Audio/ADAudioMgr.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiAudioMgrBuf[sizeof(ADAudioMgr)];
ADAudioMgr* gpAudioMgrPtr = nullptr;

namespace {
bool sbInitFailsForTest = false;
}

ADAudioMgr::ADAudioMgr() { VK_LOG("engine", "construct ADAudioMgr"); }

ADAudioMgr::~ADAudioMgr() { VK_LOG("engine", "destroy ADAudioMgr"); }

bool ADAudioMgr::Init() {
    VK_LOG("engine", "init ADAudioMgr");
    return !sbInitFailsForTest;
}

void ADAudioMgr::Update(float measuredTime) { VK_LOG("passes", "ADAudioMgr::Update %.9g", measuredTime); }

void ADAudioMgr::Terminate() { VK_LOG("engine", "ADAudioMgr::Terminate"); }

void ADAudioMgr::SetInitFailsForTest(bool fails) { sbInitFailsForTest = fails; }
