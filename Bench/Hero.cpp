// The hero class's per-frame questions: the flag word of each of the 85 states, and each query
// row of its message table answered by the dispatch; and the hero's frame (its logic update and
// physics callbacks with the physics step) standing and running in a small real world, 100
// frames an iteration; a combo contact of four points against a full hit list. Report only.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "GameAssets/GameLogic/BaseHero/Helper/AutopilotHelper.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/BaseHero/VelkarSense/VelkarSenseTable.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Base3150/Objects/VK3150_CombatGhost.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/HeroPhysicsWorld.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// Arg 0: Idle (stick released); 1: Run (full stick); 2: Run stunned (the stun's wander moving
// the movement factor between 0.25 and 0.75 and the heading by up to 20°). Registered first: its
// world is the engine's own logic and physics managers, made and gone before the sandbox of the
// other benchmarks.
void BM_HeroFrame(benchmark::State& state) {
    test::HeroPhysicsWorld w;
    const bool run = state.range(0) != 0;
    w.SetStick(0.0f, run ? -1.0f : 0.0f);
    if (state.range(0) == 2) {
        std::vector<uint8_t> stun(BaseHeroVK::StunnedModeArgs::kSize, 0);
        const uint32_t size = uint32_t(stun.size());
        std::memcpy(stun.data(), &size, 4);
        const float fields[] = {0.5f, 1000.0f, 0.5f};
        std::memcpy(stun.data() + BaseHeroVK::StunnedModeArgs::kOffFadeIn, fields, sizeof fields);
        const float wander[] = {0.25f, 0.75f, 20.0f, 0.3f, 0.2f};
        std::memcpy(stun.data() + BaseHeroVK::StunnedModeArgs::kOffGroundWander, wander, sizeof wander);
        w.Hero().HandleMessage(kMsg_StartStunnedMode, stun.data());
    }
    for (int f = 0; f < 30; ++f) w.Frame();
    constexpr int kFrames = 100;
    for (auto _ : state) {
        // Back to the start each iteration so that the runner stays on the floor.
        w.PlaceHero(BUVector3(0.0f, 0.0f, -15.0f));
        for (int f = 0; f < kFrames; ++f) w.Frame();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["state"] = double(w.Hero().GetCurrentState(0));
    state.counters["frame_us"] = benchmark::Counter(double(state.iterations() * kFrames),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HeroFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

class HeroForBench : public DemoHeroVK {
public:
    static HeroForBench* spHero;
    explicit HeroForBench(void* params) : DemoHeroVK(params) { spHero = this; }
    void SetGround(float d) { mfGroundDistance = d; }
};
HeroForBench* HeroForBench::spHero = nullptr;

GL_LOGIC_FACTORY(HeroForBench)

// One sandbox for the process with the hero activated in Idle. Its trace is off: the benchmarks
// measure the game's cost, and a trace recorded over millions of calls fills the memory.
sandbox::Obj gBenchHero;
sandbox::LogicSandbox& BenchSandbox() {
    static sandbox::LogicSandbox* sb = [] {
        GLAddLogicClass("HeroForBench", &GLInstanciateHeroForBench);
        auto* s = new sandbox::LogicSandbox;
        const sandbox::Obj o = s->Spawn("HeroForBench", {}, {.package = 10});
        gBenchHero = o;
        s->Step();
        s->BeginFrame();
        s->Send(o, kMsg_Activate, {1});
        s->Step();
        s->ClearRecord();
        s->SetTracing(false);
        return s;
    }();
    return *sb;
}

HeroForBench* BenchHero() {
    (void)BenchSandbox();
    return HeroForBench::spHero;
}

void BM_FlagWord(benchmark::State& state) {
    HeroForBench* hero = BenchHero();
    hero->SetGround(0.5f);
    for (auto _ : state) {
        uint32_t all = 0;
        for (uint32_t s = 0; s < kHeroState_Count; ++s) all ^= hero->GetPlayerStateFlags(s);
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kHeroState_Count);
}
BENCHMARK(BM_FlagWord);

void BM_DispatchQuery(benchmark::State& state) {
    HeroForBench* hero = BenchHero();
    static const uint32_t kQueries[] = {
        kMsg_QueryHeroUnavailable, kMsg_IsIdle,          kMsg_GetHeroState,       kMsg_GetPlayerStateFlags,
        kMsg_GetTargetBone,        kMsg_IsPlayerHero,    kMsg_IsWebSwinging,      kMsg_IsWebZipLeaping,
        kMsg_IsExternallyControlled, kMsg_IsFree,        kMsg_IsElectricGrabbed,  kMsg_CanBeAttacked,
        kMsg_CanBeGrabbed,         kMsg_IsPrimaryTargetCurrent, kMsg_GetAttachedNode, kMsg_GetCurrentAnchor,
        kMsg_GetExternalController, kMsg_GetMainPrimitive, kMsg_GetMainPrimitiveSize, kMsg_GetHitInterval,
        kMsg_GetAnimTreeNodes,     kMsg_GetCollisionSoftness, kMsg_GetVOSpeakerClass,
    };
    const uint32_t message = kQueries[state.range(0)];
    uint8_t payload[64] = {};
    for (auto _ : state) {
        std::memset(payload, 0, sizeof payload);
        benchmark::DoNotOptimize(hero->HandleMessage(message, payload));
        benchmark::DoNotOptimize(payload[0]);
    }
    state.SetLabel(sandbox::LogicSandbox::MessageName(message));
}
BENCHMARK(BM_DispatchQuery)->DenseRange(0, 22);

}  // namespace

// One simulated stick per frame of the autopilot on a path of 20 points (a zig-zag north), the
// object stepping 0.2 m along each answer and starting over at the goal. The stick comes from
// the path's heading and the camera's axes.
namespace {
struct AutopilotBenchWorld {
    BXVector3 pos;
    static void Pose(BXVector3* p, BXVector3* up, BXVector3* forward, void* user) {
        *p = static_cast<AutopilotBenchWorld*>(user)->pos;
        *up = BXVector3(0.0f, 1.0f, 0.0f);
        *forward = BXVector3(0.0f, 0.0f, 1.0f);
    }
    static bool Ray(const BXVector3&, const BXVector3&, BXVector3*, BXVector3*, void*) { return false; }
    // The answer to the request: 20 points, the start, 18 zig-zag points 2 m apart northward,
    // 1.5 m to either side, the goal.
    static void Answer(PathfindingModule& module, const BXVector3& start, const BXVector3& goal) {
        BXVector3 out[20];
        PathfindingNodeData data[20];
        out[0] = start;
        for (uint32_t i = 1; i < 19; ++i) {
            const float t = float(i) / 19.0f;
            out[i] = start + (goal - start) * t + BXVector3((i & 1) != 0 ? 1.5f : -1.5f, 0.0f, 0.0f);
        }
        out[19] = goal;
        module.SetSpline(out, data, 20);
        module.Init();
    }
};
}  // namespace

void BM_AutopilotFrame(benchmark::State& state) {
    AutopilotBenchWorld world;
    AutopilotHelper autopilot;
    autopilot.SetPoseSource(&AutopilotBenchWorld::Pose, &world);
    autopilot.SetRayTest(&AutopilotBenchWorld::Ray, &world);
    autopilot.SetCameraAxes(BXVector3(1.0f, 0.0f, 0.0f), BXVector3(0.0f, 1.0f, 0.0f), BXVector3(0.0f, 0.0f, 1.0f));
    const BXVector3 goal(0.0f, 0.0f, 40.0f);
    autopilot.SetTargetPosition(goal);
    AutopilotBenchWorld::Answer(autopilot.GetModule(), world.pos, goal);
    float sum = 0.0f;
    uint32_t points = 0;
    for (auto _ : state) {
        float x = 0.0f, y = 0.0f;
        if (autopilot.GetSimulatedAnalogInput(&x, &y, AutopilotHelper::kNav_Ground) == 0.0f) {
            world.pos = BXVector3();
            autopilot.SetTargetPosition(goal);
            AutopilotBenchWorld::Answer(autopilot.GetModule(), world.pos, goal);
            continue;
        }
        points = autopilot.GetModule().GetNodeCount();
        const float m = std::sqrt(x * x + y * y);
        if (m > 0.0f) world.pos += BXVector3(0.2f * x / m, 0.0f, 0.2f * y / m);
        sum += x + y;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["path_points"] = float(points);
}
BENCHMARK(BM_AutopilotFrame);

namespace {

// A combo contact: the four points of one manifold against a full hit list (ten objects already
// hit and an eleventh touching), each point taking its hit direction, as the hero's contact does.
void BM_ComboContact(benchmark::State& state) {
    const BXVector3 right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), forward(0.0f, 0.0f, 1.0f);
    const BXVector3 points[4] = {BXVector3(0.1f, 0.9f, 1.2f), BXVector3(0.2f, 1.1f, 1.3f), BXVector3(-0.1f, 1.0f, 1.25f),
                                 BXVector3(0.0f, 1.2f, 1.1f)};
    const BXVector3 other(0.0f, 0.0f, 2.0f);
    for (auto _ : state) {
        combatflow::HitList list;
        for (GameObjHandle h = 100; h < 110; ++h) list.Admit(h);
        uint32_t hits = 0;
        BXVector3 sum;
        for (const BXVector3& p : points) {
            if (!list.Admit(200)) continue;
            ++hits;
            sum += combatflow::HitDirFromWanted(7, right, up, forward, p, BXVector3(), other);
        }
        benchmark::DoNotOptimize(hits);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ComboContact);

}  // namespace

// One active frame of the sense ability's bookkeeping: 127 registered objects, 16 zones
// holding them, the wave's growth and every listed object's halo alpha (budget 0.3 ms).
static void BM_SenseWave(benchmark::State& state) {
    velkarsense::Table table;
    for (uint32_t i = 0; i < velkarsense::kMaxObjects; ++i) {
        velkarsense::Registration r;
        r.hObject = 1000 + i;
        r.uiColourIndex = i % 5;
        table.Register(r, 3, nullptr, nullptr);
        table.AddToZone(500 + i % velkarsense::kMaxZones, i);
    }
    float distance[velkarsense::kMaxObjects];
    for (uint32_t i = 0; i < velkarsense::kMaxObjects; ++i) distance[i] = float(i % 20);
    velkarsense::Wave wave;
    wave.Setup(20.0f, 1.0f);
    for (auto _ : state) {
        const bool grew = wave.Grow(1.0f / 30.0f);
        float sum = 0.0f;
        for (uint32_t i = 0; i < table.Count(); ++i) {
            velkarsense::AffectedObj& o = table.At(i);
            if (grew && distance[i] > wave.fRadius && o.fTimer <= 0.0f) continue;
            o.fTimer += 1.0f / 30.0f;
            sum += velkarsense::HaloAlpha(o.fTimer, 0.5f, 1.0f) * o.fAlphaScale;
        }
        for (uint32_t z = 0; z < table.ZoneCount(); ++z) sum += float(table.Zone(z).uiCount);
        benchmark::DoNotOptimize(sum);
        if (wave.fRadius >= wave.fMaxRadius) wave.fRadius = 0.0f;
    }
}
BENCHMARK(BM_SenseWave);

// The main thread's processor time so far, in microseconds.
double ThreadMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
}

// One frame of three combat ghosts dashing at three training dummies, the dummies' frames and
// the sandbox engine's own frame included; the strikes start again every 13 frames (one frame to
// take the strike, twelve of the dash and its hit). The bench hero is paused, so that the frame
// is the ghosts' and the engine's. Counters: "engine_us", the main thread's time of the same
// frame with the ghosts inactive (measured first, 30 rounds); "ghosts_us", the three ghosts'
// share (the frame's main-thread time less that); "dashing", the ghosts in their special attack
// mid-dash (3). Budget 0.5 ms for the three beside the hero's 33 ms frame; peer: BM_HeroFrame.
// Report only.
static void BM_CombatGhostFrame(benchmark::State& state) {
    sandbox::LogicSandbox& sb = BenchSandbox();
    constexpr uint32_t kGhosts = 3;
    constexpr int kFrames = 13;
    std::vector<sandbox::Obj> ghosts, dummies;
    for (uint32_t i = 0; i < kGhosts; ++i) {
        std::vector<uint8_t> block(20, 0);
        const uint32_t size = 20, health = 1000000, cls = 1;
        std::memcpy(block.data(), &size, 4);
        std::memcpy(block.data() + 12, &health, 4);
        std::memcpy(block.data() + 16, &cls, 4);
        dummies.push_back(sb.Spawn("DemoCombatDummy", block, {.package = 20 + i}));
        ghosts.push_back(sb.Spawn("VK3150_CombatGhost", {}, {.package = 23 + i}));
    }
    sb.Step();
    const GameObjHandle hero = sb.Handle(gBenchHero);
    for (uint32_t i = 0; i < kGhosts; ++i) {
        const BUVector3 up(0.0f, 1.0f, 0.0f), back(0.0f, 0.0f, -1.0f), at(-3.0f + 3.0f * float(i), 0.0f, 9.0f);
        gpAPIGameObj->SetPos(sb.Handle(dummies[i]), nullptr, &up, &back, &at);
    }
    gpAPIGameObj->Pause(hero, nullptr, true);
    auto strike = [&] {
        sb.BeginFrame();
        for (uint32_t i = 0; i < kGhosts; ++i) {
            const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), start(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->SetPos(sb.Handle(ghosts[i]), nullptr, &up, &front, &start);
            gpAPIGameObj->Activate(sb.Handle(ghosts[i]), nullptr, 1);
            std::vector<uint8_t> payload(8, 0);
            payload[0] = 1;
            const uint32_t target = sb.Handle(dummies[i]);
            std::memcpy(payload.data() + 4, &target, 4);
            sb.Post(ghosts[i], -1, kMsg_GhostStrike, payload);
        }
    };
    constexpr int kEngineFrames = 30 * kFrames;
    const double engineFrom = ThreadMicroseconds();
    for (int f = 0; f < kEngineFrames; ++f) sb.Step();
    const double engineUs = (ThreadMicroseconds() - engineFrom) / kEngineFrames;
    int frame = 0;
    uint64_t dashing = 0, rounds = 0;
    const double from = ThreadMicroseconds();
    for (auto _ : state) {
        const int at = frame++ % kFrames;
        if (at == 0) strike();
        sb.Step();
        if (at != 6) continue;
        ++rounds;
        for (const sandbox::Obj& g : ghosts) {
            dashing += gpAPILogic->GetCurrentState(sb.Handle(g), nullptr) == VK3150_CombatGhost::kState_SpecialAttack ? 1 : 0;
        }
    }
    const double frameUs = (ThreadMicroseconds() - from) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["engine_us"] = engineUs;
    state.counters["ghosts_us"] = frameUs - engineUs;
    state.counters["dashing"] = rounds != 0 ? double(dashing) / double(rounds) : 0.0;
    gpAPIGameObj->Pause(hero, nullptr, false);
    for (uint32_t i = 0; i < kGhosts; ++i) {
        sb.Unload(ghosts[i]);
        sb.Unload(dummies[i]);
    }
}
BENCHMARK(BM_CombatGhostFrame)->Unit(benchmark::kMicrosecond);

// One frame of the Ostral hero in its evade mode: the hero, five trail clones copying its 23
// bones every 0.2 s and six evade clones fading; the clones restarted every 15 frames (the evade
// clone's half second). Budget 0.5 ms in the 33 ms frame; peer: BM_HeroFrame. Report only.
static void BM_OstralEvadeFrame(benchmark::State& state) {
    sandbox::LogicSandbox& sb = BenchSandbox();
    const sandbox::Obj hero = sb.Spawn("VKOstral", {}, {.package = 30});
    std::vector<sandbox::Obj> trails, clones;
    for (uint32_t i = 0; i < 5; ++i) trails.push_back(sb.Spawn("VKOEvadeTrailClone", {}, {.package = 31 + i}));
    for (uint32_t i = 0; i < 6; ++i) clones.push_back(sb.Spawn("EvadeClone", {}, {.package = 36 + i}));
    sb.Step();
    PlayerData::RegisterHero(sb.Handle(hero), 1);
    sb.BeginFrame();
    sb.Send(hero, kMsg_Activate, {1});
    sb.Send(hero, kMsg_SpecialAbilityStarted, {0, 0, 0, 0});
    sb.Step();
    auto restart = [&] {
        std::vector<uint8_t> trail(8, 0);
        const float lifetime = 1000.0f;
        std::memcpy(trail.data(), &lifetime, 4);
        trail[4] = 1;
        for (const sandbox::Obj& t : trails) sb.Send(t, kMsg_TrailCloneStart, trail);
        std::vector<uint8_t> start(28, 0);
        const uint32_t h = sb.Handle(hero);
        std::memcpy(start.data() + 16, &h, 4);
        for (const sandbox::Obj& c : clones) sb.Send(c, kMsg_StartEvadeClone, start);
    };
    sb.ClearRecord();
    const bool tracing = sb.Tracing();
    sb.SetTracing(false);  // the game's cost, not the trace's text
    int frame = 0;
    for (auto _ : state) {
        if (frame++ % 15 == 0) restart();
        sb.Step();
        if (frame % 300 == 0) sb.ClearRecord();
    }
    state.SetItemsProcessed(state.iterations());
    sb.SetTracing(tracing);
    sb.Unload(hero);
    for (const sandbox::Obj& t : trails) sb.Unload(t);
    for (const sandbox::Obj& c : clones) sb.Unload(c);
    PlayerData::RegisterHero(kInvalidGameObjHandle, 1);
}
BENCHMARK(BM_OstralEvadeFrame)->Unit(benchmark::kMicrosecond);
