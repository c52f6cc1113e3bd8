// Texture-family resources and the defragmentable heap, each beside an outside reference:
// curve evaluation per second beside std::upper_bound + linear interpolation; texture loads
// (MB/s) beside fread + memcpy of the same bytes; bytes moved by defragmentation per second
// beside memmove.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Graphics/GRTextureImp.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Memory/MMDefragHeap.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Resources/RZCurve.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace {

// Sets engine code against a bare equivalent in three pairs: curve evaluation, texture loading and
// heap defragmentation. The curve and texture pairs each build a scenario object before the timed
// loop, so both sides work on identical data, made in memory with the fixture writers and, for
// curves, loaded through the resource manager. Pseudo-random values come from fixed seeds, which
// makes runs repeatable. The defragmentation benchmark must rebuild its heap in every iteration,
// as compacting uses up the fragmentation, and it pauses the timer around that work.
constexpr uint32_t kSamples = 256;
constexpr uint32_t kQueries = 4096;

struct CurveScenario {
    CurveScenario() {
        // The scenario owns the global resource manager: the constructor overwrites the pointer
        // and the destructor deletes the object, so two scenarios must not be alive at once.
        gpResourceMgrPtr = new RZResourceMgr();
        tools::PakCurve c;
        float x = 0.0f;
        for (uint32_t i = 0; i < kSamples; ++i) {
            // Steps run from 0.5 to 2.0 in a cycle of seven, so the x values start 0.5, 1.25,
            // 2.25. They are unevenly spaced, which rules out finding a segment by division, and
            // strictly rising, which the binary search in the reference needs.
            x += 0.5f + float(i % 7) * 0.25f;
            c.samples.push_back({x, std::sin(x * 0.1f)});
            c.values.push_back(i);
            xs.push_back(x);
            ys.push_back(c.samples.back().second);
        }
        tools::PakStreamedEntry e;
        e.name = "BenchCurve";
        e.body = tools::CurveBody(c);
        tools::PakWriter w;
        tools::WriteStreamedLibrary(w, 57, {e});
        bytes = w.Data();
        BUMemStream s;
        s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        LDChunk chunk;
        chunk.Read(s);
        gpResourceMgrPtr->LoadChunkFor(chunk, s, 1);
        curve = static_cast<RZCurve*>(gpResourceMgrPtr->GetResourceByCRC(kRes_Curve, tools::PakCrc("BenchCurve")));
        uint32_t r = 1;
        for (uint32_t i = 0; i < kQueries; ++i) {
            // The product wraps at 32 bits by design. The top 24 bits fit a float exactly and
            // become a fraction from 0 up to but not including 1: the first r is 1015568748, a
            // fraction of about 0.236. The range is widened by 1 at either end, so some queries
            // fall outside the curve and exercise the clamping.
            r = r * 1664525u + 1013904223u;
            queries.push_back(xs.front() - 1.0f + (xs.back() - xs.front() + 2.0f) * float(r >> 8) / float(1 << 24));
        }
    }
    ~CurveScenario() {
        // The reference to the curve is given back while its manager still exists.
        if (curve) curve->Release();
        delete gpResourceMgrPtr;
        gpResourceMgrPtr = nullptr;
    }
    std::vector<uint8_t> bytes;
    std::vector<float> xs, ys, queries;
    RZCurve* curve = nullptr;
};

void BM_CurveGetYFromXAbs(benchmark::State& state) {
    CurveScenario sc;
    float sum = 0.0f;
    for (auto _ : state) {
        for (float x : sc.queries) sum += sc.curve->GetYFromXAbs(x);
    }
    // Using the sum once after the loop is enough to stop the evaluations from being optimised
    // away.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_CurveGetYFromXAbs);

void BM_CurveUpperBoundLerp(benchmark::State& state) {
    CurveScenario sc;
    float sum = 0.0f;
    for (auto _ : state) {
        for (float x : sc.queries) {
            const float cx = std::min(std::max(x, sc.xs.front()), sc.xs.back());
            // upper_bound finds the first sample beyond cx, so i - 1 and i enclose it: cx = 1.0
            // lies between 0.5 and 1.25, giving i = 1 and f = 0.667. At the last sample it returns
            // the end, and the clamp below picks the final segment with f = 1. Samples are at
            // least 0.5 apart, so the division never meets zero.
            size_t i = size_t(std::upper_bound(sc.xs.begin(), sc.xs.end(), cx) - sc.xs.begin());
            if (i == 0) i = 1;
            if (i >= sc.xs.size()) i = sc.xs.size() - 1;
            const float f = (cx - sc.xs[i - 1]) / (sc.xs[i] - sc.xs[i - 1]);
            sum += sc.ys[i - 1] + (sc.ys[i] - sc.ys[i - 1]) * f;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_CurveUpperBoundLerp);

// A 512x512 RGBA8 texture chunk (1 MB of pixel data) in memory and in a host file.
struct TextureScenario {
    TextureScenario() {
        tools::TexImage im;
        im.width = im.height = 512;
        im.rgba.resize(512 * 512 * 4);
        for (size_t i = 0; i < im.rgba.size(); ++i) im.rgba[i] = uint8_t(i * 7);
        tools::MakeTexture(im, tools::kTex_RGBA8, 1, false, tex);
        tools::PakWriter w;
        tools::WriteTextureChunk(w, tex);
        bytes = w.Data();
        path = "/tmp/vk_bench_texture.tex";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    ~TextureScenario() { std::remove(path.c_str()); }
    tools::PakTexture tex;
    std::vector<uint8_t> bytes;
    std::string path;
};

void BM_TextureLoad(benchmark::State& state) {
    TextureScenario sc;
    for (auto _ : state) {
        BUMemStream s;
        s.Open(sc.bytes.data(), uint32_t(sc.bytes.size()), BUStream::kAcc_Read);
        LDChunk chunk, sub;
        // The calls share one stream and each continues where the previous one stopped, so their
        // order is fixed: chunk header, PreLoad, sub-chunk header, Load.
        chunk.Read(s);
        GRTextureImp t;
        t.PreLoad(chunk, s);
        chunk.ReadSub(sub, s);
        t.Load(sub, s, 0, false);
        benchmark::DoNotOptimize(t.GetData());
    }
    // Counts pixel data only, not the chunk's headers, as the fread reference does, so the two
    // rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sc.tex.data.size()));
}
BENCHMARK(BM_TextureLoad);

void BM_FreadMemcpy(benchmark::State& state) {
    TextureScenario sc;
    std::vector<uint8_t> buffer(sc.bytes.size());
    FILE* f = std::fopen(sc.path.c_str(), "rb");
    for (auto _ : state) {
        std::rewind(f);
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
        // A plain new[] leaves the bytes uninitialised; make_unique would clear 1 MB first and add
        // that to the time.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[sc.tex.data.size()]);
        // Takes the last tex.data.size() bytes read, leaving out what the chunk holds in front of
        // them.
        std::memcpy(copy.get(), buffer.data() + (n - sc.tex.data.size()), sc.tex.data.size());
        benchmark::DoNotOptimize(copy.get());
    }
    if (f) std::fclose(f);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sc.tex.data.size()));
}
BENCHMARK(BM_FreadMemcpy);

// A 1 MB defragmentable heap of 2,000 blocks with every other one freed, closed by updates
// until no move is left; the bytes the copy worker moved are the work measured.
void BM_DefragUpdates(benchmark::State& state) {
    static std::vector<uint8_t> arena(1 << 20);
    int64_t moved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto heap = std::make_unique<MMDefragHeap>(3);
        heap->Init(arena.data(), uint32_t(arena.size()));
        std::vector<std::unique_ptr<MMDefrag>> blocks;
        // Reset in each iteration, so every heap gets the same layout. Sizes run from 64 to 511
        // bytes; the first r is 1025555898, whose top 12 bits are 978, giving 64 + 82 = 146.
        uint32_t r = 7;
        for (int i = 0; i < 2000; ++i) {
            r = r * 1664525u + 1013904223u;
            // Each MMDefrag is allocated separately so that its address stays put when the vector
            // grows.
            auto d = std::make_unique<MMDefrag>();
            if (!heap->Alloc(*d, 64 + (r >> 20) % 448, 16, 0)) break;
            blocks.push_back(std::move(d));
        }
        for (size_t i = 0; i < blocks.size(); i += 2) blocks[i]->Free();
        state.ResumeTiming();
        uint64_t before = 0;
        // The counter is cumulative, so an update that leaves it unchanged ends the loop. As the
        // heap is new, its final value is this iteration's total.
        do {
            before = heap->GetBytesMoved();
            heap->Update();
        } while (heap->GetBytesMoved() != before);
        moved += int64_t(heap->GetBytesMoved());
        state.PauseTiming();
        // The blocks go before the heap they were allocated from.
        blocks.clear();
        heap.reset();
        state.ResumeTiming();
    }
    // Already summed over the iterations, so it is not multiplied by their count.
    state.SetBytesProcessed(moved);
}
BENCHMARK(BM_DefragUpdates)->Unit(benchmark::kMillisecond);

void BM_Memmove(benchmark::State& state) {
    std::vector<uint8_t> buffer(1 << 20);
    for (auto _ : state) {
        // The same kind of work: slide 256-byte blocks down by 128 bytes across the buffer.
        for (size_t at = 128; at + 256 <= buffer.size(); at += 256) std::memmove(&buffer[at - 128], &buffer[at], 256);
        benchmark::ClobberMemory();
    }
    // The rounding down matches the loop, which moves 4095 whole blocks. Source and destination
    // overlap by 128 bytes, which is why memmove is used.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t((buffer.size() - 128) / 256) * 256);
}
BENCHMARK(BM_Memmove)->Unit(benchmark::kMillisecond);

}  // namespace
