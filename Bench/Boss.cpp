// The boss's frame in the logic sandbox: BM_DravexFrame, one frame of one DemoDravex running its
// decision loop (the fight restarted every 300 frames) against a hero circling it between 2 and
// 26 m, each frame its pre-state update (with the fall ray) and its state's update;
// BM_Dravex5Frame the same for the main fight's boss (its phase rules and decision filter).
// Budget: 50 us per frame, a boss sharing its frame with the hero (0.3 ms) and a few dozen enemies
// (1.0 ms for 50): twice an enemy's share at most. Tracing is off; the sandbox's frame steps
// between frames are not timed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BossDravex/Boss/DemoDravex.h"
#include "GameAssets/GameLogic/BossDravex/Boss/Dravex5.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

constexpr uint32_t kFrames = 300;

// The demo's tuning with every context's table {Walk, Run, Taunt, Idle} and a half-second idle.
std::vector<uint8_t> Tuning() {
    tools::DravexTuning t;
    t.fIdleTime = 0.5f;
    for (auto& phase : t.lists) {
        for (auto& list : phase) list = {{1, 1.0f}, {2, 1.0f}, {17, 1.0f}, {0, 1.0f}};
    }
    return tools::DravexTuningBlock(t);
}

// The two bosses, the demo's ("Dravex") and the main fight's ("DravexMain"), in one sandbox.
struct BossWorld {
    sandbox::LogicSandbox sb;
    GLLogicInstance* logic[2] = {nullptr, nullptr};
    BaseDravex* boss[2] = {nullptr, nullptr};
    uint32_t hero = 0;
};
constexpr const char* kBossNames[2] = {"Dravex", "DravexMain"};

// The main fight's boss with the same tables in every phase.
std::vector<tools::NamedParamBlock> Dravex5Tuning() {
    tools::Dravex5Tuning t;
    t.fIdleTime = 0.5f;
    for (auto& phase : t.lists) {
        for (auto& list : phase) list = {{1, 1.0f}, {2, 1.0f}, {17, 1.0f}, {0, 1.0f}};
    }
    return tools::Dravex5Blocks(t, "Dravex5");
}

BossWorld& World() {
    static BossWorld* w = [] {
        BossWorld* made = new BossWorld;
        const tools::PakParamEntry tuning = tools::OneBlockParamEntry("DravexTuning", DemoDravex::kTuningCRC, Tuning());
        sandbox::SpawnOptions o{.package = 2, .name = kBossNames[0]};
        o.resources = [tuning](tools::PakWriter& pw) { tools::WriteParamBlockLibrary(pw, {tuning}); };
        std::vector<uint8_t> block(0x58, 0);
        const uint32_t none = 0xFFFFFFFFu;
        for (uint32_t off : {16u, 24u, 0x24u, 0x3Cu, 0x44u, 0x48u, 0x50u}) std::memcpy(&block[off], &none, 4);
        made->sb.Spawn("DemoDravex", block, o);
        const std::vector<tools::NamedParamBlock> blocks = Dravex5Tuning();
        sandbox::SpawnOptions main{.package = 3, .name = kBossNames[1]};
        main.resources = [blocks](tools::PakWriter& pw) { tools::WriteParamBlockLibrary(pw, blocks, 7200); };
        made->sb.Spawn("Dravex5", block, main);
        made->sb.SpawnHelper("Hero", 2);
        if (!made->sb.Start()) std::abort();
        // Ground under the bosses: the fall ray hits.
        made->sb.Answer("APIPhysic.RayIntersect", [](const sandbox::Call&) -> std::optional<sandbox::Value> {
            return sandbox::Value::Int(1);
        });
        made->hero = made->sb.Handle(made->sb.Find("Hero"));
        PlayerData::RegisterHero(made->hero, 0);
        UniverseManager::smuiControlledUniverse = 0;
        made->sb.Step();
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t h = made->sb.Handle(made->sb.Find(kBossNames[i]));
            made->sb.Send(made->sb.Find(kBossNames[i]), kMsg_Activate, std::vector<uint8_t>(4, 0xFF));
            GOGameObj* g = GOGameObjMgrBC::sHandles.Get(h);
            if (g == nullptr || g->GetLogicInstance() == nullptr) std::abort();
            made->logic[i] = g->GetLogicInstance();
            made->boss[i] = static_cast<BaseDravex*>(g->GetLogicInstance()->GetLogicObj());
        }
        return made;
    }();
    return *w;
}

void RunFrames(benchmark::State& state, uint32_t which) {
    BossWorld& w = World();
    w.sb.SetTracing(false);
    const float dt = 1.0f / 30.0f;
    uint32_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The hero circles the boss, nearing and leaving it; every 300 frames the fight restarts.
        if (frame % kFrames == 0) w.sb.Send(w.sb.Find(kBossNames[which]), kMsg_Activate, std::vector<uint8_t>(4, 0xFF));
        const float t = float(frame++ % kFrames) * dt;
        const float r = 14.0f + 12.0f * std::sin(t * 0.7f);
        const BUVector3 at(r * std::cos(t * 0.3f), 0.0f, r * std::sin(t * 0.3f));
        gpAPIGameObj->SetPos(w.hero, nullptr, nullptr, nullptr, &at);
        w.sb.Step();
        w.sb.ClearRecord();
        state.ResumeTiming();
        // One frame of the boss: its pre-state update (the fall ray) and its state's update.
        GLLogicMgrBC::PushLogicInstance(w.logic[which]);
        w.boss[which]->PreStateUpdate(dt);
        switch (w.boss[which]->GetCurrentState(BaseAI::kMainLayer)) {
            case BaseDravex::kState_Start: w.boss[which]->UpdateStart(dt); break;
            case BaseDravex::kState_Idle: w.boss[which]->UpdateIdle(dt); break;
            case BaseDravex::kState_Walk: w.boss[which]->UpdateWalk(dt); break;
            case BaseDravex::kState_Run: w.boss[which]->UpdateRun(dt); break;
            case BaseDravex::kState_Taunt: w.boss[which]->UpdateTaunt(dt); break;
            default: break;
        }
        GLLogicMgrBC::PopLogicInstance();
    }
}

void BM_DravexFrame(benchmark::State& state) {
    RunFrames(state, 0);
}
BENCHMARK(BM_DravexFrame)->Unit(benchmark::kMicrosecond);

// The same frame of the main fight's boss (its phase rules and filter on every decision).
void BM_Dravex5Frame(benchmark::State& state) {
    RunFrames(state, 1);
}
BENCHMARK(BM_Dravex5Frame)->Unit(benchmark::kMicrosecond);

}  // namespace
