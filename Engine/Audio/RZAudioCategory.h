// RZAudioCategory: an audio category (resource type 15): data, API and ducking volumes and an
// API pitch combined up a tree of categories, an instance limit over the cues of its subtree,
// and ducking by the voices of its ducker categories.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Resources/RZResource.h"

class ADCue;

enum CategoryReplaces_e : uint32_t {
    kCategoryReplace_LowestPriority = 0,
    kCategoryReplace_LowestVolume = 1,
    kCategoryReplace_Oldest = 2,
    kCategoryReplace_None = 3
};

class RZAudioCategory : public RZResource {
    BU_POOLED_CLASS(RZAudioCategory, 8)

public:
    // Run-time flags (in the flags word of the chunk).
    static constexpr uint32_t kFlag_Ducks = 0x10000;
    static constexpr uint32_t kFlag_Registered = 0x20000;
    static constexpr uint32_t kFlag_DuckingVoicePlaying = 0x40000;
    static constexpr uint32_t kMaxDuckers = 1024;
    enum DuckingStates_e : uint8_t { kDuck_Idle = 0, kDuck_Attacking = 1, kDuck_Releasing = 2, kDuck_Ducked = 3 };

    struct Volumes {
        uint16_t uiCombinedCount = 0xFFFF;  // cached sum of the counters up the tree
        uint16_t uiCounter = 0;
        float fDataVolume = 1.0f;
        float fTotalDataVolume = 1.0f;
        float fAPIVolume = 1.0f;
        float fTotalAPIVolume = 1.0f;
        float fDuckingVolume = 1.0f;
        float fTotalDuckingVolume = 1.0f;
    };
    struct Pitches {
        uint16_t uiCombinedCount = 0xFFFF;
        uint16_t uiCounter = 0;
        float fAPIPitch = 0.0f;
        float fTotalAPIPitch = 0.0f;
    };

    explicit RZAudioCategory(uint32_t crc) : RZResource(kRes_AudioCategory, crc) {}
    ~RZAudioCategory() override;
    static void StaticInit();

    // Version 3: the first six fields; below 5: packed flags; refused ("audio" line) when the
    // body is shorter than its form or its ducker list.
    bool Load(LDChunk& chunk, BUStream& stream) override;
    bool Load(LDChunk& chunk, BUStream& stream, bool reload);
    // Reads a body from bytes (tests, tools).
    bool LoadBytes(const uint8_t* data, uint32_t size, uint32_t version);
    void Unload() override;
    void PostLoadPackage() override {
        UpdateResVolumes(false);
        PostLoad();
    }
    // Wires the parent and the duckers (once per load).
    void PostLoad();
    void UpdateResVolumes(bool children);

    const Volumes& GetVolumes();
    const Pitches& GetPitches();
    float GetTotalResVolume() const;
    float GetTotalAPIVolume() const;
    float GetTotalDuckingVolume() const;
    float GetTotalAPIPitch() const;
    uint16_t GetVolTotalDirtyCount() const;
    uint16_t GetPitchTotalDirtyCount() const;
    void SetAPIVolume(float v) {
        mVolumes.fAPIVolume = v;
        ++mVolumes.uiCounter;
    }
    void SetAPIPitch(float p) {
        mPitches.fAPIPitch = p;
        ++mPitches.uiCounter;
    }

    // Instances (the category and its ancestors count them).
    void AddInstance(ADCue* cue);
    int RemoveInstance(ADCue* cue);
    void IncrementInstanceCount();
    void DecrementInstanceCount();
    uint32_t GetInstanceCount() const { return muiInstanceCount; }
    ADCue* SelectReplaceCue(ADCue* newCue);
    void FindBestReplaceCue(CategoryReplaces_e rule, ADCue* newCue, ADCue** best);

    // Ducking. True when this category or one of its parents ducks other categories.
    bool MayDuckACategory() const { return (muiFlags & kFlag_Ducks) || (mpParent && mpParent->MayDuckACategory()); }
    void SetDuckingVoicePlaying(bool playing);
    void UpdateDuckedState(float dt);
    uint8_t GetDuckingState() const { return muiDuckState; }
    float GetDuckingTimer() const { return mfDuckTimer; }

    uint32_t GetCategoryFlags() const { return muiFlags; }
    void ClearCategoryFlags(uint32_t f) { muiFlags &= ~f; }
    // Tests: run-time flags by hand (a ducker is otherwise marked by the category it ducks).
    void AddCategoryFlagsForTest(uint32_t f) { muiFlags |= f; }
    uint32_t GetMaxInstances() const { return muiMaxInstances; }
    float GetFadeIn() const { return mfFadeIn; }
    float GetFadeOut() const { return mfFadeOut; }
    float GetDataVolume() const { return mfVolume; }
    uint32_t GetParentCRC() const { return muiParentCRC; }
    float GetDuckedVolume() const { return mfDuckedVolume; }
    float GetAttackTime() const { return mfAttack; }
    float GetReleaseTime() const { return mfRelease; }
    const std::vector<uint32_t>& GetDuckerCRCs() const { return mDuckerCRCs; }
    const std::vector<RZAudioCategory*>& GetDuckers() const { return mDuckers; }
    RZAudioCategory* GetParent() const { return mpParent; }
    RZAudioCategory* GetFirstChild() const { return mpFirstChild; }
    RZAudioCategory* GetNextSibling() const { return mpNextSibling; }
    // Tests and tools: link a parent by hand (takes a reference) or a ducker (no reference).
    void SetParentForTest(RZAudioCategory* parent);
    void AddDuckerForTest(RZAudioCategory* ducker) { mDuckers.push_back(ducker); }

private:
    bool ReadBody(const uint8_t* p, uint32_t size, uint32_t version, uint64_t at);
    void LinkParent(RZAudioCategory* parent);

    RZAudioCategory* mpParent = nullptr;
    RZAudioCategory* mpFirstChild = nullptr;
    RZAudioCategory* mpPrevSibling = nullptr;
    RZAudioCategory* mpNextSibling = nullptr;
    std::vector<uint32_t> mDuckerCRCs;
    std::vector<RZAudioCategory*> mDuckers;
    bool mbDuckersReferenced = false;
    Volumes mVolumes;
    float mfDuckTimer = 0.0f;
    uint8_t muiDuckState = kDuck_Idle;
    Pitches mPitches;
    uint32_t muiFlags = 0;
    uint32_t muiMaxInstances = 0;
    float mfVolume = 1.0f;
    float mfFadeIn = 0.0f;
    float mfFadeOut = 0.0f;
    uint32_t muiParentCRC = 0xFFFFFFFFu;
    float mfDuckedVolume = 0.0f;
    float mfRelease = 0.0f;
    float mfAttack = 0.0f;
    ADCue* mpNewest = nullptr;
    ADCue* mpOldest = nullptr;
    uint32_t muiInstanceCount = 0;
};
