// Sound-track manager construction.
#include "Engine/Audio/ADSoundTrackMgrBC.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiSoundTrackMgrBuf[sizeof(ADSoundTrackMgrBC)];
ADSoundTrackMgrBC* gpSoundTrackMgrPtr = nullptr;

ADSoundTrackMgrBC::ADSoundTrackMgrBC() { VK_LOG("engine", "construct ADSoundTrackMgrBC"); }
