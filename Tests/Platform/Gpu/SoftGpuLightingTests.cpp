// The software GPU's fragment lighting: one fragment lit by a point light and a spotlight
// through the lighting registers and tables, against the lighting computed directly; eight
// fragments lit at once against one at a time; the MaterialMeshes entry point drawing a lit quad.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuTransfer.h"
#include "Platform/Gpu/SoftGpu.h"

namespace {

using namespace platform;

uint32_t LitBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
// 16-bit float of the light positions.
uint32_t LitHalf(float f) {
    const uint32_t u = LitBits(f);
    const int32_t e = int32_t((u >> 23) & 0xFF) - 112;
    if ((u & 0x7FFFFFFF) == 0 || e <= 0) return (u >> 31) << 15;
    return (u >> 31) << 15 | uint32_t(e) << 10 | (u & 0x7FFFFF) >> 13;
}
// 20-bit float of the attenuation scale and bias.
uint32_t LitF20(float f) {
    const uint32_t u = LitBits(f);
    const int32_t e = int32_t((u >> 23) & 0xFF) - 64;
    if ((u & 0x7FFFFFFF) == 0 || e <= 0) return (u >> 31) << 19;
    return (u >> 31) << 19 | uint32_t(e) << 12 | (u & 0x7FFFFF) >> 11;
}
// 24-bit float of the viewport and depth registers.
uint32_t LitF24(float f) {
    const uint32_t u = LitBits(f);
    const int32_t e = int32_t((u >> 23) & 0xFF) - 64;
    if ((u & 0x7FFFFFFF) == 0 || e < 0) return (u >> 31) << 23;
    return (u >> 31) << 23 | uint32_t(e & 0x7F) << 16 | (u & 0x7FFFFF) >> 7;
}
uint32_t LitFixed13(float f) { return uint32_t(int32_t(std::lround(f * 2048.0f))) & 0x1FFF; }
uint32_t LitColour(uint32_t r, uint32_t g, uint32_t b) { return b | g << 10 | r << 20; }
// A table entry: 12-bit value and 12-bit sign-and-magnitude delta to the next entry.
uint32_t LitEntry(float value, float delta) {
    const uint32_t v = value <= 0.0f ? 0u : std::min(4095u, uint32_t(value * 4096.0f));
    const uint32_t m = std::min(2047u, uint32_t(std::fabs(delta) * 2048.0f));
    return v | ((delta < 0.0f ? 0x800u : 0u) | m) << 12;
}
// Fills a table from f over [0, 1] in 256 steps.
template <typename F>
void LitTable(GpuLightingTables& t, unsigned id, F f) {
    for (unsigned i = 0; i < 256; ++i) {
        const float v = f(float(i) / 256.0f), next = f(float(i + 1) / 256.0f);
        t.Store(id, i, LitEntry(v, next - v));
    }
}

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Unit3(float* v) {
    const float l = std::sqrt(Dot3(v, v));
    v[0] /= l, v[1] /= l, v[2] /= l;
}

struct LitLight {
    unsigned slot;
    float pos[3];
    uint8_t diffuse[3], specular[3];
    float range;
    bool spot;
    float axis[3], cosInner, cosOuter;
};

TEST(SoftGpuLighting, OneFragmentMatchesTheDirectComputation) {
    const float power = 8.0f;
    const LitLight lights[2] = {
        {2, {0.0f, 1.0f, -2.0f}, {200, 100, 50}, {120, 110, 100}, 10.0f, false, {}, 0, 0},
        {5, {1.5f, 1.0f, -3.0f}, {50, 150, 250}, {0, 0, 0}, 20.0f, true, {-0.75f, -0.45f, -0.5f}, 0.995f, 0.9f},
    };
    const uint8_t ambient[3] = {20, 30, 40};
    const float surface[3] = {0.2f, -0.1f, -4.0f};
    float normal[3] = {0.1f, 0.3f, 1.0f};
    Unit3(normal);

    GpuLightingTables tables;
    LitTable(tables, 0, [&](float x) { return std::min(1.0f, std::pow(x, power)); });  // D0
    for (unsigned s = 0; s < 8; ++s) LitTable(tables, 16 + s, [](float x) { return 1.0f - x; });
    const LitLight& sp = lights[1];
    LitTable(tables, 8 + sp.slot, [&](float x) {
        return std::clamp((x - sp.cosOuter) / (sp.cosInner - sp.cosOuter), 0.0f, 1.0f);
    });
    std::vector<uint32_t> r(0x300, 0);
    r[0x08F] = 1, r[0x1C2] = 1, r[0x1D9] = lights[0].slot | lights[1].slot << 4;
    r[0x1C0] = LitColour(ambient[0], ambient[1], ambient[2]);
    r[0x1C3] = 6u << 4 | 0x80000400u;
    // D0 on, D1, Fresnel and reflection off; spot on for slot 5 only; distance on for both.
    uint32_t c1 = 0xFF | 1u << 17 | 1u << 18 | 1u << 19 | 7u << 20 | 0xFFu << 8 | 0xFFu << 24;
    c1 &= ~(1u << (8 + sp.slot)) & ~(1u << (24 + lights[0].slot)) & ~(1u << (24 + sp.slot));
    r[0x1C4] = c1;
    r[0x1D0] = 0x2222000, r[0x1D1] = 0x400, r[0x1D2] = 0;
    for (const LitLight& l : lights) {
        const uint32_t base = 0x140 + 16 * l.slot;
        r[base + 0] = LitColour(l.specular[0], l.specular[1], l.specular[2]);
        r[base + 2] = LitColour(l.diffuse[0], l.diffuse[1], l.diffuse[2]);
        r[base + 4] = LitHalf(l.pos[0]) | LitHalf(l.pos[1]) << 16, r[base + 5] = LitHalf(l.pos[2]);
        // The spot register holds the negated (unit) light direction.
        float axis[3] = {l.axis[0], l.axis[1], l.axis[2]};
        if (l.spot) Unit3(axis);
        r[base + 6] = LitFixed13(-axis[0]) | LitFixed13(-axis[1]) << 16, r[base + 7] = LitFixed13(-axis[2]);
        r[base + 10] = LitF20(0.0f), r[base + 11] = LitF20(1.0f / l.range);
    }
    const GpuLightingSetup setup(r.data(), tables);
    ASSERT_TRUE(setup.Enabled());
    // Quaternion taking +z to the normal; view vector = surface to eye.
    float q[4] = {-normal[1], normal[0], 0.0f, 1.0f + normal[2]};
    const float view[3] = {-surface[0], -surface[1], -surface[2]};
    uint8_t primary[4], secondary[4];
    setup.Shade(q, view, nullptr, primary, secondary);

    float v[3] = {view[0], view[1], view[2]};
    Unit3(v);
    float diffuse[3] = {0, 0, 0}, specular[3] = {0, 0, 0};
    for (const LitLight& l : lights) {
        float L[3] = {l.pos[0] - surface[0], l.pos[1] - surface[1], l.pos[2] - surface[2]};
        const float dist = std::sqrt(Dot3(L, L));
        Unit3(L);
        float h[3] = {L[0] + v[0], L[1] + v[1], L[2] + v[2]};
        Unit3(h);
        float atten = 1.0f - dist / l.range;
        if (l.spot) {
            float axis[3] = {l.axis[0], l.axis[1], l.axis[2]};
            Unit3(axis);
            const float cosine = -Dot3(L, axis);
            atten *= std::clamp((cosine - l.cosOuter) / (l.cosInner - l.cosOuter), 0.0f, 1.0f);
        }
        const float nl = std::max(0.0f, Dot3(normal, L)), nh = std::max(0.0f, Dot3(normal, h));
        for (unsigned k = 0; k < 3; ++k) {
            diffuse[k] += float(l.diffuse[k]) / 255.0f * nl * atten;
            specular[k] += float(l.specular[k]) / 255.0f * std::pow(nh, power) * atten;
        }
    }
    for (unsigned k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const float p = std::min(1.0f, diffuse[k] + float(ambient[k]) / 255.0f) * 255.0f;
        const float s = std::min(1.0f, specular[k]) * 255.0f;
        EXPECT_NEAR(float(primary[k]), p, 3.0f);
        EXPECT_NEAR(float(secondary[k]), s, 3.0f);
    }
    EXPECT_EQ(primary[3], 255);
    // The spotlight does contribute: its cone covers the fragment partly.
    float L[3] = {sp.pos[0] - surface[0], sp.pos[1] - surface[1], sp.pos[2] - surface[2]};
    Unit3(L);
    float axis[3] = {sp.axis[0], sp.axis[1], sp.axis[2]};
    Unit3(axis);
    EXPECT_GT(-Dot3(L, axis), sp.cosOuter);
    EXPECT_LT(-Dot3(L, axis), sp.cosInner);
}

TEST(SoftGpuLighting, TableConfigurationAndEnablesSelectTheTerms) {
    // One directional light straight along the normal: diffuse full; D0 holds 0.5 everywhere.
    GpuLightingTables tables;
    LitTable(tables, 0, [](float) { return 0.5f; });
    LitTable(tables, 1, [](float) { return 0.25f; });
    struct Case {
        const char* name;
        uint32_t config, disabled;  // table configuration, D0/D1 disable bits (16, 17)
        uint32_t specular0, specular1;
        int expected;  // secondary red
    };
    const Case cases[] = {
        {"configuration 0: specular 0 times D0", 0, 0, 100, 0, 50},
        {"D0 disabled: specular 0 times one", 0, 1u << 16, 100, 0, 100},
        {"configuration 2: D0 and D1", 2, 0, 100, 200, 100},
        {"configuration 0 has no D1: specular 1 times one", 0, 0, 100, 100, 150},
        {"D1 disabled in configuration 2", 2, 1u << 17, 100, 100, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> r(0x300, 0);
        r[0x08F] = 1, r[0x1C2] = 0, r[0x1D9] = 0;
        r[0x1C3] = c.config << 4;
        // Shadow, spot, distance, Fresnel and reflection off.
        r[0x1C4] = 0xFF | 0xFFu << 8 | 1u << 19 | 7u << 20 | 0xFFu << 24 | c.disabled;
        r[0x140] = LitColour(c.specular0, 0, 0), r[0x141] = LitColour(c.specular1, 0, 0);
        r[0x142] = LitColour(255, 255, 255);
        r[0x144] = LitHalf(0.0f) | LitHalf(0.0f) << 16, r[0x145] = LitHalf(1.0f), r[0x149] = 1;
        const GpuLightingSetup setup(r.data(), tables);
        const float q[4] = {0, 0, 0, 1}, view[3] = {0, 0, 1};
        uint8_t primary[4], secondary[4];
        setup.Shade(q, view, nullptr, primary, secondary);
        EXPECT_EQ(primary[0], 255);
        EXPECT_NEAR(secondary[0], c.expected, 1);
    }
}

TEST(SoftGpuLighting, SpotTableOnlyWhereTheConfigurationHasIt) {
    // A directional light with its spot enabled and a spot table of zeros: configurations 0
    // and 6 provide the table (the light goes dark), configuration 2 does not.
    GpuLightingTables tables;
    LitTable(tables, 8, [](float) { return 0.0f; });
    struct Case {
        uint32_t config;
        int expected;  // primary red
    };
    const Case cases[] = {{0, 0}, {2, 200}, {6, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        std::vector<uint32_t> r(0x300, 0);
        r[0x08F] = 1, r[0x1C3] = c.config << 4;
        // Spot on for light 0; distance, tables D0/D1, Fresnel and reflection off.
        r[0x1C4] = 0xFF | 0xFEu << 8 | 3u << 16 | 1u << 19 | 7u << 20 | 0xFFu << 24;
        r[0x1D1] = 0x400, r[0x1D0] = 0x2222000;
        r[0x142] = LitColour(200, 0, 0);
        r[0x144] = 0, r[0x145] = LitHalf(1.0f), r[0x149] = 1;
        r[0x146] = 0, r[0x147] = LitFixed13(1.0f);
        const GpuLightingSetup setup(r.data(), tables);
        const float q[4] = {0, 0, 0, 1}, view[3] = {0, 0, 1};
        uint8_t primary[4], secondary[4];
        setup.Shade(q, view, nullptr, primary, secondary);
        EXPECT_NEAR(primary[0], c.expected, 1);
    }
}

TEST(SoftGpuLighting, MaterialMeshesDrawsALitQuad) {
    GpuClearVram();
    GpuSoftExecutor gpu;
    auto reg = [&](uint16_t r, uint32_t v) { gpu.OnRegWrite({r, 0xF, v}); };
    auto constant = [&](unsigned index, float x, float y, float z, float w) {
        reg(0x2C0, 0x80000000u | index);
        reg(0x2C1, LitBits(w)), reg(0x2C1, LitBits(z)), reg(0x2C1, LitBits(y)), reg(0x2C1, LitBits(x));
    };
    const uint32_t base = kVramAPhysicalBase, size = 32;
    reg(0x11E, size | (size - 1) << 12), reg(0x11D, base >> 3), reg(0x11C, (base + 0x10000) >> 3);
    reg(0x117, 2), reg(0x116, 3), reg(0x113, 0xF), reg(0x114, 3), reg(0x115, 3);
    reg(0x041, LitF24(size / 2.0f)), reg(0x043, LitF24(size / 2.0f)), reg(0x04D, LitF24(-1.0f)), reg(0x06D, 1);
    reg(0x107, 1 << 4 | 0xF << 8);  // no depth test
    for (uint16_t stage : {0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8}) reg(stage, 0x0F000F);
    reg(0x0C0, 0x010001);  // stage 0: the fragment lighting's primary colour
    // Vertices: position float x 3, colour float x 4, normal float x 3 (40 bytes).
    const float verts[4][10] = {{-1, -1, -2, 255, 255, 255, 255, 0, 0, 1},
                                {1, -1, -2, 255, 255, 255, 255, 0, 0, 1},
                                {1, 1, -2, 255, 255, 255, 255, 0, 0, 1},
                                {-1, 1, -2, 255, 255, 255, 255, 0, 0, 1}};
    std::memcpy(GpuGetVramStartAddr(kGpuArea_VramA) + 0x20000, verts, sizeof verts);
    reg(0x200, base >> 3), reg(0x201, 0xBFB), reg(0x202, 2u << 28);
    reg(0x203, 0x20000), reg(0x204, 0x210), reg(0x205, 40u << 16 | 3u << 28), reg(0x2BB, 0x210);
    reg(0x2BA, 5 * 36), reg(0x25E, 2u << 8);
    // Eye rows from c5, orthographic projection c1..c4 (z -2 maps inside the clip volume).
    constant(0, 5, 0, 0, 0);
    constant(1, 1, 0, 0, 0), constant(2, 0, 1, 0, 0), constant(3, 0, 0, 0.25f, 0), constant(4, 0, 0, 0, 1);
    constant(5, 1, 0, 0, 0), constant(6, 0, 1, 0, 0), constant(7, 0, 0, 1, 0);
    constant(14, 0, 1, 1, 0), constant(15, 1.0f / 4096, 1.0f / 255, 0.5f, 1), constant(23, 1, 0, 0, 0);
    // One directional light from +z with diffuse (0, 200, 100); ambient (10, 20, 30).
    reg(0x08F, 1), reg(0x1C2, 0), reg(0x1D9, 0), reg(0x1C0, LitColour(10, 20, 30));
    reg(0x1C3, 0x80000400u), reg(0x1C4, 0xFFFFFFFFu), reg(0x142, LitColour(0, 200, 100));
    reg(0x144, LitHalf(0) | LitHalf(0) << 16), reg(0x145, LitHalf(1)), reg(0x149, 1);
    reg(0x228, 4), reg(0x22E, 1);
    EXPECT_EQ(gpu.DrawCount(), 1u);
    EXPECT_EQ(gpu.TriangleCount(), 2u);
    const uint8_t* p = GpuGetVramStartAddr(kGpuArea_VramA) + 4 * GpuTiledPixelIndex(16, 16, size);
    EXPECT_NEAR(p[3], 10, 1);   // red
    EXPECT_NEAR(p[2], 220, 1);  // green
    EXPECT_NEAR(p[1], 130, 1);  // blue
}

}  // namespace

namespace {

// MaterialMeshes by itself: inputs and constants against the outputs the contract gives.
TEST(SoftGpuMaterialMeshes, OutputsFollowTheConstants) {
    struct Case {
        const char* name;
        unsigned eye;     // c0.x
        bool skinned;     // c14.x with bone 1 of weight 255 (a translation by (0, 10, 0))
        bool morph;       // b2 with offset (1, 2, 3)
        bool matrices;    // c22.w with unit 0's matrix scaling s by 2 and moving t by 0.25
        float expected[3];  // view-space position (o0 with identity projection)
        float s, t;         // texture 0
    };
    const Case cases[] = {
        {"left eye", 5, false, false, false, {1, 2, 3}, 0.5f, 0.25f},
        {"right eye rows from c8", 8, false, false, false, {101, 2, 3}, 0.5f, 0.25f},
        {"morph offset", 5, false, true, false, {2, 4, 6}, 0.5f, 0.25f},
        {"skinned by bone 1 from c30", 5, true, false, false, {1, 12, 3}, 0.5f, 0.25f},
        {"texture matrix", 5, false, false, true, {1, 2, 3}, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float v[16][4] = {};
        float k[96][4] = {};
        const float in0[4] = {1, 2, 3, 1}, col[4] = {255, 128, 0, 255}, nrm[4] = {0, 0, 1, 0};
        std::memcpy(v[0], in0, sizeof in0), std::memcpy(v[1], col, sizeof col), std::memcpy(v[2], nrm, sizeof nrm);
        v[4][0] = 2048, v[4][1] = 1024;                     // (0.5, 0.25) in 1/4096
        v[7][0] = 1, v[8][0] = 255;                         // bone 1, full weight
        v[9][0] = 1, v[9][1] = 2, v[9][2] = 3;              // morph offset
        k[0][0] = float(c.eye);
        for (unsigned r = 0; r < 4; ++r) k[1 + r][r] = 1;   // identity projection
        for (unsigned r = 0; r < 3; ++r) k[5 + r][r] = 1, k[8 + r][r] = 1;
        k[8][3] = 100;                                      // the right eye moves x by 100
        k[14][0] = c.skinned ? 1.0f : 0.0f, k[14][1] = 1, k[14][2] = 1;
        k[15][0] = 1.0f / 4096, k[15][1] = 1.0f / 255;
        for (unsigned r = 0; r < 3; ++r) k[30 + r][r] = 1;  // bone 1 = c30..c32
        k[31][3] = 10;
        k[16][0] = 2, k[17][1] = 1, k[17][2] = 0.25f;       // unit 0: s * 2, t + 0.25
        k[22][3] = c.matrices ? 1.0f : 0.0f, k[23][0] = 1;
        GpuSoftVertex out;
        ASSERT_TRUE(GpuSoftMaterialMeshes({v, k, c.morph ? 4u : 0u}, out));
        for (unsigned r = 0; r < 3; ++r) EXPECT_FLOAT_EQ(out.pos[r], c.expected[r]) << r;
        EXPECT_FLOAT_EQ(out.pos[3], 1.0f);
        EXPECT_NEAR(out.color[0], 1.0f, 1e-6f);
        EXPECT_NEAR(out.color[1], 128.0f / 255, 1e-6f);
        EXPECT_FLOAT_EQ(out.tex[0][0], c.s);
        EXPECT_FLOAT_EQ(out.tex[0][1], c.t);
        // A normal along +z gives the identity quaternion; the view vector points at the eye.
        EXPECT_NEAR(out.quat[3], 1.0f, 1e-6f);
        for (unsigned r = 0; r < 3; ++r) EXPECT_FLOAT_EQ(out.view[r], -c.expected[r]);
    }
}

TEST(SoftGpuMaterialMeshes, NormalQuaternionTurnsZToTheNormal) {
    const float normals[][3] = {{1, 0, 0}, {0, -1, 0}, {0.6f, 0, 0.8f}, {0, 0, -1}};
    for (const auto& n : normals) {
        SCOPED_TRACE(n[0] * 100 + n[1] * 10 + n[2]);
        float v[16][4] = {};
        float k[96][4] = {};
        v[0][3] = 1, v[2][0] = n[0], v[2][1] = n[1], v[2][2] = n[2];
        k[0][0] = 5;
        for (unsigned r = 0; r < 4; ++r) k[1 + r][r] = 1;
        for (unsigned r = 0; r < 3; ++r) k[5 + r][r] = 1;
        k[14][1] = 1, k[23][0] = 1;
        GpuSoftVertex out;
        ASSERT_TRUE(GpuSoftMaterialMeshes({v, k, 0u}, out));
        // Rotate +z by the quaternion.
        const float* q = out.quat;
        const float z[3] = {0, 0, 1};
        const float c1[3] = {q[1] * z[2] - q[2] * z[1] + q[3] * z[0], q[2] * z[0] - q[0] * z[2] + q[3] * z[1],
                             q[0] * z[1] - q[1] * z[0] + q[3] * z[2]};
        const float r[3] = {z[0] + 2 * (q[1] * c1[2] - q[2] * c1[1]), z[1] + 2 * (q[2] * c1[0] - q[0] * c1[2]),
                            z[2] + 2 * (q[0] * c1[1] - q[1] * c1[0])};
        for (unsigned i = 0; i < 3; ++i) EXPECT_NEAR(r[i], n[i], 1e-5f) << i;
    }
}

}  // namespace

TEST(SoftGpuLighting, GroupOfEightGivesEachFragmentsBytes) {
    // Random lighting registers (configurations, inputs, scales, lights of every kind, bump
    // maps) and random fragments, among them a zero quaternion, a zero view vector and a light
    // at the fragment: ShadeGroup's lanes against Shade one fragment at a time.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    auto unit = [&] { return float(next() >> 8) / float(1u << 24) * 2.0f - 1.0f; };
    GpuLightingTables tables;
    for (unsigned t = 0; t < 24; ++t) {
        for (unsigned i = 0; i < 256; ++i) tables.Store(t, i, next() & 0xFFFFFF);
    }
    constexpr unsigned L = GpuLightingSetup::kLanes;
    for (unsigned trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<uint32_t> r(0x300, 0);
        r[0x08F] = 1, r[0x1C0] = next(), r[0x1C2] = next() & 7, r[0x1D9] = 0x76543210;
        r[0x1C3] = next() & ~(3u << 28), r[0x1C4] = next();
        r[0x1C3] |= (trial & 1) << 28;  // bump mapping on every other trial
        r[0x1D0] = next(), r[0x1D1] = next(), r[0x1D2] = next();
        for (unsigned l = 0; l < 8; ++l) {
            const uint16_t b = uint16_t(0x140 + 16 * l);
            for (unsigned k = 0; k < 4; ++k) r[b + k] = next();
            r[b + 4] = LitHalf(unit() * 4.0f) | LitHalf(unit() * 4.0f) << 16, r[b + 5] = LitHalf(unit() * 4.0f);
            r[b + 6] = LitFixed13(unit()) | LitFixed13(unit()) << 16, r[b + 7] = LitFixed13(unit());
            r[b + 9] = next() & 0xF, r[b + 10] = LitF20(unit()), r[b + 11] = LitF20(unit());
        }
        const GpuLightingSetup setup(r.data(), tables);
        const bool bumped = setup.BumpUnit() >= 0;
        float quat[4][L], view[3][L];
        uint8_t bump[L][4];
        for (unsigned j = 0; j < L; ++j) {
            for (unsigned c = 0; c < 4; ++c) quat[c][j] = j == 1 ? 0.0f : unit();
            for (unsigned c = 0; c < 3; ++c) view[c][j] = j == 2 ? 0.0f : unit() * 4.0f;
            for (unsigned c = 0; c < 4; ++c) bump[j][c] = uint8_t(next() >> 24);
        }
        uint8_t primary[L][4], secondary[L][4];
        setup.ShadeGroup(quat, view, bumped ? bump : nullptr, primary, secondary);
        for (unsigned j = 0; j < L; ++j) {
            const float q[4] = {quat[0][j], quat[1][j], quat[2][j], quat[3][j]};
            const float v[3] = {view[0][j], view[1][j], view[2][j]};
            uint8_t p[4], s[4];
            setup.Shade(q, v, bumped ? bump[j] : nullptr, p, s);
            for (unsigned c = 0; c < 4; ++c) {
                EXPECT_EQ(primary[j][c], p[c]) << "lane " << j << " channel " << c;
                EXPECT_EQ(secondary[j][c], s[c]) << "lane " << j << " channel " << c;
            }
        }
    }
}
