// Recording draws: per draw three state changes through the state cache, the dirty-state
// flush and the draw block, into a main camera's command buffer; beside memcpy of the same
// byte volume (the upper bound for writing the commands).
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <vector>

#include "Engine/Graphics/GRImp.h"
#include "Platform/Gpu/GpuCommandList.h"

namespace {

constexpr uint32_t kDraws = 1000;

// Records kDraws draws and folds; returns the bytes written.
uint32_t RecordFrame(GRCmdBuffer* b) {
    b->BeginRecording();
    GRCmdBufferMgr::mspActiveCmdBuffer = b;
    GRCmdCache& c = b->GetCache();
    for (uint32_t i = 0; i < kDraws; ++i) {
        c.SetColorMask(i & 1 ? 15 : 7);
        c.Set(c.muiVertexCount, 3 + i % 7, GRCmdCache::kDirty_Common, 0x20);
        c.Set(c.muiTexFaceAddr[0], 0x18000000u + (i & 3) * 0x1000, GRCmdCache::kDirty_Texture, 0x1);
        GRCmdBufferMgr::DrawElements(true);
    }
    GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;
    b->EndRecording();
    uint32_t bytes = 0;
    const GRCmdList& l = b->GetCmdList(b->GetParity());
    for (unsigned i = 0; i <= l.GetCurrentIndex(); ++i) {
        platform::GpuCmdlistInfo info;
        if (platform::GpuGetCmdlistInfo(l.GetCmdList(i), &info)) bytes += info.usedBytes;
    }
    return bytes;
}

uint32_t gBytesPerFrame = 0;

void BM_RecordStateChangesAndDraws(benchmark::State& state) {
    gpCmdBufferMgrPtr = new (guiCmdBufferMgrBuf) GRCmdBufferMgr();
    GRCmdBuffer* b = gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true);
    uint32_t bytes = 0;
    for (auto _ : state) {
        bytes = RecordFrame(b);
        benchmark::ClobberMemory();
    }
    gBytesPerFrame = bytes;
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["bytes_per_draw"] = double(bytes) / kDraws;
    gpCmdBufferMgrPtr->~GRCmdBufferMgr();
    gpCmdBufferMgrPtr = nullptr;
    platform::GpuDeleteAllCmdlists();
}
BENCHMARK(BM_RecordStateChangesAndDraws);

// Reference: memcpy of the bytes one recorded frame holds.
void BM_MemcpySameBytes(benchmark::State& state) {
    const uint32_t bytes = gBytesPerFrame ? gBytesPerFrame : 200 * kDraws;
    std::vector<uint8_t> src(bytes, 1), dst(bytes, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(src.data());
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_MemcpySameBytes);

}  // namespace
