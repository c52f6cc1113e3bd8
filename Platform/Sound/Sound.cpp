// Sound library start-up and master volume.
#include "Platform/Sound/Sound.h"

namespace platform {
namespace {
bool sbInitialized = false;
float sfMasterVolume = 1.0f;
}  // namespace

bool SoundInitialize() {
    sbInitialized = true;
    sfMasterVolume = 1.0f;
    return true;
}

void SoundFinalize() { sbInitialized = false; }

bool SoundIsInitialized() { return sbInitialized; }

void SoundSetMasterVolume(float volume) { sfMasterVolume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume; }

float SoundGetMasterVolume() { return sfMasterVolume; }

}  // namespace platform
