// RZAudioSound: an audio sound (resource type 13): category, priority, volume and pitch, and its
// tracks of timed events (play a sample or stream, stop, volume and pitch envelopes, notify),
// with the samples, streams, curves and category they name resolved at load.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Resources/RZResource.h"

class RZAudioCategory;
class RZAudioRPC;

// What a play event plays: 1 a sample resource, 2 a stream record, 3 a multi-stream group (kept
// apart from stream records so that neither is ever read as the other).
struct SamplePtr {
    enum Kinds_e : uint8_t { kNone = 0, kSample = 1, kStream = 2, kMultiStream = 3 };
    uint8_t uiKind = kNone;
    const void* p = nullptr;
};

// One timed event of a track.
struct AudioEventData {
    enum Kinds_e : uint8_t { kPlay = 1, kStop = 2, kVolume = 4, kPitch = 8, kNotify = 16 };
    static constexpr uint32_t kFlag_MultiStream = 0x1000000;
    static constexpr uint32_t kFlag_Streamed = 0x80000000u;
    static constexpr uint32_t kFlag_StopAll = 0x2000000;
    uint8_t uiKind = 0;
    // Flags, start time, random delay, repeat count, repeat interval, then the kind's words.
    uint32_t auiData[13] = {};
    float* pfWeights = nullptr;
    SamplePtr* pSamples = nullptr;
    float* pfTimes = nullptr;
    float* pfValues = nullptr;

    uint32_t GetFlags() const { return auiData[0]; }
    uint32_t GetChainPart() const { return (auiData[0] >> 11) & 0x3; }
    // Play events: sample count; volume and pitch events: point count.
    uint32_t GetSampleCount() const { return auiData[10]; }
    uint32_t GetPointCount() const { return auiData[5]; }
    uint32_t GetMarker() const { return auiData[5]; }
    bool IsStreamed() const { return (auiData[0] & (kFlag_Streamed | kFlag_MultiStream)) != 0; }
    float GetFloat(uint32_t i) const;
};

struct AudioTrackData {
    float fVolume = 1.0f;
    uint32_t uiEventCount = 0;
    float fFadeIn = 0.0f;
    float fFadeOut = 0.0f;
    uint32_t uiFadeCurve = 0;
    AudioEventData* pEvents = nullptr;
    SamplePtr mLastSample;
    uint32_t uiPlaylistPos = 0;
};

class RZAudioSound : public RZResource {
    BU_POOLED_CLASS(RZAudioSound, 128)

public:
    enum AllocKinds_e : uint16_t { kAlloc_General = 0, kAlloc_Simple = 1, kAlloc_Empty = 2 };
    static constexpr uint32_t kFlag_EndChainsAfterSample = 0x1;
    static constexpr uint32_t kFlag_Subtitles = 0x2;
    // The block sizes of the pooled layouts (one track, one event, with and without one sample).
    static constexpr uint32_t kSimpleAllocSize = 116;
    static constexpr uint32_t kEmptyAllocSize = 104;

    explicit RZAudioSound(uint32_t crc) : RZResource(kRes_AudioSound, crc) {}
    ~RZAudioSound() override { Unload(); }
    static void StaticInit();

    // Reads the header, the tracks with their events and the curve list, then cleans the
    // chains up and resolves category, curves and samples. Refused ("audio" line: offset and
    // reason) when a part does not fit in its sub-chunk or the header's totals.
    bool Load(LDChunk& chunk, BUStream& stream) override;
    void Unload() override;
    bool IsSpecificSubResourcesLoaded(bool deep) override { return !deep || AreAllSamplesLoaded(); }
    void RequestSpecificSubResourcesLoad(RZResDiscardablePriority_e priority) override;
    void RequestSpecificSubResourcesUnload() override;
    void UpdateLanguage() override { UpdateActiveLanguage(); }

    bool AreAllSamplesLoaded();
    bool HasStreaming() const;
    bool ContainsSubtitle() const { return (muiFlags & kFlag_Subtitles) != 0; }
    void UpdateActiveLanguage();

    uint32_t GetHeaderVersion() const { return muiHeaderVersion; }
    uint32_t GetCategoryCRC() const { return muiCategoryCRC; }
    RZAudioCategory* GetCategory() const { return mpCategory; }
    // Tests: the category by hand (a reference is taken; Unload releases it).
    void SetCategoryForTest(RZAudioCategory* c);
    float GetVolume() const { return mfVolume; }
    float GetPitch() const { return mfPitch; }
    uint8_t GetPriority() const { return muiPriority; }
    uint8_t GetFlags8() const { return muiFlags; }
    uint32_t GetTrackCount() const { return mpTracks ? muiTrackCount : 0; }
    const AudioTrackData& GetTrack(uint32_t i) const { return mpTracks[i]; }
    AudioTrackData& GetTrack(uint32_t i) { return mpTracks[i]; }
    uint32_t GetCurveCount() const { return muiCurveCount; }
    RZAudioRPC* GetCurve(uint32_t i) const { return mppCurves[i]; }
    uint32_t GetLoadedSampleCount() const { return muiLoadedSamples; }
    AllocKinds_e GetAllocKind() const { return AllocKinds_e(muiAllocKind); }
    // Size of the allocation data in the console's layout (32-byte tracks, 72-byte events,
    // 12 bytes per sample slot, 8 per point).
    uint32_t GetAllocSize() const { return muiAllocSize; }
    uint32_t GetEventCount() const { return muiEventCount; }
    uint32_t GetSampleSlotCount() const { return muiSampleSlots; }
    uint32_t GetPointCount() const { return muiPointCount; }

private:
    bool ReadHeader(LDChunk& chunk, BUStream& stream, const char** why);
    bool LoadTrack(LDChunk& trackChunk, BUStream& stream, AudioTrackData& track, const char** why,
                   uint64_t* at);
    bool LoadAudioEvent(AudioEventData* e, LDChunk& sub, BUStream& stream, const char** why);
    uint8_t* Take(uint64_t bytes);
    void ResolveSamples(AudioEventData& e, const uint32_t* ids);
    void CleanUpChains(AudioTrackData& t);
    void FreeBlock();

    uint32_t muiHeaderVersion = 0;
    uint32_t muiCategoryCRC = 0;
    float mfVolume = 1.0f;
    float mfPitch = 0.0f;
    uint8_t muiPriority = 0;
    uint8_t muiTrackCount = 0;
    uint8_t muiCurveCount = 0;
    uint8_t muiEventCount = 0;
    uint8_t muiSampleSlots = 0;
    uint8_t muiPointCount = 0;
    uint8_t muiFlags = 0;
    uint8_t muiReserved = 0;
    AudioTrackData* mpTracks = nullptr;
    RZAudioCategory* mpCategory = nullptr;
    RZAudioRPC** mppCurves = nullptr;
    uint8_t* mpAllocData = nullptr;
    uint16_t muiLoadedSamples = 0;
    uint16_t muiAllocKind = kAlloc_General;
    uint32_t muiAllocSize = 0;
    uint8_t* mpCursor = nullptr;
    uint8_t* mpBlockEnd = nullptr;
};
