// Distance-to-delay curves and their evaluation.
#include "Engine/KNUpdateFrequencyData.h"

#include <cfloat>
#include <cstdlib>

#include "BaseUtils/Random/BURandom.h"

namespace {

float CurveDelay(const UpdateFrequencyCurve& c, float x) {
    if (x <= c.fNearDistance) return c.fNearDelay;
    if (x >= c.fFarDistance) return c.fFarDelay;
    if (x < c.fMiddleDistance) {
        if (c.fMiddleDistance == 0.0f) return 0.0f;
        return c.fNearDelay + (c.fMiddleDelay - c.fNearDelay) * (x - c.fNearDistance) /
                                  (c.fMiddleDistance - c.fNearDistance);
    }
    if (c.fFarDistance == 0.0f) return 0.0f;
    return c.fMiddleDelay + (c.fFarDelay - c.fMiddleDelay) * (x - c.fMiddleDistance) /
                                (c.fFarDistance - c.fMiddleDistance);
}

void FixCurve(UpdateFrequencyCurve& c) {
    if (c.fMaxDistance <= 0.0f) c.fMaxDistance = FLT_MAX;
    // With near 10, middle 5, far 50 and delays 0 and 2, the middle becomes 30 with delay 1: the
    // curve is then one straight line.
    if (c.fMiddleDistance <= c.fNearDistance) {
        c.fMiddleDistance = (c.fNearDistance + c.fFarDistance) * 0.5f;
        c.fMiddleDelay = (c.fNearDelay + c.fFarDelay) * 0.5f;
    }
}

float DelaySum(const UpdateFrequencyCurve& c) { return c.fNearDelay + c.fMiddleDelay + c.fFarDelay; }

}  // namespace

KNUpdateFrequencyData::KNUpdateFrequencyData() : mfLongestWait(FLT_MAX) {}

void KNUpdateFrequencyData::SetParams(const UpdateFrequencyParams& params) {
    static_cast<UpdateFrequencyParams&>(*this) = params;
    FixCurve(mVisible);
    FixCurve(mHidden);
    mfElapsed = 0.0f;
    muiFlags &= ~uint32_t(kFlag_KeepDelays);
    // The sums come after FixCurve, so a replaced middle delay no longer counts.
    if (DelaySum(mVisible) + DelaySum(mHidden) != 0.0f) {
        muiFlags |= kFlag_DelaysEnabled;
    } else {
        muiFlags &= ~uint32_t(kFlag_DelaysEnabled);
    }
    ComputeDelays(mfLastDistance);
}

void KNUpdateFrequencyData::ComputeDelays(float distance) {
    float first = CurveDelay(mVisible, distance);
    float second = CurveDelay(mHidden, distance);
    // One draw scales both delays, which keeps their ratio as the curves give it.
    float f = 1.0f + float((BURand() % 200) - 100) * 0.001f;
    mfFirstDelay = first * f;
    mfSecondDelay = second * f;
    mfLastDistance = distance;
}
