// The hero class's per-frame questions: the flag word of each of the 85 states, and each query
// row of its message table answered by the dispatch. Report only.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

class HeroForBench : public DemoHeroVK {
public:
    static HeroForBench* spHero;
    explicit HeroForBench(void* params) : DemoHeroVK(params) { spHero = this; }
    void SetGround(float d) { mfGroundDistance = d; }
};
HeroForBench* HeroForBench::spHero = nullptr;

GL_LOGIC_FACTORY(HeroForBench)

// One sandbox for the process with the hero activated in Idle.
HeroForBench* BenchHero() {
    static sandbox::LogicSandbox* sb = [] {
        GLAddLogicClass("HeroForBench", &GLInstanciateHeroForBench);
        auto* s = new sandbox::LogicSandbox;
        const sandbox::Obj o = s->Spawn("HeroForBench", {}, {.package = 10});
        s->Step();
        s->BeginFrame();
        s->Send(o, kMsg_Activate, {1});
        s->Step();
        s->ClearRecord();
        return s;
    }();
    (void)sb;
    return HeroForBench::spHero;
}

void BM_FlagWord(benchmark::State& state) {
    HeroForBench* hero = BenchHero();
    hero->SetGround(0.5f);
    for (auto _ : state) {
        uint32_t all = 0;
        for (uint32_t s = 0; s < kHeroState_Count; ++s) all ^= hero->GetPlayerStateFlags(s);
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kHeroState_Count);
}
BENCHMARK(BM_FlagWord);

void BM_DispatchQuery(benchmark::State& state) {
    HeroForBench* hero = BenchHero();
    static const uint32_t kQueries[] = {
        kMsg_QueryHeroUnavailable, kMsg_IsIdle,          kMsg_GetHeroState,       kMsg_GetPlayerStateFlags,
        kMsg_GetTargetBone,        kMsg_IsPlayerHero,    kMsg_IsWebSwinging,      kMsg_IsWebZipLeaping,
        kMsg_IsExternallyControlled, kMsg_IsFree,        kMsg_IsElectricGrabbed,  kMsg_CanBeAttacked,
        kMsg_CanBeGrabbed,         kMsg_IsPrimaryTargetCurrent, kMsg_GetAttachedNode, kMsg_GetCurrentAnchor,
        kMsg_GetExternalController, kMsg_GetMainPrimitive, kMsg_GetMainPrimitiveSize, kMsg_GetHitInterval,
        kMsg_GetAnimTreeNodes,     kMsg_GetCollisionSoftness, kMsg_GetVOSpeakerClass,
    };
    const uint32_t message = kQueries[state.range(0)];
    uint8_t payload[64] = {};
    for (auto _ : state) {
        std::memset(payload, 0, sizeof payload);
        benchmark::DoNotOptimize(hero->HandleMessage(message, payload));
        benchmark::DoNotOptimize(payload[0]);
    }
    state.SetLabel(sandbox::LogicSandbox::MessageName(message));
}
BENCHMARK(BM_DispatchQuery)->DenseRange(0, 22);

}  // namespace
