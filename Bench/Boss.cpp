// The boss's frame in the logic sandbox: BM_DravexFrame, one frame of one boss (case 0 the
// DemoDravex, case 1 the chip fight's Dravex6 in its phase 1) running its decision loop (the fight restarted every 300 frames) against a hero circling it between 2 and 26 m, each frame its pre-state update
// (with the fall ray) and its state's update. Budget: 50 us per frame, a boss sharing its frame
// with the hero (0.3 ms) and a few dozen enemies (1.0 ms for 50): twice an enemy's share at most.
// Tracing is off; the sandbox's frame steps between frames are not timed.
// BM_TharnFrame: one frame of the tendril boss walking after a hero 11 to 14.5 m away (pre-grab
// running, never grabbing), its four tendrils mirroring its rows (a row restarted every 30
// frames). Budget: 80 us per frame, the boss's share plus four tendrils, each lighter than an enemy.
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
#include "GameAssets/GameLogic/BossMonsterTharn/Boss/MonsterTharn.h"
#include "GameAssets/GameLogic/BossDravex/Boss/Dravex6.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/TharnBlocks.h"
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

struct BossWorld {
    sandbox::LogicSandbox sb;
    GLLogicInstance* logic[2] = {nullptr, nullptr};
    BaseDravex* boss[2] = {nullptr, nullptr};
    const char* names[2] = {"Dravex", "Dravex6"};
    uint32_t hero = 0;
    // The tendril boss in the same sandbox (one sandbox per process), far from the other.
    GLLogicInstance* tharnLogic = nullptr;
    MonsterTharn* tharn = nullptr;
};

BossWorld& World() {
    static BossWorld* w = [] {
        BossWorld* made = new BossWorld;
        const tools::PakParamEntry tuning = tools::OneBlockParamEntry("DravexTuning", DemoDravex::kTuningCRC, Tuning());
        sandbox::SpawnOptions o{.package = 2, .name = "Dravex"};
        o.resources = [tuning](tools::PakWriter& pw) { tools::WriteParamBlockLibrary(pw, {tuning}); };
        std::vector<uint8_t> block(0x58, 0);
        const uint32_t none = 0xFFFFFFFFu;
        for (uint32_t off : {16u, 24u, 0x24u, 0x3Cu, 0x44u, 0x48u, 0x50u}) std::memcpy(&block[off], &none, 4);
        made->sb.Spawn("DemoDravex", block, o);
        tools::TharnArgs args;
        args.phases = {{0, {}}};  // pursuit by Walk
        made->sb.Spawn("MonsterTharn", tools::TharnArgsBlock(args), {.package = 2, .name = "Tharn"});
        // The tendrils: redirection objects the boss finds as 3D objects.
        for (const tools::TharnArgs::Tendril& t : args.tendrils) {
            made->sb.Spawn("RedirectionObj", {}, {.package = 2, .name = t.name, .type = 258});
        }
        sandbox::SpawnOptions o6{.package = 3, .name = "Dravex6"};
        o6.resources = [](tools::PakWriter& pw) { tools::WriteParamBlockLibrary(pw, tools::Dravex6SandboxBlocks(), 7200); };
        made->sb.Spawn("Dravex6", block, o6);
        made->sb.SpawnHelper("Hero", 2);
        if (!made->sb.Start()) std::abort();
        // Ground under the boss: the fall ray hits.
        made->sb.Answer("APIPhysic.RayIntersect", [](const sandbox::Call&) -> std::optional<sandbox::Value> {
            return sandbox::Value::Int(1);
        });
        made->hero = made->sb.Handle(made->sb.Find("Hero"));
        PlayerData::RegisterHero(made->hero, 0);
        UniverseManager::smuiControlledUniverse = 0;
        made->sb.Step();
        // The chip fight's boss fights in phase 1 (it draws from its tables).
        made->sb.Send(made->sb.Find("Dravex6"), kMsg_DravexSetPhase, {1, 0, 0, 0});
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t h = made->sb.Handle(made->sb.Find(made->names[i]));
            made->sb.Send(made->sb.Find(made->names[i]), kMsg_Activate, std::vector<uint8_t>(4, 0xFF));
            GOGameObj* g = GOGameObjMgrBC::sHandles.Get(h);
            if (g == nullptr || g->GetLogicInstance() == nullptr) std::abort();
            made->logic[i] = g->GetLogicInstance();
            made->boss[i] = static_cast<BaseDravex*>(g->GetLogicInstance()->GetLogicObj());
        }
        made->sb.Send(made->sb.Find("Tharn"), kMsg_Activate);
        GOGameObj* t = GOGameObjMgrBC::sHandles.Get(made->sb.Handle(made->sb.Find("Tharn")));
        if (t == nullptr || t->GetLogicInstance() == nullptr) std::abort();
        made->tharnLogic = t->GetLogicInstance();
        made->tharn = static_cast<MonsterTharn*>(t->GetLogicInstance()->GetLogicObj());
        return made;
    }();
    return *w;
}

void BM_DravexFrame(benchmark::State& state) {
    BossWorld& w = World();
    const uint32_t which = uint32_t(state.range(0));
    BaseDravex* boss = w.boss[which];
    w.sb.SetTracing(false);
    const float dt = 1.0f / 30.0f;
    uint32_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The hero circles the boss, nearing and leaving it; every 300 frames the fight restarts.
        if (frame % kFrames == 0) w.sb.Send(w.sb.Find(w.names[which]), kMsg_Activate, std::vector<uint8_t>(4, 0xFF));
        const float t = float(frame++ % kFrames) * dt;
        const float r = 14.0f + 12.0f * std::sin(t * 0.7f);
        const BUVector3 at(r * std::cos(t * 0.3f), 0.0f, r * std::sin(t * 0.3f));
        gpAPIGameObj->SetPos(w.hero, nullptr, nullptr, nullptr, &at);
        w.sb.Step();
        w.sb.ClearRecord();
        state.ResumeTiming();
        // One frame of the boss: its pre-state update (the fall ray) and its state's update.
        GLLogicMgrBC::PushLogicInstance(w.logic[which]);
        boss->PreStateUpdate(dt);
        switch (boss->GetCurrentState(BaseAI::kMainLayer)) {
            case BaseDravex::kState_Start: boss->UpdateStart(dt); break;
            case BaseDravex::kState_Idle: boss->UpdateIdle(dt); break;
            case BaseDravex::kState_Walk: boss->UpdateWalk(dt); break;
            case BaseDravex::kState_Run: boss->UpdateRun(dt); break;
            case BaseDravex::kState_Taunt: boss->UpdateTaunt(dt); break;
            default: break;
        }
        GLLogicMgrBC::PopLogicInstance();
    }
}
BENCHMARK(BM_DravexFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TharnFrame(benchmark::State& state) {
    BossWorld& w = World();
    w.sb.SetTracing(false);
    const float dt = 1.0f / 30.0f;
    uint32_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const float t = float(frame % kFrames) * dt;
        const float r = 12.75f + 1.75f * std::sin(t * 0.9f);
        const BUVector3 at(r * std::cos(t * 0.2f), 0.0f, r * std::sin(t * 0.2f));
        gpAPIGameObj->SetPos(w.hero, nullptr, nullptr, nullptr, &at);
        w.sb.Step();
        w.sb.ClearRecord();
        GLLogicMgrBC::PushLogicInstance(w.tharnLogic);
        if (w.tharn->GetCurrentState(BaseAI::kMainLayer) != MonsterTharn::kState_Walk) {
            w.tharn->SetNextState(MonsterTharn::kState_Walk, BaseAI::kMainLayer);
        }
        GLLogicMgrBC::PopLogicInstance();
        state.ResumeTiming();
        // One frame of the boss: the pre-state update and Walk's update, a row mirrored on the
        // tendrils every 30 frames.
        GLLogicMgrBC::PushLogicInstance(w.tharnLogic);
        w.tharn->PreStateUpdate(dt);
        if (frame++ % 30 == 0) w.tharn->Play(17, 24);
        w.tharn->UpdateWalk(dt);
        GLLogicMgrBC::PopLogicInstance();
    }
    uint32_t found = 0;
    for (uint32_t t = 0; t < w.tharn->muiTendrilCount; ++t) found += w.tharn->mahTendrils[t] != kInvalidGameObjHandle ? 1u : 0u;
    state.counters["tendrils"] = double(found);
    state.counters["pregrab"] = double(w.tharn->mbPreGrab);
}
BENCHMARK(BM_TharnFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
