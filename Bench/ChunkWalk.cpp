// Chunk walk rate over a package of 100,000 small chunks (top-level chunks of three small
// sub-chunks each): the engine's chunk reader over a memory stream and over STIOStream, side
// by side with a raw header-by-header scan of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Streaming/STIOStream.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Bench/Support/BenchRomDir.h"
#include "Platform/Fs/Rom.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace {

constexpr int kTopLevel = 25000;  // each with 3 sub-chunks: 100,000 chunks in all
constexpr int64_t kChunks = kTopLevel * 4;

struct Package {
    std::vector<uint8_t> bytes;
    BenchRomDir rom{true};
    Package() {
        tools::PakWriter w;
        w.FileHeader();
        for (int i = 0; i < kTopLevel; ++i) {
            w.Begin(uint32_t(4 + i % 50), 1);
            w.Chunk(1, 0, "abcd", 4);
            w.Chunk(2, 0, "efghijk", 7);
            w.Chunk(3, 0, "", 0);
            w.End();
        }
        bytes = w.Data();
        if (!w.SaveToRom(rom.Dir(), "Data/Walk.pak")) std::abort();
        rom.Mount();
    }
};

Package& Pak() {
    static Package p;
    return p;
}

// Walks every top-level chunk and its sub-chunks; returns the chunks seen.
int64_t Walk(BUStream& s) {
    s.SetPos(12, BUStream::kOri_Begin);
    int64_t seen = 0;
    LDChunk top, child;
    while (top.Read(s)) {
        ++seen;
        while (top.ReadSub(child, s)) ++seen;
    }
    return seen;
}

void BM_LDChunk_MemStream(benchmark::State& state) {
    Package& p = Pak();
    for (auto _ : state) {
        BUMemStream s;
        s.Open(p.bytes.data(), uint32_t(p.bytes.size()), BUStream::kAcc_Read);
        if (Walk(s) != kChunks) state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * kChunks);
}
BENCHMARK(BM_LDChunk_MemStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LDChunk_STIOStream(benchmark::State& state) {
    Pak();
    for (auto _ : state) {
        STIOStream s(STIOStream::kPriority_Highest, 2);
        if (!s.OpenStream("L:/Walk.pak", kSTOpen_Read | kSTOpen_ReadAhead, true, ~0u)) {
            state.SkipWithError("open failed");
            return;
        }
        if (Walk(s) != kChunks) state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * kChunks);
}
BENCHMARK(BM_LDChunk_STIOStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: headers read straight from the bytes, no stream, no checks beyond bounds.
void BM_RawScan(benchmark::State& state) {
    Package& p = Pak();
    const uint8_t* b = p.bytes.data();
    const size_t n = p.bytes.size();
    auto size = [&](size_t at) {
        return uint32_t(b[at + 8]) | uint32_t(b[at + 9]) << 8 | uint32_t(b[at + 10]) << 16 | uint32_t(b[at + 11]) << 24;
    };
    for (auto _ : state) {
        int64_t seen = 0;
        for (size_t at = 12; at + 12 <= n;) {
            size_t end = at + 12 + size(at);
            ++seen;
            for (size_t sub = at + 12; sub + 12 <= end; sub += 12 + size(sub)) ++seen;
            at = end;
        }
        if (seen != kChunks) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * kChunks);
}
BENCHMARK(BM_RawScan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
