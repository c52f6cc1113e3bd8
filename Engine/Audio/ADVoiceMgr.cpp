// Voice manager life cycle.
#include "Engine/Audio/ADVoiceMgr.h"

#include "Engine/Audio/ADAudioMgr.h"
#include "Platform/Os/Log.h"
#include "Platform/Sound/Sound.h"

alignas(16) unsigned char guiVoiceMgrBuf[sizeof(ADVoiceMgr)];
ADVoiceMgr* gpVoiceMgrPtr = nullptr;

ADVoiceMgr::ADVoiceMgr() { VK_LOG("engine", "construct ADVoiceMgr"); }

ADVoiceMgr::~ADVoiceMgr() { VK_LOG("engine", "destroy ADVoiceMgr"); }

void ADVoiceMgr::Update(float) { platform::SoundUpdate(); }

// The audio manager's voice step.
void ADAudioMgr::UpdateVoices(float dt) {
    if (gpVoiceMgrPtr) gpVoiceMgrPtr->Update(dt);
}
