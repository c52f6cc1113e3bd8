// The per-track data of a playing cue: track states, scheduled event nodes, curve (RPC) entries
// and envelopes. A cue holds all of it in one allocation (the track block); the most common
// shape, one track with one event and no curve, comes from a pool of fixed-size chunks.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Audio/RZAudioSound.h"

class ADVoice;
struct AudioRPCCurveData;

// One scheduled event of a track: due time in cue time, times fired, next node due.
struct ADTrackEvent {
    const AudioEventData* pEvent = nullptr;
    float fDue = 0.0f;
    uint32_t uiFired = 0;
    ADTrackEvent* pNext = nullptr;
};

// The running state of one track.
struct ADVoiceState {
    static constexpr uint16_t kFlag_Chain = 0x1;
    static constexpr uint16_t kFlag_HeapPlaylist = 0x2;
    static constexpr uint32_t kLocalPlaylist = 4;
    uint16_t uiFlags = 0;       // bits 2-15: playlist length
    uint8_t uiChainParts = 0;   // bit 0 intro, bit 1 loop, bit 2 outro
    uint8_t uiChainStep = 0;    // 0 before the loop, 1 looping, 2 ending
    uint8_t uiFadeDest = 0;     // ADFadeDest_e, 0 none
    float fFadeStart = 0.0f, fFadeEnd = 0.0f;
    float fFadeVolume = 1.0f;
    uint32_t uiPlaylistPos = 0;
    ADTrackEvent* pPending = nullptr;
    const AudioEventData* pLastPlay = nullptr;
    SamplePtr* pPlaylist = nullptr;
    SamplePtr aLocal[kLocalPlaylist];

    uint32_t GetPlaylistLength() const { return uiFlags >> 2; }
    void SetPlaylistLength(uint32_t n) { uiFlags = uint16_t((uiFlags & 3u) | (n << 2)); }
};

// A game-variable-driven curve of the cue's sound: its input variable, value and output.
struct ADRPC {
    uint32_t uiVariable = 0;
    float fValue = 0.0f;
    float fOutput = 0.0f;
    uint32_t uiSegment = 0;
    uint32_t hResource = 0xFFFFFFFFu;
    const AudioRPCCurveData* pCurve = nullptr;
    ADRPC* pNext = nullptr;
};

// A volume or pitch envelope of a track event, driving one voice.
struct ADFadeEvent {
    uint8_t uiActive = 0;
    ADVoice* pVoice = nullptr;
    float fStart = 0.0f, fEnd = 0.0f;
    uint32_t uiKeyCount = 0, uiKeyIndex = 0;
    const float* pfTimes = nullptr;
    const float* pfValues = nullptr;
};

// The pooled track block of a cue with one track, one event and no curve.
struct SimpleCueTrackMemoryChunk {
    BU_POOLED_CLASS(SimpleCueTrackMemoryChunk, 8)

public:
    ADVoiceState state;
    ADTrackEvent event;
    // Makes the pool's first chunk (128 slots, growing by 32) when it has none.
    static void StaticInit();
};

// Curve output to volume factor: 2^(v/10) above -100, else 0.
float ADRPCVolumeFactor(float output);
