// A 60 s cutscene of 10 objects (half-second chunks) played to the end at 30 frames a second
// with its chunks streamed (requested around the clock, read by the refresh, released behind
// it) and every object's key block of the current chunk read each frame, beside the same key
// data held fully resident and read the same way. One iteration is one whole play; the
// per-frame time is iteration time / frames. peak_resident_bytes is the most chunk data held at
// once; window_bound_bytes what 2.5 s + look-ahead + one chunk of data weighs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Animation/ANCutScene.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZCutScene.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/PackageTestEnv.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/Lib/animwriter/CutsceneWriter.h"

namespace {

constexpr uint32_t kObjects = 10, kChunks = 120, kBlockBytes = 960;
constexpr float kChunkSeconds = 0.5f, kStep = 1.0f / 30.0f;

tools::CutsceneLayout Layout() {
    tools::CutsceneLayout s;
    s.duration = kChunks * kChunkSeconds;
    for (uint32_t o = 0; o < kObjects; ++o) {
        s.objects.push_back({"Obj" + std::to_string(o), "Anim" + std::to_string(o), "", "", 0.0f, s.duration});
        s.endPoses.push_back(std::vector<uint8_t>(64, uint8_t(o)));
    }
    for (uint32_t c = 0; c < kChunks; ++c) {
        tools::CutsceneChunkLayout k;
        k.start = c * kChunkSeconds;
        k.end = (c + 1) * kChunkSeconds;
        for (uint32_t o = 0; o < kObjects; ++o) k.blocks.push_back(std::vector<uint8_t>(kBlockBytes, uint8_t(c + o)));
        s.chunks.push_back(k);
    }
    return s;
}

struct Env {
    test::PackageTestEnv env{false};
    std::vector<uint8_t> streamed;
    RZCutScene* res = nullptr;
    Env() {
        RZCutScene::spfnQueueRefresh = nullptr;
        ANCutScene::StaticInit();
        ANCutScene::spfnDataRequest = [](RZCutScene*, bool) {};
        const tools::CutsceneLayout s = Layout();
        tools::PakStreamedEntry e;
        e.name = "BenchCut";
        e.body = tools::CutsceneBody(s);
        tools::PakWriter w;
        tools::WriteStreamedLibrary(w, 27, {e});
        env.LoadChunkBytes(w.Data(), 3);
        res = static_cast<RZCutScene*>(env.Resources().GetResourceByCRC(kRes_CutScene, tools::PakCrc("BenchCut")));
        if (res) res->Release();
        streamed = tools::CutsceneStreamed(s);
    }
    bool LoadData() {
        BUMemStream s;
        s.Open(streamed.data(), uint32_t(streamed.size()), BUStream::kAcc_Read);
        LDChunk c, first;
        if (!c.Read(s) || !c.ReadSub(first, s) || !res->LoadDiscardableData(c, s, 0)) return false;
        res->SetFlags(RZResource::kFlag_DataPresent);
        return true;
    }
};

Env& GetEnv() {
    static Env* e = new Env();
    return *e;
}

void BM_CutscenePlay(benchmark::State& state) {
    Env& e = GetEnv();
    if (!e.res) {
        state.SkipWithError("no cutscene resource");
        return;
    }
    uint64_t frames = 0, sum = 0, peak = 0;
    for (auto _ : state) {
        if (!e.LoadData()) {
            state.SkipWithError("streamed data refused");
            return;
        }
        e.res->ResetPeak();
        ANCutScene* cut = new ANCutScene();
        CutscenePlayParams p;
        p.hResource = e.res->GetHandle();
        cut->Prepare(&p, 1);
        BUMemStream s;
        s.Open(e.streamed.data(), uint32_t(e.streamed.size()), BUStream::kAcc_Read);
        for (int f = 0; f < 4 && cut->GetStatus() != kCutsceneStatus_Prepared; ++f) {
            cut->Update(kStep);
            e.res->RefreshFrom(s, 0);
        }
        CutscenePlayPreparedParams pp;
        cut->PlayPrepared(&pp);
        while (cut->GetStatus() == kCutsceneStatus_Playing) {
            cut->UpdateSoundtracks(kStep);
            cut->Update(kStep);
            const uint32_t a = e.res->GetAnimatedIndexOf(uint32_t(cut->GetCurrentChunk() < 0 ? 0 : cut->GetCurrentChunk()));
            for (uint32_t o = 0; o < kObjects; ++o) {
                uint32_t n = 0;
                const uint8_t* d = e.res->GetAnimData(o, a, &n);
                for (uint32_t i = 0; d && i < n; i += 64) sum += d[i];
            }
            cut->PostUpdate();
            e.res->RefreshFrom(s, 0);
            ++frames;
        }
        for (int f = 0; f < 4 && cut->GetStatus() != kCutsceneStatus_Done; ++f) {
            cut->Update(kStep);
            e.res->RefreshFrom(s, 0);
        }
        delete cut;
        peak = e.res->GetPeakResidentBytes();
        e.res->UnloadDiscardableData();
    }
    benchmark::DoNotOptimize(sum);
    state.counters["frames"] = double(frames) / double(state.iterations());
    state.counters["peak_resident_bytes"] = double(peak);
    const double chunkBytes = double(kObjects) * kBlockBytes;
    state.counters["window_bound_bytes"] = (2.5 / kChunkSeconds + 2.0) * chunkBytes;
}
BENCHMARK(BM_CutscenePlay)->Unit(benchmark::kMillisecond);

// The same key data fully resident, read at the same times.
void BM_RefResidentPlay(benchmark::State& state) {
    const tools::CutsceneLayout layout = Layout();
    std::vector<std::vector<std::vector<uint8_t>>> blocks;
    for (const tools::CutsceneChunkLayout& c : layout.chunks) blocks.push_back(c.blocks);
    uint64_t frames = 0, sum = 0;
    for (auto _ : state) {
        float time = 0.0f;
        while (time < layout.duration) {
            time += kStep;
            uint32_t c = uint32_t(time / kChunkSeconds);
            if (c >= kChunks) c = kChunks - 1;
            for (uint32_t o = 0; o < kObjects; ++o) {
                const std::vector<uint8_t>& d = blocks[c][o];
                for (uint32_t i = 0; i < d.size(); i += 64) sum += d[i];
            }
            ++frames;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sum);
    state.counters["frames"] = double(frames) / double(state.iterations());
}
BENCHMARK(BM_RefResidentPlay)->Unit(benchmark::kMillisecond);

}  // namespace
