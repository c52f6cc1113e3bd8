// Post effects' arithmetic: the viewport in the turned target and its texture transform, the
// bloom's intensity clamp, bright-pass constants and tap offsets, the halo's blur weight and
// level-of-detail choice.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/3ds/GRCmdCache.h"
#include "Engine/Graphics/3ds/GRRenderBloom.h"
#include "Engine/Graphics/3ds/GRRenderHaloPostFX.h"
#include "Engine/Graphics/3ds/GRRenderPostEffects.h"

namespace {

TEST(GRRenderPostEffectsTest, ViewportMapsIntoTheTurnedTarget) {
    struct Case {
        const char* name;
        BURect viewport;
        bool half;
        GRCacheRect want;
    } const cases[] = {
        {"upper screen", BURect(0, 0, 400, 240), false, {16, 112, 240, 400}},
        {"upper screen at half resolution", BURect(0, 0, 400, 240), true, {8, 56, 120, 200}},
        {"lower screen", BURect(0, 0, 320, 240), false, {16, 192, 240, 320}},
        {"a corner", BURect(100, 40, 200, 100), false, {116, 212, 100, 200}},
        // Sums before truncation: 256/2 - trunc(20.5 + 50.25) = 58, 512/2 - trunc(50.5 + 100.25) = 106.
        {"odd values at half resolution", BURect(101, 41, 200.5f, 100.5f), true, {58, 106, 50, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GRCacheRect r = GRRenderPostEffects::ViewportRect(c.viewport, 256, 512, c.half);
        EXPECT_EQ(r, c.want) << r.uiX << " " << r.uiY << " " << r.uiWidth << " " << r.uiHeight;
    }
}

TEST(GRRenderPostEffectsTest, ViewportTransformPicksTheViewportOutOfTheTexture) {
    float t[8];
    GRRenderPostEffects::ViewportTransform(BURect(0, 0, 400, 240), 256, 512, t);
    const float want[8] = {0, -240.0f / 256.0f, 1, 0, -400.0f / 512.0f, 0, 1, 0};
    for (unsigned i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(t[i], want[i]) << i;
    GRRenderPostEffects::ViewportTransform(BURect(32, 16, 200, 100), 256, 512, t);
    EXPECT_FLOAT_EQ(t[2], 1.0f - 16.0f / 256.0f);
    EXPECT_FLOAT_EQ(t[6], 1.0f - 32.0f / 512.0f);
}

TEST(GRRenderBloomTest, IntensityClampAndBrightPassConstant) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float intensity, clamped;
        uint8_t k;
        bool lift;
    } const cases[] = {
        {"0: nothing passes", 0.0f, 0.0f, 255, false},
        {"negative", -1.0f, 0.0f, 255, false},
        {"not a number", nan, 0.0f, 255, false},
        {"1: threshold half way", 1.0f, 1.0f, 127, false},
        {"1.5", 1.5f, 1.5f, 63, false},
        {"just below 2", 1.999f, 1.999f, 0, false},
        {"2: everything passes", 2.0f, 2.0f, 0, true},
        {"2.5", 2.5f, 2.5f, 63, true},
        {"3: a lift of 0.498", 3.0f, 3.0f, 127, true},
        {"above 3 clamped", 7.0f, 3.0f, 127, true},
        {"infinity clamped", std::numeric_limits<float>::infinity(), 3.0f, 127, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float a = GRRenderBloom::ClampIntensity(c.intensity);
        EXPECT_EQ(a, c.clamped);
        EXPECT_EQ(GRRenderBloom::BrightPassConstant(a), c.k);
        EXPECT_EQ(a >= 2.0f, c.lift);
    }
}

TEST(GRRenderBloomTest, TapOffsetsAreOneHalfResolutionTexel) {
    float x[12], y[12];
    GRRenderBloom::OffsetsX(128, x);
    GRRenderBloom::OffsetsY(256, y);
    const float wantX[12] = {-1.0f / 128, 0, 0, 0, 0, 0, 0, 0, 1.0f / 128, 0, 0, 0};
    const float wantY[12] = {0, -1.0f / 256, 0, 0, 0, 0, 0, 0, 0, 1.0f / 256, 0, 0};
    for (unsigned i = 0; i < 12; ++i) {
        EXPECT_EQ(x[i], wantX[i]) << i;
        EXPECT_EQ(y[i], wantY[i]) << i;
    }
    EXPECT_EQ(GRRenderBloom::kThird, 0x55555555u);
}

TEST(GRRenderHaloPostFXTest, BlurWeight) {
    struct Case {
        float strength;
        uint8_t k;
    } const cases[] = {
        {0.0f, 0}, {-2.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
        {0.8f, 85},    // one third
        {1.0f, 106},   // 0.41666666 * 255 = 106.25
        {2.0f, 212},   // 0.8333333
        {2.39f, 253},  // just below the saturation
        {2.4f, 255},   // k = 1: each pass sums three taps
        {10.0f, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strength);
        EXPECT_EQ(GRRenderHaloPostFX::BlurConstant(c.strength), c.k);
    }
}

TEST(GRRenderHaloPostFXTest, LevelOfDetailChoice) {
    struct Case {
        const char* name;
        unsigned current;
        uint32_t chosen, frame;
        unsigned want;
    } const cases[] = {
        {"chosen this frame", 2, 100, 100, 2},
        {"chosen this frame, finest", 0, 7, 7, 0},
        {"chosen last frame: the lowest detail", 2, 99, 100, 15},
        {"never chosen", 1, 0xFFFFFFFFu, 100, 15},
        {"counter wrapped", 3, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GRRenderHaloPostFX::ChooseLOD(c.current, c.chosen, c.frame), c.want);
    }
}

}  // namespace
