// RZAudioSample: an audio sample (resource type 14): DSP ADPCM sound data, mono or stereo, loaded
// into device memory as streamed (discardable) data while something references it, with an
// optional subtitle handed to the audio manager's subtitle slots and an optional extra header.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Audio/ADAdpcm.h"
#include "Engine/Resources/RZResourceDiscardable.h"

// Description of a sample's extra header.
struct CMExtraHeader {
    uint32_t uiSize = 0;          // bytes
    uint32_t uiLeadingArrays = 0;
    uint32_t auiOther[2] = {};
};

// Portable part: subtitle and extra header.
class RZAudioSampleBC : public RZResourceDiscardable {
public:
    static constexpr uint32_t kMaxSubtitleBytes = 8192;
    static constexpr uint32_t kMaxExtraHeader = 1u << 20;

    explicit RZAudioSampleBC(uint32_t crc) : RZResourceDiscardable(kRes_AudioSample, crc) {}
    ~RZAudioSampleBC() override { FreeExtraHeader(); }

    // Subtitle sub-chunk: identifier and text (at most 8,192 bytes, else refused).
    bool LoadSubtitle(LDChunk& chunk, BUStream& stream);
    // Extra header: the size must hold the eight leading words and the four arrays they size.
    bool LoadExtraHeader(const CMExtraHeader& desc, BUStream& stream);
    void FreeExtraHeader();

    uint32_t GetSubtitleId() const { return muiSubtitleId; }
    int32_t GetStreamingStringSlot() const { return miStringSlot; }
    const uint32_t* GetExtraHeader() const { return mpExtraHeader; }
    // The four arrays of the extra header (word offsets into it) and the first array after the
    // leading ones.
    uint32_t GetExtraArrayOffset(uint32_t i) const { return i < 4 ? mauiArrayOffsets[i] : 0; }
    const uint32_t* GetExtraArrays() const { return mpExtraArrays; }

protected:
    uint32_t muiFirst = 0xFFFFFFFFu;
    uint32_t muiSubtitleId = 0;
    int32_t miStringSlot = -1;
    uint32_t* mpExtraHeader = nullptr;
    const uint32_t* mpExtraArrays = nullptr;
    uint32_t mauiArrayOffsets[4] = {};
};

// Platform part: the format, the ADPCM headers and the channel data in device memory.
class RZAudioSampleImp : public RZAudioSampleBC {
public:
    static constexpr uint32_t kFormatBytes = 232;
    explicit RZAudioSampleImp(uint32_t crc) : RZAudioSampleBC(crc) {}
    ~RZAudioSampleImp() override { RZAudioSampleImp::UnloadDiscardableData(); }

    bool Load(LDChunk&, BUStream&) override { return true; }
    void Unload() override {}
    // Optional subtitle sub-chunk, then the sample sub-chunk: format record, two ADPCM headers,
    // extra header, channel data. Refused ("audio" line) when a size passes its sub-chunk.
    bool LoadDiscardableData(LDChunk& chunk, BUStream& stream, uint32_t offset) override;
    void UnloadDiscardableData() override;

    uint32_t GetChannelCount() const { return muiChannels; }
    uint32_t GetDataBytesPerChannel() const { return muiDataBytes; }
    uint32_t GetSampleCount() const { return muiSampleCount; }
    uint32_t GetSampleRate() const { return muiSampleRate; }
    float GetDuration() const { return muiSampleRate ? float(muiSampleCount) / float(muiSampleRate) : 0.0f; }
    const ADDspAdpcmHeader& GetAdpcmHeader(uint32_t ch) const { return maHeaders[ch & 1]; }
    const uint8_t* GetChannelData(uint32_t ch) const { return ch == 0 ? mpData[0] : ch == 1 ? mpData[1] : nullptr; }
    // Bytes allocated per channel (the data size rounded up to 32).
    uint32_t GetAllocatedBytes() const { return (muiDataBytes + 31) & ~31u; }
    // Decodes a channel into 16-bit PCM (sample count samples); false without data.
    bool DecodeChannel(uint32_t ch, int16_t* out) const;

protected:
    CMExtraHeader mExtraDesc;
    uint32_t muiChannels = 0;
    uint32_t muiDataBytes = 0;
    uint32_t muiSampleCount = 0;
    uint32_t muiFurther = 0;
    uint32_t muiSampleRate = 0;
    ADDspAdpcmHeader maHeaders[2];
    uint8_t* mpData[2] = {nullptr, nullptr};
};

class RZAudioSample : public RZAudioSampleImp {
    BU_POOLED_CLASS(RZAudioSample, 128)

public:
    explicit RZAudioSample(uint32_t crc) : RZAudioSampleImp(crc) {}
    static void StaticInit();
};
