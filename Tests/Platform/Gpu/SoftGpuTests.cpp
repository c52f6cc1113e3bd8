// The software GPU: draws through the register path into VRAM targets, the depth test, the
// coverage rule on shared edges, and a golden image of a small scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuPng.h"
#include "Platform/Gpu/GpuTransfer.h"
#include "Platform/Gpu/SoftGpu.h"
#include "Platform/Gpu/SoftGpuGolden.h"

namespace {

using namespace platform;

constexpr uint32_t kWidth = 64, kHeight = 64;
constexpr uint32_t kColorOffset = 0, kDepthOffset = 0x10000, kVertexOffset = 0x20000, kIndexOffset = 0x30000;

uint32_t F24(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    const uint32_t sign = u >> 31;
    const int32_t exponent = int32_t((u >> 23) & 0xFF) - 64;
    if ((u & 0x7FFFFFFF) == 0 || exponent < 0) return sign << 23;
    return sign << 23 | uint32_t(exponent & 0x7F) << 16 | (u & 0x7FFFFF) >> 7;
}
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Vertices of the 2D entry points: position xy and colour rgba.
struct Vtx {
    float x, y, r, g, b, a;
};

class SoftGpuTest : public ::testing::Test {
public:
    void SetUp() override {
        GpuClearVram();
        Reg(0x11E, kWidth | (kHeight - 1) << 12 | 0x1000000);
        Reg(0x11D, Phys(kColorOffset) >> 3);
        Reg(0x11C, Phys(kDepthOffset) >> 3);
        Reg(0x117, 2);        // RGBA8
        Reg(0x116, 3);        // D24S8
        Reg(0x113, 0xF), Reg(0x112, 0xF), Reg(0x114, 3), Reg(0x115, 3);
        Reg(0x041, F24(kWidth / 2.0f)), Reg(0x043, F24(kHeight / 2.0f)), Reg(0x068, 0);
        Reg(0x04D, F24(-1.0f)), Reg(0x04E, F24(0.0f));
        Reg(0x107, 1 | 4 << 4 | 0xF << 8 | 1 << 12);  // depth less, colour and depth writes
        // One loader: attribute 0 float x 2, attribute 1 float x 4, 24 bytes per vertex.
        Reg(0x200, Phys(0) >> 3);
        Reg(0x201, 0xF7), Reg(0x202, 1u << 28);
        Reg(0x203, kVertexOffset), Reg(0x204, 0x10), Reg(0x205, 24u << 16 | 2u << 28);
        Reg(0x2BB, 0x10), Reg(0x2BC, 0);
        SetEntry(4);
        SetMatrix(0.0f);
        ClearDepth();
    }
    void Reg(uint16_t reg, uint32_t value, uint8_t mask = 0xF) { gpu.OnRegWrite({reg, mask, value}); }
    static uint32_t Phys(uint32_t offset) { return kVramAPhysicalBase + offset; }
    static uint8_t* Vram(uint32_t offset) { return GpuGetVramStartAddr(kGpuArea_VramA) + offset; }
    void SetEntry(unsigned k) { Reg(0x2BA, 0x7FFF0000u | (k * 36)); }
    // c0..c3: the identity with depth z (float32 uploads, w first).
    void SetMatrix(float z) {
        const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, z}, {0, 0, 0, 1}};
        SetMatrix(rows);
    }
    void SetMatrix(const float (&rows)[4][4]) {
        Reg(0x2C0, 0x80000000u);
        for (const auto& r : rows) {
            for (int k = 3; k >= 0; --k) Reg(0x2C1, Bits(r[k]));
        }
    }
    void ClearDepth() { GpuRunFill({Phys(kDepthOffset), kWidth * kHeight * 4, 0x00FFFFFF, 32}); }
    void Draw(const std::vector<Vtx>& v, uint32_t mode, const std::vector<uint16_t>& indices = {}) {
        std::memcpy(Vram(kVertexOffset), v.data(), v.size() * sizeof(Vtx));
        if (flushVertices) GpuUpdateBuffer(Vram(kVertexOffset), v.size() * sizeof(Vtx));
        Reg(0x25E, mode << 8, 0x2);
        if (indices.empty()) {
            Reg(0x228, uint32_t(v.size()));
            Reg(0x22A, 0);
            Reg(0x22E, 1);
        } else {
            std::memcpy(Vram(kIndexOffset), indices.data(), indices.size() * 2);
            Reg(0x227, kIndexOffset | 0x80000000u);
            Reg(0x228, uint32_t(indices.size()));
            Reg(0x22F, 1);
        }
    }
    // Background quad and a colour-interpolated triangle in front of it.
    void DrawScene() {
    SetMatrix(-0.75f);
    Draw({{-1, -1, 0.1f, 0.1f, 0.2f, 1}, {1, -1, 0.1f, 0.1f, 0.2f, 1}, {1, 1, 0.2f, 0.2f, 0.4f, 1},
          {-1, 1, 0.2f, 0.2f, 0.4f, 1}},
         2);
    SetMatrix(-0.25f);
    Draw({{-0.8f, -0.7f, 1, 0, 0, 1}, {0.6f, -0.5f, 0, 1, 0, 1}, {-0.2f, 0.8f, 0, 0, 1, 1}}, 0);
    }
    // The scene and a blue triangle partly behind its triangle.
    void DrawGoldenScene() {
        DrawScene();
        SetMatrix(-0.5f);
        Draw({{-0.1f, -0.9f, 0.3f, 0.6f, 1, 1}, {0.9f, 0.1f, 0.3f, 0.6f, 1, 1}, {0.1f, 0.9f, 0.3f, 0.6f, 1, 1}}, 0);
    }
    // The scene's colour target becomes texture 0 of a quad drawn into a second target:
    // repeated twice across (s repeat), t running over [-1, 0] with the mirror wrap (upright).
    static constexpr uint32_t kSecond = 0x40000;
    void DrawTextureToScreen() {
        DrawScene();
        Reg(0x11D, Phys(kSecond) >> 3);
        Reg(0x107, 0xF << 8);  // no depth test
        Reg(0x080, 1);
        Reg(0x082, kWidth << 16 | kHeight);
        Reg(0x083, 2u << 12 | 3u << 8);  // s repeat, t mirror
        Reg(0x085, Phys(kColorOffset) >> 3);
        Reg(0x08E, 0);         // RGBA8
        Reg(0x0C0, 0x030003);  // texture 0, replace; the other stages pass it on
        for (uint16_t stage : {0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8}) Reg(stage, 0x0F000F);
        Reg(0x201, 0x77);  // float x 2, float x 2
        Reg(0x205, 16u << 16 | 2u << 28);
        SetEntry(11);
        const float quad[4][4] = {{-1, -1, 0, 0}, {1, -1, 2, 0}, {1, 1, 2, -1}, {-1, 1, 0, -1}};
        std::memcpy(Vram(kVertexOffset), quad, sizeof quad);
        Reg(0x25E, 2u << 8, 0x2);
        Reg(0x228, 4), Reg(0x22A, 0), Reg(0x22E, 1);
    }
    // The colour target as RGBA bytes, rows top down.
    uint32_t Pixel(uint32_t x, uint32_t yUp, uint32_t offset = kColorOffset) const {
        const uint8_t* p = Vram(offset) + 4 * GpuTiledPixelIndex(x, kHeight - 1 - yUp, kWidth);
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    std::vector<uint8_t> Rgb(uint32_t offset = kColorOffset) const {
        std::vector<uint8_t> rgb(kWidth * kHeight * 3);
        for (uint32_t r = 0; r < kHeight; ++r) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                const uint32_t p = Pixel(x, kHeight - 1 - r, offset);
                for (unsigned k = 0; k < 3; ++k) rgb[(r * kWidth + x) * 3 + k] = uint8_t(p >> (24 - 8 * k));
            }
        }
        return rgb;
    }
    // A fresh executor (all registers zero) before SetUp.
    void ResetGpu() { gpuStore.emplace(); }
    std::optional<GpuSoftExecutor> gpuStore{std::in_place};
    GpuSoftExecutor& gpu = *gpuStore;
    bool flushVertices = false;  // Draw flushes the vertices it writes
};

TEST_F(SoftGpuTest, Float24DecodesTheEncoderValues) {
    const float cases[] = {0.0f, 1.0f, -1.0f, 0.5f, 32.0f, 120.0f, -0.25f, 1.0f / 3.0f};
    for (float f : cases) {
        SCOPED_TRACE(f);
        EXPECT_NEAR(GpuFloat24ToFloat(F24(f)), f, std::abs(f) * 1e-4f);
    }
}

TEST_F(SoftGpuTest, QuadFillsTheTargetWithTheVertexColour) {
    Draw({{-1, -1, 1, 0, 0, 1}, {1, -1, 1, 0, 0, 1}, {1, 1, 1, 0, 0, 1}, {-1, 1, 1, 0, 0, 1}}, 2);
    EXPECT_EQ(gpu.DrawCount(), 1u);
    EXPECT_EQ(gpu.TriangleCount(), 2u);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) ASSERT_EQ(Pixel(x, y), 0xFF0000FFu) << x << "," << y;
    }
}

TEST_F(SoftGpuTest, DepthTestKeepsTheNearerSurface) {
    struct Case {
        const char* name;
        float firstZ, secondZ;
        uint32_t func, clear;  // depth function, cleared depth
        uint32_t expected;     // colour at the centre
    };
    const Case cases[] = {
        {"less, second nearer", -0.5f, -0.25f, 4, 0xFFFFFF, 0x00FF00FFu},
        {"less, second farther", -0.25f, -0.5f, 4, 0xFFFFFF, 0xFF0000FFu},
        {"less-equal, same depth", -0.5f, -0.5f, 5, 0xFFFFFF, 0x00FF00FFu},
        {"greater, second farther", -0.25f, -0.5f, 6, 0, 0x00FF00FFu},
        {"greater against the far clear", -0.25f, -0.5f, 6, 0xFFFFFF, 0x00000000u},
        {"always", -0.25f, -0.5f, 1, 0xFFFFFF, 0x00FF00FFu},
        {"never", -0.5f, -0.25f, 0, 0xFFFFFF, 0x00000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuClearVram();
        GpuRunFill({Phys(kDepthOffset), kWidth * kHeight * 4, c.clear, 32});
        Reg(0x107, 1 | c.func << 4 | 0xF << 8 | 1 << 12);
        // The depth of HUD entry points is c2.w; the depth map turns -z into the stored depth.
        SetMatrix(c.firstZ);
        Draw({{-1, -1, 1, 0, 0, 1}, {1, -1, 1, 0, 0, 1}, {1, 1, 1, 0, 0, 1}, {-1, 1, 1, 0, 0, 1}}, 2);
        SetMatrix(c.secondZ);
        Draw({{-1, -1, 0, 1, 0, 1}, {1, -1, 0, 1, 0, 1}, {1, 1, 0, 1, 0, 1}, {-1, 1, 0, 1, 0, 1}}, 2);
        EXPECT_EQ(Pixel(32, 32), c.expected);
    }
}

TEST_F(SoftGpuTest, FanDrawsSharedEdgesOnceWithoutGaps) {
    // A fan around an off-centre point covering the whole target: each triangle drawn alone,
    // every pixel must be covered by exactly one of them.
    Reg(0x107, 1 << 4 | 0xF << 8);  // no depth test
    std::vector<Vtx> v = {{0.1f, 0.05f, 1, 1, 1, 1}};
    const int n = 7;
    for (int i = 0; i <= n; ++i) {
        const float a = 6.2831853f * float(i) / float(n);
        v.push_back({0.1f + 2.0f * std::cos(a), 0.05f + 2.0f * std::sin(a), 1, 1, 1, 1});
    }
    std::vector<uint16_t> indices;
    for (uint16_t i = 0; i < v.size(); ++i) indices.push_back(i);
    std::vector<int> hits(kWidth * kHeight, 0);
    for (size_t t = 0; t + 2 < v.size(); ++t) {
        GpuClearVram();
        Draw({v[0], v[t + 1], v[t + 2]}, 0);
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) hits[y * kWidth + x] += Pixel(x, y) != 0;
        }
    }
    for (uint32_t i = 0; i < kWidth * kHeight; ++i) ASSERT_EQ(hits[i], 1) << "pixel " << i % kWidth << "," << i / kWidth;
    // The same fan as one indexed draw.
    GpuClearVram();
    Draw(v, 2, indices);
    EXPECT_EQ(gpu.TriangleCount(), 2u * n);
}

TEST_F(SoftGpuTest, UnknownEntryPointFailsTheDraw) {
    SetEntry(13);
    Draw({{-1, -1, 1, 0, 0, 1}, {1, -1, 1, 0, 0, 1}, {1, 1, 1, 0, 0, 1}}, 0);
    EXPECT_EQ(gpu.DrawCount(), 0u);
    EXPECT_EQ(gpu.FailedDraws(), 1u);
    EXPECT_EQ(Pixel(40, 20), 0u);
}

TEST_F(SoftGpuTest, VertexBufferOutsideMemoryFailsTheDraw) {
    Reg(0x203, 0x0FFFFF00);
    Draw({{-1, -1, 1, 0, 0, 1}, {1, -1, 1, 0, 0, 1}, {1, 1, 1, 0, 0, 1}}, 0);
    EXPECT_EQ(gpu.FailedDraws(), 1u);
}

TEST_F(SoftGpuTest, SceneMatchesGoldenImage) {
    DrawGoldenScene();
    softgpu_golden::ExpectGolden(Rgb(), kWidth, kHeight, "softgpu-scene.png");
}

TEST_F(SoftGpuTest, TextureToScreenSamplesARenderedTarget) {
    DrawTextureToScreen();
    EXPECT_EQ(gpu.FailedDraws(), 0u);
    // Left and right halves are the same image.
    EXPECT_EQ(Pixel(10, 20, kSecond), Pixel(42, 20, kSecond));
    softgpu_golden::ExpectGolden(Rgb(kSecond), kWidth, kHeight, "softgpu-texture-to-screen.png");
}

// Many small translucent triangles at random depths, crossing the borders of the 8-row bands
// the drawing threads own, in one draw and then several: blending and the depth test make the
// order of the fragments visible in every pixel.
void DrawOverlappingBlendedTriangles(SoftGpuTest& t);
// Many triangles a few pixels across, of both windings, at several depths: rows of one to a
// handful of pixels; the primary colour as it is, then a constant colour.
void DrawSmallTriangles(SoftGpuTest& t);

// Strips and fans of many triangles, a list drawn through indices (vertices shared between
// triangles) and a list crossing the near plane (clipped): the shares of a draw start in the
// middle of a strip or a fan.
void DrawStripsFansAndIndices(SoftGpuTest& t);
// A draw of small triangles one of whose vertices, in the middle, lies past the end of GPU
// memory: refused after the triangles before it were drawn, none of those after it drawn.
void DrawVertexOutsideMemory(SoftGpuTest& t);

TEST_F(SoftGpuTest, PicturesAreTheSameForEveryThreadCount) {
    struct Scene {
        const char* name;
        void (*draw)(SoftGpuTest&);
        uint32_t failed;  // draws refused
    };
    const Scene scenes[] = {
        {"golden scene", [](SoftGpuTest& t) { t.DrawGoldenScene(); }, 0},
        {"texture to screen", [](SoftGpuTest& t) { t.DrawTextureToScreen(); }, 0},
        {"overlapping blended triangles", DrawOverlappingBlendedTriangles, 0},
        {"many small triangles", DrawSmallTriangles, 0},
        {"strips, fans and indices", DrawStripsFansAndIndices, 0},
        {"a vertex outside memory", DrawVertexOutsideMemory, 1},
    };
    // Triangles set up on the calling thread (the default for small draws), or shared among
    // the threads from two triangles on; or the scene drawn as one run of a list (the draws
    // streamed to the threads while the next ones are set up).
    struct Mode {
        const char* name;
        uint32_t setupMinimum;
        bool run;
    };
    const Mode modes[] = {{"set-up on the caller", 256, false}, {"set-up shared", 2, false}, {"streamed", 256, true}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        const uint32_t setupMinimum = mode.setupMinimum;
        for (const Scene& scene : scenes) {
            SCOPED_TRACE(scene.name);
            std::vector<uint8_t> first;
            uint32_t firstTriangles = 0;
            for (unsigned threads : {1u, 2u, 3u, 4u, 5u, 8u}) {
                SCOPED_TRACE(threads);
                ResetGpu();
                SetUp();
                gpu.SetThreads(threads);
                gpu.SetParallelMinimum(0);
                gpu.SetParallelSetupMinimum(setupMinimum);
                if (mode.run) gpu.OnRunStart();
                scene.draw(*this);
                if (mode.run) gpu.OnRunEnd();
                EXPECT_EQ(gpu.FailedDraws(), scene.failed);
                // The colour target, the depth and stencil target and the second target, as stored.
                std::vector<uint8_t> bytes(Vram(kColorOffset), Vram(kColorOffset) + 0x50000);
                if (threads == 1) {
                    first = bytes;
                    firstTriangles = gpu.TriangleCount();
                    EXPECT_GT(firstTriangles, 0u);
                    continue;
                }
                EXPECT_EQ(gpu.TriangleCount(), firstTriangles);
                ASSERT_EQ(bytes.size(), first.size());
                size_t differing = 0;
                for (size_t i = 0; i < bytes.size(); ++i) differing += bytes[i] != first[i];
                EXPECT_EQ(differing, 0u) << "bytes differing from the single-threaded picture";
            }
        }
    }
}

// Draws too small to share, and draws whose triangles all fall outside the target, wake no
// drawing thread, alone or in a run; a large draw does.
TEST_F(SoftGpuTest, SmallAndOffScreenDrawsWakeNoThread) {
    gpu.SetThreads(4);
    gpu.SetParallelSetupMinimum(256);
    SetMatrix(-0.5f);
    std::vector<Vtx> outside;
    for (unsigned n = 0; n < 300; ++n) {
        const float x = 1.5f + 0.001f * float(n);
        outside.push_back({x, -0.5f, 1, 0, 0, 1}), outside.push_back({x + 0.5f, -0.5f, 1, 0, 0, 1});
        outside.push_back({x, 0.5f, 1, 0, 0, 1});
    }
    struct Case {
        const char* name;
        std::vector<Vtx> vertices;
        bool shared;
    };
    const Case cases[] = {
        {"one small triangle", {{-0.1f, -0.1f, 1, 0, 0, 1}, {0.1f, -0.1f, 0, 1, 0, 1}, {0, 0.1f, 0, 0, 1, 1}}, false},
        {"two triangles outside the target", {outside.begin(), outside.begin() + 6}, false},
        {"a quad over the target", {{-1, -1, 1, 0, 0, 1}, {1, -1, 1, 0, 0, 1}, {1, 1, 1, 0, 0, 1}, {-1, -1, 1, 0, 0, 1},
                                    {1, 1, 1, 0, 0, 1}, {-1, 1, 1, 0, 0, 1}}, true},
    };
    for (bool run : {false, true}) {
        SCOPED_TRACE(run ? "in a run" : "alone");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const uint64_t before = gpu.SharedSteps();
            if (run) gpu.OnRunStart();
            Draw(c.vertices, 0);
            if (run) gpu.OnRunEnd();
            EXPECT_EQ(gpu.SharedSteps() != before, c.shared);
            EXPECT_EQ(gpu.FailedDraws(), 0u);
        }
    }
}

// The routines compiled per kind of draw give the general routine's pixels: each scene drawn
// with them and without, under states that choose different routines (blend, colour mask,
// fog, depth formats, texture formats, filters, wraps and mipmaps).
TEST_F(SoftGpuTest, SpanRoutinesDrawTheGeneralRoutinesPictures) {
    struct Variant {
        const char* name;
        void (*state)(SoftGpuTest&);
    };
    const Variant variants[] = {
        {"as set up", [](SoftGpuTest&) {}},
        {"colour mask without alpha", [](SoftGpuTest& t) { t.Reg(0x107, 1 | 5 << 4 | 0x7 << 8 | 1 << 12); }},
        {"additive blend", [](SoftGpuTest& t) { t.Reg(0x100, 1u << 8), t.Reg(0x101, 0x01010000u | 0x0606); }},
        {"source alpha over alpha", [](SoftGpuTest& t) { t.Reg(0x100, 1u << 8), t.Reg(0x101, 0x01760000u | 0x6); }},
        {"source alpha", [](SoftGpuTest& t) { t.Reg(0x100, 1u << 8), t.Reg(0x101, 0x76760000u); }},
        {"16-bit depth", [](SoftGpuTest& t) { t.Reg(0x116, 0); }},
        {"24-bit depth, greater", [](SoftGpuTest& t) { t.Reg(0x116, 2), t.Reg(0x107, 1 | 6 << 4 | 0xF << 8 | 1 << 12); }},
        {"depth only", [](SoftGpuTest& t) { t.Reg(0x107, 1 | 4 << 4 | 1 << 12); }},
        {"fog", [](SoftGpuTest& t) {
             t.Reg(0x0E0, 5), t.Reg(0x0E1, 0x00406080), t.Reg(0x0E6, 0);
             for (uint32_t i = 0; i < 128; ++i) t.Reg(0x0E8, (2047 - 16 * i) << 13 | 0x1FF0);
         }},
        // The alpha test keeps the draw in the general routine, with its own texture samplers.
        {"alpha test always passing", [](SoftGpuTest& t) { t.Reg(0x104, 1 | 1 << 4); }},
    };
    struct Texture {
        const char* name;
        uint32_t format, param, lod;
    };
    // Formats RGBA8, RGB8, LA8, L8, A8; linear or nearest; clamp, repeat or border; mipmaps.
    const Texture textures[] = {
        {"RGBA8 linear repeat", 0, 2 | 4 | 2u << 12 | 2u << 8, 0},
        {"RGBA8 nearest clamp", 0, 0, 0},
        {"RGB8 linear clamp and repeat", 1, 2 | 4 | 2u << 12, 0},
        {"LA8 nearest repeat", 5, 2u << 12 | 2u << 8, 0},
        {"L8 linear", 7, 2 | 4 | 2u << 8, 0},
        {"A8 linear", 8, 2 | 4, 0},
        {"RGBA8 mipmaps, linear levels", 0, 2 | 4 | 1u << 24 | 2u << 12 | 2u << 8, 3u << 16},
        {"RGB8 mipmaps, nearest level", 1, 2 | 4 | 2u << 12, 2u << 16},
        {"RGBA8 border (general routine)", 0, 2 | 4 | 1u << 12 | 1u << 8, 0},
        {"RGBA8 linear clamp", 0, 2 | 4, 0},
        {"RGBA8 mipmaps, linear levels, clamp", 0, 2 | 4 | 1u << 24, 3u << 16},
        {"RGBA8 mipmaps, nearest level", 0, 2 | 4 | 2u << 12 | 2u << 8, 2u << 16},
        // Bias -0.7: levels 0 and 1 blended (the target's own level 1 is the memory after it).
        {"RGBA8 mipmaps, linear levels, bias -0.7", 0, 2 | 4 | 1u << 24 | 2u << 12 | 2u << 8, 3u << 16 | (-179 & 0x1FFF)},
        {"A8 mipmaps, linear levels", 8, 2 | 4 | 1u << 24 | 2u << 12 | 2u << 8, 3u << 16},
        {"L8 mipmaps, linear levels, clamp, bias -0.7", 7, 2 | 4 | 1u << 24, 3u << 16 | (-179 & 0x1FFF)},
    };
    auto compare = [&](const std::function<void(SoftGpuTest&)>& draw) {
        std::vector<uint8_t> pictures[2];
        for (int on = 0; on < 2; ++on) {
            ResetGpu();
            SetUp();
            gpu.SetSpanRoutines(on == 1);
            draw(*this);
            EXPECT_EQ(gpu.FailedDraws(), 0u);
            pictures[on].assign(Vram(kColorOffset), Vram(kColorOffset) + 0x50000);
        }
        size_t differing = 0;
        for (size_t i = 0; i < pictures[0].size(); ++i) differing += pictures[0][i] != pictures[1][i];
        EXPECT_EQ(differing, 0u) << "bytes differing from the general routine's picture";
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        compare([&](SoftGpuTest& t) { v.state(t), t.DrawGoldenScene(); });
        compare([&](SoftGpuTest& t) { v.state(t), DrawOverlappingBlendedTriangles(t); });
        compare([&](SoftGpuTest& t) { v.state(t), DrawSmallTriangles(t); });
        // Textures under the plain state, the colour mask and fog.
        if (&v != &variants[0] && &v != &variants[1] && &v != &variants[8] && &v != &variants[9]) continue;
        for (const Texture& tex : textures) {
            SCOPED_TRACE(tex.name);
            compare([&](SoftGpuTest& t) {
                t.DrawScene();
                v.state(t);
                t.DrawTextureToScreen();
                // The same target read again in the texture's format, filters and wraps,
                // blended over the second target.
                t.Reg(0x083, tex.param), t.Reg(0x084, tex.lod), t.Reg(0x08E, tex.format);
                t.Reg(0x0C0, 0x030003 | 0x0E00), t.Reg(0x0C2, 1 | 1u << 16), t.Reg(0x0C3, 0xC0FFA0E0);
                t.Reg(0x100, 1u << 8), t.Reg(0x101, 0x76760000);
                t.Reg(0x22E, 1);
            });
            SCOPED_TRACE("alpha product of units 2 and 1");
            compare([&](SoftGpuTest& t) {
                t.DrawScene();
                v.state(t);
                t.DrawTextureToScreen();
                // Units 1 and 2 read the first target in the texture's format, at coordinates
                // moved apart per unit; the colour is a constant whose alpha is unit 2's red
                // times the constant's alpha, then times unit 1's alpha; blended by that alpha.
                for (uint16_t dim : {uint16_t(0x092), uint16_t(0x09A)}) {
                    t.Reg(dim, kWidth << 16 | kHeight), t.Reg(dim + 1, tex.param), t.Reg(dim + 2, tex.lod);
                    t.Reg(dim + 3, Phys(kColorOffset) >> 3), t.Reg(dim + 4, tex.format);
                }
                t.Reg(0x080, 7);
                t.Reg(0x0C0, 0xE | (5 | 14 << 4) << 16), t.Reg(0x0C1, 2u << 12), t.Reg(0x0C2, 1u << 16);
                t.Reg(0x0C3, 0xC0306090), t.Reg(0x0C4, 0);
                t.Reg(0x0C8, 0xF | (15 | 4 << 4) << 16), t.Reg(0x0C9, 0), t.Reg(0x0CA, 1u << 16), t.Reg(0x0CC, 0);
                t.Reg(0x100, 1u << 8), t.Reg(0x101, 0x76760000);
                // Entry 10: position, colour (unused), texture coordinates (x, y) plus a
                // per-unit offset.
                t.Reg(0x2BB, 0x20);
                t.Reg(0x2C0, 0x80000000u | 85);
                const float rows[5][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0.13f, 0.3f, 0, 0}, {-0.21f, 0.05f, 0, 0}};
                for (const auto& r : rows) {
                    for (int k = 3; k >= 0; --k) t.Reg(0x2C1, Bits(r[k]));
                }
                t.SetEntry(10);
                t.Reg(0x22E, 1);
            });
        }
    }
}

// A seeded sequence of floats in [lo, hi).
struct TestRandom {
    uint32_t seed;
    float operator()(float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    }
};

void DrawOverlappingBlendedTriangles(SoftGpuTest& t) {
    t.Reg(0x100, 1u << 8);        // blending on
    t.Reg(0x101, 0x76760000);     // source alpha, one minus source alpha
    t.Reg(0x107, 1 | 5 << 4 | 0xF << 8 | 1 << 12);  // depth less or equal, writes
    TestRandom next{12345};
    for (unsigned draw = 0; draw < 6; ++draw) {
        t.SetMatrix(next(-0.9f, -0.1f));
        std::vector<Vtx> v;
        const unsigned count = draw == 0 ? 400 : 40;
        for (unsigned n = 0; n < count; ++n) {
            const float cx = next(-1.0f, 1.0f), cy = next(-1.0f, 1.0f), size = next(0.05f, 0.4f);
            const float r = next(0, 1), g = next(0, 1), b = next(0, 1), a = next(0.2f, 0.8f);
            for (unsigned k = 0; k < 3; ++k) {
                v.push_back({cx + next(-size, size), cy + next(-size, size), r, g, b, a});
            }
        }
        t.Draw(v, 0);
    }
}

void DrawSmallTriangles(SoftGpuTest& t) {
    TestRandom next{777};
    for (uint16_t stage : {0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8}) t.Reg(stage, 0x0F000F);  // stage 0 alone
    for (unsigned draw = 0; draw < 4; ++draw) {
        if (draw == 3) t.Reg(0x0C0, 0x0E000E), t.Reg(0x0C3, 0xFF3080C0);  // stage 0: the constant colour
        t.SetMatrix(next(-0.9f, -0.1f));
        std::vector<Vtx> v;
        for (unsigned n = 0; n < 300; ++n) {
            const float cx = next(-1.0f, 1.0f), cy = next(-1.0f, 1.0f), size = next(0.01f, 0.12f);
            for (unsigned k = 0; k < 3; ++k) {
                v.push_back({cx + next(-size, size), cy + next(-size, size), next(-0.1f, 1.1f), next(0, 1), next(0, 1), 1});
            }
        }
        t.Draw(v, 0);
    }
}

void DrawStripsFansAndIndices(SoftGpuTest& t) {
    TestRandom next{4242};
    t.Reg(0x100, 1u << 8), t.Reg(0x101, 0x76760000);  // source-alpha blending: the order shows
    // A strip zig-zagging down the target, 600 triangles.
    t.SetMatrix(-0.6f);
    std::vector<Vtx> strip;
    for (unsigned n = 0; n < 602; ++n) {
        const float y = 1.0f - 2.0f * float(n / 2) / 300.0f;
        strip.push_back({(n & 1) ? next(0.2f, 1.0f) : next(-1.0f, -0.2f), y, next(0, 1), next(0, 1), next(0, 1), 0.6f});
    }
    t.Draw(strip, 1);
    // A fan of 500 thin triangles around a point.
    t.SetMatrix(-0.5f);
    std::vector<Vtx> fan{{0.1f, -0.1f, 1, 1, 1, 0.5f}};
    for (unsigned n = 0; n < 501; ++n) {
        const float a = 6.2831853f * float(n) / 500.0f, r = next(0.3f, 1.2f);
        fan.push_back({0.1f + r * std::cos(a), -0.1f + r * std::sin(a), next(0, 1), next(0, 1), next(0, 1), 0.7f});
    }
    t.Draw(fan, 2);
    // A grid of 20 x 20 quads through 16-bit indices.
    t.SetMatrix(-0.4f);
    std::vector<Vtx> grid;
    std::vector<uint16_t> indices;
    for (unsigned y = 0; y <= 20; ++y) {
        for (unsigned x = 0; x <= 20; ++x) {
            grid.push_back({-0.9f + 0.09f * float(x) + next(-0.02f, 0.02f), -0.9f + 0.09f * float(y), next(0, 1), next(0, 1),
                            next(0, 1), 0.5f});
        }
    }
    for (uint16_t y = 0; y < 20; ++y) {
        for (uint16_t x = 0; x < 20; ++x) {
            const uint16_t a = uint16_t(y * 21 + x), b = uint16_t(a + 1), c = uint16_t(a + 21), d = uint16_t(a + 22);
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    }
    t.Draw(grid, 0, indices);
    // Triangles crossing the near plane (z above 0 on one side): clipped into polygons.
    std::vector<Vtx> tilted;
    for (unsigned n = 0; n < 200; ++n) {
        const float cx = next(-1.0f, 1.0f), cy = next(-1.0f, 1.0f);
        tilted.push_back({cx, cy, 1, 0, 0, 0.5f}), tilted.push_back({cx + 0.3f, cy, 0, 1, 0, 0.5f});
        tilted.push_back({cx, cy + 0.3f, 0, 0, 1, 0.5f});
    }
    t.SetMatrix({{1, 0, 0, 0}, {0, 1, 0, 0}, {1.5f, 0, 0, -0.2f}, {0, 0, 0, 1}});
    t.Draw(tilted, 0);
}

void DrawVertexOutsideMemory(SoftGpuTest& t) {
    TestRandom next{99};
    // 400 triangles at the very end of VRAM B, drawn through indices; the index of the 601st
    // vertex points past the end of memory, the ones after it are fine again.
    std::vector<Vtx> v;
    for (unsigned n = 0; n < 400; ++n) {
        const float cx = next(-1.0f, 1.0f), cy = next(-1.0f, 1.0f), size = next(0.02f, 0.3f);
        for (unsigned k = 0; k < 3; ++k) {
            v.push_back({cx + next(-size, size), cy + next(-size, size), next(0, 1), next(0, 1), next(0, 1), 1});
        }
    }
    const uint32_t bytes = uint32_t(v.size() * sizeof(Vtx));
    std::memcpy(GpuGetVramStartAddr(kGpuArea_VramB) + (kVramBankSize - bytes), v.data(), bytes);
    std::vector<uint16_t> indices(v.size());
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint16_t(i);
    indices[600] = 5000;
    std::memcpy(t.Vram(kIndexOffset), indices.data(), indices.size() * 2);
    t.Reg(0x203, 2 * kVramBankSize - bytes);  // from the start of VRAM A
    t.Reg(0x25E, 0, 0x2);
    t.Reg(0x227, kIndexOffset | 0x80000000u), t.Reg(0x228, uint32_t(indices.size())), t.Reg(0x22F, 1);
    t.Reg(0x203, kVertexOffset);
}

TEST_F(SoftGpuTest, ScissorAndCullingLimitTheQuad) {
    struct Case {
        const char* name;
        uint32_t cull, scissorMode, lt, rb;
        uint32_t x, y;      // a pixel to look at (y up)
        bool drawn;
    };
    const Case cases[] = {
        {"no scissor", 0, 0, 0, 0, 60, 60, true},
        {"inside the scissor", 0, 3, 8 | 16u << 16, 20 | 40u << 16, 20, 40, true},
        {"right of the scissor", 0, 3, 8 | 16u << 16, 20 | 40u << 16, 21, 30, false},
        {"above the scissor", 0, 3, 8 | 16u << 16, 20 | 40u << 16, 10, 41, false},
        {"counter-clockwise kept", 2, 0, 0, 0, 32, 32, true},
        {"counter-clockwise culled", 1, 0, 0, 0, 32, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuClearVram();
        Reg(0x107, 0xF << 8);
        Reg(0x040, c.cull), Reg(0x065, c.scissorMode), Reg(0x066, c.lt), Reg(0x067, c.rb);
        // Counter-clockwise in window coordinates (y up).
        Draw({{-1, -1, 1, 0, 0, 1}, {1, -1, 1, 0, 0, 1}, {1, 1, 1, 0, 0, 1}, {-1, 1, 1, 0, 0, 1}}, 2);
        EXPECT_EQ(Pixel(c.x, c.y), c.drawn ? 0xFF0000FFu : 0u);
    }
}

TEST_F(SoftGpuTest, StencilAndAlphaTestTable) {
    struct Case {
        const char* name;
        uint32_t stored;             // stencil in the target
        uint32_t stencil, ops;       // stencil test and operation registers
        uint32_t depthFunc, alpha;   // depth function, alpha test register
        bool drawn;
        uint32_t stencilAfter;
    };
    const Case cases[] = {
        {"equal passes, replace", 5, 1 | 2u << 4 | 0xFFu << 8 | 5u << 16 | 0xFFu << 24, 2u << 8, 1, 0, true, 5},
        {"equal fails, fail op zero", 4, 1 | 2u << 4 | 0xFFu << 8 | 5u << 16 | 0xFFu << 24, 1u, 1, 0, false, 0},
        {"depth fails, increment", 4, 1 | 1u << 4 | 0xFFu << 8 | 5u << 16 | 0xFFu << 24, 3u << 4, 0, 0, false, 5},
        {"pass, decrement wraps", 0, 1 | 1u << 4 | 0xFFu << 8 | 0xFFu << 24, 7u << 8, 1, 0, true, 255},
        {"write mask keeps bits", 0xF0, 1 | 1u << 4 | 0x0Fu << 8 | 0xFFu << 24, 5u << 8, 1, 0, true, 0xFF},
        {"input mask", 0x35, 1 | 2u << 4 | 0xFFu << 8 | 0x05u << 16 | 0x0Fu << 24, 0, 1, 0, true, 0x35},
        {"alpha greater than 0x80 passes", 0, 0, 0, 1, 1 | 6u << 4 | 0x80u << 8, true, 0},
        {"alpha less than 0x80 fails", 0, 0, 0, 1, 1 | 4u << 4 | 0x80u << 8, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuClearVram();
        GpuRunFill({Phys(kDepthOffset), kWidth * kHeight * 4, c.stored << 24 | 0x800000, 32});
        Reg(0x107, 1 | c.depthFunc << 4 | 0xF << 8 | 1 << 12);
        Reg(0x105, c.stencil), Reg(0x106, c.ops), Reg(0x104, c.alpha);
        Draw({{-1, -1, 1, 0, 0, 1}, {1, -1, 1, 0, 0, 1}, {1, 1, 1, 0, 0, 1}, {-1, 1, 1, 0, 0, 1}}, 2);
        EXPECT_EQ(Pixel(32, 32), c.drawn ? 0xFF0000FFu : 0u);
        EXPECT_EQ(Vram(kDepthOffset)[4 * GpuTiledPixelIndex(32, kHeight - 1 - 32, kWidth) + 3], c.stencilAfter);
    }
}

TEST_F(SoftGpuTest, AlphaTestFailureLeavesDepthUntouched) {
    Reg(0x104, 1 | 4u << 4 | 0x10u << 8);  // alpha < 0x10: the opaque quad fails
    Draw({{-1, -1, 1, 0, 0, 1}, {1, -1, 1, 0, 0, 1}, {1, 1, 1, 0, 0, 1}, {-1, 1, 1, 0, 0, 1}}, 2);
    const uint8_t* d = Vram(kDepthOffset) + 4 * GpuTiledPixelIndex(5, 5, kWidth);
    EXPECT_EQ(d[0] | d[1] << 8 | d[2] << 16, 0xFFFFFF);
    EXPECT_EQ(Pixel(5, 5), 0u);
}

TEST_F(SoftGpuTest, TrianglesAreClippedToTheClipVolume) {
    struct Case {
        const char* name;
        float za, zb, wb;  // depth of vertices a and c, depth and w of vertex b
        bool leftDrawn, rightDrawn;
    };
    // a (-1, -1), b (1, -1), c (-1, 1); pixels looked at: ndc (-0.5, -0.5) and (0.25, -0.75).
    const Case cases[] = {
        {"inside", -0.5f, -0.5f, 1, true, true},
        {"cut by z = 0", -0.5f, 0.5f, 1, true, false},
        {"cut by z = -w", -0.5f, -1.5f, 1, true, false},
        {"wholly in front of the near plane", 0.5f, 0.5f, 1, false, false},
        {"b behind the eye: the rest lies left of the target", -0.5f, -0.5f, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuClearVram();
        Reg(0x107, 0xF << 8);
        GpuSoftVertex a = {{-1, -1, c.za, 1}, {1, 0, 0, 1}, {}}, b = a, v = a;
        b.pos[0] = c.wb, b.pos[1] = -std::abs(c.wb), b.pos[2] = c.zb, b.pos[3] = c.wb;
        v.pos[0] = -1, v.pos[1] = 1;
        gpu.DrawTriangle(a, b, v);
        EXPECT_EQ(Pixel(16, 16) != 0, c.leftDrawn);
        EXPECT_EQ(Pixel(40, 8) != 0, c.rightDrawn);
    }
}

TEST_F(SoftGpuTest, DepthMapStoresZOverWOrTheWBuffer) {
    struct Case {
        const char* name;
        uint32_t depthMap;  // 1: z / w, 0: w-buffer
        float scale, offset, z, w;
        uint32_t stored;
    };
    const Case cases[] = {
        {"z over w", 1, -1.0f, 0.0f, -1.0f, 2.0f, 0x800000},
        {"w-buffer", 0, -1.0f, 0.0f, -1.0f, 2.0f, 0xFFFFFF},
        {"w-buffer, scaled", 0, -0.25f, 0.0f, -1.0f, 2.0f, 0x400000},
        {"offset, clamped at 1", 1, -1.0f, 0.75f, -1.0f, 2.0f, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDepth();
        Reg(0x107, 1 | 1 << 4 | 1 << 12);
        Reg(0x06D, c.depthMap), Reg(0x04D, F24(c.scale)), Reg(0x04E, F24(c.offset));
        GpuSoftVertex a = {{-c.w, -c.w, c.z, c.w}, {1, 1, 1, 1}, {}}, b = a, v = a;
        b.pos[0] = 3 * c.w, v.pos[1] = 3 * c.w;
        gpu.DrawTriangle(a, b, v);
        const uint8_t* d = Vram(kDepthOffset) + 4 * GpuTiledPixelIndex(10, 10, kWidth);
        EXPECT_NEAR(double(d[0] | d[1] << 8 | d[2] << 16), double(c.stored), 2.0);
    }
}

TEST_F(SoftGpuTest, FlushCheckerCatchesAMissingFlush) {
    const std::vector<Vtx> tri = {{-1, -1, 1, 0, 0, 1}, {1, -1, 1, 0, 0, 1}, {1, 1, 1, 0, 0, 1}};
    gpu.SetFlushChecking(true);
    Draw(tri, 0);  // written, never flushed
    EXPECT_EQ(gpu.FlushViolations(), 1u);
    flushVertices = true;
    Draw(tri, 0);
    EXPECT_EQ(gpu.FlushViolations(), 1u);
    // Changed after the flush: the next draw reads stale data on the console.
    reinterpret_cast<Vtx*>(Vram(kVertexOffset))[1].g = 1.0f;
    Reg(0x22E, 1);
    EXPECT_EQ(gpu.FlushViolations(), 2u);
    // Indexed draws check the index buffer too (written here without a flush).
    Draw(tri, 0, {0, 1, 2});
    EXPECT_EQ(gpu.FlushViolations(), 3u);
    EXPECT_EQ(gpu.DrawCount(), 4u);  // reports do not stop the draws
    gpu.SetFlushChecking(false);
    flushVertices = false;
    Draw(tri, 0);
    EXPECT_EQ(gpu.FlushViolations(), 0u);
}

TEST_F(SoftGpuTest, FogTableBlendsTowardsTheFogColour) {
    enum Table { kHalf, kStep, kLastRamp };
    struct Case {
        const char* name;
        uint32_t mode;  // fog register: mode 5 is fog, bit 16 flips the depth
        Table table;    // 0.5 everywhere; 1 below depth 0.5 and 0 above; 1 with the last entry
                        // sloping down to 0 at depth 1
        float depth;
        uint32_t expected;
    };
    const Case cases[] = {
        {"off", 0, kHalf, 0.25f, 0xFF0000FFu},
        {"half fog", 5, kHalf, 0.25f, 0x800080FFu},
        {"near: no fog", 5, kStep, 0.25f, 0xFF0000FFu},
        {"flipped depth: full fog", 5 | 1u << 16, kStep, 0.25f, 0x0000FFFFu},
        // The last entry runs on to depth 1: three quarters of the way through it.
        {"last entry, beyond its start", 5, kLastRamp, 127.75f / 128.0f, 0x4000BFFFu},
        {"last entry, before its start", 5, kLastRamp, 126.5f / 128.0f, 0xFF0000FFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuClearVram();
        Reg(0x107, 0xF << 8);
        Reg(0x0E0, c.mode), Reg(0x0E1, 0xFF0000), Reg(0x0E6, 0);
        for (uint32_t i = 0; i < 128; ++i) {
            uint32_t entry = 1024u << 13;
            if (c.table == kStep) entry = (i < 64 ? 2047u : 0u) << 13;
            if (c.table == kLastRamp) entry = 2047u << 13 | (i == 127 ? 0x1800u : 0u);  // slope -1
            Reg(0x0E8, entry);
        }
        SetMatrix(-c.depth);
        Draw({{-1, -1, 1, 0, 0, 1}, {1, -1, 1, 0, 0, 1}, {1, 1, 1, 0, 0, 1}, {-1, 1, 1, 0, 0, 1}}, 2);
        const uint32_t p = Pixel(32, 32);
        for (unsigned k = 0; k < 4; ++k) EXPECT_NEAR(double((p >> (8 * k)) & 0xFF), double((c.expected >> (8 * k)) & 0xFF), 1.0);
    }
}

TEST_F(SoftGpuTest, TargetFormatsBlendAndColourMask) {
    struct Case {
        const char* name;
        uint32_t format, mask;  // colour-buffer format, colour write mask (bit 0 red .. bit 3 alpha)
        bool blend;
        uint8_t expected[4];    // the target pixel read back as RGBA
    };
    // Target cleared to (0, 0, 255, 255) where the format holds it; the quad is (255, 0, 0, 128).
    const Case cases[] = {
        {"RGBA8 all channels", 0, 0xF, false, {255, 0, 0, 128}},
        {"RGBA8 green and blue only", 0, 0x6, false, {0, 0, 0, 255}},
        {"RGBA8 blend src alpha", 0, 0xF, true, {128, 0, 127, 191}},
        {"RGB8 blend", 1, 0xF, true, {128, 0, 127, 255}},
        {"RGB565 blend", 3, 0xF, true, {132, 0, 123, 255}},
        {"RGB5A1 red only", 2, 0x1, false, {255, 0, 255, 255}},
        {"RGBA4", 4, 0xF, false, {255, 0, 0, 136}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuClearVram();
        const uint8_t blue[4] = {0, 0, 255, 255};
        const uint32_t bytes = c.format == 0 ? 4 : (c.format == 1 ? 3 : 2);
        for (uint32_t i = 0; i < kWidth * kHeight; ++i) GpuEncodePixel(c.format, blue, Vram(kColorOffset) + i * bytes);
        Reg(0x117, c.format << 16);
        Reg(0x107, c.mask << 8);
        Reg(0x100, c.blend ? 0x100 : 0);
        Reg(0x101, 0x76760000);  // source alpha, one minus source alpha, add
        Draw({{-1, -1, 1, 0, 0, 0.5f}, {1, -1, 1, 0, 0, 0.5f}, {1, 1, 1, 0, 0, 0.5f}, {-1, 1, 1, 0, 0, 0.5f}}, 2);
        uint8_t got[4];
        GpuDecodePixel(c.format, Vram(kColorOffset) + bytes * GpuTiledPixelIndex(9, 9, kWidth), got);
        for (unsigned k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.expected[k], 1) << "component " << k;
    }
}

TEST_F(SoftGpuTest, ABoxStandingOnAFloorCutByTheNearPlaneIsDrawnInFront) {
    // A camera 1.5 m above a 20 m by 70 m floor that reaches 5 m behind it (near 0.1, far 300,
    // a narrow view: 4 units of ndc per unit of x / distance), and a 1 m box standing on the
    // floor 7.5 m ahead: the floor is cut by the near plane, and the box's face must win over
    // the floor behind it whichever is drawn first.
    constexpr float kNear = 0.1f, kFar = 300.0f;
    const float A = kFar / (kFar - kNear), B = -A * kNear;
    auto at = [&](float x, float y, float dist, float r, float g) {
        return GpuSoftVertex{{4.0f * x, 4.0f * y, -(A * dist + B), dist}, {r, g, 0, 1}, {}};
    };
    const GpuSoftVertex floor[4] = {at(-10, -1.5f, -5, 0, 1), at(10, -1.5f, -5, 0, 1), at(10, -1.5f, 65, 0, 1),
                                    at(-10, -1.5f, 65, 0, 1)};
    const GpuSoftVertex box[4] = {at(-0.5f, -1.5f, 7.5f, 1, 0), at(0.5f, -1.5f, 7.5f, 1, 0),
                                  at(0.5f, -0.5f, 7.5f, 1, 0), at(-0.5f, -0.5f, 7.5f, 1, 0)};
    auto quad = [&](const GpuSoftVertex(&q)[4]) {
        gpu.DrawTriangle(q[0], q[1], q[2]);
        gpu.DrawTriangle(q[0], q[2], q[3]);
    };
    for (const bool floorFirst : {true, false}) {
        SCOPED_TRACE(floorFirst ? "floor first" : "box first");
        GpuClearVram();
        ClearDepth();
        Reg(0x06D, 1);                                 // depth z / w
        Reg(0x107, 1 | 5 << 4 | 0xF << 8 | 1 << 12);  // less-equal, as the renderer draws
        quad(floorFirst ? floor : box);
        quad(floorFirst ? box : floor);
        // The box covers ndc x -0.27 to 0.27 and y -0.8 to -0.27: pixels 24 to 39, 7 to 23 up.
        for (uint32_t y = 8; y <= 22; y += 2) {
            for (uint32_t x = 25; x <= 38; x += 3) {
                SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
                EXPECT_EQ(Pixel(x, y), 0xFF0000FFu);
            }
        }
        EXPECT_EQ(Pixel(10, 10), 0x00FF00FFu);  // the floor beside the box
    }
}

}  // namespace
