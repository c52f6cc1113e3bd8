// Entry point 1 (particles): corner placement in view space, curve segments and alpha.
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Gpu/SoftGpu.h"

namespace {

struct EpEmitterSetup {
    float v[16][4] = {};
    float c[96][4] = {};
    EpEmitterSetup() {
        c[0][0] = 5.0f;  // left eye rows at 5..7
        for (int r = 0; r < 3; ++r) c[5 + r][r] = 1.0f;  // identity model-view
        for (int r = 0; r < 4; ++r) c[1 + r][r] = 1.0f;  // identity projection
        c[11][0] = 0.0f, c[11][1] = 0.5f, c[11][2] = 2.0f, c[11][3] = 2.0f;
        for (int k = 0; k < 4; ++k) c[12][k] = 1.0f;  // segment 0: white
        c[13][0] = 0.5f, c[17][0] = 0.5f, c[13][3] = 1.0f;  // segment 1: red rising
        c[20][0] = c[22][0] = 1.0f;  // size 1 in segment 0
        c[20][1] = c[22][1] = 2.0f;  // size 2 in segment 1
    }
};

TEST(SoftGpuEpEmitter, CornersCurvesAndAlpha) {
    struct Case {
        const char* name;
        float age, alpha;
        float pivotX, pivotY;
        float x, y;  // expected clip position x, y
        float red, outAlpha;
    };
    // Position (1, 2, 3) through identity matrices; the vertex's up and right come with their
    // first two components swapped against the view axes (the shader swaps them back).
    const Case cases[] = {
        {"segment 0, centre", 0.25f, 1.0f, 0.0f, 0.0f, 1.0f, 2.0f, 1.0f, 1.0f},
        {"segment 0, corner (1, 1)", 0.25f, 0.5f, 1.0f, 1.0f, 2.0f, 3.0f, 1.0f, 0.5f},
        {"segment 1, size 2", 1.0f, 1.0f, 1.0f, 0.0f, 3.0f, 2.0f, 1.0f, 1.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EpEmitterSetup s;
        s.v[0][0] = 1, s.v[0][1] = 2, s.v[0][2] = 3, s.v[0][3] = k.age;
        s.v[1][0] = 0.25f, s.v[1][1] = 0.75f, s.v[1][2] = k.pivotX, s.v[1][3] = k.pivotY;
        s.v[2][0] = 1, s.v[2][1] = 0, s.v[2][2] = 0;  // up: view y
        s.v[3][0] = 0, s.v[3][1] = 1, s.v[3][2] = 0;  // right: view x
        s.v[4][0] = k.alpha;
        platform::GpuSoftShaderInput in{s.v, s.c};
        platform::GpuSoftVertex out;
        ASSERT_TRUE(platform::GpuSoftRunEntryPoint(1, in, out));
        EXPECT_FLOAT_EQ(out.pos[0], k.x);
        EXPECT_FLOAT_EQ(out.pos[1], k.y);
        EXPECT_FLOAT_EQ(out.pos[2], 3.0f);
        EXPECT_FLOAT_EQ(out.pos[3], 1.0f);
        EXPECT_FLOAT_EQ(out.color[0], k.red);
        EXPECT_FLOAT_EQ(out.color[3], k.outAlpha);
        EXPECT_FLOAT_EQ(out.tex[0][0], 0.25f);
        EXPECT_FLOAT_EQ(out.tex[0][1], 0.75f);
    }
}

}  // namespace
