// The 3150 hero's shield rules.
#include "GameAssets/GameLogic/Base3150/Objects/VK3150Shield.h"

#include <cmath>
#include <cstring>


namespace shield3150 {

// Pure rules that keep no state, so the order of calls is the caller's duty. FillRatio has to be
// taken before the manager absorbs anything, AbsorbAmount gives the request, and Judge then weighs
// that earlier ratio against what was left over, using ReducedCount for a partly charged shield.
// ImpactEmitterCRC and ReadBreakTimeScale stand apart from this path and depend on their arguments
// alone.
uint32_t AbsorbAmount(uint32_t effect, int32_t count) {
    if (effect == kEffect_Drain) return kDrainAmount;
    return count > 0 ? uint32_t(count) : 0u;
}

float FillRatio(uint32_t current, uint32_t maximum) {
    if (maximum == 0) return 0.0f;
    return float(current) / float(maximum);
}

uint32_t ReducedCount(float ratio, uint32_t remainder) {
    // In single precision, as the hero's figures are: (1 - 0.3) x 20 gives 14.
    const float v = (1.0f - ratio) * float(remainder);
    // Converting NaN or a negative float to unsigned is undefined, so both leave here; a ratio
    // above 1 ends here too.
    if (!std::isfinite(v) || v <= 0.0f) return 0;
    // The literal rounds to 2147483648 in single precision; the cap keeps Judge's cast to int32_t
    // positive.
    if (v >= 2147483647.0f) return 2147483647u;
    return uint32_t(v);
}

Verdict Judge(float ratio, uint32_t effect, int32_t count, uint32_t remainder) {
    Verdict v;
    v.iCount = count;
    if (effect == kEffect_Drain) return v;
    // Tested before the ratio, so a partly charged shield that absorbed everything still blocks.
    if (remainder == 0) {
        v.bBlocked = true;
        v.bCountChanged = count != 0;
        v.iCount = 0;
        return v;
    }
    if (ratio < 1.0f) {
        // Ratio 0.25 with remainder 20 gives 15, so a count of 30 is reported as changed.
        v.iCount = int32_t(ReducedCount(ratio, remainder));
        v.bCountChanged = v.iCount != count;
        return v;
    }
    v.bBlocked = true;  // a full shield takes the whole hit
    return v;
}

uint32_t ImpactEmitterCRC(int32_t count) {
    if (count < 250) return 0x278BFDBDu;
    if (count < 400) return 0x65505D32u;
    return 0x29A55F5Eu;
}

BreakTimeScale ReadBreakTimeScale(const void* block, size_t size, uint32_t offset) {
    BreakTimeScale r;
    if (block != nullptr && size >= size_t(offset) + kBreakRecordSize) {
        const uint8_t* p = static_cast<const uint8_t*>(block) + offset;
        float f[4];
        std::memcpy(f, p, sizeof f);
        const float defaults[4] = {r.fScale, r.fBlendIn, r.fDuration, r.fBlendOut};
        for (int i = 0; i < 4; ++i) {
            if (!std::isfinite(f[i])) f[i] = defaults[i];
        }
        r.fScale = f[0], r.fBlendIn = f[1], r.fDuration = f[2], r.fBlendOut = f[3];
        std::memcpy(&r.uiMode, p + 16, 4);
        std::memcpy(&r.fAudioFactor, p + 20, 4);
        if (!std::isfinite(r.fAudioFactor)) r.fAudioFactor = 1.0f;
    }
    r.fScale = std::fmax(r.fScale, 0.0001f);
    r.fBlendIn = std::fmax(r.fBlendIn, 0.000001f);
    r.fDuration = std::fmax(r.fDuration, 0.000001f);
    r.fBlendOut = std::fmax(r.fBlendOut, 0.000001f);
    r.uiFlags = 0x20;
    // Mode 1 at scale 0.5 gives 0x28; an audio factor of 2 makes it 0x2E.
    if (r.uiMode == 1 && r.fScale < 1.0f) r.uiFlags |= 0x8;
    if (r.fAudioFactor != 1.0f) r.uiFlags |= 0x6;
    r.fAudioScale = std::fmax(r.fAudioFactor * r.fScale, 0.0001f);
    return r;
}

}  // namespace shield3150
