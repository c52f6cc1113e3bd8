// One web-zip frame's path work and one perch-helper search, on the courtyard's collision map:
// the path re-fit (controls) and its adaptation with three blocked attempts (every sweep cast as
// a 0.25 m sphere into the map, nine in all: three segments a sweep, the last of each blocked by
// a wall across the path), then a search over 250 perch nodes (distance band, the predicted-path
// score and the landing acceleration of each). The budget is 0.5 ms (1.5 % of the game frame),
// as both may run on the frame of the anchor search.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/BaseHero/Helper/ZipPerchMath.h"
#include "Tools/Lib/RaycastWorld/RaycastWorld.h"

namespace {

// A two-point cubic path over the courtyard sampled by distance (a table of 32 points), swept
// into the collision map; the sweeps beyond `blockAt` along the path hit a wall there.
class BenchZipPath : public zipperch::ZipPathWorld {
public:
    BenchZipPath(PSCollisionMap* map, float blockAt) : mpMap(map), mfBlockAt(blockAt) { Reset(); }
    void Reset() {
        mNodes[0][0] = {0.0f, 0.5f, -4.0f}, mNodes[0][1] = mNodes[0][0], mNodes[0][2] = {0.0f, 3.0f, -1.0f};
        mNodes[1][0] = {0.0f, 2.5f, 4.0f}, mNodes[1][1] = {0.0f, 4.0f, 2.0f}, mNodes[1][2] = mNodes[1][0];
        Rebuild();
    }
    float Length() override { return mfLength; }
    BXVector3 PosAtDistance(float d) override {
        const float u = mfLength > 0.0f ? std::fmin(std::fmax(d / mfLength, 0.0f), 1.0f) : 0.0f;
        return At(u);
    }
    void GetNode(uint32_t i, BXVector3& p, BXVector3& in, BXVector3& out) override {
        p = mNodes[i][0], in = mNodes[i][1], out = mNodes[i][2];
    }
    void SetNode(uint32_t i, const BXVector3& p, const BXVector3& in, const BXVector3& out) override {
        mNodes[i][0] = p, mNodes[i][1] = in, mNodes[i][2] = out;
        Rebuild();
    }
    bool Sweep(const BXVector3& from, const BXVector3& to, float& fraction, BXVector3& point,
               BXVector3& normal) override {
        PSRayIntersectIn ray(0, 0, 0xFFFFFFFFu, 0, 0, 0);
        ray.vOrigin = from;
        ray.vDelta = to - from;
        ray.fRadius = zipperch::kSweepRadius;
        PSRayIntersectOut hit;
        float t = 1.0f;
        const bool env = mpMap != nullptr && mpMap->CheckRayIntersectionWithRadius(ray, hit, t);
        if (env) {
            fraction = t, point = hit.vPoint, normal = hit.vNormal;
            return true;
        }
        if (to.z < mfBlockAt) return false;
        fraction = 0.5f, point = (from + to) * 0.5f, normal = BXVector3(0.0f, 0.0f, -1.0f);
        return true;
    }

private:
    BXVector3 At(float u) const {
        const float v = 1.0f - u;
        return mNodes[0][0] * (v * v * v) + mNodes[0][2] * (3 * v * v * u) + mNodes[1][1] * (3 * v * u * u) +
               mNodes[1][0] * (u * u * u);
    }
    void Rebuild() {
        mfLength = 0.0f;
        BXVector3 last = At(0.0f);
        for (int i = 1; i <= 32; ++i) {
            const BXVector3 p = At(float(i) / 32.0f);
            mfLength += (p - last).Length();
            last = p;
        }
    }
    PSCollisionMap* mpMap;
    float mfBlockAt;
    BXVector3 mNodes[2][3];
    float mfLength = 0.0f;
};

void BM_ZipPerchFrame(benchmark::State& state) {
    tools::RaycastWorld raycast;
    raycast.LoadFixture("courtyard");
    BenchZipPath path(raycast.Map(), 3.0f);
    const zipperch::ZipTuning tuning;
    std::vector<BXVector3> nodes;
    for (uint32_t i = 0; i < 250; ++i) {
        nodes.emplace_back(float(i % 25) * 2.0f - 25.0f, 1.0f + float(i % 5), float(i / 25) * 2.0f - 10.0f);
    }
    const BXVector3 hero(0.0f, 3.0f, 0.0f), velocity(0.0f, -2.0f, 8.0f);
    uint64_t sweeps = 0;
    for (auto _ : state) {
        path.Reset();
        BXVector3 a, b;
        zipperch::RefitZipControls({0.0f, 0.5f, -4.0f}, {0.0f, 2.5f, 4.0f}, {0.0f, 0.0f, -0.2f}, 0.3f, tuning, a, b);
        const zipperch::AdaptResult r = zipperch::AdaptZipPath(path, 0, 1, 3, 0.0f, {0.0f, 1.0f, 0.0f});
        sweeps += r.uiSweeps;
        float best = zipperch::kRejectedScore;
        const float radius = std::fmin(std::fmax(3.0f * velocity.Length(), 5.0f), 25.0f);
        for (const BXVector3& p : nodes) {
            if ((p - hero).SquaredLength() > radius * radius) continue;
            BXVector3 accel;
            if (!zipperch::NeededAccel(hero, velocity, -20.0f, 1.0f / 30.0f, p, accel)) continue;
            const float score = zipperch::PathPerchScore(p, hero, velocity, 0.1f, 1.0f);
            if (score < best) best = score;
        }
        benchmark::DoNotOptimize(best);
        benchmark::DoNotOptimize(a);
    }
    state.counters["sweeps"] = benchmark::Counter(double(sweeps) / double(state.iterations()));
}
BENCHMARK(BM_ZipPerchFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
