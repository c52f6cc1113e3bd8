// The human enemy kinds in the logic sandbox (report only; the enemies' per-frame budget of
// bench_Enemy applies). BM_AnimListInit: the first build of a 174-entry class list (freed again
// between iterations, untimed), and BM_AnimListShared: the same class's list handed to a second
// enemy. BM_HumanFrame: one update of a Basher (its health, the low-health test and the base's
// frame) with no rendering. BM_HatchlingLaser: one step of a hatchling's sweeping laser (its aim
// point, the ray and the hit test) toward a target 3 m from the aim; two a frame must stay inside
// the enemies' budget. Tracing is off.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreature.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

struct KindsWorld {
    sandbox::LogicSandbox sb;
    GLLogicInstance* logic = nullptr;
    EnemyHuman* basher = nullptr;
};

KindsWorld& World() {
    static KindsWorld* w = [] {
        KindsWorld* made = new KindsWorld;
        std::vector<uint8_t> block(28, 0);
        const uint32_t basher = 2, none = 0xFFFFFFFFu;
        std::memcpy(&block[12], &basher, 4);
        std::memcpy(&block[16], &none, 4);
        std::memcpy(&block[24], &none, 4);
        made->sb.Spawn("EnemyHuman", block, {.package = 2, .name = "0xFFFFFFFF"});
        if (!made->sb.Start()) std::abort();
        made->sb.Step();
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(made->sb.Handle(made->sb.Find("0xFFFFFFFF")));
        if (o == nullptr || o->GetLogicInstance() == nullptr) std::abort();
        made->logic = o->GetLogicInstance();
        made->basher = static_cast<EnemyHuman*>(o->GetLogicInstance()->GetLogicObj());
        made->sb.SetTracing(false);
        return made;
    }();
    return *w;
}

void BM_AnimListInit(benchmark::State& state) {
    KindsWorld& w = World();
    GLLogicMgrBC::PushLogicInstance(w.logic);
    for (auto _ : state) {
        state.PauseTiming();
        AnimationModule::FreeMemory();
        state.ResumeTiming();
        uint32_t count = 0;
        benchmark::DoNotOptimize(AnimationModule::Init(4, &count));
    }
    GLLogicMgrBC::PopLogicInstance();
}
BENCHMARK(BM_AnimListInit)->Unit(benchmark::kMicrosecond);

void BM_AnimListShared(benchmark::State& state) {
    KindsWorld& w = World();
    GLLogicMgrBC::PushLogicInstance(w.logic);
    uint32_t count = 0;
    AnimationModule::Init(4, &count);
    for (auto _ : state) benchmark::DoNotOptimize(AnimationModule::Init(4, &count));
    GLLogicMgrBC::PopLogicInstance();
}
BENCHMARK(BM_AnimListShared)->Unit(benchmark::kNanosecond);

void BM_HumanFrame(benchmark::State& state) {
    KindsWorld& w = World();
    const float dt = 1.0f / 30.0f;
    for (auto _ : state) {
        GLLogicMgrBC::PushLogicInstance(w.logic);
        w.basher->PreUpdateActive(dt);
        GLLogicMgrBC::PopLogicInstance();
        state.PauseTiming();
        w.sb.Step();
        w.sb.ClearRecord();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HumanFrame)->Unit(benchmark::kMicrosecond);

void BM_HatchlingLaser(benchmark::State& state) {
    KindsWorld& w = World();
    static EnemyCreature* hatchling = nullptr;
    static GLLogicInstance* logic = nullptr;
    if (hatchling == nullptr) {
        std::vector<uint8_t> block(0x148, 0);
        const uint32_t cls = 14, none = 0xFFFFFFFFu;
        std::memcpy(&block[12], &cls, 4);
        std::memcpy(&block[16], &none, 4);
        std::memcpy(&block[24], &none, 4);
        for (uint32_t off = 0x120; off + 4 <= block.size(); off += 4) std::memcpy(&block[off], &none, 4);
        const sandbox::Obj o = w.sb.Spawn("EnemyCreature", block, {.package = 3, .name = "0xFFFFFFFF"});
        GOGameObj* g = GOGameObjMgrBC::sHandles.Get(w.sb.Handle(o));
        if (g == nullptr || g->GetLogicInstance() == nullptr) std::abort();
        logic = g->GetLogicInstance();
        hatchling = static_cast<EnemyCreature*>(logic->GetLogicObj());
        w.sb.SetTracing(false);
    }
    const float dt = 1.0f / 30.0f;
    GLLogicMgrBC::PushLogicInstance(logic);
    for (auto _ : state) {
        hatchling->mvLaserAimPoint = BXVector3(0.0f, 0.0f, 3.0f);
        hatchling->mKnowledgeBank.mvTargetPos = BXVector3(0.0f, 0.0f, 6.0f);
        hatchling->mfLaserTimeLeft = EnemyCreature::kLaserSeconds;
        benchmark::DoNotOptimize(hatchling->UpdateDoTLaser(dt));
    }
    GLLogicMgrBC::PopLogicInstance();
}
BENCHMARK(BM_HatchlingLaser)->Unit(benchmark::kNanosecond);

}  // namespace
