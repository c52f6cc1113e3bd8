// Play events of a loaded sound pointed at sample resources made in memory.
#include "Tools/Lib/soundbank/PlayEventSamples.h"

#include <cstring>

namespace soundbank {

// Walks def's tracks and events in order and gives the k-th play event the k-th list. Other kinds
// use up no list, and play events past the last list stay as loaded.
bool PlayEventSamples::Load(RZAudioSound& sound, const Sound& def, const std::vector<std::vector<RZAudioSample*>>& perEvent) {
    if (!LoadSound(sound, def)) return false;
    sound.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_Loaded2);
    size_t k = 0;
    for (uint32_t t = 0; t < sound.GetTrackCount() && t < def.tracks.size(); ++t) {
        AudioTrackData& tr = sound.GetTrack(t);
        // The loop below writes up to def's count, so pEvents must have room for that many.
        tr.uiEventCount = uint32_t(def.tracks[t].events.size());
        for (uint32_t i = 0; i < tr.uiEventCount; ++i) {
            const Event& d = def.tracks[t].events[i];
            AudioEventData& e = tr.pEvents[i];
            if (d.kind != 1 || k >= perEvent.size()) continue;
            const std::vector<RZAudioSample*>& list = perEvent[k++];
            e.uiKind = AudioEventData::kPlay;
            // Fills words 1 to 8; the 0 lands in word 3 and is replaced by the integer repeat
            // count below.
            const float words[] = {d.start, d.delay, 0, d.interval, d.volMin, d.volMax, d.pitchMin, d.pitchMax};
            std::memcpy(&e.auiData[1], words, sizeof(words));
            e.auiData[0] = d.flags;
            e.auiData[3] = d.repeat;
            e.auiData[9] = d.loops;
            std::memcpy(&e.auiData[11], &d.silenceChance, 4);
            std::memcpy(&e.auiData[12], &d.silenceDuration, 4);
            mSlots.push_back(std::make_unique<SamplePtr[]>(list.size()));
            mWeights.push_back(std::make_unique<float[]>(list.size()));
            // The arrays stay in place when the outer vectors grow, so earlier events keep valid
            // pointers.
            e.pSamples = mSlots.back().get();
            e.pfWeights = mWeights.back().get();
            for (size_t j = 0; j < list.size(); ++j) {
                e.pSamples[j] = SPOf(list[j]);
                e.pfWeights[j] = 1.0f / float(list.size());
            }
            e.auiData[10] = uint32_t(list.size());
            mPatched.push_back(&e);
        }
    }
    return true;
}

void PlayEventSamples::Release() {
    // Writes into the sound's events, so Release must run while the sound still exists.
    for (AudioEventData* e : mPatched) e->auiData[10] = 0;
    mPatched.clear();
}

}  // namespace soundbank
