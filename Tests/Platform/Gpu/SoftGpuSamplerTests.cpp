// The software GPU's texture units: mipmap level selection and filters by the level-of-detail
// registers, and cube-map face selection on unit 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuTransfer.h"
#include "Platform/Gpu/SoftGpu.h"

namespace {

using namespace platform;

constexpr uint32_t kSamplerTexOffset = 0x40000;

uint8_t* SamplerVram(uint32_t offset) { return GpuGetVramStartAddr(kGpuArea_VramA) + offset; }

// Fills a w x h RGBA8 level at offset with one colour (0xRRGGBBAA); returns its size.
uint32_t FillLevel(uint32_t offset, uint32_t w, uint32_t h, uint32_t rgba) {
    uint8_t* p = SamplerVram(offset);
    for (uint32_t i = 0; i < w * h; ++i) {
        p[4 * i + 0] = uint8_t(rgba), p[4 * i + 1] = uint8_t(rgba >> 8);
        p[4 * i + 2] = uint8_t(rgba >> 16), p[4 * i + 3] = uint8_t(rgba >> 24);
    }
    return w * h * 4;
}

uint32_t ToRgba(const uint8_t* c) { return uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3]; }

// Unit 0 registers: size, filters and wraps, level-of-detail word, address and format RGBA8.
void SetUnit0(uint32_t* r, uint32_t w, uint32_t h, uint32_t param, uint32_t lod, uint32_t offset) {
    r[0x082] = w << 16 | h, r[0x083] = param, r[0x084] = lod;
    r[0x085] = (kVramAPhysicalBase + offset) >> 3, r[0x08E] = 0;
}

TEST(SoftGpuSampler, MipmapLevelFollowsTheLevelOfDetail) {
    GpuClearVram();
    // 32 x 32 with levels 16 x 16 and 8 x 8: red, green, blue.
    const uint32_t colours[3] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu};
    uint32_t at = kSamplerTexOffset;
    for (uint32_t l = 0; l < 3; ++l) at += FillLevel(at, 32 >> l, 32 >> l, colours[l]);
    struct Case {
        const char* name;
        uint32_t param;  // mag bit 1, min linear bit 2, mip linear bit 24
        uint32_t maxLevel, minLevel;
        float bias;
        float texelsPerPixel;
        uint32_t expected;
    };
    const Case cases[] = {
        {"one texel a pixel: level 0", 0, 2, 0, 0.0f, 1.0f, colours[0]},
        {"magnified: level 0", 0, 2, 0, 0.0f, 0.25f, colours[0]},
        {"two texels a pixel: level 1", 0, 2, 0, 0.0f, 2.0f, colours[1]},
        {"four texels a pixel: level 2", 0, 2, 0, 0.0f, 4.0f, colours[2]},
        {"beyond the last level: clamped to it", 0, 2, 0, 0.0f, 64.0f, colours[2]},
        {"maximum level 1", 0, 1, 0, 0.0f, 64.0f, colours[1]},
        {"minimum level 1 when magnified", 0, 2, 1, 0.0f, 0.5f, colours[1]},
        {"bias +1", 0, 2, 0, 1.0f, 1.2f, colours[1]},
        {"bias -1", 0, 2, 0, -1.0f, 3.5f, colours[1]},
        {"no mipmaps: level 0", 0, 0, 0, 0.0f, 4.0f, colours[0]},
        {"linear between levels 1 and 2", 1u << 24 | 4, 2, 0, 0.0f, std::exp2(1.5f), 0x008080FFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t regs[0x300] = {};
        const uint32_t biasCode = uint32_t(int32_t(c.bias * 256.0f)) & 0x1FFF;
        SetUnit0(regs, 32, 32, c.param, biasCode | c.maxLevel << 16 | c.minLevel << 24, kSamplerTexOffset);
        GpuTextureUnit unit;
        unit.Setup(regs, 0);
        ASSERT_TRUE(unit.Ready());
        const float d[6] = {c.texelsPerPixel / 32.0f, 0, 0, 0, c.texelsPerPixel / 32.0f, 0};
        uint8_t rgba[4];
        unit.Sample(0.3f, 0.6f, 0.0f, d, rgba);
        const uint32_t got = ToRgba(rgba);
        for (unsigned k = 0; k < 4; ++k) {
            EXPECT_NEAR(int(got >> (24 - 8 * k) & 0xFF), int(c.expected >> (24 - 8 * k) & 0xFF), 1) << k;
        }
    }
}

TEST(SoftGpuSampler, MipmapLevelsMustLieInsideGpuMemory) {
    GpuClearVram();
    uint32_t regs[0x300] = {};
    // 1024 x 1024 RGBA8 with ten levels starting 1 MB before the end of VRAM.
    SetUnit0(regs, 1024, 1024, 0, 9u << 16, 2 * kVramBankSize - 0x100000);
    GpuTextureUnit unit;
    unit.Setup(regs, 0);
    EXPECT_FALSE(unit.Ready());
    // Levels smaller than a tile are not used: an 8 x 8 texture keeps level 0 only.
    SetUnit0(regs, 8, 8, 0, 3u << 16, kSamplerTexOffset);
    unit.Setup(regs, 0);
    ASSERT_TRUE(unit.Ready());
    EXPECT_EQ(unit.Levels(), 1u);
}

TEST(SoftGpuSampler, CubeMapPicksTheFaceOfTheMajorAxis) {
    GpuClearVram();
    // Six 8 x 8 faces one after the other; face +z has a red left half and a green right half.
    const uint32_t faceColours[6] = {0x110000FFu, 0x220000FFu, 0x330000FFu, 0x440000FFu, 0, 0x660000FFu};
    const uint32_t faceBytes = 8 * 8 * 4;
    uint32_t regs[0x300] = {};
    SetUnit0(regs, 8, 8, 1u << 28, 0, kSamplerTexOffset);
    for (unsigned f = 0; f < 6; ++f) {
        FillLevel(kSamplerTexOffset + f * faceBytes, 8, 8, faceColours[f]);
        if (f > 0) regs[0x085 + f] = (kVramAPhysicalBase + kSamplerTexOffset + f * faceBytes) >> 3;
    }
    uint8_t* face4 = SamplerVram(kSamplerTexOffset + 4 * faceBytes);
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            uint8_t* p = face4 + 4 * GpuTiledPixelIndex(x, y, 8);
            p[0] = 0xFF, p[1] = 0, p[2] = x < 4 ? 0 : 0xFF, p[3] = x < 4 ? 0xFF : 0;
        }
    }
    GpuTextureUnit unit;
    unit.Setup(regs, 0);
    ASSERT_TRUE(unit.Ready());
    ASSERT_TRUE(unit.Cube());
    struct Case {
        const char* name;
        float s, t, r;
        uint32_t expected;
    };
    const Case cases[] = {
        {"+x", 1.0f, 0.2f, -0.3f, faceColours[0]},
        {"-x", -2.0f, 0.2f, 0.3f, faceColours[1]},
        {"+y", 0.1f, 0.9f, 0.3f, faceColours[2]},
        {"-y", 0.1f, -0.9f, 0.3f, faceColours[3]},
        {"-z", 0.1f, 0.2f, -0.5f, faceColours[5]},
        {"+z, towards -x: left half", -0.5f, 0.0f, 1.0f, 0xFF0000FFu},
        {"+z, towards +x: right half", 0.5f, 0.0f, 1.0f, 0x00FF00FFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t rgba[4];
        unit.Sample(c.s, c.t, c.r, nullptr, rgba);
        EXPECT_EQ(ToRgba(rgba), c.expected);
    }
}

}  // namespace
