// The arena's level control carries the scene camera's fog over to the camera system's lens,
// fitted to the lens's clip range: the lens's fog table shows the scene's share of fog at its
// last sample instead of the strongest fog.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Graphics/3ds/GRRenderFog.h"
#include "GameAssets/GameLogic/Main/Misc/DemoLevelControl.h"

namespace {

PostFx_Fog SceneFog(float start, float end, float amount, float exponent) {
    return PostFx_Fog{{start, end, 0.16f, 0.2f, 0.28f, amount}, true, exponent};
}

// The scene's share of fog at distance z (0 none, the amount at the end).
float SceneShare(const PostFx_Fog& f, float z) {
    const float t = std::fmin(std::fmax((z - f.afValues[0]) / (f.afValues[1] - f.afValues[0]), 0.0f), 1.0f);
    return std::pow(t, f.fGamma) * f.afValues[5];
}

}  // namespace

TEST(DemoLensFog, TheLensTableShowsTheScenesFogAtItsLastSample) {
    struct Case {
        const char* name;
        float start, end, amount, exponent, lensNear, lensFar;
        float below;  // how close the samples below the last one come
    };
    const Case cases[] = {
        {"arena lens as the level gives it, the showcase's fog", 6.0f, 40.0f, 1.0f, 1.0f, 0.1f, 60.0f, 1e-2f},
        // The camera properties' range: the last two samples at 6.3 m and 12.8 m, the fitted
        // curve a little steeper at its start.
        {"the hero lens's range", 6.0f, 40.0f, 1.0f, 1.0f, 0.1f, 300.0f, 5e-2f},
        {"lens far 40", 6.0f, 40.0f, 1.0f, 1.0f, 0.1f, 40.0f, 1e-2f},
        {"half amount, exponent 2", 4.0f, 30.0f, 0.5f, 2.0f, 0.1f, 60.0f, 1e-2f},
        {"the scene's own clip range", 6.0f, 40.0f, 1.0f, 1.0f, 0.5f, 40.0f, 1e-2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PostFx_Fog scene = SceneFog(c.start, c.end, c.amount, c.exponent);
        const PostFx_Fog lens = DemoLevelControl::LensFog(scene, 0.0f, c.lensNear, c.lensFar);
        for (int k = 2; k < 5; ++k) EXPECT_EQ(lens.afValues[k], scene.afValues[k]);  // the colour
        EXPECT_EQ(lens.afValues[0], scene.afValues[0]);
        EXPECT_EQ(lens.afValues[5], scene.afValues[5]);
        float entries[128], deltas[128];
        GRRenderFog::ComputeFogLUT(c.lensNear, c.lensFar, lens.afValues[0], lens.afValues[1], lens.afValues[5],
                                   lens.fGamma, entries, deltas);
        const float A = c.lensFar / (c.lensFar - c.lensNear), B = -A * c.lensNear;
        for (int k = 0; k < 128; ++k) {
            const float z = B / (float(k) / 128.0f - A);
            SCOPED_TRACE(k);
            // Exact at the last sample, where the exponent is fitted; close below it.
            EXPECT_NEAR(entries[k], 1.0f - SceneShare(scene, z), k == 127 ? 2e-3f : c.below);
        }
        // Copied as it stood, a fog ending before the far plane would make the last sample the
        // strongest fog.
        float copied[128];
        GRRenderFog::ComputeFogLUT(c.lensNear, c.lensFar, c.start, c.end, c.amount, c.exponent, copied, deltas);
        if (c.end < c.lensFar) EXPECT_NEAR(copied[127], 1.0f - c.amount, 1e-6f);
    }
}

TEST(DemoLensFog, AFogTheLensCannotFitIsCopied) {
    struct Case {
        const char* name;
        PostFx_Fog scene;
        float lensNear, lensFar;
    };
    const Case cases[] = {
        {"end before start", SceneFog(10.0f, 5.0f, 1.0f, 1.0f), 0.1f, 60.0f},
        {"no amount", SceneFog(6.0f, 40.0f, 0.0f, 1.0f), 0.1f, 60.0f},
        {"far not beyond near", SceneFog(6.0f, 40.0f, 1.0f, 1.0f), 0.1f, 0.1f},
        {"start beyond the last sample", SceneFog(20.0f, 40.0f, 1.0f, 1.0f), 0.1f, 60.0f},
        {"end beyond the far plane", SceneFog(6.0f, 100.0f, 1.0f, 1.0f), 0.1f, 60.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PostFx_Fog lens = DemoLevelControl::LensFog(c.scene, 0.0f, c.lensNear, c.lensFar);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(lens.afValues[k], c.scene.afValues[k]);
        EXPECT_EQ(lens.fGamma, c.scene.fGamma);
    }
}

// Scaled with the far planes: the scene camera's fog over 6-40 m of its 40 m lies over 45-300 m
// of a 300 m lens, so under a 0.3 m near plane everything nearer than the table's last sample
// (34 m: the courtyard's far wall) stands clear.
TEST(DemoLensFog, TheScenesFogIsScaledToTheLensFarPlane) {
    const PostFx_Fog scene = SceneFog(6.0f, 40.0f, 1.0f, 1.0f);
    const PostFx_Fog lens = DemoLevelControl::LensFog(scene, 40.0f, 0.3f, 300.0f);
    EXPECT_FLOAT_EQ(lens.afValues[0], 45.0f);
    EXPECT_FLOAT_EQ(lens.afValues[1], 300.0f);
    float entries[128], deltas[128];
    GRRenderFog::ComputeFogLUT(0.3f, 300.0f, lens.afValues[0], lens.afValues[1], lens.afValues[5], lens.fGamma,
                               entries, deltas);
    for (int k = 0; k < 128; ++k) EXPECT_EQ(entries[k], 1.0f) << k;
    // Under the old 0.1 m near plane the same fog left only 12.8 m clear.
    const PostFx_Fog old = DemoLevelControl::LensFog(scene, 0.0f, 0.1f, 300.0f);
    GRRenderFog::ComputeFogLUT(0.1f, 300.0f, old.afValues[0], old.afValues[1], old.afValues[5], old.fGamma, entries,
                               deltas);
    EXPECT_LT(entries[127], 0.85f);
}
