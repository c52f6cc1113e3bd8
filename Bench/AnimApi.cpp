// Animation calls from game code: plays recorded during the animation pass and replayed at its
// end beside the same plays made at once, and the material animation player beside a plain
// per-channel interpolation loop over the same keys.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Graphics/GRMaterialAnimation.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Multithread/MTThreadData.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Support/LogicTestEnv.h"
#include "Support/MaterialAnimFixture.h"

namespace {

constexpr int kPlays = 256;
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
    // The cue search depends on the selection alone, as the real one depends on trees alone.
    ops.bValidationFollowsTrees = true;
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

void BM_AnimCuePlayDeferred(benchmark::State& state) {
    BenchAnimWorld w;
    ANAnimationMgr& mgr = *gpAnimationMgrPtr;
    AnimCueGetParams sel;
    AnimCuePlayParams play;
    for (auto _ : state) {
        mgr.AnimUpdateStart(0.0f);
        for (int i = 0; i < kPlays; ++i) {
            sel.uiId = uint32_t(i & 7);
            benchmark::DoNotOptimize(mgr.AnimCuePlay(w.obj, sel, &play));
        }
        mgr.AnimUpdateEnd();
    }
    benchmark::DoNotOptimize(sBenchPlays);
    state.SetItemsProcessed(state.iterations() * kPlays);
}
BENCHMARK(BM_AnimCuePlayDeferred);

void BM_AnimCuePlayDirect(benchmark::State& state) {
    BenchAnimWorld w;
    ANAnimationMgr& mgr = *gpAnimationMgrPtr;
    AnimCueGetParams sel;
    AnimCuePlayParams play;
    for (auto _ : state) {
        for (int i = 0; i < kPlays; ++i) {
            sel.uiId = uint32_t(i & 7);
            benchmark::DoNotOptimize(mgr.AnimCuePlay(w.obj, sel, &play));
        }
    }
    benchmark::DoNotOptimize(sBenchPlays);
    state.SetItemsProcessed(state.iterations() * kPlays);
}
BENCHMARK(BM_AnimCuePlayDirect);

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
