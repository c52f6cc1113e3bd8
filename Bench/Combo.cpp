// The combo engine's per-frame question: five layers of 120 moves whose next lists are 120
// nodes long through 15 cached groups of 8, one input refresh and one full choice from the root
// per iteration (every candidate walked to its input test, none passing). It runs every frame
// of every combat state beside the hero's frame: budget 20 us. The sandbox's engine frame
// between iterations is not timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/BaseHero/Helper/ComboHelper.h"
#include "Tools/Lib/GameObjFixtures/ComboMovesets.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

constexpr uint32_t kGroups = 15;
constexpr uint32_t kGroupNodes = 8;

std::string GroupName(uint32_t g) { return "BenchComboGroup" + std::to_string(g); }

// 120 moves wanting press, hold and release of input 1 (never complete while it is held); the
// root's next list names the 15 groups, which cover nodes 1-119 and 1 again.
std::vector<tools::ComboMoveDesc> BenchMoves() {
    std::vector<tools::ComboMoveDesc> moves(kComboNodeCount);
    for (uint32_t n = 0; n < kComboNodeCount; ++n) {
        moves[n].uiNode = n;
        moves[n].uiState = 5;
        moves[n].uiInput1 = 1;
    }
    for (uint32_t g = 1; g <= kGroups; ++g) {
        moves[0].next.push_back(g);
        moves[0].groups.push_back({g, BUCRCGenerate(GroupName(g).c_str())});
    }
    return moves;
}

// The sandbox starts once a process: the benchmark's runs share it.
struct ComboBenchWorld {
    sandbox::LogicSandbox sb;
    sandbox::Obj owner;
    bool bStarted = false;
};

ComboBenchWorld& BenchWorld() {
    static ComboBenchWorld* w = [] {
        ComboBenchWorld* made = new ComboBenchWorld;
        sandbox::SpawnOptions options;
        options.resources = [](tools::PakWriter& pak) {
            std::vector<tools::NamedParamBlock> groups;
            for (uint32_t g = 1; g <= kGroups; ++g) {
                std::vector<uint32_t> nodes;
                for (uint32_t i = 0; i < kGroupNodes; ++i) nodes.push_back(1 + ((g - 1) * kGroupNodes + i) % (kComboNodeCount - 1));
                groups.push_back({GroupName(g), 0, tools::ComboNodeListBlock(nodes)});
            }
            tools::WriteParamBlockLibrary(pak, groups, 7200);
        };
        made->owner = made->sb.Spawn("SandboxEcho", {}, options);
        made->bStarted = made->sb.Start();
        made->sb.SetTracing(false);
        made->sb.World().SetInputMask(1);
        return made;
    }();
    return *w;
}

void BM_CheckCombo(benchmark::State& state) {
    ComboBenchWorld& w = BenchWorld();
    if (!w.bStarted) {
        state.SkipWithError("the sandbox did not start");
        return;
    }
    sandbox::LogicSandbox& sb = w.sb;
    const sandbox::Obj owner = w.owner;
    const std::vector<uint8_t> block = tools::WithSizeWord(tools::ComboMovesetBlock(BenchMoves()));
    ComboHelper combo;
    combo.Register(sb.Handle(owner), 1);
    for (uint32_t layer = 0; layer < kComboLayerCount; ++layer) combo.SetComboDataBlock(block.data(), layer);
    ComboHelperBattleData battle;
    ComboData data;
    NextPossibleMove next;
    combo.FillNextPossibleMoves(next, combo.GetComboMove(0));
    sb.World().SetInput(42, 1.0f);
    sb.Step();
    bool chose = false;
    for (auto _ : state) {
        state.PauseTiming();
        sb.Step();
        sb.BeginFrame();
        state.ResumeTiming();
        combo.CheckComboInput();
        chose = combo.CheckCombo(battle, data, 0) || chose;
    }
    state.counters["next"] = double(next.uiCount);
    state.counters["chose"] = chose ? 1.0 : 0.0;
}
BENCHMARK(BM_CheckCombo)->Unit(benchmark::kMicrosecond);

// The choice alone, within one frame (the inputs refreshed once before): the engine's own share
// of the figure above, most of which is the sandbox's recording input facade.
void BM_ComboChoice(benchmark::State& state) {
    ComboBenchWorld& w = BenchWorld();
    if (!w.bStarted) {
        state.SkipWithError("the sandbox did not start");
        return;
    }
    const std::vector<uint8_t> block = tools::WithSizeWord(tools::ComboMovesetBlock(BenchMoves()));
    ComboHelper combo;
    combo.Register(w.sb.Handle(w.owner), 1);
    for (uint32_t layer = 0; layer < kComboLayerCount; ++layer) combo.SetComboDataBlock(block.data(), layer);
    ComboHelperBattleData battle;
    ComboData data;
    w.sb.World().SetInput(42, 1.0f);
    w.sb.Step();
    w.sb.Step();
    w.sb.BeginFrame();
    combo.CheckComboInput();
    bool chose = false;
    for (auto _ : state) chose = combo.CheckCombo(battle, data, 0) || chose;
    w.sb.Step();
    state.counters["chose"] = chose ? 1.0 : 0.0;
}
BENCHMARK(BM_ComboChoice)->Unit(benchmark::kMicrosecond);

}  // namespace
