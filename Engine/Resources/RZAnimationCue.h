// RZAnimationCue: the animation cue resource (type 23): a weighted list of animations (key
// frames, trees or procedural kinds) of which a cue picks one each time it plays.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Resources/RZResource.h"

class RZAnimationCue : public RZResource {
    BU_POOLED_CLASS(RZAnimationCue, 16)

public:
    static constexpr uint32_t kMaxEntries = 4096;
    enum EntryKinds_e : uint32_t { kKind_KeyFrames = 1, kKind_Tree = 2, kKind_Procedural = 3 };
    struct Entry {
        uint32_t uiCRC = 0;
        uint32_t uiKind = 0;
        float fWeight = 0.0f;
        uint32_t uiFlags = 0;  // bit 0: skipped when its CRC equals the caller's key
    };
    // Source of the random draw (the engine's generator by default; tests inject their own).
    // Answers a value in [0, 100).
    using RandomFn = uint32_t (*)();

    explicit RZAnimationCue(uint32_t crc) : RZResource(kRes_AnimationCue, crc) {}
    ~RZAnimationCue() override;
    static void StaticInit();

    // u32 entry count, then 16 bytes per entry: the body must hold exactly that; an unknown
    // kind or a weight that is not a finite number is refused ("anim" line).
    bool Load(LDChunk& chunk, BUStream& stream) override;
    void Unload() override;
    void ResolveCRC(uint32_t package) override;
    void UnresolveCRC() override;
    void RequestSpecificSubResourcesLoad(RZResDiscardablePriority_e priority) override;
    void RequestSpecificSubResourcesUnload() override;
    bool IsSpecificSubResourcesLoaded(bool deep) override;

    // The animation to play: the only entry; the entry at index when resolved; else the entry
    // whose weight interval holds r = draw/100 (entries flagged 1 whose CRC is key are passed
    // over); else the first usable entry; -1 when none.
    ResourceHandle AnimationGetRandom(int32_t index, uint32_t key) const;
    // The entry chosen by the same rules, as an index (-1 none).
    int32_t AnimationGetRandomIndex(int32_t index, uint32_t key) const;
    int32_t AnimationGetIndex(ResourceHandle handle) const;
    uint32_t AnimationGetHandles(uint32_t max, ResourceHandle* out) const;

    uint32_t GetEntryCount() const { return uint32_t(mEntries.size()); }
    const Entry& GetEntry(uint32_t i) const { return mEntries[i]; }
    RZResource* GetResolved(uint32_t i) const { return i < mResolved.size() ? mResolved[i] : nullptr; }
    // Tests: set a resolved resource by hand (no reference is taken or dropped).
    void SetResolvedForTest(uint32_t i, RZResource* r) {
        if (i < mResolved.size()) mResolved[i] = r;
    }

    static void SetRandomSource(RandomFn fn);

private:
    std::vector<Entry> mEntries;
    std::vector<RZResource*> mResolved;
};
