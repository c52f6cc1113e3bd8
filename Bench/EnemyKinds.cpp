// The human enemy kinds in the logic sandbox (report only; the enemies' per-frame budget of
// bench_Enemy applies). BM_AnimListInit: the first build of a 174-entry class list (freed again
// between iterations, untimed), and BM_AnimListShared: the same class's list handed to a second
// enemy. BM_HumanFrame: one update of a Basher (its health, the low-health test and the base's
// frame) with no rendering. BM_Salvo: a gun's 1.5 s burst at 0.25 s (45 frames of its Shoot
// state with the shots they fire), reported per frame. Tracing is off.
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
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyRangedWeapon.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

struct KindsWorld {
    sandbox::LogicSandbox sb;
    GLLogicInstance* logic = nullptr;
    EnemyHuman* basher = nullptr;
    GLLogicInstance* gunLogic = nullptr;
    EnemyRangedWeapon* gun = nullptr;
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
        // A rifle: 0.25 s between shots, a pool for 4.75 s (60 bullets).
        std::vector<uint8_t> gun(96, 0);
        const float interval = 0.25f, poolTime = 4.75f;
        std::memcpy(&gun[32], &interval, 4);
        std::memcpy(&gun[36], &poolTime, 4);
        made->sb.Spawn("EnemyRangedWeapon", gun, {.package = 2, .name = "Rifle"});
        made->sb.SpawnHelper("Hero", 2);
        if (!made->sb.Start()) std::abort();
        made->sb.Step();
        GOGameObj* g = GOGameObjMgrBC::sHandles.Get(made->sb.Handle(made->sb.Find("Rifle")));
        if (g == nullptr || g->GetLogicInstance() == nullptr) std::abort();
        made->gunLogic = g->GetLogicInstance();
        made->gun = static_cast<EnemyRangedWeapon*>(g->GetLogicInstance()->GetLogicObj());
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

void BM_Salvo(benchmark::State& state) {
    KindsWorld& w = World();
    const float dt = 1.0f / 30.0f;
    constexpr int kFrames = 45;
    GLLogicMgrBC::PushLogicInstance(w.gunLogic);
    EnemyRangedWeapon& gun = *w.gun;
    gun.mhShootTarget = w.sb.Handle(w.sb.Find("Hero"));
    gun.mfAccuracy = 0.9f;
    for (auto _ : state) {
        gun.mfShootDuration = 1.5f;
        gun.mfShotInterval = 0.25f;
        gun.EnterShoot(0);
        benchmark::DoNotOptimize(gun.Shoot());
        for (int f = 0; f < kFrames; ++f) {
            const float before = gun.ShotTimer();
            gun.UpdateShoot(dt);
            if (gun.ShotTimer() < before) benchmark::DoNotOptimize(gun.Shoot());
        }
        // The shots the state posted are delivered (and fired) outside the timing.
        state.PauseTiming();
        GLLogicMgrBC::PopLogicInstance();
        w.sb.Step();
        w.sb.ClearRecord();
        GLLogicMgrBC::PushLogicInstance(w.gunLogic);
        state.ResumeTiming();
    }
    GLLogicMgrBC::PopLogicInstance();
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    state.counters["frame_ns"] = benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Salvo)->Unit(benchmark::kMicrosecond);

}  // namespace
