// The shadow receiver entry point: eye rows chosen by c0.x, the projection, the depth bias,
// and the three texture coordinate pairs.
#include <gtest/gtest.h>

#include "Platform/Gpu/SoftGpuEpShadow.h"

namespace {

TEST(SoftGpuEpShadow, ReceiverOutputs) {
    float c[96][4] = {};
    // Projection c1..c4: x * 2, y * 3, z + w, w.
    const float proj[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) c[1 + r][k] = proj[r][k];
    // Left eye rows c5..c7: translate by (1, 0, 0); right eye rows c8..c10: translate by (-1, 0, 0).
    const float left[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const float right[3][4] = {{1, 0, 0, -1}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k) c[5 + r][k] = left[r][k], c[8 + r][k] = right[r][k];
    c[84][0] = 1.0f / 255.0f;
    const float c13[4] = {0, 0, 0.5f, 0.25f}, c14[4] = {0, 0, 0, 0};
    const float c15[4] = {0.5f, 0, 0, 0.5f}, c16[4] = {0, -0.5f, 0, 0.5f};
    for (int k = 0; k < 4; ++k) c[13][k] = c13[k], c[14][k] = c14[k], c[15][k] = c15[k], c[16][k] = c16[k];
    float v[16][4] = {};
    v[0][0] = 0.5f, v[0][1] = -0.5f, v[0][2] = 2.0f, v[0][3] = 0.0f;  // w is taken as 1 whatever it holds
    struct Case {
        float eye;
        float x;
    };
    const Case cases[] = {{5.0f, (0.5f + 1) * 2}, {8.0f, (0.5f - 1) * 2}, {3.0f, (0.5f + 1) * 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.eye);
        c[0][0] = k.eye;
        platform::GpuSoftVertex out;
        ASSERT_TRUE(platform::GpuSoftEpShadowReceiverOctree({v, c}, out));
        EXPECT_FLOAT_EQ(out.pos[0], k.x);
        EXPECT_FLOAT_EQ(out.pos[1], -1.5f);
        EXPECT_FLOAT_EQ(out.pos[2], 3.0f + 1.0f / 255.0f);
        EXPECT_FLOAT_EQ(out.pos[3], 1.0f);
        EXPECT_FLOAT_EQ(out.tex[0][0], 0.75f);  // u
        EXPECT_FLOAT_EQ(out.tex[0][1], 0.75f);  // v
        EXPECT_FLOAT_EQ(out.tex[1][0], 1.25f);  // ramp
        EXPECT_FLOAT_EQ(out.tex[1][1], 0.0f);
        EXPECT_FLOAT_EQ(out.tex[2][0], 0.25f);  // 1 - v
        EXPECT_FLOAT_EQ(out.tex[2][1], 0.25f);  // 1 - u
    }
    // Through the dispatcher too.
    c[0][0] = 5.0f;
    platform::GpuSoftVertex viaSwitch;
    EXPECT_TRUE(platform::GpuSoftRunEntryPoint(9, {v, c}, viaSwitch));
    EXPECT_FLOAT_EQ(viaSwitch.tex[0][0], 0.75f);
}

}  // namespace
