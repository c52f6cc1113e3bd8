// RZMotionTrail: the look of a ribbon that follows a moving point of an object.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Containers/BUPool.h"
#include "BaseUtils/Math/BUVector4.h"
#include "Engine/Resources/RZResource.h"

// Resource type 17: duration, sampling, texture, and four properties evolving through four
// key values. Trails built from it keep PointCount points. A definition can be loaded again
// on a loading thread while the main thread updates and draws trails that read it: the new
// values are put in place, and the trails resized, under the definitions' lock, which every
// reader of a definition holds (the trails' update, super-samples, setters and drawing).
class RZMotionTrail : public RZResource {
    BU_POOLED_CLASS(RZMotionTrail, 16)

public:
    static constexpr uint32_t kRecordSize = 312;
    static constexpr uint32_t kRecordSizeV4 = 304;
    static constexpr uint32_t kMaxPoints = 1024;
    static constexpr uint32_t kProperties = 4;
    static constexpr uint32_t kKeys = 4;

    explicit RZMotionTrail(uint32_t crc) : RZResource(kRes_MotionTrail, crc) {}
    ~RZMotionTrail() override;
    // Makes the pool's first chunk (8, then 4 at a time). Main thread, start-up.
    static void StaticInit();

    // Reads the body record (304 bytes for chunk version 4, else 312) and derives the deltas,
    // clamped key times and bounded value, and the point count; the values replace the old
    // ones and the load hook runs under the definitions' lock. False when the chunk is shorter
    // than its record (the definition is unchanged). Loading thread.
    bool Load(LDChunk& chunk, BUStream& stream) override;
    // Releases the texture.
    void Unload() override;
    // The lock under which definitions change and are read while trails use them (recursive;
    // taken before the motion trail manager's own lock). Any thread.
    static BUCriticalSection& DefinitionsLock() { return sDefinitionsCritical; }

    // (subdivisions + 1) x (floor(duration x rate) + 1), at most 1,024; the product is clamped
    // in floating point first, so any duration and rate give a count in [1, 1024].
    static uint32_t ComputePointCount(float duration, float rate, uint32_t subdivisions);
    // Called after every successful Load with the definition's handle, its point count and
    // whether that count changed, so the trails drawn with it resize (set once by the
    // graphics side at start-up; null: nobody to tell). Loading thread, under the
    // definitions' lock.
    static void (*spfnLoaded)(ResourceHandle handle, uint32_t pointCount, bool changed);

    const BUVector4& GetKey(uint32_t property, uint32_t key) const { return maKeys[property][key]; }
    const BUVector4& GetDelta(uint32_t property, uint32_t i) const { return maDeltas[property][i]; }
    float GetDuration() const { return mfDuration; }
    float GetKeyTime(uint32_t i) const { return mafKeyTimes[i]; }
    uint32_t GetFlags() const { return muiFlags; }
    float GetSampleRate() const { return mfSampleRate; }
    uint32_t GetSubdivisions() const { return muiSubdivisions; }
    uint32_t GetPointCount() const { return muiPointCount; }
    // True when the last Load changed the point count (trails must rebuild their arrays).
    bool PointCountChanged() const { return mbPointCountChanged; }
    float GetTexturePeriod() const { return mafValues[0]; }
    float GetFadeOutDistance() const { return mafValues[1]; }
    float GetFadeInDistance() const { return mafValues[2]; }
    void SetFadeDistances(float fadeOut, float fadeIn) {
        mafValues[1] = fadeOut;
        mafValues[2] = fadeIn;
    }
    float GetPauseDistance() const { return mafValues[3]; }
    float GetMinLength() const { return mfMinLength; }
    float GetFullLength() const { return mfFullLength; }
    RZResource* GetTexture() const { return mpTexture; }

private:
    BUVector4 maKeys[kProperties][kKeys];
    BUVector4 maDeltas[kProperties][kKeys - 1];
    float mfDuration = 0.0f;
    float mafKeyTimes[3] = {};
    uint32_t muiFlags = 0;
    float mfSampleRate = 0.0f;
    uint32_t muiSubdivisions = 0;
    uint32_t muiPointCount = 0;
    float mafValues[4] = {};
    float mfMinLength = 0.0f;
    float mfFullLength = 0.0f;
    RZResource* mpTexture = nullptr;
    bool mbPointCountChanged = false;

    static BUCriticalSection sDefinitionsCritical;
};
