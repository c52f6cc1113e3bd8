// The AI characters' frame in the logic sandbox: BM_EnemyFrame, one frame of 50 DemoSentry
// characters (their sensors, visibility rays staggered by the construction counter, and one
// state update each) with the hero 5 m away. Budget: 1.0 ms per frame, the enemies' share of
// a level holding dozens of them. Tracing is off; the sandbox's frame steps between iterations
// are not timed. BM_EnemyDispatch (report only): the enemy base's queries, each through the demo
// enemy's handler, the enemy base's and, for those it passes on, the AI character's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoEnemy.h"
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoSentry.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

constexpr uint32_t kEnemies = 50;

struct EnemyWorld {
    sandbox::LogicSandbox sb;
    std::vector<GLLogicInstance*> logic;
    std::vector<DemoSentry*> sentries;
    GLLogicInstance* enemyLogic = nullptr;
    DemoEnemy* enemy = nullptr;
};

EnemyWorld& World() {
    static EnemyWorld* w = [] {
        EnemyWorld* made = new EnemyWorld;
        std::vector<uint8_t> block(28, 0);
        const uint32_t one = 1, none = 0xFFFFFFFFu;
        std::memcpy(&block[12], &one, 4);
        std::memcpy(&block[16], &none, 4);
        std::memcpy(&block[24], &none, 4);
        made->sb.Spawn("DemoEnemy", block, {.package = 2, .name = "0xFFFFFFFF"});
        for (uint32_t i = 0; i < kEnemies; ++i) made->sb.Spawn("DemoSentry", block, {.package = 2, .name = "Sentry" + std::to_string(i)});
        made->sb.SpawnHelper("Hero", 2);
        if (!made->sb.Start()) std::abort();
        const uint32_t hero = made->sb.Handle(made->sb.Find("Hero"));
        PlayerData::RegisterHero(hero, 0);
        UniverseManager::smuiControlledUniverse = 0;
        const BUVector3 at(0.0f, 0.0f, 5.0f);
        gpAPIGameObj->SetPos(hero, nullptr, nullptr, nullptr, &at);
        made->sb.Step();
        for (uint32_t i = 0; i < kEnemies; ++i) {
            GOGameObj* o = GOGameObjMgrBC::sHandles.Get(made->sb.Handle(made->sb.Find("Sentry" + std::to_string(i))));
            if (o == nullptr || o->GetLogicInstance() == nullptr) std::abort();
            made->logic.push_back(o->GetLogicInstance());
            made->sentries.push_back(static_cast<DemoSentry*>(o->GetLogicInstance()->GetLogicObj()));
        }
        GOGameObj* e = GOGameObjMgrBC::sHandles.Get(made->sb.Handle(made->sb.Find("0xFFFFFFFF")));
        if (e == nullptr || e->GetLogicInstance() == nullptr) std::abort();
        made->enemyLogic = e->GetLogicInstance();
        made->enemy = static_cast<DemoEnemy*>(e->GetLogicInstance()->GetLogicObj());
        return made;
    }();
    return *w;
}

void BM_EnemyFrame(benchmark::State& state) {
    EnemyWorld& w = World();
    w.sb.SetTracing(false);
    const float dt = 1.0f / 30.0f;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kEnemies; ++i) {
            GLLogicMgrBC::PushLogicInstance(w.logic[i]);
            w.sentries[i]->PreUpdateActive(dt);
            w.sentries[i]->Watch(dt);
            GLLogicMgrBC::PopLogicInstance();
        }
        state.PauseTiming();
        w.sb.Step();
        w.sb.ClearRecord();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EnemyFrame)->Unit(benchmark::kMicrosecond);

void BM_EnemyDispatch(benchmark::State& state) {
    EnemyWorld& w = World();
    w.sb.SetTracing(false);
    // Queries answered by the enemy base, and by the AI character through it.
    const uint32_t queries[] = {kMsg_QueryTargetTooHigh, kMsg_IsDead,         kMsg_QueryIsDead,   kMsg_QueryIsAirLaunched,
                                kMsg_QueryIsAggressive,  kMsg_QueryCanInteract, kMsg_GetTargetBone, kMsg_QueryEyeBone,
                                kMsg_GetPlayerStateFlags, kMsg_QueryKnowledgeBank, kMsg_GetHealth, kMsg_GetEnemyClass,
                                kMsg_GetEnemyMetaClass, kMsg_GetHealthRatio, kMsg_GetAnimNode};
    uint8_t answer[64] = {};
    for (auto _ : state) {
        GLLogicMgrBC::PushLogicInstance(w.enemyLogic);
        for (const uint32_t q : queries) benchmark::DoNotOptimize(w.enemy->HandleMessage(q, answer));
        GLLogicMgrBC::PopLogicInstance();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizeof queries / sizeof queries[0]));
}
BENCHMARK(BM_EnemyDispatch)->Unit(benchmark::kNanosecond);

}  // namespace
