// Play events of a loaded sound pointed at sample resources made in memory (tests and demos make
// their samples instead of loading them by name).
#pragma once

#include <memory>
#include <vector>

#include "Engine/Audio/ADVoice.h"
#include "Engine/Audio/RZAudioSample.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace soundbank {

class PlayEventSamples {
public:
    PlayEventSamples() = default;
    // Gives the sound's events their sample counts back (0): the samples stay the caller's.
    ~PlayEventSamples() { Release(); }
    PlayEventSamples(const PlayEventSamples&) = delete;
    PlayEventSamples& operator=(const PlayEventSamples&) = delete;

    // Loads def into sound (marked loaded) and writes each play event again from def with the
    // next list of perEvent (the loader drops what it could not resolve by name, chain marks
    // included). False when the sound is refused.
    bool Load(RZAudioSound& sound, const Sound& def, const std::vector<std::vector<RZAudioSample*>>& perEvent);
    void Release();

private:
    std::vector<AudioEventData*> mPatched;
    std::vector<std::unique_ptr<SamplePtr[]>> mSlots;
    std::vector<std::unique_ptr<float[]>> mWeights;
};

}  // namespace soundbank
