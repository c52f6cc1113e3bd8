// The target searches over a full type: 128 targets round the searcher in the logic sandbox,
// rays answered clear. BM_FindTargets runs one FindTargets call of three queries (a combat pick
// by distance and angle, three results in a cone, a stick-aligned pick); BM_MatchInput picks the
// five targets best matching a stick direction. Budget: under 50 us each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetingModule.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

constexpr uint32_t kBtTargets = 128;

// The sandbox with its searcher at the origin and 128 targets on rings round it.
struct TargetBenchWorld {
    TargetBenchWorld() {
        searcher = sb.SpawnHelper("BtSearcher");
        for (uint32_t i = 0; i < kBtTargets; ++i) objects.push_back(sb.SpawnHelper("BtTarget" + std::to_string(i)));
        ok = sb.Start();
        if (!ok) return;
        TargetManager::ResetStatics();
        for (uint32_t i = 0; i < kBtTargets; ++i) {
            const float a = float(i) * 0.37f, r = 2.0f + float(i % 16);
            const BUVector3 p(r * std::sin(a), float(i % 3) * 0.5f, r * std::cos(a));
            gpAPIGameObj->SetPos(sb.Handle(objects[i]), nullptr, nullptr, nullptr, &p);
            TargetManager::RegisterPosition(
                &modules[i], PositionHelper(sb.Handle(objects[i]), nullptr, Enums::kPositionOffset_World, nullptr), 0,
                i % 7);
        }
        TargetManager::GetGlobalParams().hSearcher = sb.Handle(searcher);
        PlayerData::smPlayerSpecificData[0].hHero = sb.Handle(searcher);
        TargetManagerGroupData* g = TargetManager::GetGroupParams(0);
        g->fMaxDistance = 30.0f;
        g->fConeAngle = 1.2f;
        g->uiScoringFlags = TargetManagerGroupData::kScore_Distance | TargetManagerGroupData::kScore_AngleHorizontal |
                            TargetManagerGroupData::kScore_Height;
    }
    sandbox::LogicSandbox sb;
    sandbox::Obj searcher;
    std::vector<sandbox::Obj> objects;
    std::vector<TargetingModule> modules = std::vector<TargetingModule>(kBtTargets);
    bool ok = false;
};

TargetBenchWorld& World() {
    static TargetBenchWorld w;
    return w;
}

// The sandbox records every facade call: the record is dropped now and then, off the clock.
void Trim(benchmark::State& state, TargetBenchWorld& w, uint32_t n) {
    if (n % 64 != 0) return;
    state.PauseTiming();
    w.sb.ClearRecord();
    state.ResumeTiming();
}

void BM_FindTargets(benchmark::State& state) {
    TargetBenchWorld& w = World();
    if (!w.ok) {
        state.SkipWithError("the sandbox did not start");
        return;
    }
    TargetInfo* three[3] = {};
    uint32_t n = 0;
    for (auto _ : state) {
        FindTargetParams q[3];
        q[0].uiPriorityType = 0;
        q[0].uiFlags = FindTargetParams::kFlag_NoCone;
        q[1].uiPriorityType = 0;
        q[1].uiResultCount = 3;
        q[1].ppResults = three;
        q[2].uiPriorityType = 0;
        q[2].uiFlags = FindTargetParams::kFlag_InputAlignment;
        q[2].vInputDir = BXVector3(0.6f, 0.0f, 0.8f);
        benchmark::DoNotOptimize(TargetManager::FindTargets(q, 3));
        Trim(state, w, ++n);
    }
}
BENCHMARK(BM_FindTargets);

void BM_MatchInput(benchmark::State& state) {
    TargetBenchWorld& w = World();
    if (!w.ok) {
        state.SkipWithError("the sandbox did not start");
        return;
    }
    TargetInfo* five[5] = {};
    uint32_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TargetManager::FindTargetToMatchInput(0, BXVector3(0.0f, 0.0f, 1.0f), kInvalidGameObjHandle,
                                                                       20.0f, nullptr, 0, 1, 5, five));
        Trim(state, w, ++n);
    }
}
BENCHMARK(BM_MatchInput);

}  // namespace
