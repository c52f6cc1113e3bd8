// CubicHermiteSplineBase: loading keys from curve data and evaluating the curve.
#include "GameAssets/GameLogic/Main/Math/CubicHermiteSplineBase.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameObj/CMChunkBytes.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kHeaderBytes = 12;
constexpr uint32_t kKeyBytes = 20;
// Loop counts from 2^24 on are no longer whole numbers a float tells apart.
constexpr float kMaxLoops = 16777216.0f;

struct CurveKey {
    float fTime;
    float fValue;
    float fInTangent;
    float fOutTangent;
    uint8_t ucKind;
};

// 1 / x for a positive x whose inverse is finite, else 0 (an empty or vanishing span).
float InverseOrZero(float x) {
    const float inverse = x > 0.0f ? 1.0f / x : 0.0f;
    return std::isfinite(inverse) ? inverse : 0.0f;
}

// Key i of a block whose size has been checked.
CurveKey ReadKey(const uint8_t* bytes, uint32_t i) {
    const uint8_t* p = bytes + kHeaderBytes + i * kKeyBytes;
    return CurveKey{CMReadLeF32(p), CMReadLeF32(p + 4), CMReadLeF32(p + 8), CMReadLeF32(p + 12), uint8_t(CMReadLe32(p + 16))};
}

}  // namespace

CubicHermiteSplineBase::CubicHermiteSplineBase(SplineSection* sections, uint32_t capacity)
    : mpSections(sections), muiCapacity(capacity), mfStartTime(FLT_MAX), mfEndTime(-FLT_MAX) {}

uint32_t CubicHermiteSplineBase::ModeOfKind(uint32_t kind) {
    switch (kind & 0xFFu) {
    case 1:
        return kMode_Loop;
    case 2:
        return kMode_Loop | kMode_Offset;
    case 3:
        return kMode_Loop | kMode_PingPong;
    case 4:
        return kMode_Linear;
    default:
        return kMode_Hold;
    }
}

void CubicHermiteSplineBase::Init(ResourceHandle resource) {
    if (gpAPIResource == nullptr) return;
    unsigned size = 0;
    const void* data = gpAPIResource->GetBinaryData(resource, &size);
    if (data == nullptr) return;
    if (!InitFromData(data, size)) VK_LOG("game", "curve resource 0x%X refused", resource);
}

bool CubicHermiteSplineBase::InitFromData(const void* data, uint32_t size) {
    if (data == nullptr) return true;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (size < kHeaderBytes) {
        VK_LOG("game", "curve data of %u bytes: shorter than its header", size);
        return false;
    }
    const uint32_t keyCount = CMReadLe32(bytes);
    if (uint64_t(keyCount) * kKeyBytes > size - kHeaderBytes) {
        VK_LOG("game", "curve data of %u bytes: %u keys run past the block", size, keyCount);
        return false;
    }
    const uint32_t used = keyCount < 2 ? keyCount : (keyCount - 1 < muiCapacity ? keyCount : muiCapacity + 1);
    for (uint32_t i = 1; i < used; ++i) {
        // NaN times fail this test too.
        if (!(ReadKey(bytes, i).fTime >= ReadKey(bytes, i - 1).fTime)) {
            VK_LOG("game", "curve data: key %u's time is before key %u's", i, i - 1);
            return false;
        }
    }
    muiModeBefore = ModeOfKind(CMReadLe32(bytes + 4));
    muiModeAfter = ModeOfKind(CMReadLe32(bytes + 8));
    if (used < 2) return true;

    CurveKey key = ReadKey(bytes, 0);
    mfStartTime = key.fTime;
    mfStartValue = key.fValue;
    mfStartSlope = key.fInTangent;
    for (uint32_t i = 0; i + 1 < used; ++i) {
        const CurveKey next = ReadKey(bytes, i + 1);
        SplineSection& s = mpSections[i];
        s.fStartTime = key.fTime;
        s.fEndTime = next.fTime;
        const float length = next.fTime - key.fTime;
        // Two keys at one time make an empty section: no division by its zero length (nor by a
        // length so small that its inverse overflows).
        s.fInvLength = InverseOrZero(length);
        s.ucKind = key.ucKind;
        const float y0 = key.fValue;
        const float y1 = next.fValue;
        const float m0 = key.fOutTangent;
        const float m1 = next.fInTangent;
        s.fA = y0;
        s.fB = m0;
        s.fC = 3.0f * y1 - 3.0f * y0 - 2.0f * m0 - m1;
        s.fD = 2.0f * y0 - 2.0f * y1 + m0 + m1;
        key = next;
    }
    muiSectionCount = used - 1;
    mfEndTime = key.fTime;
    mfEndValue = key.fValue;
    mfEndSlope = key.fOutTangent;
    mfDuration = mfEndTime - mfStartTime;
    // A curve of zero duration holds its values on each side instead of dividing by zero.
    mfInvDuration = InverseOrZero(mfDuration);
    return true;
}

float CubicHermiteSplineBase::Evaluate(float t) const {
    float offset = 0.0f;
    float local = t;
    if (t <= mfStartTime) {
        if (muiModeBefore == kMode_Hold) return mfStartValue;
        if ((muiModeBefore & kMode_Linear) != 0) return mfStartValue - (mfStartTime - t) * mfStartSlope;
        if ((muiModeBefore & kMode_Loop) != 0) {
            float n = 0.0f;
            MathUtil::ModF((mfEndTime - t) * mfInvDuration, &n);
            // More loops than a float counts (a vanishing duration): the curve holds.
            if (!(std::fabs(n) < kMaxLoops)) return mfStartValue;
            local = t + n * mfDuration;
            if ((muiModeBefore & kMode_Offset) != 0) offset = (mfStartValue - mfEndValue) * n;
            if ((muiModeBefore & kMode_PingPong) != 0 && std::fmod(n, 2.0f) != 0.0f) {
                local = mfEndTime - (local - mfStartTime);
            }
        }
    } else if (t >= mfEndTime) {
        if (muiModeAfter == kMode_Hold) return mfEndValue;
        if ((muiModeAfter & kMode_Linear) != 0) return mfEndValue + (t - mfEndTime) * mfEndSlope;
        if ((muiModeAfter & kMode_Loop) != 0) {
            float n = 0.0f;
            MathUtil::ModF((t - mfStartTime) * mfInvDuration, &n);
            if (!(std::fabs(n) < kMaxLoops)) return mfEndValue;
            local = t - n * mfDuration;
            // Deliberately the end value itself per loop (not end − start, the mirror of the
            // mode before): curves are authored against this accumulation.
            if ((muiModeAfter & kMode_Offset) != 0) offset = mfEndValue * n;
            if ((muiModeAfter & kMode_PingPong) != 0 && std::fmod(n, 2.0f) != 0.0f) {
                local = mfEndTime - (local - mfStartTime);
            }
        }
    }
    for (uint32_t i = 0; i < muiSectionCount; ++i) {
        const SplineSection& s = mpSections[i];
        if (s.fEndTime > local) {
            if (s.ucKind == 0) {
                // Within its section u runs from 0 to 1; a place the loop count could not bring
                // back between the keys (a duration far below the time's precision) takes the
                // nearer end, never an overflowing polynomial.
                const float u = std::clamp((local - s.fStartTime) * s.fInvLength, 0.0f, 1.0f);
                return s.fA + s.fB * u + s.fC * u * u + s.fD * u * u * u + offset;
            }
            if (s.ucKind == 1) return s.fA + offset;
            return offset;
        }
    }
    return mfEndValue;
}
