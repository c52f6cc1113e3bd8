// lightdemo [--png FILE]: the light selection of one draw over a fixed light set, printed
// beside the values worked out by hand (exit status 1 when they differ); with --png, a lit,
// textured box on a floor under a point light and a spotlight, drawn by the software GPU
// through the MaterialMeshes entry point and the fragment lighting, written as a PNG.
//
// The set: a sphere of radius 1 at the origin; ten point lights of intensity 1 at x = 2 .. 11
// with range 0 .. 12 (the sphere's surface is 1 .. 10 away, so light i gives 1 - (i + 1) / 12);
// one directional light of intensity 1.5; ambient lights (0.2, 0.4, 0.6) x 1 and
// (0.5, 0.5, 0.5) x 0.5. Expected: the directional light and point lights 0 to 6 (the eight
// strongest), scale code 1 (an intensity above 1), light scale 0.5, ambient
// (0.45, 0.65, 0.85) x 255 truncated = 0x72A5D8.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "BaseUtils/Math/BUSphere.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/GRImp.h"
#include "Engine/Graphics/GRLightsMgr.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuPng.h"
#include "Platform/Gpu/GpuTransfer.h"
#include "Platform/Gpu/SoftGpu.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"

namespace {

using grpica::ToFloat16;
using grpica::ToFloat20;
using grpica::ToFloat24;
using grpica::ToFixedDir;

constexpr uint32_t kBoxSize = 256;
constexpr uint32_t kBoxColour = 0, kBoxDepth = 0x40000, kBoxTexture = 0x80000, kBoxVertices = 0xC0000;

struct Vec3 {
    float x, y, z;
};
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Unit(Vec3 a) {
    const float l = std::sqrt(Dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// 3 x 4 rows (column-vector form) and their product.
struct Rows {
    float m[3][4];
};
Rows Mul(const Rows& a, const Rows& b) {
    Rows r{};
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 4; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + (j == 3 ? a.m[i][3] : 0);
        }
    }
    return r;
}
Vec3 Apply(const Rows& a, Vec3 p, float w) {
    return {a.m[0][0] * p.x + a.m[0][1] * p.y + a.m[0][2] * p.z + a.m[0][3] * w,
            a.m[1][0] * p.x + a.m[1][1] * p.y + a.m[1][2] * p.z + a.m[1][3] * w,
            a.m[2][0] * p.x + a.m[2][1] * p.y + a.m[2][2] * p.z + a.m[2][3] * w};
}

// Drives the software GPU with register writes.
struct BoxGpu {
    platform::GpuSoftExecutor gpu;
    void Reg(uint16_t r, uint32_t v) { gpu.OnRegWrite({r, 0xF, v}); }
    void Constant(unsigned index, const float* v) {
        Reg(0x2C0, 0x80000000u | index);
        for (int k = 3; k >= 0; --k) Reg(0x2C1, grpica::FloatBits(v[k]));
    }
    void Block(const uint32_t* words, uint32_t bytes) { platform::GpuDecodeCommands(words, bytes / 4, gpu); }
};

uint32_t LightColour(uint32_t r, uint32_t g, uint32_t b) { return b | g << 10 | r << 20; }

// A 64 x 64 RGBA8 checker texture with its levels down to 8 x 8 (each the box-filtered level
// above), tiled; returns the number of levels.
uint32_t WriteBoxTexture(uint8_t* out) {
    std::vector<uint8_t> level(64 * 64 * 4);
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            const bool mortar = x % 16 == 0 || y % 16 == 0;
            uint8_t* p = &level[4 * (y * 64 + x)];
            p[0] = mortar ? 90 : (light ? 235 : 170), p[1] = mortar ? 90 : (light ? 220 : 80);
            p[2] = mortar ? 90 : (light ? 190 : 60), p[3] = 255;
        }
    }
    uint32_t levels = 0;
    for (uint32_t size = 64; size >= 8; size /= 2, ++levels) {
        for (uint32_t y = 0; y < size; ++y) {
            for (uint32_t x = 0; x < size; ++x) {
                const uint8_t* s = &level[4 * (y * size + x)];
                uint8_t* d = out + 4 * platform::GpuTiledPixelIndex(x, size - 1 - y, size);
                d[0] = s[3], d[1] = s[2], d[2] = s[1], d[3] = s[0];
            }
        }
        out += size * size * 4;
        std::vector<uint8_t> next((size / 2) * (size / 2) * 4);
        for (uint32_t y = 0; y < size / 2; ++y) {
            for (uint32_t x = 0; x < size / 2; ++x) {
                for (unsigned k = 0; k < 4; ++k) {
                    const auto at = [&](uint32_t xx, uint32_t yy) { return level[4 * (yy * size + xx) + k]; };
                    next[4 * (y * (size / 2) + x) + k] =
                        uint8_t((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) / 4);
                }
            }
        }
        level.swap(next);
    }
    return levels;
}

// Draws the lit box and writes it to path; false when the PNG cannot be written.
bool RenderLitBox(const char* path) {
    using namespace platform;
    GpuClearVram();
    static BoxGpu g;
    uint8_t* vram = GpuGetVramStartAddr(kGpuArea_VramA);
    const uint32_t base = kVramAPhysicalBase;
    // Target: 256 x 256 RGBA8 with D24S8 depth, cleared to a dark blue and the far plane.
    GpuRunFill({base + kBoxColour, kBoxSize * kBoxSize * 4, 0x302018FFu, 32});
    GpuRunFill({base + kBoxDepth, kBoxSize * kBoxSize * 4, 0x00FFFFFF, 32});
    g.Reg(0x11E, kBoxSize | (kBoxSize - 1) << 12), g.Reg(0x11D, (base + kBoxColour) >> 3);
    g.Reg(0x11C, (base + kBoxDepth) >> 3), g.Reg(0x117, 2), g.Reg(0x116, 3);
    g.Reg(0x113, 0xF), g.Reg(0x114, 3), g.Reg(0x115, 3);
    g.Reg(0x041, ToFloat24(kBoxSize / 2.0f)), g.Reg(0x043, ToFloat24(kBoxSize / 2.0f)), g.Reg(0x068, 0);
    g.Reg(0x04D, ToFloat24(-1.0f)), g.Reg(0x04E, 0), g.Reg(0x06D, 1);
    g.Reg(0x107, 1 | 5 << 4 | 0xF << 8 | 1 << 12);

    // Texture unit 0: the checker with mipmaps, bilinear with linear levels, repeating.
    const uint32_t levels = WriteBoxTexture(vram + kBoxTexture);
    g.Reg(0x080, 1), g.Reg(0x082, 64u << 16 | 64), g.Reg(0x083, 2 | 4 | 1u << 24 | 2u << 12 | 2u << 8);
    g.Reg(0x084, (levels - 1) << 16), g.Reg(0x085, (base + kBoxTexture) >> 3), g.Reg(0x08E, 0);
    // Stage 0: texture times the lighting's primary colour; stage 1 adds the specular colour.
    g.Reg(0x0C0, 0x013 | 0x013 << 16), g.Reg(0x0C1, 0), g.Reg(0x0C2, 1 | 1 << 16), g.Reg(0x0C4, 0);
    g.Reg(0x0C8, 0x02F | 0x00F << 16), g.Reg(0x0C9, 0), g.Reg(0x0CA, 2), g.Reg(0x0CC, 0);
    for (uint16_t stage : {0x0D0, 0x0D8, 0x0F0, 0x0F8}) g.Reg(stage, 0x0F000F), g.Reg(stage + 2, 0);

    // Camera and projection.
    const Vec3 eye = {3.2f, 2.6f, 4.6f}, target = {0.0f, -0.2f, 0.0f};
    const Vec3 f = Unit(Sub(target, eye)), r = Unit(Cross(f, {0, 1, 0})), u = Cross(r, f);
    const Rows view = {{{r.x, r.y, r.z, -Dot(r, eye)}, {u.x, u.y, u.z, -Dot(u, eye)}, {-f.x, -f.y, -f.z, Dot(f, eye)}}};
    const float angle = 0.5f, ca = std::cos(angle), sa = std::sin(angle);
    const Rows model = {{{ca, 0, sa, 0}, {0, 1, 0, 0}, {-sa, 0, ca, 0}}};
    const Rows modelView = Mul(view, model);
    const float n = 0.5f, fr = 30.0f, t = 1.0f / std::tan(0.45f);
    const float proj[4][4] = {{t, 0, 0, 0}, {0, t, 0, 0}, {0, 0, fr / (fr - n), fr * n / (fr - n)}, {0, 0, -1, 0}};
    const float c0[4] = {5, 0, 0, 0}, c14[4] = {0, 1, 1, 0}, c15[4] = {1.0f / 4096, 1.0f / 255, 0.5f, 1};
    const float c22[4] = {0, 0, 0, 0}, c23[4] = {1, 0, 0, 0};
    g.Constant(0, c0);
    for (unsigned k = 0; k < 4; ++k) g.Constant(1 + k, proj[k]);
    g.Constant(14, c14), g.Constant(15, c15), g.Constant(22, c22), g.Constant(23, c23);

    // Lights in view space: a warm point light in front at the left, a cold spotlight from
    // above right onto the floor beside the box.
    const Vec3 pointPos = Apply(view, {-1.6f, 0.6f, 2.2f}, 1.0f);
    const Vec3 spotWorld = {2.4f, 3.4f, 0.4f}, spotAt = {1.9f, -1.0f, -0.9f};
    const Vec3 spotPos = Apply(view, spotWorld, 1.0f), spotAxis = Apply(view, Unit(Sub(spotAt, spotWorld)), 0.0f);
    const float cosInner = 0.975f, cosOuter = 0.93f;
    static uint32_t dist[GRRenderLighting::kDistAttnBlockBytes / 4], spot[GRRenderLighting::kSpotBlockBytes / 4];
    static uint32_t specular[GRRenderLighting::kSpotBlockBytes / 4];
    GRRenderLighting::BuildDistAttnBlock(dist);
    GRRenderLighting::BuildSpotBlock(spot, 1, cosInner, cosOuter);
    GRRenderMaterial::BuildSpecBlock(specular, 0, 24.0f, 1.0f);
    g.Block(dist, sizeof dist), g.Block(spot, sizeof spot), g.Block(specular, sizeof specular);
    g.Reg(0x08F, 1), g.Reg(0x1C6, 0), g.Reg(0x1C2, 1), g.Reg(0x1D9, 0 | 1 << 4), g.Reg(0x1C0, LightColour(28, 28, 36));
    g.Reg(0x1C3, 6u << 4 | 0x80000400u);
    // Shadows off, spot on for slot 1, D0 on, D1, Fresnel and reflection off, distance on for 0 and 1.
    g.Reg(0x1C4, 0xFFu | (0xFFu & ~2u) << 8 | 1u << 17 | 1u << 18 | 1u << 19 | 7u << 20 | (0xFFu & ~3u) << 24);
    g.Reg(0x1D0, 0x2222000), g.Reg(0x1D1, 0x400), g.Reg(0x1D2, 0);
    struct SlotSetup {
        Vec3 pos, axis;
        uint32_t diffuse, specular;
        float range;
    };
    const SlotSetup slots[2] = {{pointPos, {0, 0, 0}, LightColour(255, 190, 120), LightColour(200, 160, 120), 9.0f},
                                {spotPos, spotAxis, LightColour(150, 200, 255), LightColour(150, 190, 230), 12.0f}};
    for (unsigned s = 0; s < 2; ++s) {
        const uint16_t b = uint16_t(0x140 + 16 * s);
        g.Reg(b + 0, slots[s].specular), g.Reg(b + 1, 0), g.Reg(b + 2, slots[s].diffuse), g.Reg(b + 3, 0);
        g.Reg(b + 4, ToFloat16(slots[s].pos.x) | ToFloat16(slots[s].pos.y) << 16), g.Reg(b + 5, ToFloat16(slots[s].pos.z));
        g.Reg(b + 6, ToFixedDir(-slots[s].axis.x) | ToFixedDir(-slots[s].axis.y) << 16);
        g.Reg(b + 7, ToFixedDir(-slots[s].axis.z)), g.Reg(b + 9, 0);
        g.Reg(b + 10, ToFloat20(0.0f)), g.Reg(b + 11, ToFloat20(1.0f / slots[s].range));
    }

    // Geometry: the box (half size 0.9, on the floor) and the floor, as triangle lists of
    // position, colour, normal (floats) and texture coordinates (shorts in 1/4096).
    struct Vertex {
        float p[3], c[4], n[3];
        int16_t uv[2];
    };
    std::vector<Vertex> verts;
    auto quad = [&](Vec3 o, Vec3 du, Vec3 dv, Vec3 nrm, float repeat) {
        const Vec3 corner[4] = {o, {o.x + du.x, o.y + du.y, o.z + du.z},
                                {o.x + du.x + dv.x, o.y + du.y + dv.y, o.z + du.z + dv.z}, {o.x + dv.x, o.y + dv.y, o.z + dv.z}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (unsigned k : {0u, 1u, 2u, 0u, 2u, 3u}) {
            verts.push_back({{corner[k].x, corner[k].y, corner[k].z}, {255, 255, 255, 255}, {nrm.x, nrm.y, nrm.z},
                             {int16_t(uv[k][0] * repeat * 4096), int16_t(uv[k][1] * repeat * 4096)}});
        }
    };
    const float h = 0.9f, y0 = -1.0f;
    quad({-h, y0, h}, {2 * h, 0, 0}, {0, 2 * h, 0}, {0, 0, 1}, 1);     // front
    quad({h, y0, -h}, {-2 * h, 0, 0}, {0, 2 * h, 0}, {0, 0, -1}, 1);   // back
    quad({h, y0, h}, {0, 0, -2 * h}, {0, 2 * h, 0}, {1, 0, 0}, 1);     // right
    quad({-h, y0, -h}, {0, 0, 2 * h}, {0, 2 * h, 0}, {-1, 0, 0}, 1);   // left
    quad({-h, y0 + 2 * h, h}, {2 * h, 0, 0}, {0, 0, -2 * h}, {0, 1, 0}, 1);  // top
    const size_t boxVertices = verts.size();
    quad({-6, y0, 6}, {12, 0, 0}, {0, 0, -12}, {0, 1, 0}, 6);  // floor
    std::memcpy(vram + kBoxVertices, verts.data(), verts.size() * sizeof(Vertex));
    // Attributes 0 position (float x 3), 1 colour (float x 4), 2 normal (float x 3), 4 texture
    // coordinates (short x 2); attribute k feeds input k.
    g.Reg(0x200, base >> 3), g.Reg(0x201, 0xB | 0xF << 4 | 0xB << 8 | 0x6 << 16), g.Reg(0x202, 4u << 28);
    g.Reg(0x203, kBoxVertices), g.Reg(0x204, 0x4210), g.Reg(0x205, uint32_t(sizeof(Vertex)) << 16 | 4u << 28);
    g.Reg(0x2BB, 0x43210), g.Reg(0x2BA, 5 * 36), g.Reg(0x25E, 0), g.Reg(0x040, 0);
    // The box turns with the model matrix, the floor stays.
    auto draw = [&](const Rows& mv, uint32_t first, uint32_t count) {
        for (unsigned k = 0; k < 3; ++k) g.Constant(5 + k, mv.m[k]);
        g.Reg(0x22A, first), g.Reg(0x228, count), g.Reg(0x22E, 1);
    };
    draw(modelView, 0, uint32_t(boxVertices));
    draw(view, uint32_t(boxVertices), uint32_t(verts.size() - boxVertices));

    std::vector<uint8_t> rgb(kBoxSize * kBoxSize * 3);
    for (uint32_t y = 0; y < kBoxSize; ++y) {
        for (uint32_t x = 0; x < kBoxSize; ++x) {
            const uint8_t* p = vram + kBoxColour + 4 * GpuTiledPixelIndex(x, y, kBoxSize);
            uint8_t* d = &rgb[3 * (y * kBoxSize + x)];
            d[0] = p[3], d[1] = p[2], d[2] = p[1];
        }
    }
    std::printf("lit box: %u draws, %u triangles\n", g.gpu.DrawCount(), g.gpu.TriangleCount());
    return g.gpu.FailedDraws() == 0 && GpuWritePng(path, rgb.data(), kBoxSize, kBoxSize);
}

}  // namespace

int main(int argc, char** argv) {
    constexpr char kUsage[] =
        "usage: lightdemo [--png FILE]\n"
        "  selects the lights of one draw over a fixed light set and prints them beside\n"
        "  hand-worked values; with --png, also draws a lit, textured box under a point\n"
        "  light and a spotlight with the software GPU and writes it to FILE\n";
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    const char* png = nullptr;
    if (argc == 3 && std::strcmp(argv[1], "--png") == 0) {
        png = argv[2];
    } else if (argc > 1) {
        return tools::RefuseUsage(kUsage);
    }
    GOLight::StaticInit();
    std::vector<std::unique_ptr<GOLight>> owned;
    auto make = [&](float intensity, BUVector3 colour) {
        owned.push_back(std::make_unique<GOLight>(0));
        owned.back()->SetIntensity(intensity);
        owned.back()->SetColour(colour);
        owned.back()->SetRange(0.0f, 12.0f);
        return owned.back().get();
    };
    auto record = [](GOLight* l, BUVector3 pos) {
        GRLight r;
        r.pLight = l;
        r.uiGroupMask = 1;
        r.vPosition = pos;
        r.fRange = 12.0f;
        r.fFade = 1.0f;
        return r;
    };
    GRCameraLights lists;
    lists.ambient.push_back(record(make(1.0f, BUVector3(0.2f, 0.4f, 0.6f)), BUVector3(0, 0, 0)));
    lists.ambient.push_back(record(make(0.5f, BUVector3(0.5f, 0.5f, 0.5f)), BUVector3(0, 0, 0)));
    lists.directional.push_back(record(make(1.5f, BUVector3(1, 1, 1)), BUVector3(0, 0, 0)));
    for (int i = 0; i < 10; ++i) lists.point.push_back(record(make(1.0f, BUVector3(1, 1, 1)), BUVector3(float(i + 2), 0, 0)));

    const BUSphere sphere(BUVector3(0, 0, 0), 1.0f);
    GRLightSelection s;
    GRLightsMgrImp::SelectLights(lists, 1, GRLightsMgrImp::PointLightIntensitySphere,
                                 GRLightsMgrImp::SpotLightIntensitySphere, &sphere, &s);

    bool ok = s.uiCount == 8;
    std::printf("selected %u lights\n", s.uiCount);
    for (uint32_t i = 0; i < s.uiCount; ++i) {
        const GRLight* l = s.apLights[i];
        const bool dir = l == &lists.directional[0];
        const int point = dir ? -1 : int(l - &lists.point[0]);
        const float expected = dir ? 1.5f : 1.0f - float(point + 1) / 12.0f;
        const bool same = std::fabs(s.afIntensities[i] - expected) < 1e-5f && (dir || (point >= 0 && point < 7));
        ok = ok && same;
        if (dir) std::printf("  slot %u: directional      %.4f (expected %.4f)%s\n", i, s.afIntensities[i], expected, same ? "" : "  MISMATCH");
        else std::printf("  slot %u: point %d at x=%-3d %.4f (expected %.4f)%s\n", i, point, point + 2, s.afIntensities[i], expected, same ? "" : "  MISMATCH");
    }
    ok = ok && s.uiScaleCode == 1 && s.fLightScale == 0.5f && s.uiAmbient == 0x72A5D8u;
    std::printf("scale code %u (expected 1), light scale %.2f (expected 0.50)\n", s.uiScaleCode, s.fLightScale);
    std::printf("ambient %06X (expected 72A5D8)\n", s.uiAmbient);
    std::printf("%s\n", ok ? "all values match" : "MISMATCH");
    if (png) {
        if (!RenderLitBox(png)) {
            std::fprintf(stderr, "lightdemo: cannot draw or write %s\n", png);
            return 1;
        }
        std::printf("lit box written to %s\n", png);
    }
    return ok ? 0 : 1;
}
