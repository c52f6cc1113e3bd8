// The particle batch update per particle with 0 and 3 active fields (gravity, drag, radial),
// side by side with a plain structure-of-arrays loop doing the same arithmetic (the attainable
// floor); and the depth sort of the draw hook (BUArray::QuickSort, key descending) side by
// side with std::sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "BaseUtils/Containers/BUArray.h"
#include "BaseUtils/Random/BURandom.h"
#include "Engine/GameObj/GOEmitter.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Resources/RZParticleType.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Tools/Lib/GameObjFixtures/ParticleFixtures.h"

namespace {

constexpr uint32_t kParticles = 4096;
constexpr float kStep = 1.0f / 30.0f;

// An emitter with one group of kParticles live particles (emission stopped) and three fields
// that act on every particle.
struct ParticleScene {
    GOEmitter* emitter = nullptr;

    ParticleScene() {
        // Managers that already exist are reused; both must be in place before the type and the
        // emitter are created.
        if (!gpGraphicsMgrPtr) gpGraphicsMgrPtr = new GRGraphicsMgr();
        if (!gpResourceMgrPtr) {
            gpResourceMgrPtr = new RZResourceMgr();
            gpResourceMgrPtr->Init();
        }
        tools::PakParticleType t;
        // Equal limits give every particle the same lifetime, long enough that none expires while
        // the benchmarks run, so the workload stays at kParticles.
        t.lifeMin = t.lifeMax = 1e9f;
        const std::vector<uint8_t> body = tools::ParticleTypeBody(t);
        RZParticleType::CreateFromBytes(tools::PakCrc("BenchType"), body.data(), uint32_t(body.size()), t.version);
        GOEmitter::StaticInit();
        emitter = new GOEmitter(1);
        emitter->InitEmissionData(1);
        CMChunkEmitterData r;
        // Must hash the same name as the CreateFromBytes call above, since the CRC is what links
        // the record to its type.
        r.uiParticleTypeCRC = tools::PakCrc("BenchType");
        r.fRate = 0.0f;
        r.uiMaxParticles = kParticles;
        emitter->LoadRecord(r, GOEmitterBC::kAllGroups);
        emitter->AddFlags(kGOFlag_Running);
        emitter->Register();
        emitter->SetEmitterFlags(kEmitterFlag_Stopped);
        // A fixed seed makes the starting positions and velocities the same in every run.
        BUSRand(5);
        GOEmitterData* g = emitter->GetGroup(0);
        for (uint32_t i = 0; i < kParticles; ++i) {
            g->fTimer = 0.0f;
            const BUVector3 p(BURandUnit() * 10.0f, BURandUnit() * 10.0f + 1.0f, BURandUnit() * 10.0f);
            const BUVector3 v(BURandUnit(), BURandUnit(), BURandUnit());
            emitter->Emit(0.0f, 0, &p, &v);
        }
        // Kinds and values are paired by index, and the index is also the field slot that
        // SetFields switches. The values must match the constants in BM_SoAReference.
        const uint32_t kinds[3] = {kEmitterField_Gravity, kEmitterField_Drag, kEmitterField_Radial};
        const float values[3] = {-9.8f, 0.1f, 0.5f};
        for (uint32_t s = 0; s < 3; ++s) {
            APIEmitterField_Base f;
            f.uiKind = kinds[s];
            f.mData.ucCoordMode = 1;
            f.mData.uiGroupMask = 0xFFFFFFFFu;
            f.afValues[0] = f.afValues[1] = f.afValues[2] = values[s];
            emitter->SetFieldParams(s, &f);
        }
    }
};

ParticleScene& Scene() {
    // One emitter serves every run, so ages, positions and velocities carry over from one
    // benchmark to the next.
    static ParticleScene s;
    return s;
}

void SetFields(bool on) {
    for (uint32_t s = 0; s < 3; ++s) Scene().emitter->SetFieldEnabled(s, on);
}

void BM_BatchUpdate(benchmark::State& state) {
    // The argument is tested only against zero: 0 turns all three fields off, and 3 turns them on
    // and shows the field count in the benchmark name.
    SetFields(state.range(0) != 0);
    GOEmitter* e = Scene().emitter;
    for (auto _ : state) {
        e->UpdateType(e->GetGroup(0), e->GetGroup(0)->pType, kStep);
        benchmark::DoNotOptimize(e->GetGroup(0)->pParticles);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
    // kInvert turns particles per second into seconds per particle, so 200 million per second is a
    // value of 5e-9, or 5 ns.
    state.counters["ns_per_particle"] =
        benchmark::Counter(double(state.iterations()) * kParticles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BatchUpdate)->Arg(0)->Arg(3);

// The same arithmetic over plain arrays: no masks, no records, no calls.
struct SoA {
    std::vector<float> age, life, px, py, pz, vx, vy, vz;
    SoA() {
        // Copies the emitter's particles as they stand when the first reference run starts, after
        // any updates already made to them.
        const GOEmitterData* g = Scene().emitter->GetGroup(0);
        for (uint32_t i = 0; i < kParticles; ++i) {
            const APIParticleData& p = g->pParticles[i];
            age.push_back(p.fAge);
            life.push_back(p.fLife);
            px.push_back(p.vPosition.x), py.push_back(p.vPosition.y), pz.push_back(p.vPosition.z);
            vx.push_back(p.vVelocity.x), vy.push_back(p.vVelocity.y), vz.push_back(p.vVelocity.z);
        }
    }
};

void BM_SoAReference(benchmark::State& state) {
    static SoA a;
    const bool fields = state.range(0) != 0;
    // The step is folded in once, outside the loops: gravity is about -0.3267 per step, drag a
    // factor of about 0.9967, and pull about 0.0167.
    const float gravity = -9.8f * kStep, drag = 1.0f - 0.1f * kStep, pull = 0.5f * kStep;
    for (auto _ : state) {
        float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        uint32_t alive = 0;
        for (uint32_t i = 0; i < kParticles; ++i) {
            if (a.age[i] < 0.0f) continue;
            if (fields) {
                // Gravity comes before drag, so drag also scales the speed just gained: a vy of 0
                // becomes -0.3267 and then about -0.3256. Swapping the steps would change the
                // result.
                a.vy[i] += gravity;
                a.vx[i] *= drag, a.vy[i] *= drag, a.vz[i] *= drag;
                const float len = std::sqrt(a.px[i] * a.px[i] + a.py[i] * a.py[i] + a.pz[i] * a.pz[i]);
                // A particle exactly at the origin has no direction to be pulled in, and the
                // division would fail. At (3, 0, 4) the length is 5, so the velocity changes by
                // about (-0.01, 0, -0.0133), towards the origin.
                if (len != 0.0f) {
                    const float k = -pull / len;
                    a.vx[i] += a.px[i] * k, a.vy[i] += a.py[i] * k, a.vz[i] += a.pz[i] * k;
                }
            }
            const float t = a.age[i] + kStep;
            // Only particles still within their life are moved and counted in the bounds. The new
            // age is stored either way, so an expired particle stays expired.
            if (t >= 0.0f && t <= a.life[i]) {
                ++alive;
                a.px[i] += a.vx[i] * kStep, a.py[i] += a.vy[i] * kStep, a.pz[i] += a.vz[i] * kStep;
                lo[0] = std::min(lo[0], a.px[i]), hi[0] = std::max(hi[0], a.px[i]);
                lo[1] = std::min(lo[1], a.py[i]), hi[1] = std::max(hi[1], a.py[i]);
                lo[2] = std::min(lo[2], a.pz[i]), hi[2] = std::max(hi[2], a.pz[i]);
            }
            a.age[i] = t;
        }
        benchmark::DoNotOptimize(alive);
        // The bounds are not read afterwards; without these calls the compiler could drop the work
        // that produces them.
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
    state.counters["ns_per_particle"] =
        benchmark::Counter(double(state.iterations()) * kParticles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SoAReference)->Arg(0)->Arg(3);

struct Pair {
    uint32_t uiQuad;
    float fKey;
};

std::vector<Pair> SortInput(uint32_t n) {
    std::vector<Pair> v(n);
    uint32_t seed = 3;
    for (uint32_t i = 0; i < n; ++i) {
        // The multiplication wraps modulo 2^32, giving the same sequence on each call. Dropping 8
        // bits leaves 24, which a float holds exactly, so keys fall in [0, 100); the first is
        // about 23.72.
        seed = seed * 1664525u + 1013904223u;
        v[i] = {i, float(seed >> 8) / float(1u << 24) * 100.0f};
    }
    return v;
}

void BM_DepthSortQuickSort(benchmark::State& state) {
    const uint32_t n = uint32_t(state.range(0));
    const std::vector<Pair> input = SortInput(n);
    BUArray<Pair> a;
    a.SetGrowth(0, 256, false);
    a.SetCount(n);
    for (auto _ : state) {
        // Sorting leaves the array ordered, so the unsorted input is restored on each pass. The
        // copy is timed here and in the std::sort version alike.
        std::copy(input.begin(), input.end(), a.GetData());
        // The bounds are inclusive, so the last index is n - 1: 63 for 64 pairs.
        a.QuickSort([](const Pair& x, const Pair& y) { return x.fKey > y.fKey; }, 0, int(n) - 1);
        benchmark::DoNotOptimize(a.GetData());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_DepthSortQuickSort)->Arg(64)->Arg(1024)->Arg(16384);

void BM_DepthSortStdSort(benchmark::State& state) {
    const uint32_t n = uint32_t(state.range(0));
    const std::vector<Pair> input = SortInput(n);
    std::vector<Pair> a(n);
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), a.begin());
        // The comparison is strict, as std::sort requires, and puts the largest key first, the
        // same order as the QuickSort run.
        std::sort(a.begin(), a.end(), [](const Pair& x, const Pair& y) { return x.fKey > y.fKey; });
        benchmark::DoNotOptimize(a.data());
    }
    // Items are elements rather than whole sorts, which lets the rates for the three sizes be
    // compared directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_DepthSortStdSort)->Arg(64)->Arg(1024)->Arg(16384);

}  // namespace
