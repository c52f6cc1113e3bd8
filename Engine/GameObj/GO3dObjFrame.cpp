#include "Engine/GameObj/GO3dObjFrame.h"

#include <cfloat>
#include <cstddef>
#include <vector>

namespace {

GO3dObjFrameContext sContext;
std::vector<uint8_t> sFrameMemory(256 * 1024 + 16);
uint32_t suiFrameUsed = 0;

}  // namespace

GO3dObjFrameContext& GO3dObjGetFrameContext() { return sContext; }

void GO3dObjBeginFrame(const GO3dObjFrameContext& context) {
    sContext = context;
    suiFrameUsed = 0;
}

void GO3dObjSetFrameMemorySize(uint32_t bytes) {
    sFrameMemory.assign(std::size_t(bytes) + 16, 0);
    suiFrameUsed = 0;
}

void* GO3dObjFrameAlloc(uint32_t bytes) {
    uint8_t* base = sFrameMemory.data();
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(base) + 15) & ~uintptr_t(15);
    const std::size_t capacity = sFrameMemory.size() - 16;
    const std::size_t rounded = (std::size_t(bytes) + 15) & ~std::size_t(15);
    if (bytes == 0 || rounded > capacity - suiFrameUsed) return nullptr;
    void* p = reinterpret_cast<void*>(aligned + suiFrameUsed);
    suiFrameUsed += uint32_t(rounded);
    return p;
}

void ShadowLODInfo::Update(const GO3dObjFrameContext& context) {
    if (usLastFrame != uint16_t(context.uiFrameCounter - 1)) {
        usFlags = 0;
        fFade = 0.0f;
        return;
    }
    const float step = context.fRealFrameTime * 2.0f;
    if (usFlags & kFlag_FadingIn) {
        fFade += step;
        if (fFade >= 1.0f) {
            usFlags &= uint16_t(~kFlag_FadingIn);
            fFade = 1.0f;
        }
    } else if (usFlags & kFlag_FadingOut) {
        fFade -= step;
        if (fFade <= 0.0f) {
            usFlags &= uint16_t(~(kFlag_Shown | kFlag_FadingOut));
            fFade = 0.0f;
        }
    }
}

GO3dObjAnimStep GO3dObjDecideAnimUpdate(KNUpdateFrequencyData& u, bool visible, float d, float dt, float loadFactor,
                                        bool forced) {
    GO3dObjAnimStep r{GO3dObjAnimStep_e::kWaiting, 0.0f};
    const bool enabled = (u.muiFlags & KNUpdateFrequencyData::kFlag_DelaysEnabled) != 0;
    const float maxDistance = visible ? u.mVisible.fMaxDistance : u.mHidden.fMaxDistance;
    const float step = visible ? u.mfFirstDelay : u.mfSecondDelay;
    if (maxDistance < d) {
        r.eResult = GO3dObjAnimStep_e::kSkipped;
    } else if (!enabled) {
        u.mfElapsed += dt;
        r.eResult = GO3dObjAnimStep_e::kDue;
    } else {
        if (!(u.muiFlags & KNUpdateFrequencyData::kFlag_KeepDelays) && d < 0.75f * u.mfLastDistance) {
            u.muiFlags &= ~uint32_t(KNUpdateFrequencyData::kFlag_KeepDelays);
            u.ComputeDelays(d);
        }
        u.mfElapsed += dt;
        if (!(u.muiFlags & KNUpdateFrequencyData::kFlag_FirstUpdateDone)) {
            u.muiFlags |= KNUpdateFrequencyData::kFlag_FirstUpdateDone;
            r.eResult = GO3dObjAnimStep_e::kDue;
        } else if (u.mfElapsed >= u.mfLongestWait || u.mfElapsed >= step * loadFactor) {
            r.eResult = GO3dObjAnimStep_e::kDue;
        }
    }
    if (forced) {
        u.mfElapsed = dt;
        r.eResult = GO3dObjAnimStep_e::kDue;
    }
    if (r.eResult == GO3dObjAnimStep_e::kDue) {
        r.fTime = u.mfElapsed;
        u.mfElapsed = 0.0f;
        u.muiFlags &= ~uint32_t(KNUpdateFrequencyData::kFlag_KeepDelays);
        if (enabled) u.ComputeDelays(d);
    }
    return r;
}

GO3dObjSubSteps GO3dObjComputeSubSteps(float a, const float* trailRates, uint32_t trailCount) {
    const float n = a > 1.0f / 30.0f ? a * 30.0f : 1.0f;
    float best = 0.0f;
    bool found = false;
    for (uint32_t i = 0; i < trailCount; ++i) {
        const float f = trailRates[i] / n;
        if (f > best) {
            best = f;
            found = true;
        }
    }
    GO3dObjSubSteps s{1, a};
    if (found) {
        s.uiCount = uint32_t(a * best) + 1;
        s.fStep = a / float(s.uiCount);
    }
    return s;
}
