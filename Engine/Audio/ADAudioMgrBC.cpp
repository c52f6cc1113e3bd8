// Audio manager portable operations.
#include "Engine/Audio/ADAudioMgrBC.h"

#include "Platform/Os/Log.h"

void ADAudioMgrBC::StartStreamingDataLoading() {
    // The "Audio Stream Parsing" thread comes with the audio system.
    VK_LOG("engine", "ADAudioMgrBC::StartStreamingDataLoading");
}
