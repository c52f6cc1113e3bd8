// The bosses' frames in the logic sandbox (BM_CEOFrame below): BM_DravexFrame, one frame of one boss (case 0 the
// DemoDravex, case 1 the chip fight's Dravex6 in its phase 1, case 2 the first fight's Dravex1
// through its decision filter, case 3 the main fight's Dravex5 with its phase rules) running its decision loop (the fight restarted every 300 frames) against a hero circling it between 2 and 26 m, each frame its pre-state update
// (with the fall ray) and its state's update. Budget: 50 us per frame, a boss sharing its frame
// with the hero (0.3 ms) and a few dozen enemies (1.0 ms for 50): twice an enemy's share at most.
// Tracing is off; the sandbox's frame steps between frames are not timed.
// BM_DravexCharge: one frame of a charge (restarted every 200 frames) at the moving hero, its
// steering, protection query and wall ray, and the homing dash's post-physics step. Budget: 60 us
// per frame, the boss's budget and one ray.
// BM_CEOLaser: one frame of the CEO's laser aim in PortalShoot and its tendrils' set. Budget: 50 us.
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
#include "GameAssets/GameLogic/BossCEO/Boss/CEO.h"
#include "GameAssets/GameLogic/BossDravex/Boss/DemoDravex.h"
#include "GameAssets/GameLogic/BossDravex/Boss/Dravex1.h"
#include "GameAssets/GameLogic/BossDravex/Boss/Dravex5.h"
#include "GameAssets/GameLogic/BossMonsterTharn/Boss/MonsterTharn.h"
#include "GameAssets/GameLogic/BossDravex/Boss/Dravex6.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/CEOBlocks.h"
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

// The first fight's tuning with the same tables in phase 0.
std::vector<tools::PakParamEntry> Dravex1Tuning() {
    tools::Dravex1Tuning t;
    for (auto& list : t.lists[0]) list = {{1, 1.0f}, {2, 1.0f}, {17, 1.0f}, {0, 1.0f}};
    return tools::Dravex1ParamLibrary(t);
}

// The main fight's boss with the same tables in every phase.
std::vector<tools::NamedParamBlock> Dravex5Tuning() {
    tools::Dravex5Tuning t;
    t.fIdleTime = 0.5f;
    for (auto& phase : t.lists) {
        for (auto& list : phase) list = {{1, 1.0f}, {2, 1.0f}, {17, 1.0f}, {0, 1.0f}};
    }
    return tools::Dravex5Blocks(t, "Dravex5");
}

constexpr uint32_t kBosses = 4;

struct BossWorld {
    sandbox::LogicSandbox sb;
    GLLogicInstance* logic[kBosses] = {nullptr, nullptr, nullptr, nullptr};
    BaseDravex* boss[kBosses] = {nullptr, nullptr, nullptr, nullptr};
    const char* names[kBosses] = {"Dravex", "Dravex6", "DravexOne", "DravexMain"};
    uint32_t hero = 0;
    GLLogicInstance* ceoLogic = nullptr;
    CEO* ceo = nullptr;
    // The tendril boss in the same sandbox (one sandbox per process), far from the other.
    GLLogicInstance* tharnLogic = nullptr;
    MonsterTharn* tharn = nullptr;
};

constexpr uint32_t kCEOLaserCRC = 0x1A5E0B3Au;

// The CEO of BM_CEOFrame: every band's decision Walk, paths on; its laser for BM_CEOLaser.
void SpawnCEO(sandbox::LogicSandbox& sb) {
    tools::CEOTuning t = tools::DemoCEOTuning();
    for (auto& phase : t.phases) {
        for (auto& band : phase.bands) band = {{9, 1.0f}};
    }
    constexpr uint32_t kFight = 0x5EC0F16Au;
    const tools::PakParamEntry fight = tools::OneBlockParamEntry("CEOFight", kFight, tools::CEOFightBlock(t));
    sandbox::SpawnOptions o{.package = 4, .name = "CEO"};
    o.resources = [fight](tools::PakWriter& pw) { tools::WriteParamBlockLibrary(pw, {fight}); };
    tools::CEOObject object;
    object.uiFightCRC = kFight;
    object.uiLaserCRC = kCEOLaserCRC;
    sb.Spawn("CEO", tools::CEOObjectBlock(object), o);
    // BM_CEOLaser's laser beam.
    sb.Spawn("DemoDummy", {}, {.package = 4, .name = "0x1A5E0B3A"});
}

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
        sandbox::SpawnOptions one{.package = 4, .name = "DravexOne"};
        const std::vector<tools::PakParamEntry> oneTuning = Dravex1Tuning();
        one.resources = [oneTuning](tools::PakWriter& pw) { tools::WriteParamBlockLibrary(pw, oneTuning); };
        made->sb.Spawn("Dravex1", block, one);
        const std::vector<tools::NamedParamBlock> mainBlocks = Dravex5Tuning();
        sandbox::SpawnOptions main{.package = 5, .name = "DravexMain"};
        main.resources = [mainBlocks](tools::PakWriter& pw) { tools::WriteParamBlockLibrary(pw, mainBlocks, 7300); };
        made->sb.Spawn("Dravex5", block, main);
        made->sb.SpawnHelper("Hero", 2);
        SpawnCEO(made->sb);
        if (!made->sb.Start()) std::abort();
        // Ground under the bosses: the fall and ground rays hit.
        made->sb.Answer("APIPhysic.RayIntersect", [](const sandbox::Call&) -> std::optional<sandbox::Value> {
            return sandbox::Value::Int(1);
        });
        made->hero = made->sb.Handle(made->sb.Find("Hero"));
        PlayerData::RegisterHero(made->hero, 0);
        UniverseManager::smuiControlledUniverse = 0;
        made->sb.Step();
        // The chip fight's boss fights in phase 1 (it draws from its tables).
        made->sb.Send(made->sb.Find("Dravex6"), kMsg_DravexSetPhase, {1, 0, 0, 0});
        for (uint32_t i = 0; i < kBosses; ++i) {
            const uint32_t h = made->sb.Handle(made->sb.Find(made->names[i]));
            made->sb.Send(made->sb.Find(made->names[i]), kMsg_Activate, std::vector<uint8_t>(4, 0xFF));
            GOGameObj* g = GOGameObjMgrBC::sHandles.Get(h);
            if (g == nullptr || g->GetLogicInstance() == nullptr) std::abort();
            made->logic[i] = g->GetLogicInstance();
            made->boss[i] = static_cast<BaseDravex*>(g->GetLogicInstance()->GetLogicObj());
        }
        made->sb.Send(made->sb.Find("CEO"), kMsg_Activate, {1});
        GOGameObj* c = GOGameObjMgrBC::sHandles.Get(made->sb.Handle(made->sb.Find("CEO")));
        if (c == nullptr || c->GetLogicInstance() == nullptr) std::abort();
        made->ceoLogic = c->GetLogicInstance();
        made->ceo = static_cast<CEO*>(c->GetLogicInstance()->GetLogicObj());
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
BENCHMARK(BM_DravexFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_DravexCharge(benchmark::State& state) {
    BossWorld& w = World();
    w.sb.SetTracing(false);
    const float dt = 1.0f / 30.0f;
    constexpr uint32_t kChargeFrames = 200;
    uint32_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const float t = float(frame % kChargeFrames) * dt;
        if (frame++ % kChargeFrames == 0) {
            GLLogicMgrBC::PushLogicInstance(w.logic[0]);
            w.boss[0]->SetNextState(BaseDravex::kState_Charge);
            GLLogicMgrBC::PopLogicInstance();
        }
        // The hero runs across the boss's path.
        const BUVector3 at(-10.0f + 3.0f * t, 0.0f, 12.0f - 2.0f * t);
        gpAPIGameObj->SetPos(w.hero, nullptr, nullptr, nullptr, &at);
        w.sb.Step();
        w.sb.ClearRecord();
        state.ResumeTiming();
        GLLogicMgrBC::PushLogicInstance(w.logic[0]);
        w.boss[0]->PreStateUpdate(dt);
        w.boss[0]->UpdateCharge(dt);
        w.boss[0]->UpdateSonicSlash_PostPhysic(dt);
        GLLogicMgrBC::PopLogicInstance();
    }
}
BENCHMARK(BM_DravexCharge)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// BM_CEOFrame: one frame of one CEO walking after a hero who circles it (its every band's
// decision Walk, paths on): its pre-state update and Walk's update with the ground ray, the
// 0.2 s pick and its path requests. Same budget as the Dravex frame; the same sandbox (one a
// process), the CEO in a package of its own.
void BM_CEOFrame(benchmark::State& state) {
    BossWorld& w = World();
    w.sb.SetTracing(false);
    const float dt = 1.0f / 30.0f;
    uint32_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (frame % kFrames == 0) {
            GLLogicMgrBC::PushLogicInstance(w.ceoLogic);
            w.ceo->SetNextState(CEO::kState_Walk);
            GLLogicMgrBC::PopLogicInstance();
        }
        const float t = float(frame++ % kFrames) * dt;
        const BUVector3 at(12.0f * std::cos(t * 0.3f), 0.0f, 12.0f * std::sin(t * 0.3f));
        gpAPIGameObj->SetPos(w.hero, nullptr, nullptr, nullptr, &at);
        w.sb.Step();
        w.sb.ClearRecord();
        state.ResumeTiming();
        GLLogicMgrBC::PushLogicInstance(w.ceoLogic);
        w.ceo->PreStateUpdate(dt);
        if (w.ceo->GetCurrentState(BaseAI::kMainLayer) == CEO::kState_Walk) w.ceo->UpdateWalk(dt);
        GLLogicMgrBC::PopLogicInstance();
    }
}
BENCHMARK(BM_CEOFrame)->Unit(benchmark::kMicrosecond);

// BM_CEOLaser: one frame of PortalShoot's aim: the laser turned toward a hero who circles the
// boss (at most 90 degrees a second) and placed, and the tendrils' looping set asked again
// (already playing: nothing to do); the aim restarts every 300 frames. Budget: 50 us per frame,
// the boss's frame budget.
void BM_CEOLaser(benchmark::State& state) {
    BossWorld& w = World();
    w.sb.SetTracing(false);
    const float dt = 1.0f / 30.0f;
    uint32_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (frame % kFrames == 0) {
            const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), at(0.0f, 6.0f, 0.0f);
            gpAPIGameObj->SetPosAt(w.ceo->mhLaser, nullptr, &up, &front, &at);
        }
        const float t = float(frame++ % kFrames) * dt;
        w.ceo->mKnowledgeBank.mvTargetPos = BXVector3(12.0f * std::cos(t * 0.8f), 0.0f, 12.0f * std::sin(t * 0.8f));
        state.ResumeTiming();
        GLLogicMgrBC::PushLogicInstance(w.ceoLogic);
        w.ceo->UpdateLaserTracking(dt);
        w.ceo->PlayTendrilSet(1, 1, 0.2f);
        GLLogicMgrBC::PopLogicInstance();
    }
    state.counters["laser"] = double(w.ceo->mhLaser != kInvalidGameObjHandle);
}
BENCHMARK(BM_CEOLaser)->Unit(benchmark::kMicrosecond);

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
