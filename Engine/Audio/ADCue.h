// A playing sound cue as the subtitle code reads it: its handle, its resource and the loop
// count of a track. Stand-in until the sound cues arrive with the audio manager.
#pragma once

#include <cstdint>

#include "Engine/Resources/RZResource.h"

// Identifier of a playing or prepared sound cue; -1 none.
using AudioHandle = uint32_t;
constexpr AudioHandle kInvalidAudioHandle = 0xFFFFFFFFu;

// Main thread.
class ADCue {
public:
    AudioHandle GetHandle() const { return mhHandle; }
    ResourceHandle GetResourceHandle() const { return mhResource; }
    // Loops the cue plays in all for a track argument.
    uint32_t GetTotalLoops(uint32_t track) const { return track < 4 ? mauiLoops[track] : 0; }

    void Set(AudioHandle handle, ResourceHandle resource) {
        mhHandle = handle;
        mhResource = resource;
    }
    void SetTotalLoops(uint32_t track, uint32_t loops) {
        if (track < 4) mauiLoops[track] = loops;
    }

private:
    AudioHandle mhHandle = kInvalidAudioHandle;
    ResourceHandle mhResource = kInvalidResourceHandle;
    uint32_t mauiLoops[4] = {};
};
