/*
 * Encodes 16-bit PCM into DSP ADPCM held in the object's own vectors and points the base class's
 * channel pointers at them, so the bytes live exactly as long as the object. Decoded turns the
 * same bytes back into PCM with the engine's decoder.
 */
#include "Tools/Lib/soundbank/MemorySample.h"

#include "Engine/Audio/ADAdpcm.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace soundbank {

MemorySample::MemorySample(uint32_t crc, const std::vector<int16_t>& pcm, uint32_t rate, uint32_t channels,
                           bool loaded)
    : RZAudioSample(crc) {
    if (channels < 1) channels = 1;
    if (channels > 2) channels = 2;
    for (uint32_t c = 0; c < channels; ++c) {
        maData[c] = EncodeAdpcm(pcm, rate, maHeaders[c]);
        mpData[c] = maData[c].data();
    }
    muiChannels = channels;
    // Both channels encode the same pcm, so the size of the first stands for either.
    muiDataBytes = uint32_t(maData[0].size());
    muiSampleCount = uint32_t(pcm.size());
    muiSampleRate = rate;
    if (loaded) SetFlags(kFlag_Loaded | kFlag_Loaded2 | kFlag_DataPresent);
    Get();
}

// The pointers aim into maData, whose vectors free the bytes, so they are cleared before the base
// destructor runs.
MemorySample::~MemorySample() { mpData[0] = mpData[1] = nullptr; }

std::vector<int16_t> MemorySample::Decoded(uint32_t channel) const {
    std::vector<int16_t> out(muiSampleCount);
    // A channel that was not encoded gives silence of the full length.
    if (channel >= muiChannels) return out;
    int16_t h1 = maHeaders[channel].iHist1, h2 = maHeaders[channel].iHist2;
    ADDecodeDspAdpcm(maData[channel].data(), muiDataBytes, muiSampleCount, maHeaders[channel].aiCoefs, h1, h2,
                     out.data());
    return out;
}

}  // namespace soundbank
