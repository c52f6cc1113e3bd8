// The software GPU: a full 400 x 240 target covered by a textured quad (TextureToScreen,
// bilinear RGBA8 texture) and by a 10,000-triangle mesh (HUDBackground), in megapixels per
// second of covered target.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/SoftGpu.h"

namespace {

using namespace platform;

constexpr uint32_t kW = 400, kH = 240;
constexpr uint32_t kColor = 0, kDepth = 0x80000, kTexture = 0x100000, kVertices = 0x200000;

uint32_t F24(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    const int32_t e = int32_t((u >> 23) & 0xFF) - 64;
    if ((u & 0x7FFFFFFF) == 0 || e < 0) return (u >> 31) << 23;
    return (u >> 31) << 23 | uint32_t(e & 0x7F) << 16 | (u & 0x7FFFFF) >> 7;
}

void Reg(GpuSoftExecutor& g, uint16_t r, uint32_t v) { g.OnRegWrite({r, 0xF, v}); }

void SetupTarget(GpuSoftExecutor& g) {
    const uint32_t base = kVramAPhysicalBase;
    Reg(g, 0x11E, kW | (kH - 1) << 12), Reg(g, 0x11D, base >> 3), Reg(g, 0x11C, (base + kDepth) >> 3);
    Reg(g, 0x117, 2), Reg(g, 0x116, 3), Reg(g, 0x113, 0xF), Reg(g, 0x114, 3), Reg(g, 0x115, 3);
    Reg(g, 0x041, F24(kW / 2.0f)), Reg(g, 0x043, F24(kH / 2.0f)), Reg(g, 0x04D, F24(-1.0f)), Reg(g, 0x06D, 1);
    Reg(g, 0x107, 1 | 1 << 4 | 0xF << 8 | 1 << 12);
    for (uint16_t stage : {0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8}) Reg(g, stage, 0x0F000F);
    Reg(g, 0x200, base >> 3), Reg(g, 0x203, kVertices), Reg(g, 0x2BB, 0x10);
}

void BM_TexturedQuad(benchmark::State& state) {
    GpuClearVram();
    GpuSoftExecutor g;
    SetupTarget(g);
    uint8_t* vram = GpuGetVramStartAddr(kGpuArea_VramA);
    for (uint32_t i = 0; i < 256 * 256 * 4; ++i) vram[kTexture + i] = uint8_t(i * 7);
    Reg(g, 0x080, 1), Reg(g, 0x082, 256u << 16 | 256), Reg(g, 0x083, 2 | 4 | 2u << 12 | 2u << 8);
    Reg(g, 0x085, (kVramAPhysicalBase + kTexture) >> 3), Reg(g, 0x08E, 0), Reg(g, 0x0C0, 0x030003);
    Reg(g, 0x201, 0x77), Reg(g, 0x202, 1u << 28), Reg(g, 0x204, 0x10), Reg(g, 0x205, 16u << 16 | 2u << 28);
    Reg(g, 0x2BA, 11 * 36), Reg(g, 0x25E, 2u << 8);
    const float quad[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
    std::memcpy(vram + kVertices, quad, sizeof quad);
    Reg(g, 0x228, 4);
    for (auto _ : state) Reg(g, 0x22E, 1);
    state.counters["Mpix/s"] = benchmark::Counter(double(kW * kH) * double(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TexturedQuad)->Unit(benchmark::kMillisecond);

void BM_Mesh10000(benchmark::State& state) {
    GpuClearVram();
    GpuSoftExecutor g;
    SetupTarget(g);
    // A 50 x 100 grid of quads over the target: 10,000 triangles of one colour per row.
    std::vector<float> v;
    const uint32_t cols = 100, rows = 50;
    auto put = [&](uint32_t cx, uint32_t cy, uint32_t row) {
        v.insert(v.end(), {-1.0f + 2.0f * float(cx) / cols, -1.0f + 2.0f * float(cy) / rows, float(row % 2), 0.5f,
                           float(cx % 2), 1.0f});
    };
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < cols; ++x) {
            put(x, y, y), put(x + 1, y, y), put(x + 1, y + 1, y);
            put(x, y, y), put(x + 1, y + 1, y), put(x, y + 1, y);
        }
    }
    uint8_t* vram = GpuGetVramStartAddr(kGpuArea_VramA);
    std::memcpy(vram + kVertices, v.data(), v.size() * sizeof(float));
    Reg(g, 0x201, 0xF7), Reg(g, 0x202, 1u << 28), Reg(g, 0x204, 0x10), Reg(g, 0x205, 24u << 16 | 2u << 28);
    Reg(g, 0x2BA, 4 * 36), Reg(g, 0x25E, 0);
    // c0..c3: the identity.
    Reg(g, 0x2C0, 0x80000000u);
    const float id[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (const auto& r : id) {
        for (int k = 3; k >= 0; --k) {
            uint32_t u;
            std::memcpy(&u, &r[k], 4);
            Reg(g, 0x2C1, u);
        }
    }
    Reg(g, 0x228, uint32_t(v.size() / 6));
    for (auto _ : state) Reg(g, 0x22E, 1);
    state.counters["Mpix/s"] = benchmark::Counter(double(kW * kH) * double(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
    state.counters["triangles"] = double(g.TriangleCount()) / double(state.iterations());
}
BENCHMARK(BM_Mesh10000)->Unit(benchmark::kMillisecond);

}  // namespace
