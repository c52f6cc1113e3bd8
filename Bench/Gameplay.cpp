// The damage managers in the logic sandbox: BM_AoeCast, one cast of the area damage manager with
// 40 hittable objects in its radius (each filtered, its falloff computed and its hit posted),
// and BM_DoTTick, one frame of the damage-over-time manager with its 16 entries ticking. Goal:
// each under 50 µs. Both run with the sandbox's tracing off (the managers, the engine's message
// and post work and the facade's answers); the *Traced variants run the same work with the
// sandbox's trace on (every call, message and log line written as text, as the sandbox tests
// see it), which is where most of their time then goes. The sandbox's frame steps between
// iterations are not timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/AoeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DoTManager.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

constexpr uint32_t kObjects = 40;

struct GameplayWorld {
    sandbox::LogicSandbox sb;
    sandbox::Obj aoe, dot;
    std::vector<uint32_t> targets;
    AoeManager* pAoe = nullptr;
    DoTManager* pDoT = nullptr;
};

template <class T>
T* LogicOf(sandbox::LogicSandbox& sb, sandbox::Obj o) {
    GOGameObj* obj = GOGameObjMgrBC::GetObj(sb.Handle(o), nullptr, nullptr, kGOType_Any);
    return obj != nullptr && obj->GetLogicInstance() != nullptr ? static_cast<T*>(obj->GetLogicInstance()->GetLogicObj())
                                                                : nullptr;
}

GameplayWorld& World() {
    static GameplayWorld* w = [] {
        GameplayWorld* made = new GameplayWorld;
        made->aoe = made->sb.Spawn("AoeManager", {}, {.package = 2, .name = "0x10EE7642"});
        made->dot = made->sb.Spawn("DoTManager", {}, {.package = 2, .name = "DoTManager"});
        for (uint32_t i = 0; i < kObjects; ++i) made->sb.SpawnHelper("Target" + std::to_string(i), 2);
        if (!made->sb.Start()) std::abort();
        made->sb.Step();
        for (uint32_t i = 0; i < kObjects; ++i) {
            const uint32_t h = made->sb.Handle(made->sb.Find("Target" + std::to_string(i)));
            BUVector3 pos(float(i % 8) - 3.5f, 0.0f, float(i / 8) - 2.0f);
            gpAPIGameObj->SetPos(h, nullptr, nullptr, nullptr, &pos);
            gpAPIGameObj->AddGroupMask(h, nullptr, 0x20);
            made->targets.push_back(h);
        }
        // The cast touches every target (the physics of the sandbox is recorded).
        made->sb.Answer("APIPhysic.SphereCast", [made](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            const PSSphereCastIn& in = *static_cast<const PSSphereCastIn*>(c.values[0].p);
            SphereCastHit_MsgData msg;
            msg.uiUser = in.uiUser;
            msg.vCentre = in.vCentre;
            msg.fRadius = in.fRadius;
            for (uint32_t h : made->targets) {
                msg.hObject = h;
                gpAPILogic->SendMessage(in.hRequester, nullptr, 108, &msg);
            }
            return sandbox::Value::Int(kObjects);
        });
        made->pAoe = LogicOf<AoeManager>(made->sb, made->aoe);
        made->pDoT = LogicOf<DoTManager>(made->sb, made->dot);
        if (made->pAoe == nullptr || made->pDoT == nullptr) std::abort();
        return made;
    }();
    return *w;
}

void AoeCast(benchmark::State& state, bool traced) {
    GameplayWorld& w = World();
    w.sb.SetTracing(traced);
    AoeDataIn request;
    request.cast.hRequester = w.sb.Handle(w.aoe);
    request.cast.fRadius = 10.0f;
    request.uiMinDamage = 10;
    request.uiMaxDamage = 30;
    for (auto _ : state) {
        w.pAoe->AddAoe(request);  // a single cast: 40 hits posted
        state.PauseTiming();
        w.sb.Step();
        w.sb.ClearRecord();
        state.ResumeTiming();
    }
}
void BM_AoeCast(benchmark::State& state) { AoeCast(state, false); }
void BM_AoeCastTraced(benchmark::State& state) { AoeCast(state, true); }
BENCHMARK(BM_AoeCast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AoeCastTraced)->Unit(benchmark::kMicrosecond);

void DoTTick(benchmark::State& state, bool traced) {
    GameplayWorld& w = World();
    w.sb.SetTracing(traced);
    DoTDataIn entry;
    entry.fTickInterval = 1.0f / 30.0f;  // every frame
    entry.fRemaining = 1e30f;
    entry.hOwner = w.sb.Handle(w.aoe);
    entry.uiFlags = DoTDataIn::kFlag_RecomputeOrigin;
    w.pDoT->Clear();
    for (uint32_t i = 0; i < DoTManager::kMaxEntries; ++i) {
        entry.hTarget = w.targets[i];
        w.pDoT->Add(entry);
    }
    for (auto _ : state) {
        w.pDoT->UpdateActive(1.0f / 30.0f);
        state.PauseTiming();
        w.sb.Step();
        w.sb.ClearRecord();
        state.ResumeTiming();
    }
    if (w.pDoT->Count() != DoTManager::kMaxEntries) state.SkipWithError("entries lost");
}
void BM_DoTTick(benchmark::State& state) { DoTTick(state, false); }
void BM_DoTTickTraced(benchmark::State& state) { DoTTick(state, true); }
BENCHMARK(BM_DoTTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DoTTickTraced)->Unit(benchmark::kMicrosecond);

}  // namespace
