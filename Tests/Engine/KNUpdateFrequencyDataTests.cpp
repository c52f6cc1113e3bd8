// Distance-to-delay curves: interpolation, the random spread and parameter fixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>

#include "Engine/KNUpdateFrequencyData.h"

namespace {

// The three distance and delay pairs come in near, middle, far order. Leaving out max gives a
// maximum distance of 0, which stays 0 where a test assigns the curve directly and becomes FLT_MAX
// once it goes through SetParams.
UpdateFrequencyCurve Curve(float nd, float nv, float md, float mv, float fd, float fv, float max = 0.0f) {
    UpdateFrequencyCurve c;
    c.fNearDistance = nd;
    c.fNearDelay = nv;
    c.fMiddleDistance = md;
    c.fMiddleDelay = mv;
    c.fFarDistance = fd;
    c.fFarDelay = fv;
    c.fMaxDistance = max;
    return c;
}

// The random factor lies in [0.900, 1.099].
void ExpectScaled(float got, float base) {
    // Zero times any factor is exactly zero, so no tolerance is allowed here.
    if (base == 0.0f) {
        EXPECT_EQ(got, 0.0f);
        return;
    }
    // The 1e-6 slack covers float rounding at the two limits; a base of 2 accepts about 1.8 to
    // 2.198.
    EXPECT_GE(got, base * 0.9f - 1e-6f);
    EXPECT_LE(got, base * 1.099f + 1e-6f);
}

TEST(KNUpdateFrequencyData, DefaultsMatchTheRecordLayout) {
    KNUpdateFrequencyData d;
    EXPECT_EQ(d.mVisible.uiTag, 0x2D2D0000u);
    EXPECT_EQ(d.mVisible.uiSize, 36u);
    EXPECT_EQ(d.mHidden.fFarDistance, 100.0f);
    EXPECT_EQ(d.mVisible.fNearDelay, 0.0f);
    EXPECT_EQ(d.mfLongestWait, FLT_MAX);
    EXPECT_EQ(d.muiFlags, 0u);
}

TEST(KNUpdateFrequencyData, ComputeDelaysFollowsTheCurves) {
    struct Case {
        const char* name;
        UpdateFrequencyCurve curve;
        float distance;
        float delay;  // before the random factor
    };
    const UpdateFrequencyCurve regular = Curve(10, 1, 20, 2, 40, 4);
    // Interpolation is linear: at 15 it gives 1 + 5/10 * 1 = 1.5, and at 30 it gives 2 + 10/20 * 2
    // = 3. The last two rows expect 0 although plain interpolation at -5 would give 1.5 and 3: a
    // middle or far distance of 0 yields no delay in the segment before it.
    const Case cases[] = {
        {"before near", regular, 5, 1},
        {"at near", regular, 10, 1},
        {"between near and middle", regular, 15, 1.5f},
        {"at middle", regular, 20, 2},
        {"between middle and far", regular, 30, 3},
        {"at far", regular, 40, 4},
        {"beyond far", regular, 1000, 4},
        {"middle distance 0 before it", Curve(-10, 1, 0, 2, 10, 4), -5, 0},
        {"far distance 0 before it", Curve(-20, 1, -10, 2, 0, 4), -5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KNUpdateFrequencyData d;
        // The curves are assigned directly, without SetParams, so that the rows with negative or
        // zero distances reach ComputeDelays unaltered.
        d.mVisible = c.curve;
        d.mHidden = c.curve;
        // Only the delays are doubled, so at each distance the hidden curve is twice the visible
        // one. Doubling is exact in binary floating point, which allows the exact comparison
        // below.
        d.mHidden.fNearDelay *= 2;
        d.mHidden.fMiddleDelay *= 2;
        d.mHidden.fFarDelay *= 2;
        d.ComputeDelays(c.distance);
        ExpectScaled(d.mfFirstDelay, c.delay);
        // One factor per call scales both curves.
        EXPECT_EQ(d.mfSecondDelay, 2 * d.mfFirstDelay);
        EXPECT_EQ(d.mfLastDistance, c.distance);
    }
}

TEST(KNUpdateFrequencyData, RandomFactorStaysWithinItsRange) {
    // A fixed seed repeats the same sequence on each run with the same C library.
    std::srand(1);
    KNUpdateFrequencyData d;
    // A flat curve with delay 1 makes the resulting delay equal to the random factor itself.
    d.mVisible = Curve(0, 1, 50, 1, 100, 1);
    // Both start values lie outside the range on the far side, so the first result replaces them.
    float lowest = 2.0f, highest = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        d.ComputeDelays(25.0f);
        lowest = std::min(lowest, d.mfFirstDelay);
        highest = std::max(highest, d.mfFirstDelay);
    }
    EXPECT_GE(lowest, 0.9f - 1e-6f);
    EXPECT_LE(highest, 1.099f + 1e-6f);
    // A factor that never varied would pass the two range checks but fail this one.
    EXPECT_LT(lowest, highest);
}

TEST(KNUpdateFrequencyData, SetParamsFixesCurvesAndFlags) {
    struct Case {
        const char* name;
        UpdateFrequencyCurve visible;
        float middleDistance, middleDelay, maxDistance;  // visible curve after the fix
        bool enabled;
        float delayAt30;  // visible delay at the last distance, before the random factor
    };
    // In the midpoint rows the middle becomes ((10 + 30) / 2, (1 + 3) / 2) = (20, 2), and the
    // given middle delay of 9 is dropped.
    const Case cases[] = {
        {"regular curve kept", Curve(10, 1, 20, 2, 40, 4, 60), 20, 2, 60, true, 3},
        {"middle equal to near becomes the midpoint", Curve(10, 1, 10, 9, 30, 3, 50), 20, 2, 50, true, 3},
        {"middle below near becomes the midpoint", Curve(10, 1, 5, 9, 30, 3, 50), 20, 2, 50, true, 3},
        {"maximum distance 0 is unlimited", Curve(10, 1, 20, 2, 40, 4, 0), 20, 2, FLT_MAX, true, 3},
        {"negative maximum distance is unlimited", Curve(10, 1, 20, 2, 40, 4, -3), 20, 2, FLT_MAX, true, 3},
        {"all delays zero disables", Curve(10, 0, 20, 0, 40, 0, 60), 20, 0, 60, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KNUpdateFrequencyData d;
        // Both flags start set, so the checks below see a real change when SetParams clears them.
        d.muiFlags = KNUpdateFrequencyData::kFlag_KeepDelays | KNUpdateFrequencyData::kFlag_DelaysEnabled;
        d.mfElapsed = 3.0f;
        d.mfLastDistance = 30.0f;
        UpdateFrequencyParams p;
        p.mVisible = c.visible;
        // The hidden curve has no delays at all, so whether delays end up enabled depends on the
        // visible curve alone.
        p.mHidden = Curve(0, 0, 10, 0, 20, 0, 10);
        d.SetParams(p);
        EXPECT_EQ(d.mVisible.fMiddleDistance, c.middleDistance);
        EXPECT_EQ(d.mVisible.fMiddleDelay, c.middleDelay);
        EXPECT_EQ(d.mVisible.fMaxDistance, c.maxDistance);
        EXPECT_EQ((d.muiFlags & KNUpdateFrequencyData::kFlag_DelaysEnabled) != 0, c.enabled);
        EXPECT_EQ(d.muiFlags & KNUpdateFrequencyData::kFlag_KeepDelays, 0u);
        EXPECT_EQ(d.mfElapsed, 0.0f);
        // Delays recomputed at the last distance.
        EXPECT_EQ(d.mfLastDistance, 30.0f);
        ExpectScaled(d.mfFirstDelay, c.delayAt30);
    }
}

}  // namespace
