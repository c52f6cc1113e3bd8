// Motion trail updates of 200 one-point trails with 3 interpolated frames per sample (F 30 at
// 30 updates a second), beside a plain ring of positions doing the sampling, ageing and
// length walk without interpolation (the floor of the work); and web ring generation per
// sample at the finest level beside the same rings built with sine and cosine per vertex.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRTrailSystem.h"
#include "Engine/Graphics/GRWebBC.h"
#include "Engine/Graphics/GRImp.h"

namespace {

// Compares trail updates and web ring generation with simple hand-written versions of the same
// work. Each pair is fed the same motion or the same sample points, so the difference in rate
// comes from the implementation. Trails keep their state from one iteration to the next and soon
// reach a steady length, whereas the web is set up once and its vertices are generated again from
// unchanged samples. Rates are counted per trail update and per web sample.
constexpr int kTrails = 200;
constexpr float kTrailStep = 1.0f / 30.0f;

GRTrailDef BenchTrailDef() {
    GRTrailDef d;
    d.fLife = 0.5f;
    d.fFreq = 30.0f;
    d.uiInterp = 3;
    // A life of 0.5 s at 30 samples a second is 15 samples, plus one; each takes 4 slots, itself
    // and 3 interpolated, which makes 64.
    d.uiCapacity = 4 * (15 + 1);
    return d;
}

void BenchTrailUpdates(benchmark::State& state) {
    const GRTrailDef def = BenchTrailDef();
    std::vector<std::unique_ptr<GRTrailSystem>> trails;
    for (int i = 0; i < kTrails; ++i) {
        trails.emplace_back(new GRTrailSystem());
        trails.back()->mSettings.uiPointCount = 1;
        trails.back()->AllocRing(def.uiCapacity, true);
    }
    GRMotionTrailUpdateParams p;
    p.fStep = kTrailStep;
    p.mWorld.SetIdentity();
    for (auto& b : p.aBones) b.SetIdentity();
    float t = 0.0f;
    for (auto _ : state) {
        t += kTrailStep;
        for (int i = 0; i < kTrails; ++i) {
            // Each trail runs round a circle of radius 2 at 3 radians a second, about 0.2 units
            // per update. Adding i shifts the phase, so the trails are at different points of the
            // circle.
            const float a = t * 3.0f + float(i);
            p.aBones[0].SetRow(3, BUVector3(std::cos(a) * 2.0f, float(i) * 0.01f, std::sin(a) * 2.0f));
            trails[i]->Update(p, def);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTrails);
    // kIsRate divides by the elapsed seconds, and the 1000 turns that into milliseconds: 1000
    // iterations in 0.5 s are 200000 updates, shown as 400.
    state.counters["trail_updates_per_ms"] =
        benchmark::Counter(double(state.iterations()) * kTrails / 1000.0, benchmark::Counter::kIsRate);
}

// The reference: a ring of positions and lives, one sample per update, ageing and a length walk.
struct RefTrail {
    std::vector<BUVector3> pos = std::vector<BUVector3>(64);
    std::vector<float> life = std::vector<float>(64, 0.0f);
    unsigned head = 0;
    float length = 0.0f;
    // Writes the new position, then walks the other 63 slots from newest to oldest, ageing each
    // one and adding its distance to the next newer slot while it is alive. Slots not yet written
    // start with a life of 0 and so add nothing. A life may keep falling below zero; only its sign
    // matters, until the slot is written again.
    void Update(const BUVector3& p, float step, float maxLife) {
        head = (head + 1) % 64;
        pos[head] = p;
        life[head] = maxLife;
        length = 0.0f;
        for (unsigned k = 1; k < 64; ++k) {
            // Adding 64 keeps the unsigned subtraction from wrapping: with head 2 and k 3, i is 63
            // and its newer neighbour n is 0.
            const unsigned i = (head + 64 - k) % 64, n = (i + 1) % 64;
            life[i] -= step;
            if (life[i] > 0.0f) length += (pos[n] - pos[i]).Length();
        }
    }
};

void BenchTrailUpdatesReference(benchmark::State& state) {
    std::vector<RefTrail> trails(kTrails);
    float t = 0.0f;
    for (auto _ : state) {
        t += kTrailStep;
        for (int i = 0; i < kTrails; ++i) {
            const float a = t * 3.0f + float(i);
            trails[i].Update(BUVector3(std::cos(a) * 2.0f, float(i) * 0.01f, std::sin(a) * 2.0f), kTrailStep, 0.5f);
        }
        benchmark::DoNotOptimize(trails[0].length);
    }
    state.SetItemsProcessed(state.iterations() * kTrails);
    state.counters["trail_updates_per_ms"] =
        benchmark::Counter(double(state.iterations()) * kTrails / 1000.0, benchmark::Counter::kIsRate);
}

constexpr int kWebSamples = 150;

void BenchWebVertices(benchmark::State& state) {
    GRWeb web;
    // Has to come before the samples are written through mpSamples.
    web.AllocPositions(kWebSamples);
    web.mucCurrentLOD = kWebLOD_4;
    web.mfWidth = 0.05f;
    for (int i = 0; i < kWebSamples; ++i) web.mpSamples[i] = BUVector3(float(i) * 0.02f, std::sin(float(i) * 0.1f), 0.0f);
    web.miSampleCount = kWebSamples;
    GRCamera cam;
    cam.mCameraMatrix.SetIdentity();
    std::vector<WebVertex> v(GRRenderWeb::kMaxVertices);
    std::vector<uint16_t> idx(GRRenderWeb::IndexCapacity(kWebSamples, 32));
    for (auto _ : state) {
        // Set from the buffer sizes again in each iteration, as the call is handed these
        // variables. They are 16 bits wide, so neither buffer may exceed 65535 elements.
        uint16_t vc = uint16_t(v.size()), ic = uint16_t(idx.size());
        web.GenerateVertices(&cam, vc, v.data(), ic, idx.data());
        benchmark::DoNotOptimize(vc);
    }
    state.SetItemsProcessed(state.iterations() * kWebSamples);
}

// The reference: 32-vertex rings around the same samples with sine and cosine per vertex.
void BenchWebVerticesReference(benchmark::State& state) {
    std::vector<BUVector3> s(kWebSamples);
    for (int i = 0; i < kWebSamples; ++i) s[i] = BUVector3(float(i) * 0.02f, std::sin(float(i) * 0.1f), 0.0f);
    std::vector<WebVertex> v(size_t(kWebSamples) * 32);
    for (auto _ : state) {
        for (int j = 0; j < kWebSamples; ++j) {
            // The last sample has no successor, so one is extrapolated, which gives it the
            // direction of the segment before it.
            BUVector3 d = (j + 1 < kWebSamples ? s[j + 1] : s[j] * 2.0f - s[j - 1]) - s[j];
            d.Normalize();
            // e is perpendicular to d, since d.x * d.z - d.z * d.x is 0. It would vanish for a
            // vertical d, but x grows by 0.02 per sample here.
            const BUVector3 e(d.z, 0, -d.x), n = d ^ e;
            for (int i = 0; i < 32; ++i) {
                // Vertex 8 of 32 is a quarter turn, so it lies along n. The radius 0.05 equals the
                // mfWidth given to the web above.
                const float a = float(i) * 6.2831855f / 32.0f;
                const BUVector3 p = s[j] + e * (std::cos(a) * 0.05f) + n * (std::sin(a) * 0.05f);
                WebVertex& w = v[size_t(j) * 32 + i];
                w.afPos[0] = p.x, w.afPos[1] = p.y, w.afPos[2] = p.z;
                w.fU = float(i) / 32.0f;
                w.fV = float(j);
            }
        }
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * kWebSamples);
}

}  // namespace

// The functions sit in the unnamed namespace closed above but remain visible to the rest of this
// source file.
BENCHMARK(BenchTrailUpdates);
BENCHMARK(BenchTrailUpdatesReference);
BENCHMARK(BenchWebVertices);
BENCHMARK(BenchWebVerticesReference);
