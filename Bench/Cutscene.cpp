// A 60 s cutscene of 10 objects (half-second chunks) played to the end at 30 frames a second
// with its chunks streamed (requested around the clock, read by the refresh, released behind
// it) and every object's key block of the current chunk sampled each frame by the key-frame job,
// beside the same key blocks held fully resident and sampled the same way at the same times.
// One iteration is one whole play; the per-frame time is iteration time / frames.
// peak_resident_bytes is the most chunk data held at once; window_bound_bytes what 2.5 s +
// look-ahead + one chunk of data weighs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Animation/ANCutScene.h"
#include "Engine/Animation/Jobs/ANJobsKF.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZCutScene.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/PackageTestEnv.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/Lib/animwriter/CutsceneWriter.h"

namespace {

constexpr uint32_t kObjects = 10, kChunks = 120, kBones = 20;
constexpr float kChunkSeconds = 0.5f, kStep = 1.0f / 30.0f, kKeyEvery = 0.1f;

// An object's clip: every bone keyed every 0.1 s over the whole cutscene.
tools::AnimClip ObjectClip(uint32_t o, float duration) {
    tools::AnimClip c;
    c.name = "Anim" + std::to_string(o);
    c.duration = duration;
    c.period = kStep;
    for (uint32_t b = 0; b < kBones; ++b) {
        tools::AnimClipBone bone;
        bone.name = "B" + std::to_string(b);
        for (float t = 0.0f; t <= duration + 1e-4f; t += kKeyEvery) {
            const float a = 0.3f * std::sin(t * 3.0f + float(b + o));
            bone.times.push_back(t);
            bone.pos.push_back({0.1f * float(b), std::cos(t + float(b)), 0.05f * t});
            bone.rot.push_back({std::sin(a / 2) * 0.6f, std::sin(a / 2) * 0.8f, 0, std::cos(a / 2)});
        }
        c.bones.push_back(bone);
    }
    return c;
}

tools::CutsceneLayout Layout() {
    tools::CutsceneLayout s;
    s.duration = kChunks * kChunkSeconds;
    std::vector<float> starts;
    for (uint32_t c = 0; c < kChunks; ++c) starts.push_back(c * kChunkSeconds);
    std::vector<std::vector<std::vector<uint8_t>>> perObject;
    for (uint32_t o = 0; o < kObjects; ++o) {
        const tools::AnimClip clip = ObjectClip(o, s.duration);
        s.objects.push_back({"Obj" + std::to_string(o), clip.name, "", "", 0.0f, s.duration});
        s.endPoses.push_back(tools::CutsceneEndPoseBlock(clip));
        perObject.push_back(tools::CutsceneKeyBlocks(clip, starts));
    }
    for (uint32_t c = 0; c < kChunks; ++c) {
        tools::CutsceneChunkLayout k;
        k.start = c * kChunkSeconds;
        k.end = (c + 1) * kChunkSeconds;
        for (uint32_t o = 0; o < kObjects; ++o) k.blocks.push_back(perObject[o][c]);
        s.chunks.push_back(k);
    }
    return s;
}

// The sampling both sides do, as an object's key-frame slot reads a cutscene: per object a
// cursor over the blocks in chunk order (its key stores, block and read position), read up to
// the time; a block is left for the next once the time passes its chunk's end. One pose buffer
// is written by the job.
struct Sampler {
    struct Object {
        std::vector<ANBoneKF> bones = std::vector<ANBoneKF>(kBones);
        uint32_t block = 0;
        uint32_t offset = 0;
    };
    std::vector<Object> objects = std::vector<Object>(kObjects);
    std::vector<uint8_t> map = std::vector<uint8_t>(kBones);
    std::vector<uint8_t> bytes;
    ANAnimBuffer* pose = nullptr;
    uint64_t keyBytes = 0;  // key data the job has read (the same on both sides)
    Sampler() {
        for (uint32_t i = 0; i < kBones; ++i) map[i] = uint8_t(i);
        const ANBufferSizes s = ANBufferSizes::For(kBones, 0);
        bytes.assign(s.uiTotalBytes + 16, 0);
        uint8_t* at = bytes.data();
        while (reinterpret_cast<uintptr_t>(at) % 16) ++at;
        pose = Buffer::InitFromData(s, at);
    }
    void Reset() {
        for (Object& o : objects) {
            o.block = o.offset = 0;
            for (ANBoneKF& b : o.bones) b.Reset();
        }
    }
    // fetch(block, size) answers the block's data (null while it is not in: the cursor waits).
    template <class Fetch>
    void Sample(uint32_t o, float time, Fetch fetch) {
        Object& s = objects[o];
        while (s.block < kChunks) {
            uint32_t size = 0;
            const uint8_t* data = fetch(s.block, size);
            if (!data) return;
            if (s.offset < size) {
                ANJobReadKF_OUT out;
                out.pBones = s.bones.data();
                out.uiBoneCount = kBones;
                out.pBoneMap = map.data();
                out.pDest = pose;
                out.fTime = time;
                const ANJobReadKF_IN in{time, kStep, size - s.offset, data, s.offset};
                ANJobsKF::JobReadKF(&in, out);
                keyBytes += out.uiOffset - s.offset;
                s.offset = out.uiOffset;
                benchmark::DoNotOptimize(pose->Transforms()[kBones - 1]);
            }
            if (time < float(s.block + 1) * kChunkSeconds) return;
            ++s.block;
            s.offset = 0;
        }
    }
};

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
    uint64_t frames = 0, peak = 0, blockBytes = 0;
    Sampler sampler;
    for (auto _ : state) {
        sampler.Reset();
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
            const float time = cut->GetTime();
            for (uint32_t o = 0; o < kObjects; ++o) {
                sampler.Sample(o, time, [&](uint32_t block, uint32_t& size) { return e.res->GetAnimData(o, block, &size); });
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
    for (const tools::CutsceneChunkLayout& c : Layout().chunks) {
        for (const std::vector<uint8_t>& b : c.blocks) blockBytes = std::max<uint64_t>(blockBytes, b.size());
    }
    state.counters["frames"] = double(frames) / double(state.iterations());
    state.counters["key_bytes_read"] = double(sampler.keyBytes) / double(state.iterations());
    state.counters["peak_resident_bytes"] = double(peak);
    const double chunkBytes = double(kObjects) * double(blockBytes);
    state.counters["window_bound_bytes"] = (2.5 / kChunkSeconds + 2.0) * chunkBytes;
}
BENCHMARK(BM_CutscenePlay)->Unit(benchmark::kMillisecond);

// The same key data fully resident, read at the same times.
void BM_RefResidentPlay(benchmark::State& state) {
    const tools::CutsceneLayout layout = Layout();
    std::vector<std::vector<std::vector<uint8_t>>> blocks;
    for (const tools::CutsceneChunkLayout& c : layout.chunks) blocks.push_back(c.blocks);
    uint64_t frames = 0;
    Sampler sampler;
    for (auto _ : state) {
        sampler.Reset();
        float time = 0.0f;
        while (time < layout.duration) {
            time += kStep;
            for (uint32_t o = 0; o < kObjects; ++o) {
                sampler.Sample(o, time, [&](uint32_t block, uint32_t& size) {
                    size = uint32_t(blocks[block][o].size());
                    return blocks[block][o].data();
                });
            }
            ++frames;
        }
        benchmark::ClobberMemory();
    }
    state.counters["frames"] = double(frames) / double(state.iterations());
    state.counters["key_bytes_read"] = double(sampler.keyBytes) / double(state.iterations());
}
BENCHMARK(BM_RefResidentPlay)->Unit(benchmark::kMillisecond);

}  // namespace
