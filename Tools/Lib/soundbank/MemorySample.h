// A sample resource made in memory for tests and demos: the DSP ADPCM of the given samples (one
// channel, or two channels of the same samples), not read from a package.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "Engine/Audio/RZAudioSample.h"

namespace soundbank {

class MemorySample : public RZAudioSample {
public:
    // Holds a reference of its own (the sample outlives the voices playing it); `loaded` marks it
    // loaded with its data present, as a sample of a loaded package.
    MemorySample(uint32_t crc, const std::vector<int16_t>& pcm, uint32_t rate, uint32_t channels = 1,
                 bool loaded = false);
    ~MemorySample() override;
    // Larger than the pooled class: from the heap.
    static void* operator new(size_t n) { return ::operator new(n); }
    static void operator delete(void* p) { ::operator delete(p); }
    // What the mixer plays of a channel: its data decoded.
    std::vector<int16_t> Decoded(uint32_t channel = 0) const;
    // The subtitle the sample carries: a streaming string slot of the audio manager (-1: none)
    // and its subtitle word, as a subtitle sub-chunk would leave them.
    void SetSubtitle(int32_t slot, uint32_t id) {
        miStringSlot = slot;
        muiSubtitleId = id;
    }

private:
    std::vector<uint8_t> maData[2];
};

}  // namespace soundbank
