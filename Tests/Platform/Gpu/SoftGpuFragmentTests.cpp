// The software GPU's texel decoding per format, the combiner stages (eight fragments at once
// against one at a time) and the blend unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/Gpu/GpuTransfer.h"
#include "Platform/Gpu/SoftGpu.h"

namespace {

using namespace platform;

TEST(SoftGpuTexture, DecodesOneTexelPerFormat) {
    struct Case {
        const char* name;
        uint32_t format;
        std::vector<uint8_t> bytes;  // the texel's bytes (for 4-bit formats: the byte of the pair)
        uint8_t rgba[4];
    };
    const Case cases[] = {
        {"RGBA8", 0, {0x44, 0x33, 0x22, 0x11}, {0x11, 0x22, 0x33, 0x44}},
        {"RGB8", 1, {0x33, 0x22, 0x11}, {0x11, 0x22, 0x33, 0xFF}},
        {"RGBA5551", 2, {0x3F, 0xF8}, {0xFF, 0x00, 0xFF, 0xFF}},  // 11111 00000 11111 1
        {"RGB565", 3, {0xE0, 0x07}, {0x00, 0xFF, 0x00, 0xFF}},
        {"RGBA4", 4, {0x4F, 0x12}, {0x11, 0x22, 0x44, 0xFF}},
        {"LA8", 5, {0x80, 0x40}, {0x40, 0x40, 0x40, 0x80}},
        {"HILO8", 6, {0x20, 0x10}, {0x10, 0x20, 0x00, 0xFF}},
        {"L8", 7, {0x7F}, {0x7F, 0x7F, 0x7F, 0xFF}},
        {"A8", 8, {0x7F}, {0x00, 0x00, 0x00, 0x7F}},
        {"LA4", 9, {0xA5}, {0xAA, 0xAA, 0xAA, 0x55}},
        {"L4 (odd texel: high nibble)", 10, {0xC3}, {0xCC, 0xCC, 0xCC, 0xFF}},
        {"A4 (odd texel: high nibble)", 11, {0xC3}, {0x00, 0x00, 0x00, 0xCC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> tex(8 * 8 * 4, 0);
        const uint32_t x = 3, y = 5;  // Morton index 39 (odd)
        const uint32_t i = GpuTiledPixelIndex(x, y, 8);
        const uint32_t bits = GpuTextureBitsPerTexel(c.format);
        std::memcpy(tex.data() + i * bits / 8, c.bytes.data(), c.bytes.size());
        uint8_t out[4];
        GpuDecodeTexel(c.format, tex.data(), x, y, 8, out);
        for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(out[k], c.rgba[k]) << "component " << k;
    }
    EXPECT_EQ(GpuTextureBitsPerTexel(14), 0u);
}

TEST(SoftGpuTexture, DecodesEtc1IndividualAndDifferentialBlocks) {
    struct Case {
        const char* name;
        uint32_t format;
        uint64_t block;
        uint8_t rgba[4];
    };
    // Individual mode, colours 0x8 / 0x4 per channel, table 0, every index 0 (+2).
    const uint64_t individual = uint64_t(0x84) << 56 | uint64_t(0x84) << 48 | uint64_t(0x84) << 40;
    // Differential mode, base 16 (0x84 expanded), table 7, every index 3 (-183), diff flag.
    const uint64_t diff = uint64_t(16 << 3) << 56 | uint64_t(16 << 3) << 48 | uint64_t(16 << 3) << 40 |
                          uint64_t(7) << 37 | uint64_t(7) << 34 | uint64_t(1) << 33 | 0xFFFFFFFFull;
    const Case cases[] = {
        {"individual, left sub-block", 12, individual, {0x8A, 0x8A, 0x8A, 0xFF}},
        {"differential, large negative", 12, diff, {0x00, 0x00, 0x00, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> tex(8 * 8, 0);
        for (unsigned b = 0; b < 4; ++b) std::memcpy(tex.data() + 8 * b, &c.block, 8);
        uint8_t out[4];
        GpuDecodeTexel(c.format, tex.data(), 1, 1, 8, out);
        for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(out[k], c.rgba[k]) << "component " << k;
    }
}

// Combiner registers of one stage, the rest passing the previous colour through.
struct Regs {
    uint32_t r[0x300] = {};
    Regs() {
        const uint16_t bases[6] = {0x0C0, 0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8};
        for (unsigned s = 1; s < 6; ++s) r[bases[s]] = 0x00F000F;  // previous, replace
    }
};

TEST(SoftGpuCombiner, StageTable) {
    struct Case {
        const char* name;
        uint32_t source, operand, combiner, color, scale;
        uint8_t expected[4];
    };
    // primary (200, 100, 50, 128), texture 0 (255, 128, 0, 64), constant (10, 20, 30, 40)
    const Case cases[] = {
        {"replace primary", 0x000000, 0x000, 0x00000, 0, 0, {200, 100, 50, 128}},
        {"modulate primary by texture", 0x030030, 0x000, 0x10001, 0, 0, {200, 50, 0, 32}},
        {"add constant", 0x0E000E0, 0x000, 0x20002, 0x281E140A, 0, {210, 120, 80, 168}},
        {"one minus texture", 0x030003, 0x001001, 0x00000, 0, 0, {0, 127, 255, 191}},
        {"texture alpha as colour", 0x030003, 0x002, 0x00000, 0, 0, {64, 64, 64, 64}},
        {"lerp primary/constant by texture", 0x3E0, 0x000, 0x00004, 0x281E140A, 0, {200, 60, 30, 128}},
        {"subtract", 0x0E0, 0x000, 0x00005, 0x281E140A, 0, {190, 80, 20, 128}},
        {"scale 2 saturates", 0x000000, 0x000, 0x00000, 0, 0x10001, {255, 200, 100, 255}},
        {"constant alpha source", 0x0E0000, 0x000, 0x00000, 0x281E140A, 0, {200, 100, 50, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Regs regs;
        regs.r[0x0C0] = c.source, regs.r[0x0C1] = c.operand, regs.r[0x0C2] = c.combiner;
        regs.r[0x0C3] = c.color, regs.r[0x0C4] = c.scale;
        GpuCombinerInputs in = {{200, 100, 50, 128}, {{255, 128, 0, 64}, {}, {}}};
        uint8_t out[4];
        GpuRunCombiners(regs.r, in, out);
        for (unsigned k = 0; k < 4; ++k) EXPECT_NEAR(out[k], c.expected[k], 1) << "component " << k;
    }
}

TEST(SoftGpuCombiner, PlainOperandsGiveTheValuesOfPickedChannels) {
    // Grey inputs (every channel alike): an operand reading the colour as it is (worked out
    // for the stage's modes at once) and one reading the red channel for each (picked channel
    // by channel) must agree in every mode and scale.
    GpuCombinerInputs in = {{200, 200, 200, 200}, {{77, 77, 77, 77}, {150, 150, 150, 150}, {}}};
    const uint32_t source = 0xE30 | 0x0E4u << 16;  // rgb primary, texture 0, constant; alpha texture 1, constant, primary
    for (uint32_t rgbMode = 0; rgbMode < 10; ++rgbMode) {
        for (uint32_t alphaMode : {rgbMode, (rgbMode + 3) % 10}) {
            for (uint32_t shift = 0; shift < 3; ++shift) {
                SCOPED_TRACE(testing::Message() << "modes " << rgbMode << "/" << alphaMode << " shift " << shift);
                uint8_t out[2][4];
                const uint32_t operands[2] = {0, 0x444 | (2 | 2 << 4 | 2 << 8) << 12};
                for (unsigned k = 0; k < 2; ++k) {
                    Regs regs;
                    regs.r[0x0C0] = source, regs.r[0x0C1] = operands[k], regs.r[0x0C2] = rgbMode | alphaMode << 16;
                    regs.r[0x0C3] = 0x21212121, regs.r[0x0C4] = shift | shift << 16;
                    GpuRunCombiners(regs.r, in, out[k]);
                }
                for (unsigned ch = 0; ch < 4; ++ch) EXPECT_EQ(out[0][ch], out[1][ch]) << "component " << ch;
            }
        }
    }
}

TEST(SoftGpuCombiner, GroupOfEightGivesEachFragmentsBytes) {
    // Random stages (sources, operands, modes, scales, constants, buffer updates), some of them
    // plain enough to run compiled for their modes, with and without lighting, over random
    // fragments: RunGroup's colours against Run one fragment at a time.
    uint32_t seed = 777;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    constexpr unsigned L = GpuCombinerSetup::kLanes;
    for (unsigned trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        Regs regs;
        static const uint16_t kStages[6] = {0x0C0, 0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8};
        const bool plain = trial % 2 == 0;
        for (uint16_t base : kStages) {
            regs.r[base] = next() & 0x0FFF0FFF;
            regs.r[base + 1] = plain ? 0 : next() & 0x00FFFFFF;
            regs.r[base + 2] = next() % 10 | (next() % 10) << 16;
            regs.r[base + 3] = next(), regs.r[base + 4] = next() & 0x30003;
        }
        regs.r[0x0E0] = next() & 0xFF00, regs.r[0x0FD] = next();
        const GpuCombinerSetup setup(regs.r, trial % 3 != 0);
        GpuCombinerInputs in[L];
        for (GpuCombinerInputs& f : in) {
            for (unsigned c = 0; c < 4; ++c) {
                f.primary[c] = uint8_t(next() >> 24), f.litPrimary[c] = uint8_t(next() >> 24);
                f.litSecondary[c] = uint8_t(next() >> 24);
                for (auto& t : f.tex) t[c] = uint8_t(next() >> 24);
            }
        }
        uint8_t out[L][4];
        setup.RunGroup(in, out);
        for (unsigned j = 0; j < L; ++j) {
            uint8_t one[4];
            setup.Run(in[j], one);
            for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(out[j][c], one[c]) << "lane " << j << " channel " << c;
        }
    }
}

TEST(SoftGpuCombiner, BufferTakesAStageOutputOneStageLater) {
    // Stage 0 writes the texture colour to the buffer. The next stage still reads the initial
    // buffer colour; the stage after it reads stage 0's output.
    Regs regs;
    regs.r[0x0E0] = 0x100 | 0x1000;
    regs.r[0x0FD] = 0x04030201;
    regs.r[0x0C0] = 0x030003;
    GpuCombinerInputs in = {{0, 0, 0, 0}, {{9, 8, 7, 6}, {}, {}}};
    uint8_t out[4];
    regs.r[0x0C8] = 0x0D000D;
    GpuRunCombiners(regs.r, in, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[3], 4);
    regs.r[0x0C8] = 0x0E000E;
    regs.r[0x0D0] = 0x0D000D;
    GpuRunCombiners(regs.r, in, out);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[3], 6);
}

TEST(SoftGpuBlend, EquationAndFactorTable) {
    struct Case {
        const char* name;
        uint32_t func;
        uint8_t expected[4];
    };
    // source (200, 100, 50, 128), target (40, 80, 120, 255), blend colour (0, 0, 0, 64)
    const Case cases[] = {
        {"src alpha, 1 - src alpha", 0x76760000, {120, 90, 84, 191}},
        {"one, one", 0x11110000, {240, 180, 170, 255}},
        {"one, zero", 0x01010000, {200, 100, 50, 128}},
        {"subtract one, one", 0x11110101, {160, 20, 0, 0}},
        {"reverse subtract", 0x11110202, {0, 0, 70, 127}},
        {"min", 0x00000303, {40, 80, 50, 128}},
        {"max", 0x00000404, {200, 100, 120, 255}},
        {"one, constant alpha", 0xC1C10000, {210, 120, 80, 192}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t regs[0x300] = {};
        regs[0x101] = c.func;
        regs[0x103] = 0x40000000;
        const uint8_t src[4] = {200, 100, 50, 128};
        uint8_t dst[4] = {40, 80, 120, 255};
        GpuBlend(regs, src, dst);
        for (unsigned k = 0; k < 4; ++k) EXPECT_NEAR(dst[k], c.expected[k], 1) << "component " << k;
    }
}

// Products are rounded to the nearest level: a cut product leaves every translucent pixel up to
// two levels dark.
TEST(SoftGpuBlend, ProductsRoundToTheNearestLevel) {
    struct Case {
        const char* name;
        uint8_t src[4], dst[4], expected[4];
    };
    // source alpha, one minus source alpha; exact r 120.3, g 90.0 (50.2 + 39.8), b 84.9, a 191.3
    const Case cases[] = {
        {"half alpha", {200, 100, 50, 128}, {40, 80, 120, 255}, {120, 90, 85, 191}},
        {"white over black at half", {255, 255, 255, 128}, {0, 0, 0, 0}, {128, 128, 128, 64}},
        {"opaque", {7, 8, 9, 255}, {1, 2, 3, 4}, {7, 8, 9, 255}},
        {"transparent", {7, 8, 9, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t regs[0x300] = {};
        regs[0x101] = 0x76760000;
        uint8_t dst[4];
        std::memcpy(dst, c.dst, 4);
        GpuBlend(regs, c.src, dst);
        for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(dst[k], c.expected[k]) << "component " << k;
    }
}

TEST(SoftGpuCombiner, ModulateRoundsToTheNearestLevel) {
    Regs regs;
    regs.r[0x0C0] = 0x00300030;  // primary times texture 0, colour and alpha
    regs.r[0x0C2] = 0x00010001;
    GpuCombinerInputs in{};
    const uint8_t primary[4] = {200, 100, 255, 128}, tex[4] = {200, 128, 128, 255};
    std::memcpy(in.primary, primary, 4);
    std::memcpy(in.tex[0], tex, 4);
    uint8_t out[4];
    GpuRunCombiners(regs.r, in, out);
    const uint8_t expected[4] = {157, 50, 128, 128};  // exact 156.9, 50.2, 128, 128
    for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(out[k], expected[k]) << "component " << k;
}

// The source-alpha blends worked out on their own path give the rounded products of their factors.
TEST(SoftGpuBlend, FastPathsMatchTheGeneralBlend) {
    for (uint32_t func : {0x76760000u, 0x01760000u}) {
        SCOPED_TRACE(func);
        uint32_t regs[0x300] = {};
        regs[0x101] = func;
        const GpuBlendSetup setup(regs);
        uint32_t seed = 99;
        for (unsigned n = 0; n < 20000; ++n) {
            uint8_t src[4], dst[4], expected[4];
            for (unsigned k = 0; k < 4; ++k) {
                seed = seed * 1664525u + 1013904223u;
                src[k] = uint8_t(seed >> 24), dst[k] = uint8_t(seed >> 16);
            }
            // Each product rounded to the nearest level: (2x + 255) / 510 is x / 255 rounded.
            const int a = src[3];
            for (unsigned k = 0; k < 3; ++k) {
                expected[k] = uint8_t(std::min((src[k] * a * 2 + 255) / 510 + (dst[k] * (255 - a) * 2 + 255) / 510, 255));
            }
            expected[3] = func == 0x76760000u
                              ? uint8_t(std::min((a * a * 2 + 255) / 510 + (dst[3] * (255 - a) * 2 + 255) / 510, 255))
                              : src[3];
            setup.Run(src, dst);
            for (unsigned k = 0; k < 4; ++k) ASSERT_EQ(dst[k], expected[k]) << "pixel " << n << " component " << k;
        }
    }
}

}  // namespace
