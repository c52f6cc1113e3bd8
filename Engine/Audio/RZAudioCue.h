// RZAudioCue: an audio cue resource (type 12): a weighted list of sounds with the rule that picks
// the next one, a default distance curve, 3D and panning settings, and the instance limits with
// the list of the cues playing it.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Resources/RZResource.h"

class ADCue;
class RZAudioRPC;
class RZAudioSound;

class RZAudioCue : public RZResource {
    BU_POOLED_CLASS(RZAudioCue, 64)

public:
    static constexpr uint32_t kMaxSounds = 4096;
    static constexpr uint32_t kFlag_2DPanning = 0x20000;
    static constexpr uint32_t kFlag_NotifyPlayEvents = 0x80000000u;
    enum Selection_e : uint32_t { kSelect_Weighted = 0, kSelect_Sequential = 1, kSelect_Shuffled = 2, kSelect_NoRepeat = 3 };
    // Source of r in [0, 1) for the weighted choice and of the shuffle indices (the engine's
    // seedable sound sequence by default: BURandAudio() x 2^-31 and BURandAudio()).
    using RandomFn = int32_t (*)();

    explicit RZAudioCue(uint32_t crc) : RZResource(kRes_AudioCue, crc) {}
    ~RZAudioCue() override { Unload(); }
    static void StaticInit();

    // Reads the payload (per-owner fields from version 6); sounds that do not resolve to a
    // loaded sound are dropped with their weights; builds the playlist; resolves the curve.
    // Refused ("audio" line) when the body is shorter than its counts say.
    bool Load(LDChunk& chunk, BUStream& stream) override;
    bool LoadBytes(const uint8_t* data, uint32_t size, uint32_t version);
    void Unload() override;
    bool IsSpecificSubResourcesLoaded(bool deep) override;
    // The cue holds its sounds by pointer rather than in its reference array: a request for its
    // data marks the cue and its sounds whole and requests their samples; the unload gives the
    // samples back (each request is matched by one unload).
    void RequestSpecificSubResourcesLoad(RZResDiscardablePriority_e priority) override;
    void RequestSpecificSubResourcesUnload() override;

    // Picks the next sound (a reference is taken on it), or null.
    RZAudioSound* GetNextSound();
    void RecreatePlaylist();
    int IsEmpty() const;
    bool AreAllSamplesLoaded();
    bool HasStreaming() const;
    bool IsSound3D() const { return ((muiFlags >> 9) & 0x3) == 1; }
    bool IsUsing2DPanning() const { return (muiFlags & kFlag_2DPanning) != 0; }

    void AddInstance(ADCue* cue);
    int RemoveInstance(ADCue* cue);
    ADCue* SelectReplaceCue(ADCue* newCue);
    uint32_t GetInstanceCount() const { return muiInstanceCount; }

    uint32_t GetFlags() const { return muiFlags; }
    uint32_t GetSelection() const { return (muiFlags >> 7) & 0x3; }
    uint32_t GetMaxInstances() const { return muiMaxInstances; }
    uint32_t GetMaxInstancesPerOwner() const { return muiMaxPerOwner; }
    float GetDopplerFactor() const { return mfDoppler; }
    float GetReplaceFadeIn() const { return mfFadeIn; }
    float GetReplaceFadeOut() const { return mfFadeOut; }
    // Tests: the limit fields by hand.
    void SetLimitsForTest(uint32_t flags, uint32_t maxInstances, uint32_t maxPerOwner, float fadeIn, float fadeOut) {
        muiFlags = flags;
        muiMaxInstances = maxInstances;
        muiMaxPerOwner = maxPerOwner;
        mfFadeIn = fadeIn;
        mfFadeOut = fadeOut;
    }
    uint32_t GetSoundCount() const { return uint32_t(mSounds.size()); }
    RZAudioSound* GetSound(uint32_t i) const { return mSounds[i]; }
    float GetWeight(uint32_t i) const { return mWeights[i]; }
    RZAudioRPC* GetDistanceCurve() const { return mpCurve; }
    uint32_t GetDistanceCurveCRC() const { return muiCurveCRC; }
    float GetPanMin() const { return mfPanMin; }
    float GetPanMax() const { return mfPanMax; }

    // Tests: sets the sounds and weights by hand (no references taken; Unload drops them
    // without releasing).
    void SetSoundsForTest(const std::vector<RZAudioSound*>& sounds, const std::vector<float>& weights, uint32_t flags);
    static void SetRandomSource(RandomFn fn);

private:
    bool ReadBody(const uint8_t* p, uint32_t size, uint32_t version, uint64_t at);
    int32_t PickWeighted() const;

    uint32_t muiFlags = 0;
    uint32_t muiMaxInstances = 0;
    float mfDoppler = 0.0f;
    float mfFadeIn = 0.0f;
    float mfFadeOut = 0.0f;
    uint32_t muiMaxPerOwner = 0;
    std::vector<RZAudioSound*> mSounds;
    std::vector<float> mWeights;
    bool mbReferenced = false;
    uint32_t muiCurveCRC = 0;
    RZAudioRPC* mpCurve = nullptr;
    float mfPanMin = 0.0f;
    float mfPanMax = 0.0f;
    ADCue* mpNewest = nullptr;
    ADCue* mpOldest = nullptr;
    uint32_t muiInstanceCount = 0;
    uint32_t muiPlaylistPos = 0;
    std::vector<RZAudioSound*> mPlaylist;
    int32_t miLastPick = -1;
};
