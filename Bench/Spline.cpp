// Spline position queries on a 1,000-node spline, with and without a cursor, side by side with
// std::upper_bound over the same cumulative distances; and the auto-deactivation pass over
// 8,000 objects.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "Engine/GameObj/GOAutoDeactivationMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/GameObj/GOSpline.h"
#include "Engine/KNEngineMgr.h"
#include "Tools/Lib/GameObjFixtures/SplineReference.h"

namespace {

constexpr uint32_t kNodes = 1000;
constexpr uint32_t kSubdivisions = 8;
// The query loops wrap their index at this count, so a run of any length cycles through the same
// queries.
constexpr uint32_t kQueries = 4096;

// The spline, the same samples' distances in a std::vector, and two query sequences: nearly
// sequential (a rider moving along) and scattered.
struct SplineScene {
    GOSpline* spline = nullptr;
    // Entry i here and entry i of positions come from the same sample, so an index found in one is
    // valid in the other.
    std::vector<float> distances;
    std::vector<BUVector3> positions;
    std::vector<float> sequential;
    std::vector<float> scattered;

    SplineScene() {
        GOSpline::StaticInit();
        const std::vector<BSplinePoint> nodes = tools::WavySplineNodes(kNodes);
        BSplineDefinition d;
        d.pPoints = nodes.data();
        d.uiPointCount = kNodes;
        d.uiSubdivisions = kSubdivisions;
        spline = new GOSpline(0);
        spline->LoadDynamic(d, 0);
        for (uint32_t i = 0; i < spline->GetSampleCount(); ++i) {
            distances.push_back(spline->GetSamples()[i].fDistance);
            positions.push_back(spline->GetSamples()[i].vPosition);
        }
        const float total = spline->GetTotalLength();
        uint32_t seed = 11;
        for (uint32_t i = 0; i < kQueries; ++i) {
            // The last query is at 4095/4096 of the length, so this sequence stops just short of
            // the end before it wraps to zero.
            sequential.push_back(total * float(i) / float(kQueries));
            // The fixed seed gives the same scattered queries in every run. Dropping the low 8
            // bits leaves 24, which a float holds exactly, and dividing by 2^24 keeps the fraction
            // below 1. The first draw, 1032213998, shifts to 4032085 and lands at about 0.24 of
            // the length.
            seed = seed * 1664525u + 1013904223u;
            scattered.push_back(total * float(seed >> 8) / float(1u << 24));
        }
    }
};

// Built on the first call and shared after that. The benchmarks call it while passing arguments,
// so the build is over before a timed loop starts.
SplineScene& Scene() {
    static SplineScene s;
    return s;
}

void Run(benchmark::State& state, const std::vector<float>& queries, bool cursor) {
    SplineScene& s = Scene();
    // Declared outside the loop so that each query receives the cursor as the previous one left
    // it; a cursor made per query would carry nothing over.
    BSplineCursor c;
    size_t i = 0;
    for (auto _ : state) {
        BUVector3 p;
        benchmark::DoNotOptimize(s.spline->GetPosAbsolute(queries[i], &p, nullptr, cursor ? &c : nullptr));
        benchmark::DoNotOptimize(p);
        i = (i + 1) % queries.size();
    }
}

// The outside reference: std::upper_bound over the cumulative distances, then the same
// interpolation between the two samples and the same transform into world space.
void RunUpperBound(benchmark::State& state, const std::vector<float>& queries) {
    SplineScene& s = Scene();
    size_t i = 0;
    for (auto _ : state) {
        const float x = queries[i];
        auto it = std::upper_bound(s.distances.begin(), s.distances.end(), x);
        // hi is the first sample beyond x. With distances 0, 2, 5 and x = 3, hi is 2, lo is 1 and
        // f is 1/3. Before the first sample or at and past the last, lo and next coincide, the
        // span is 0 and f stays 0, so the result is the end sample without a division by zero.
        const size_t hi = size_t(it - s.distances.begin());
        const size_t lo = hi ? hi - 1 : 0;
        const size_t next = hi < s.distances.size() ? hi : lo;
        const float span = s.distances[next] - s.distances[lo];
        const float f = span > 0.0f ? (x - s.distances[lo]) / span : 0.0f;
        const BUVector3 local = s.positions[lo] + (s.positions[next] - s.positions[lo]) * f;
        BUVector3 p;
        s.spline->GetSplineWorldMatrix().TransformPoint(p, local);
        benchmark::DoNotOptimize(p);
        i = (i + 1) % queries.size();
    }
}

void BM_GetPosAbsolute_Sequential_NoCursor(benchmark::State& st) { Run(st, Scene().sequential, false); }
void BM_GetPosAbsolute_Sequential_Cursor(benchmark::State& st) { Run(st, Scene().sequential, true); }
void BM_UpperBound_Sequential(benchmark::State& st) { RunUpperBound(st, Scene().sequential); }
void BM_GetPosAbsolute_Scattered_NoCursor(benchmark::State& st) { Run(st, Scene().scattered, false); }
void BM_GetPosAbsolute_Scattered_Cursor(benchmark::State& st) { Run(st, Scene().scattered, true); }
void BM_UpperBound_Scattered(benchmark::State& st) { RunUpperBound(st, Scene().scattered); }
BENCHMARK(BM_GetPosAbsolute_Sequential_NoCursor);
BENCHMARK(BM_GetPosAbsolute_Sequential_Cursor);
BENCHMARK(BM_UpperBound_Sequential);
BENCHMARK(BM_GetPosAbsolute_Scattered_NoCursor);
BENCHMARK(BM_GetPosAbsolute_Scattered_Cursor);
BENCHMARK(BM_UpperBound_Scattered);

// 8,000 listed objects on a 200 x 200 square with deactivation distance 20, and a reference
// object that walks across the square, so that every pass tests every entry and switches the
// objects it passes.
void BM_AutoDeactivationUpdate_8000(benchmark::State& state) {
    static GOGameObj* reference = nullptr;
    // The library may call this function several times with different iteration counts; the static
    // pointer limits the setup to the first call.
    if (!reference) {
        gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
        uint32_t seed = 5;
        for (uint32_t i = 0; i < 8000; ++i) {
            seed = seed * 1664525u + 1013904223u;
            GOGameObj* o = new GOGameObj(i, kGOType_GameObj);
            BUMatrix m;
            m.SetIdentity();
            // One draw gives both coordinates in steps of 0.1, from 0 to 199.9. The first,
            // 1022226848, puts its object at x = 84.8, z = 156.7.
            m.SetRow(3, BUVector3(float(seed % 2000) * 0.1f, 0.0f, float((seed >> 12) % 2000) * 0.1f));
            o->SetPos(m, false, true, false);
            o->SetActiveFlags(true, true);
            gpGameObjMgrPtr->Register(o);
            o->SetDeactivableDistances(GODeactivableDistances{20.0f, 0.0f});
        }
        reference = new GOGameObj(9000, kGOType_GameObj);
        reference->SetActiveFlags(true, true);
        gpGameObjMgrPtr->Register(reference);
        gpGameObjMgrPtr->GetAutoDeactivationMgr()->SetReferenceGameObject(reference);
    }
    GOAutoDeactivationMgr* ad = gpGameObjMgrPtr->GetAutoDeactivationMgr();
    uint32_t step = 0;
    for (auto _ : state) {
        BUMatrix m;
        m.SetIdentity();
        // The walk runs along the middle of the square, one unit per pass, and jumps from x = 199
        // back to 0. At 0.2 objects per square unit, a radius of 20 would take in about 8 objects
        // and leave about 8 behind per pass.
        m.SetRow(3, BUVector3(float(step % 200), 0.0f, 100.0f));
        reference->SetPos(m, false, true, false);
        ad->Update(0.0f);
        ++step;
    }
    // Counting 8000 items per pass makes the reported rate one of objects, not of passes.
    state.SetItemsProcessed(int64_t(state.iterations()) * 8000);
}
BENCHMARK(BM_AutoDeactivationUpdate_8000);

}  // namespace
