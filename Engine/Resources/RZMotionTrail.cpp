// Motion-trail resources: the body record and what is derived from it.
#include "Engine/Resources/RZMotionTrail.h"

#include <cmath>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Loads ribbon definitions and derives key deltas, ordered key times, bounded lengths and a point
// count from the record. Load reads the bytes and looks up the texture first, then replaces the
// values and calls the load hook under the lock, so a reader holding it sees the old definition or
// the new one, not a mixture. Texture counts are released after the lock is left.
BU_POOLED_CLASS_DEFINE(RZMotionTrail, 16);
BUCriticalSection RZMotionTrail::sDefinitionsCritical;

RZMotionTrail::~RZMotionTrail() { Unload(); }

void RZMotionTrail::StaticInit() {
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(8, 4);
}

uint32_t RZMotionTrail::ComputePointCount(float duration, float rate, uint32_t subdivisions) {
    float samples = duration * rate;
    if (!(samples >= 0.0f)) samples = 0.0f;  // negative or NaN
    // The cap also catches infinity, whose conversion to an integer below would be undefined.
    if (samples > float(kMaxPoints)) samples = float(kMaxPoints);
    // Duration 0.5, rate 30 and 3 subdivisions give (3 + 1) * (15 + 1) = 64 points. The 64-bit
    // product cannot overflow, as samples is at most 1024.
    const uint64_t count = (uint64_t(subdivisions) + 1) * (uint64_t(std::floor(samples)) + 1);
    return count > kMaxPoints ? kMaxPoints : uint32_t(count);
}

void (*RZMotionTrail::spfnLoaded)(ResourceHandle, uint32_t, bool) = nullptr;

bool RZMotionTrail::Load(LDChunk& chunk, BUStream& stream) {
    if (chunk.IsClosed()) return false;
    const bool v4 = chunk.GetVersion() == 4;
    const uint32_t need = v4 ? kRecordSizeV4 : kRecordSize;
    uint8_t b[kRecordSize];
    if (chunk.GetSize() < need || stream.Read(b, need) != need || stream.Fail()) {
        VK_LOG("resource", "motion trail %08X: body shorter than %u bytes", GetCRC(), need);
        return false;
    }
    // The record is read and its texture looked up first; the values change in one step.
    const uint32_t texCRC = RZReadLE32(b + 4);
    RZResource* texture = texCRC != 0 && texCRC != 0xFFFFFFFFu && gpResourceMgrPtr
                              ? gpResourceMgrPtr->GetResourceByCRC(kRes_Texture, texCRC)
                              : nullptr;
    sDefinitionsCritical.Enter();
    for (uint32_t p = 0; p < kProperties; ++p) {
        for (uint32_t k = 0; k < kKeys; ++k) {
            // Keys are 16 bytes each, grouped by property from byte 32: property 1, key 2 lies at
            // 32 + (4 + 2) * 16 = 128.
            const uint8_t* q = b + 32 + (p * kKeys + k) * 16;
            maKeys[p][k] = BUVector4(RZReadLEF32(q), RZReadLEF32(q + 4), RZReadLEF32(q + 8), RZReadLEF32(q + 12));
        }
        for (uint32_t k = 0; k + 1 < kKeys; ++k) maDeltas[p][k] = maKeys[p][k + 1] - maKeys[p][k];
    }
    mfDuration = RZReadLEF32(b + 8);
    float prev = 0.0f;
    for (uint32_t i = 0; i < 3; ++i) {
        float t = RZReadLEF32(b + 20 + 4 * i);
        // Keeps the times from decreasing, and the negated test replaces NaN too: 0.2, 0.1, 0.5
        // becomes 0.2, 0.2, 0.5.
        if (!(t >= prev)) t = prev;
        mafKeyTimes[i] = t;
        prev = t;
    }
    muiFlags = RZReadLE32(b);
    RZResource* oldTexture = mpTexture;
    mpTexture = texture;
    mfSampleRate = float(RZReadLE32(b + 12));
    muiSubdivisions = RZReadLE32(b + 16);
    for (uint32_t i = 0; i < 4; ++i) mafValues[i] = RZReadLEF32(b + 288 + 4 * i);
    // A version 4 record ends at byte 304, before both lengths, so constants replace them. The
    // full length is set first because it bounds the minimum.
    mfFullLength = v4 ? 3.0f : RZReadLEF32(b + 308);
    float minLength = v4 ? 2.0f : RZReadLEF32(b + 304);
    if (!(minLength >= 0.0f)) minLength = 0.0f;
    if (minLength > mfFullLength) minLength = mfFullLength;
    mfMinLength = minLength;
    const uint32_t count = ComputePointCount(mfDuration, mfSampleRate, muiSubdivisions);
    // Compared before the new count is stored. A first load compares with 0 and reports a change,
    // since a count is at least 1.
    mbPointCountChanged = count != muiPointCount;
    muiPointCount = count;
    VK_LOG("resource", "motion trail %08X: %u points (duration %g, rate %g, subdivisions %u)%s", GetCRC(), count,
           double(mfDuration), double(mfSampleRate), muiSubdivisions, mbPointCountChanged ? ", changed" : "");
    if (spfnLoaded) spfnLoaded(GetHandle(), count, mbPointCountChanged);
    sDefinitionsCritical.Leave();
    // A texture bound by a recording still in flight stays alive through the delayed deletion.
    if (oldTexture) oldTexture->Release();
    return true;
}

void RZMotionTrail::Unload() {
    sDefinitionsCritical.Enter();
    // Clearing the field under the lock means a second call, such as the destructor's, finds null
    // and releases nothing.
    RZResource* texture = mpTexture;
    mpTexture = nullptr;
    sDefinitionsCritical.Leave();
    if (texture) texture->Release();
}
