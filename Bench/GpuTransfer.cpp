// The display copy of every frame: a block-to-linear transfer of the 256 x 512 RGBA8 render
// target into a 240 x 400 RGB8 display buffer, beside memcpy of the same byte volume (the
// upper bound for any copy); and the clear of a target's depth (a 32-bit fill whose bytes
// differ) beside memset of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuTransfer.h"

namespace {

using namespace platform;

constexpr uint32_t kTargetBytes = 256 * 512 * 4;
constexpr uint32_t kDisplayBytes = 240 * 400 * 3;

void BM_B2LRenderTargetToDisplay(benchmark::State& state) {
    GpuClearVram();
    const GpuB2LTransfer t = {kVramAPhysicalBase + 16 * 4 * 8, 256, 512, kGpuFormat_RGBA8, kVramBPhysicalBase,
                              240, 400, kGpuFormat_RGB8, kGpuAntiAliasNone, false, 8};
    for (auto _ : state) {
        GpuRunB2LTransfer(t);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (240 * 400 * 4 + kDisplayBytes));
}
BENCHMARK(BM_B2LRenderTargetToDisplay);

// Reference: memcpy reading and writing as many bytes as the transfer does.
void BM_MemcpySameBytes(benchmark::State& state) {
    std::vector<uint8_t> src(kTargetBytes, 1), dst(kTargetBytes, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(src.data());
        std::memcpy(dst.data(), src.data(), 240 * 400 * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (240 * 400 * 4 + kDisplayBytes));
}
BENCHMARK(BM_MemcpySameBytes);

// The depth and stencil clear of a 256 x 512 target: the word 0x00FFFFFF over 512 KiB.
void BM_FillDepthTarget(benchmark::State& state) {
    GpuClearVram();
    const GpuFill fill = {kVramAPhysicalBase, kTargetBytes, 0x00FFFFFFu, 32};
    for (auto _ : state) {
        GpuRunFill(fill);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTargetBytes);
}
BENCHMARK(BM_FillDepthTarget);

// Reference: memset of as many bytes.
void BM_MemsetSameBytes(benchmark::State& state) {
    std::vector<uint8_t> dst(kTargetBytes, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(dst.data());
        std::memset(dst.data(), 0x5A, kTargetBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTargetBytes);
}
BENCHMARK(BM_MemsetSameBytes);

}  // namespace
