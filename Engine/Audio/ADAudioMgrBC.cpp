// Audio manager portable operations.
#include "Engine/Audio/ADAudioMgrBC.h"

#include "Platform/Os/Log.h"

void ADAudioMgrBC::StartStreamingDataLoading() {
    // The "Audio Stream Parsing" thread comes with the audio system.
    VK_LOG("engine", "ADAudioMgrBC::StartStreamingDataLoading");
}

uint32_t ADAudioMgrBC::GetStreamingSubStringCount(uint32_t) const { return 0; }

bool ADAudioMgrBC::GetStreamingSubStringTimes(uint32_t, uint32_t, float& start, float& end) const {
    start = end = 0.0f;
    return false;
}
