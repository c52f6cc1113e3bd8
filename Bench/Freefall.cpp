// The free fall: one movement step (version-2 steering, the lateral step, the corridor clamp and
// the seven rays of the collision probes, placement and damage check) in a 16 m shaft of the
// collision map, and one frame of 60 flying cars (sway, wrap, sampling weight). Budgets: 0.2 ms a
// step and 0.3 ms a frame of cars beside the hero in a 33 ms frame. The outside reference is the
// world-ray benchmark (bench_Raycast), whose thin rays these probes are.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/Base3150/Misc/FreefallRules.h"
#include "Tools/Lib/RaycastWorld/RaycastWorld.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace {

namespace ff = freefall3150;

// Four walls 160 m tall round a 16 x 16 m shaft centred on the origin.
tools::ColMapData Shaft() {
    tools::ColMapData d;
    d.materials.push_back(tools::ColMapMaterial{0x1234u, 1, 0, 0xFFFFFFFFu, 0.6f, 0.0f, 0.0f});
    const float h = 8.0f, w = 0.5f, top = 160.0f;
    const float boxes[4][6] = {{-h - w, 0, -h - w, -h, top, h + w}, {h, 0, -h - w, h + w, top, h + w},
                               {-h, 0, -h - w, h, top, -h}, {-h, 0, h, h, top, h + w}};
    for (const auto& b : boxes) {
        const float lo[3] = {b[0], b[1], b[2]}, hi[3] = {b[3], b[4], b[5]};
        tools::AddColMapBox(d, lo, hi, 0);
    }
    return d;
}

bool Ray(PSCollisionMap& map, const BXVector3& from, const BXVector3& delta, PSRayIntersectOut& out) {
    PSRayIntersectIn in(0, 0, 0xFFFFFFFFu, 0x1, 0, 0);
    in.vOrigin = BUVector3(from.x, from.y, from.z);
    in.vDelta = BUVector3(delta.x, delta.y, delta.z);
    float t = 1.0f;
    return map.CheckRayIntersectionNoRadius(in, out, t);
}

void BM_FreefallStep(benchmark::State& state) {
    tools::RaycastWorld w;
    if (!w.LoadMap(Shaft())) return state.SkipWithError("no map");
    PSCollisionMap& map = *w.Map();
    ff::BlockValues b;
    b.grid = ff::MakeGrid(3, 3, 3.0f, 3.0f, ff::Grid());
    ff::NodeData node;
    for (float& e : node.afExtents) e = 6.0f;
    ff::SteerStatics s;
    ff::Lateral l;
    const BXVector3 X(1, 0, 0), Y(0, 0, 1), Z(0, -1, 0);
    float progress = 0.0f;
    int frame = 0;
    for (auto _ : state) {
        const float dt = 1.0f / 30.0f;
        const BXVector2 input = (frame++ / 30) % 2 == 0 ? BXVector2(1.0f, 0.3f) : BXVector2(0.0f, 0.0f);
        const BXVector3 P(0.0f, 155.0f - 150.0f * progress, 0.0f);
        const BXVector2 speed = ff::FreefallUpdateWantedLateralSpeedVersion2Point0(s, l, b.grid, b, input, dt, false);
        BXVector2 next = l.vOffset + ff::LateralStep(l, speed, dt, true);
        // The probes: the point ahead, then two pairs of side rays, then the move itself.
        PSRayIntersectOut out;
        const BXVector3 here = P + X * l.vOffset.x + Y * l.vOffset.y;
        const BXVector3 F = here + Z * 1.4f, G = P + X * next.x + Y * next.y + Z * 1.4f;
        int hits = Ray(map, here, F - here, out);
        for (const BXVector3& side : {X * 0.5f, Y * 0.5f}) {
            hits += Ray(map, F, (G - F) + side, out);
            hits += Ray(map, G, -side, out);
        }
        next = ff::ClampToCorridor(next, node, 0.5f, l.afFactor);
        const BXVector3 placed = P + X * next.x + Y * next.y;
        hits += Ray(map, here, placed - here, out);
        l.vOffset = next;
        progress = std::fmod(progress + 18.0f * dt / 150.0f, 0.999f);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_FreefallStep)->MinWarmUpTime(0.2)->Unit(benchmark::kMicrosecond);

void BM_FlyingCars(benchmark::State& state) {
    constexpr uint32_t kCars = 60;
    const float length = 400.0f;
    std::vector<float> base(kCars), prev(kCars, 0.0f), cur(kCars, 0.0f), shown(kCars, 0.0f);
    for (uint32_t i = 0; i < kCars; ++i) base[i] = length * float(i) / float(kCars);
    float scroll = 0.0f, t = 0.0f;
    for (auto _ : state) {
        const float dt = 1.0f / 30.0f;
        t += dt;
        scroll += 8.0f * dt;
        if (scroll > length) scroll -= length;
        for (uint32_t i = 0; i < kCars; ++i) {
            float sample = 0.0f, interpolate = 0.0f;
            ff::CarIntervals(float(i) * 30.0f, (i & 1) != 0, &sample, &interpolate);
            const float s = base[i] + scroll;
            prev[i] = cur[i];
            cur[i] = ff::WrapDistance(s + ff::Sway(0.5f, 1.0f, s), length);
            const float f = ff::SampleWeight(t, t - sample, t + sample);
            shown[i] = prev[i] * f + (prev[i] > cur[i] ? length : cur[i]) * (1.0f - f);
        }
        benchmark::DoNotOptimize(shown.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCars);
}
BENCHMARK(BM_FlyingCars)->MinWarmUpTime(0.2)->Unit(benchmark::kMicrosecond);

}  // namespace
