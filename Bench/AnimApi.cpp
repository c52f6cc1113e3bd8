// Animation calls from game code: plays recorded during the animation pass and replayed at its
// end beside the same plays made at once (on stand-in cues that only count, which shows the cost
// of recording and replaying alone, and on a real handler's tree, where each play starts a
// slot), and the material animation player beside a plain per-channel interpolation loop over
// the same keys.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Animation/AnimTestEnv.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Graphics/GRMaterialAnimation.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Multithread/MTThreadData.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Support/LogicTestEnv.h"
#include "Support/MaterialAnimFixture.h"

namespace {

// The most plays one pass can record: their 48-byte records share 0x3000 bytes of copies, and
// a copy must end strictly below that, so the 256th would be recorded without its record and
// dropped at the replay.
constexpr int kPlays = 255;
uint64_t sBenchPlays = 0;

// A handler per object and one cue; a play only counts.
ANMgrTreeOps BenchOps() {
    ANMgrTreeOps ops = ANMgrTreeOpsInert;
    ops.HandlerOf = [](GO3dObj& o) { return reinterpret_cast<ANAnimationHandler*>(&o); };
    ops.HasTree = [](ANAnimationHandler&) { return true; };
    ops.ValidateAnimCue = [](ANAnimationHandler&, const AnimCueGetParams& sel, ANOperationFastAccess& a, bool) -> ANAnimCue* {
        a.pNode = reinterpret_cast<ANAnimCue*>(uintptr_t(0x100 + sel.uiId));
        return static_cast<ANAnimCue*>(a.pNode);
    };
    ops.AnimCuePlay = [](ANAnimationHandler&, ANOperationFastAccess&, AnimCuePlayParams* p, uint32_t) -> uint32_t {
        sBenchPlays += p->uiFlags + 1;
        return 0x10001;
    };
    return ops;
}

// The manager, one listed 3D object and the scratch of the pass.
struct BenchAnimWorld {
    BenchAnimWorld() {
        env = std::make_unique<test::LogicTestEnv>();
        MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
        if (td && td->mWorkBuffer.GetSize() == 0) td->mWorkBuffer.Init(256 * 1024);
        gANMgrTreeOps = BenchOps();
        saved = gpAnimationMgrPtr;
        gpAnimationMgrPtr = new (buf) ANAnimationMgr();
        obj = new GO3dObj(0xBE);
        obj->GetHandle();
        obj->AddFlags(kGOFlag_Running | kGOFlag_InGOMgrList);
    }
    ~BenchAnimWorld() {
        delete obj;
        gpAnimationMgrPtr->~ANAnimationMgr();
        gpAnimationMgrPtr = saved;
        gANMgrTreeOps = ANMgrTreeOpsDefault;
        env.reset();
    }
    std::unique_ptr<test::LogicTestEnv> env;
    alignas(16) unsigned char buf[sizeof(ANAnimationMgr)];
    ANAnimationMgr* saved = nullptr;
    GO3dObj* obj = nullptr;
};

constexpr int kWarmUpPasses = 64;

// 256 plays, inside a pass (recorded, then replayed at its end) or outside one (at once); a
// warm-up before the clock starts, and every play must reach the cue.
template <bool kDeferred>
void AnimCuePlayStandIn(benchmark::State& state) {
    BenchAnimWorld w;
    ANAnimationMgr& mgr = *gpAnimationMgrPtr;
    AnimCueGetParams sel;
    AnimCuePlayParams play;
    const auto pass = [&] {
        if (kDeferred) mgr.AnimUpdateStart(0.0f);
        for (int i = 0; i < kPlays; ++i) {
            sel.uiId = uint32_t(i & 7);
            benchmark::DoNotOptimize(mgr.AnimCuePlay(w.obj, sel, &play));
        }
        if (kDeferred) mgr.AnimUpdateEnd();
    };
    sBenchPlays = 0;
    for (int i = 0; i < kWarmUpPasses; ++i) pass();
    for (auto _ : state) pass();
    benchmark::DoNotOptimize(sBenchPlays);
    if (sBenchPlays != uint64_t(state.iterations() + kWarmUpPasses) * kPlays) state.SkipWithError("plays were lost");
    state.SetItemsProcessed(state.iterations() * kPlays);
}
void BM_AnimCuePlayDeferred(benchmark::State& state) { AnimCuePlayStandIn<true>(state); }
void BM_AnimCuePlayDirect(benchmark::State& state) { AnimCuePlayStandIn<false>(state); }
BENCHMARK(BM_AnimCuePlayDeferred);
BENCHMARK(BM_AnimCuePlayDirect);

// --- The same plays on a real handler ---

// A four-bone chain, one clip and its cue, and a tree of eight cues (one blender) on a handler
// that a listed 3D object carries; the default tree calls.
struct BenchTreeWorld {
    static constexpr uint32_t kLibAnim = 6, kLibCue = 52, kLibTree = 53, kLibHier = 5;
    BenchTreeWorld() {
        logic = std::make_unique<test::LogicTestEnv>();
        MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
        if (td && td->mWorkBuffer.GetSize() == 0) td->mWorkBuffer.Init(256 * 1024);
        gANMgrTreeOps = ANMgrTreeOpsDefault;
        saved = gpAnimationMgrPtr;
        gpAnimationMgrPtr = new (buf) ANAnimationMgr();
        tools::PakResource r;
        r.name = "Skel";
        r.body = tools::HierarchyBody(tools::SampleChain(4));
        tools::PakWriter w;
        tools::WriteLibrary(w, kLibHier, {r});
        if (!Env().LoadChunkBytes(w.Data(), 3)) return;
        RZHierarchy* skel = Find<RZHierarchy>(kRes_Hierarchy, "Skel");
        work.Init(256 * 1024);
        handler.pWork = &work;
        handler.SetSkeleton(skel);
        tools::AnimClip clip = animtest::SimpleClip(4, 1.0f);
        clip.name = "A";
        if (!LoadOne(kLibAnim, clip.name, 1, tools::AnimBody(clip))) return;
        RZHAnim* a = Find<RZHAnim>(kRes_HAnim, clip.name);
        if (!a || !animtest::LoadStreamed(*a, tools::AnimStreamedChunk(clip))) return;
        a->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        if (!LoadOne(kLibCue, "CueA", 1, tools::AnimCueBody({{"A", 1, 1.0f, 0}}))) return;
        cue = Find<RZAnimationCue>(kRes_AnimationCue, "CueA");
        if (!cue) return;
        cue->ResolveCRC(3);
        cue->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        tools::AnimTreeDef d;
        // Seven cues the plays go to and an eighth whose play keeps a hold on the clip, so that
        // no stop gives its last hold back (its key data, read from memory here, would go).
        for (uint32_t i = 0; i < 8; ++i) {
            d.leaves.push_back({10 + i, 0, i, "", 0});
            d.links.push_back({i, 1});
        }
        d.blenders.push_back({20, 8, 0, 1, 1.0f});
        if (!LoadOne(kLibTree, "T", 1, tools::AnimTreeBody(d))) return;
        RZAnimTree* t = Find<RZAnimTree>(kRes_AnimTree, "T");
        if (!t) return;
        t->ResolveCRC(3);
        t->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        if (!handler.InitializeFromTree(t)) return;
        AnimCuePlayParams keep;
        keep.hCueRes = cue->GetHandle();
        keep.uiFlags = AnimCuePlayParams::kFlag_Loop;
        ANOperationFastAccess access;
        AnimCueGetParams sel;
        sel.hTree = 0;
        sel.uiId = 17;
        if (!handler.ValidateAnimCue(sel, access, false)) return;
        (void)handler.AnimCuePlay(&access, &keep, 1);  // a clip's cue answers no tree handle
        if (!handler.AnimCueGet(7) || !handler.AnimCueGet(7)->pSlot) return;
        obj = new GO3dObj(0xBF);
        obj->GetHandle();
        obj->SetAnimHandler(&handler);
        obj->AddFlags(kGOFlag_Running | kGOFlag_InGOMgrList);
    }
    ~BenchTreeWorld() {
        if (obj) obj->SetAnimHandler(nullptr);
        delete obj;
        handler.Terminate();
        gpAnimationMgrPtr->~ANAnimationMgr();
        gpAnimationMgrPtr = saved;
    }
    // Whether the last plays started a slot on every cue.
    bool AllPlaying() const {
        for (uint32_t i = 0; i < 8; ++i) {
            const ANAnimCue* c = const_cast<ANAnimationHandler&>(handler).AnimCueGet(i);
            if (!c || !c->pSlot) return false;
        }
        return true;
    }
    test::PackageTestEnv& Env() { return logic->Packages(); }
    bool LoadOne(uint32_t chunkType, const std::string& name, uint16_t version, const std::vector<uint8_t>& body) {
        tools::PakStreamedEntry entry;
        entry.name = name;
        entry.bodyVersion = version;
        entry.body = body;
        tools::PakWriter w;
        tools::WriteStreamedLibrary(w, chunkType, {entry});
        return Env().LoadChunkBytes(w.Data(), 3);
    }
    template <class T>
    T* Find(uint32_t type, const std::string& name) {
        RZResource* r = Env().Resources().GetResourceByCRC(type, tools::PakCrc(name));
        if (r) r->Release();
        return static_cast<T*>(r);
    }
    std::unique_ptr<test::LogicTestEnv> logic;
    ANAnimationHandler handler;
    MMWorkBuffer work;
    RZAnimationCue* cue = nullptr;
    alignas(16) unsigned char buf[sizeof(ANAnimationMgr)];
    ANAnimationMgr* saved = nullptr;
    GO3dObj* obj = nullptr;
};

template <bool kDeferred>
void AnimCuePlayOnTree(benchmark::State& state) {
    BenchTreeWorld w;
    if (!w.obj) {
        state.SkipWithError("tree not built");
        return;
    }
    ANAnimationMgr& mgr = *gpAnimationMgrPtr;
    AnimCueGetParams sel;
    sel.hTree = 0;
    AnimCuePlayParams play;
    play.hCueRes = w.cue->GetHandle();
    play.uiFlags = AnimCuePlayParams::kFlag_Loop;
    const auto pass = [&] {
        if (kDeferred) mgr.AnimUpdateStart(0.0f);
        for (int i = 0; i < kPlays; ++i) {
            sel.uiId = 10 + uint32_t(i % 7);
            benchmark::DoNotOptimize(mgr.AnimCuePlay(w.obj, sel, &play));
        }
        if (kDeferred) mgr.AnimUpdateEnd();
    };
    for (int i = 0; i < kWarmUpPasses; ++i) pass();
    for (auto _ : state) pass();
    if (!w.AllPlaying()) state.SkipWithError("the plays did not start");
    state.SetItemsProcessed(state.iterations() * kPlays);
}
void BM_AnimCuePlayDeferredOnTree(benchmark::State& state) { AnimCuePlayOnTree<true>(state); }
void BM_AnimCuePlayDirectOnTree(benchmark::State& state) { AnimCuePlayOnTree<false>(state); }
BENCHMARK(BM_AnimCuePlayDeferredOnTree);
BENCHMARK(BM_AnimCuePlayDirectOnTree);

// --- Material animation ---

constexpr int kPlayers = 1000;
constexpr int kKeys = 4;
constexpr float kStep = 1.0f / 30.0f;

// Seven channels (one of each kind), four keys a second apart, values words set from k.
GRMaterialAnimation* BenchMatAnim() {
    std::vector<test::MatPlayChannel> channels;
    for (uint32_t kind = 0; kind < 7; ++kind) {
        test::MatPlayChannel c{kind, 0, {}};
        for (int k = 0; k < kKeys; ++k) {
            test::MatPlayKey key{float(k), kind == 0 ? 0x70u : 0u, {}};
            if (kind == 0) {
                for (int v = 0; v < 5; ++v) key.words.push_back(test::MatPlayF(0.1f * float(k + v)));
            } else {
                const int words = kind == 6 ? 4 : 1;
                for (int v = 0; v < words; ++v)
                    key.words.push_back(kind == 1 || kind == 2 ? uint32_t(0x10203040u * uint32_t(k + 1))
                                                               : test::MatPlayF(float(k + v)));
            }
            c.keys.push_back(key);
        }
        channels.push_back(c);
    }
    return test::MatPlayMake(channels);
}

void BM_MaterialAnimUpdate(benchmark::State& state) {
    GRMaterialAnimation* a = BenchMatAnim();
    if (!a) {
        state.SkipWithError("animation not built");
        return;
    }
    std::vector<ANMaterialAnim> players(kPlayers);
    for (ANMaterialAnim& p : players) p.Play(a, ANMaterialAnim::kPlay_Loop, kInvalidGameObjHandle, nullptr, 0);
    for (auto _ : state) {
        for (ANMaterialAnim& p : players) p.Update(kStep, 0, 0);
        benchmark::DoNotOptimize(players[0].GetResult().uiFlags);
    }
    benchmark::DoNotOptimize(players.back().GetResult().afColours[0][0]);
    state.SetItemsProcessed(state.iterations() * kPlayers);
    delete a;
}
BENCHMARK(BM_MaterialAnimUpdate);

// The reference: per player and channel, a clock, the key pair around it and a lerp of every
// value word as floats (colours unpacked to four bytes), the texture channel building a matrix.
void BM_RefChannelLerp(benchmark::State& state) {
    GRMaterialAnimation* a = BenchMatAnim();
    if (!a) {
        state.SkipWithError("animation not built");
        return;
    }
    struct RefPlayer {
        float times[7] = {};
        float values[7][16] = {};
    };
    std::vector<RefPlayer> players(kPlayers);
    for (auto _ : state) {
        for (RefPlayer& p : players) {
            for (uint32_t c = 0; c < 7; ++c) {
                const MaterialAnimChannel& ch = *a->GetChannel(c);
                float& t = p.times[c];
                t += kStep;
                const float length = ch.pKeys[ch.uiKeyCount - 1].fTime;
                if (t >= length) t -= std::floor(t / length) * length;
                uint32_t k = 0;
                while (k + 1 < ch.uiKeyCount && ch.pKeys[k + 1].fTime <= t) ++k;
                const MaterialKeyFrameData& x = ch.pKeys[k];
                const MaterialKeyFrameData& y = ch.pKeys[k + 1 < ch.uiKeyCount ? k + 1 : k];
                const float span = y.fTime - x.fTime;
                const float f = span > 0.0f ? (t - x.fTime) / span : 0.0f;
                if (ch.ucType == 1) {
                    for (unsigned b = 0; b < 4; ++b) {
                        const float u = float((x.auiValues[0] >> (8 * b)) & 0xFF);
                        const float v = float((y.auiValues[0] >> (8 * b)) & 0xFF);
                        p.values[c][b] = (u + (v - u) * f) / 255.0f;
                    }
                } else {
                    for (unsigned v = 0; v < 5; ++v) p.values[c][v] = x.GetFloat(v) + (y.GetFloat(v) - x.GetFloat(v)) * f;
                }
                if (ch.ucType == 0) {
                    const float ang = p.values[c][0];
                    const float cs = std::cos(ang), sn = std::sin(ang);
                    p.values[c][8] = cs * p.values[c][3], p.values[c][9] = sn * p.values[c][4];
                    p.values[c][10] = -sn * p.values[c][3], p.values[c][11] = cs * p.values[c][4];
                }
            }
        }
        benchmark::DoNotOptimize(players[0].values[0][0]);
    }
    benchmark::DoNotOptimize(players.back().values[6][3]);
    state.SetItemsProcessed(state.iterations() * kPlayers);
    delete a;
}
BENCHMARK(BM_RefChannelLerp);

}  // namespace
