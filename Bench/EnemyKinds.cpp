// The human enemy kinds in the logic sandbox (report only; the enemies' per-frame budget of
// bench_Enemy applies). BM_AnimListInit: the first build of a 174-entry class list (freed again
// between iterations, untimed), and BM_AnimListShared: the same class's list handed to a second
// enemy. BM_HumanFrame: one update of a Basher (its health, the low-health test and the base's
// frame) with no rendering. BM_Salvo: a gun's 1.5 s burst at 0.25 s (45 frames of its Shoot
// state with the shots they fire), reported per frame. BM_SixShooters: a frame of six Gunners in
// their attack (each one's frame, attack state and gun), within the enemies' budget of
// bench_Enemy (1.0 ms for a level's enemies). BM_HatchlingLaser: one step of a hatchling's
// sweeping laser (its aim point, the ray and the hit test) toward a target 3 m from the aim; two a
// frame must stay inside the enemies' budget. Tracing is off.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreature.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyRangedWeapon.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// Measures single pieces of enemy and gun logic by calling their update methods directly instead
// of timing whole sandbox frames. World() builds one shared sandbox on first use, and the
// benchmarks take their enemies and guns from it, so what one run leaves behind is what the next
// one starts from. Each direct call sits between PushLogicInstance and PopLogicInstance for the
// object it belongs to. Where an update can post messages, the sandbox is stepped and its record
// cleared between iterations with the timer paused, after the pushed instance has been popped.
struct KindsWorld {
    sandbox::LogicSandbox sb;
    GLLogicInstance* logic = nullptr;
    EnemyHuman* basher = nullptr;
    GLLogicInstance* gunLogic = nullptr;
    EnemyRangedWeapon* gun = nullptr;
    // A gunner and its own gun. The two sandbox objects are set when spawning; the pointers stay
    // null until the sandbox has started and LogicOf resolves them.
    struct Shooter {
        sandbox::Obj enemy, gun;
        GLLogicInstance* logic = nullptr;
        EnemyHuman* human = nullptr;
        GLLogicInstance* gunLogic = nullptr;
        EnemyRangedWeapon* rifle = nullptr;
    };
    Shooter shooters[6];
    // Shared by the six gunners, whose knowledge banks point straight at it, so it has to live as
    // long as they do.
    AITargetRecord target;
};

// Resolves a sandbox object to its logic object and also hands back the logic instance, which
// callers need for PushLogicInstance. The cast is unchecked: T must match the class name given to
// Spawn. An object without logic aborts the program, since no figure would mean anything then.
template <class T>
T* LogicOf(sandbox::LogicSandbox& sb, sandbox::Obj o, GLLogicInstance** logic) {
    GOGameObj* g = GOGameObjMgrBC::sHandles.Get(sb.Handle(o));
    if (g == nullptr || g->GetLogicInstance() == nullptr) std::abort();
    *logic = g->GetLogicInstance();
    return static_cast<T*>(g->GetLogicInstance()->GetLogicObj());
}

KindsWorld& World() {
    // Built once and never deleted. The library may call a benchmark function several times with
    // growing iteration counts, and those calls reuse this world rather than paying for the set-up
    // again.
    static KindsWorld* w = [] {
        KindsWorld* made = new KindsWorld;
        std::vector<uint8_t> block(28, 0);
        const uint32_t basher = 2, none = 0xFFFFFFFFu;
        // The block is raw bytes, so fields are copied in at their offsets. Byte 12 takes the
        // enemy class: 2 here, 4 for the gunners below and 14 for the hatchling.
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
        std::vector<uint8_t> gunner = block;
        const uint32_t gunnerClass = 4;
        std::memcpy(&gunner[12], &gunnerClass, 4);
        for (uint32_t i = 0; i < 6; ++i) {
            // The gunners share one name, so a lookup by name could not tell them apart; the
            // object Spawn returns is kept instead.
            made->shooters[i].enemy = made->sb.Spawn("EnemyHuman", gunner, {.package = 2, .name = "0xFFFFFFFF"});
            made->shooters[i].gun = made->sb.Spawn("EnemyRangedWeapon", gun, {.package = 2, .name = "Gun" + std::to_string(i)});
        }
        if (!made->sb.Start()) std::abort();
        made->sb.Step();
        GOGameObj* g = GOGameObjMgrBC::sHandles.Get(made->sb.Handle(made->sb.Find("Rifle")));
        if (g == nullptr || g->GetLogicInstance() == nullptr) std::abort();
        made->gunLogic = g->GetLogicInstance();
        made->gun = static_cast<EnemyRangedWeapon*>(g->GetLogicInstance()->GetLogicObj());
        const uint32_t hero = made->sb.Handle(made->sb.Find("Hero"));
        made->target.hTarget = hero;
        // Sets the position held in the record only; the Hero object itself is not moved here.
        made->target.Place(BXVector3(0.0f, 0.0f, 10.0f));
        for (KindsWorld::Shooter& sh : made->shooters) {
            sh.human = LogicOf<EnemyHuman>(made->sb, sh.enemy, &sh.logic);
            sh.rifle = LogicOf<EnemyRangedWeapon>(made->sb, sh.gun, &sh.gunLogic);
            GLLogicMgrBC::PushLogicInstance(sh.logic);
            sh.human->mKnowledgeBank.mpTarget = &made->target;
            // The gun's handle goes into the ranged slot before ArmWeapon is called with the same
            // handle, both with the gunner's instance pushed.
            sh.human->mhWeapons[BaseEnemy::kWeaponKind_Ranged] = made->sb.Handle(sh.gun);
            sh.human->ArmWeapon(made->sb.Handle(sh.gun), 1, 0, true);
            GLLogicMgrBC::PopLogicInstance();
        }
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
        // Without this, only the first iteration would build the list and the rest would measure
        // the shared case.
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
    // Builds the list before the loop, so that no timed call includes the build, even when this
    // benchmark is run alone.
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
    // 45 frames of 1/30 s make up the 1.5 s burst.
    constexpr int kFrames = 45;
    GLLogicMgrBC::PushLogicInstance(w.gunLogic);
    EnemyRangedWeapon& gun = *w.gun;
    gun.mhShootTarget = w.sb.Handle(w.sb.Find("Hero"));
    gun.mfAccuracy = 0.9f;
    for (auto _ : state) {
        // Set again for each burst, so that iterations start from the same duration and interval
        // whatever the previous burst left in them.
        gun.mfShootDuration = 1.5f;
        gun.mfShotInterval = 0.25f;
        gun.EnterShoot(0);
        // The opening shot is fired by hand; the loop below fires only when the timer restarts.
        benchmark::DoNotOptimize(gun.Shoot());
        for (int f = 0; f < kFrames; ++f) {
            const float before = gun.ShotTimer();
            gun.UpdateShoot(dt);
            // A timer that reads lower after the update than before it is taken as the start of a
            // new interval, and so as a shot. At 0.25 s and 30 frames a second that is about every
            // 7.5 frames.
            if (gun.ShotTimer() < before) benchmark::DoNotOptimize(gun.Shoot());
        }
        // The shots the state posted are delivered (and fired) outside the timing.
        state.PauseTiming();
        // The gun's instance is popped for the step and pushed again afterwards, which keeps the
        // pushes and pops balanced for the final pop after the loop.
        GLLogicMgrBC::PopLogicInstance();
        w.sb.Step();
        w.sb.ClearRecord();
        GLLogicMgrBC::PushLogicInstance(w.gunLogic);
        state.ResumeTiming();
    }
    GLLogicMgrBC::PopLogicInstance();
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    // The inverted rate is time divided by (45 x iterations), in seconds: a burst of 9
    // microseconds gives 2e-7, which the console prints as 200n.
    state.counters["frame_ns"] = benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Salvo)->Unit(benchmark::kMicrosecond);

void BM_SixShooters(benchmark::State& state) {
    KindsWorld& w = World();
    const float dt = 1.0f / 30.0f;
    for (auto _ : state) {
        for (KindsWorld::Shooter& sh : w.shooters) {
            GLLogicMgrBC::PushLogicInstance(sh.logic);
            sh.human->PreUpdateActive(dt);
            // The attack state's update is called directly, in addition to the frame update above.
            sh.human->UpdateGunner_AttackB(dt);
            GLLogicMgrBC::PopLogicInstance();
            GLLogicMgrBC::PushLogicInstance(sh.gunLogic);
            // A gun outside its Shoot state adds almost nothing, so the cost of a frame depends on
            // how many of the six are firing.
            if (sh.rifle->GetCurrentState() == EnemyRangedWeapon::kState_Shoot) sh.rifle->UpdateShoot(dt);
            GLLogicMgrBC::PopLogicInstance();
        }
        // The frame's messages (requests, shots) and a new attack for those whose ended, untimed.
        state.PauseTiming();
        // Stepping comes before the state check, so that a change of state made during the step is
        // seen in this same pause.
        w.sb.Step();
        for (KindsWorld::Shooter& sh : w.shooters) {
            if (sh.human->GetCurrentState(BaseAI::kMainLayer) == EnemyHuman::kState_Gunner_AttackB) continue;
            GLLogicMgrBC::PushLogicInstance(sh.logic);
            // The qualified name calls BaseAI's own version, even if a derived class overrides it.
            sh.human->BaseAI::SetNextState(EnemyHuman::kState_Gunner_AttackB, BaseAI::kMainLayer);
            GLLogicMgrBC::PopLogicInstance();
        }
        w.sb.ClearRecord();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SixShooters)->Unit(benchmark::kMicrosecond);
void BM_HatchlingLaser(benchmark::State& state) {
    KindsWorld& w = World();
    // Static, so that repeated calls of this function reuse one hatchling instead of spawning
    // another into the shared world.
    static EnemyCreature* hatchling = nullptr;
    static GLLogicInstance* logic = nullptr;
    if (hatchling == nullptr) {
        std::vector<uint8_t> block(0x148, 0);
        const uint32_t cls = 14, none = 0xFFFFFFFFu;
        std::memcpy(&block[12], &cls, 4);
        std::memcpy(&block[16], &none, 4);
        std::memcpy(&block[24], &none, 4);
        // Fills the ten 4-byte words from 0x120 up to the block's end at 0x148 with all ones; the
        // last one starts at 0x144.
        for (uint32_t off = 0x120; off + 4 <= block.size(); off += 4) std::memcpy(&block[off], &none, 4);
        const sandbox::Obj o = w.sb.Spawn("EnemyCreature", block, {.package = 3, .name = "0xFFFFFFFF"});
        GOGameObj* g = GOGameObjMgrBC::sHandles.Get(w.sb.Handle(o));
        if (g == nullptr || g->GetLogicInstance() == nullptr) std::abort();
        logic = g->GetLogicInstance();
        hatchling = static_cast<EnemyCreature*>(logic->GetLogicObj());
        w.sb.SetTracing(false);
    }
    const float dt = 1.0f / 30.0f;
    GLLogicMgrBC::PushLogicInstance(logic);
    for (auto _ : state) {
        // Aim, target and time left are put back before each step, so that each one starts with
        // the same 3 m gap (z 3 to z 6) and a full timer. These few stores are part of the timed
        // work.
        hatchling->mvLaserAimPoint = BXVector3(0.0f, 0.0f, 3.0f);
        hatchling->mKnowledgeBank.mvTargetPos = BXVector3(0.0f, 0.0f, 6.0f);
        hatchling->mfLaserTimeLeft = EnemyCreature::kLaserSeconds;
        benchmark::DoNotOptimize(hatchling->UpdateDoTLaser(dt));
    }
    GLLogicMgrBC::PopLogicInstance();
}
BENCHMARK(BM_HatchlingLaser)->Unit(benchmark::kNanosecond);

}  // namespace
