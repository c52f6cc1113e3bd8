// The AI characters' frame in the logic sandbox: BM_EnemyFrame, one frame of 50 DemoSentry
// characters (their sensors, visibility rays staggered by the construction counter, and one
// state update each) with the hero 5 m away. Budget: 1.0 ms per frame, the enemies' share of
// a level holding dozens of them. Tracing is off; the sandbox's frame steps between iterations
// are not timed. BM_EnemyDispatch (report only): the enemy base's queries, each through the demo
// enemy's handler, the enemy base's and, for those it passes on, the AI character's.
// BM_SpawnCopy (report only): what a spawner's spawn costs, one DemoEnemy copy of the class-1
// template (with the weapons its template names) made, set up by its first logic pass and removed
// again (the removal not timed); the frame tickets spread such spawns one per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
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
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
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
    uint32_t templ = 0xFFFFFFFFu;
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
        made->sb.Spawn("DemoEnemy", block, {.package = 2, .name = "0x622A4AD2", .type = 258});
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
        made->templ = made->sb.Handle(made->sb.Find("0x622A4AD2"));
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

void BM_SpawnCopy(benchmark::State& state) {
    EnemyWorld& w = World();
    w.sb.SetTracing(false);
    for (auto _ : state) {
        const GameObjHandle copy = gpAPIGameObj->Copy(w.templ, nullptr, nullptr, 0);
        if (copy == kInvalidGameObjHandle) {
            state.SkipWithError("no copy");
            break;
        }
        gpAPIGameObj->Activate(copy, nullptr, 1);
        w.sb.Step();
        state.PauseTiming();
        gpAPIGameObj->Kill(copy, nullptr);
        w.sb.Step();
        w.sb.ClearRecord();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SpawnCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

// BM_CombatCycle: the combat manager's 13-frame cycle over 24 enemies in its five rows (slot
// assignment of each row, the slotted enemies' objectives, the per-band counts; the target's
// nav-mesh and music queries left out), the enemies moving between cycles. Budget: 0.1 ms per
// frame on average (frame_us), as the manager runs every frame of every fight. Quality: the
// squared distances of the enemies to the slots they hold, per row, against the optimal
// assignment of the same enemies to that row's slots (Hungarian method): cost_ratio >= 1.
namespace {

constexpr uint32_t kCombatEnemies = 24;
std::vector<BXVector3> gCombatPositions(kCombatEnemies + 1, BXVector3(0.0f, 0.0f, 0.0f));
BXVector3 CombatPos(GameObjHandle h) { return h <= kCombatEnemies ? gCombatPositions[h] : BXVector3(0.0f, 0.0f, 0.0f); }
BXVector3 CombatVelocity(GameObjHandle) { return BXVector3(0.0f, 0.0f, 0.0f); }
const CombatManager::Services kCombatServices{CombatPos, CombatVelocity};

// The least total of cost[i][j] assigning each of n rows a distinct one of m >= n columns.
double Hungarian(const std::vector<std::vector<double>>& cost) {
    const size_t n = cost.size(), m = n > 0 ? cost[0].size() : 0;
    if (n == 0) return 0.0;
    std::vector<double> u(n + 1, 0.0), v(m + 1, 0.0);
    std::vector<size_t> p(m + 1, 0), way(m + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        p[0] = i;
        size_t j0 = 0;
        std::vector<double> minv(m + 1, 1e300);
        std::vector<bool> used(m + 1, false);
        do {
            used[j0] = true;
            const size_t i0 = p[j0];
            double delta = 1e300;
            size_t j1 = 0;
            for (size_t j = 1; j <= m; ++j) {
                if (used[j]) continue;
                const double cur = cost[i0 - 1][j - 1] - u[i0] - v[j];
                if (cur < minv[j]) minv[j] = cur, way[j] = j0;
                if (minv[j] < delta) delta = minv[j], j1 = j;
            }
            for (size_t j = 0; j <= m; ++j) {
                if (used[j]) {
                    u[p[j]] += delta;
                    v[j] -= delta;
                } else {
                    minv[j] -= delta;
                }
            }
            j0 = j1;
        } while (p[j0] != 0);
        do {
            const size_t j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    double total = 0.0;
    for (size_t j = 1; j <= m; ++j) {
        if (p[j] != 0) total += cost[p[j] - 1][j - 1];
    }
    return total;
}

double Dist2(const BXVector3& a, const BXVector3& b) {
    const BXVector3 d = a - b;
    return double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
}

void BM_CombatCycle(benchmark::State& state) {
    CombatManager::ClearAll();
    const CombatRowParams rows[5] = {{1.5f, 3.0f, 8}, {3.0f, 5.0f, 12}, {5.0f, 8.0f, 16}, {8.0f, 12.0f, 16}, {12.0f, 18.0f, 24}};
    for (uint32_t i = 0; i < 5; ++i) CombatManager::smRowParams[0][i] = rows[i];
    CombatManager::Reset();
    CombatManager::SetServices(&kCombatServices);
    CombatManager::smPrimaryCombatTargetInfo.hTarget = 0;
    for (uint32_t r = 0; r < 5; ++r) {
        for (uint32_t s = 0; s < rows[r].uiSlotCount; ++s) {
            CombatManager::smppCombatSlots[r][s].vPos = CombatManager::GetSlotPos(uint8_t(r), uint8_t(s), BXVector3(0.0f, 0.0f, 0.0f));
        }
    }
    std::vector<AIKnowledgeBank> banks(kCombatEnemies);
    uint32_t seed = 47;
    auto next = [&seed] { return float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1u << 24); };
    for (uint32_t i = 0; i < kCombatEnemies; ++i) {
        AIKnowledgeBank& b = banks[i];
        b.mhOwner = GameObjHandle(i + 1);
        b.mpTarget = &CombatManager::smPrimaryCombatTargetInfo;
        b.meEnemyClass = 1 + i % 3;
        b.muiCombatFlags = CombatManager::kCombat_AwaitingOrder;
        b.mucWantedRow = uint8_t(i % 5);
        CombatManager::InsertEnemyInRow(&b, b.mucWantedRow);
    }
    double ratioSum = 0.0, cycleNs = 0.0;
    uint64_t cycles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t i = 0; i < kCombatEnemies; ++i) {
            const float a = next() * 6.2831853f, d = 1.5f + next() * 16.5f;
            gCombatPositions[i + 1] = BXVector3(d * std::cos(a), 0.0f, d * std::sin(a));
            banks[i].mfTargetDistance = banks[i].mfTargetFlatDistance = d;
        }
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        for (uint8_t r = 0; r < 5; ++r) CombatManager::UpdateCombatSlots(r);
        CombatManager::UpdateSlottedEnemiesObjectives();
        CombatManager::UpdateEnemyCount();
        cycleNs += double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
        state.PauseTiming();
        double actual = 0.0, best = 0.0;
        for (uint32_t r = 0; r < 5; ++r) {
            std::vector<const AIKnowledgeBank*> held;
            for (uint32_t s = 0; s < rows[r].uiSlotCount; ++s) {
                const AIKnowledgeBank* b = CombatManager::smppCombatSlots[r][s].pOwner;
                if (b == nullptr) continue;
                held.push_back(b);
                actual += Dist2(gCombatPositions[b->mhOwner], CombatManager::smppCombatSlots[r][s].vPos);
            }
            std::vector<std::vector<double>> cost;
            for (const AIKnowledgeBank* b : held) {
                cost.emplace_back();
                for (uint32_t s = 0; s < rows[r].uiSlotCount; ++s) {
                    cost.back().push_back(Dist2(gCombatPositions[b->mhOwner], CombatManager::smppCombatSlots[r][s].vPos));
                }
            }
            best += Hungarian(cost);
        }
        ratioSum += best > 0.0 ? actual / best : 1.0;
        ++cycles;
        state.ResumeTiming();
    }
    CombatManager::SetServices(nullptr);
    CombatManager::ClearAll();
    state.counters["cost_ratio"] = cycles > 0 ? ratioSum / double(cycles) : 0.0;
    const double frameUs = cycles > 0 ? cycleNs / 1000.0 / (13.0 * double(cycles)) : 0.0;
    state.counters["frame_us"] = frameUs;
    if (frameUs > 100.0) state.SkipWithError("the combat cycle takes more than 0.1 ms a frame");
}
BENCHMARK(BM_CombatCycle)->Unit(benchmark::kMicrosecond);

}  // namespace
