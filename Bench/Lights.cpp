// Light selection per draw over 1,024 point lights, beside a std::partial_sort top eight of the
// same intensities.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "BaseUtils/Math/BUSphere.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/GRLightsMgr.h"

namespace {

// Gives two benchmarks the same 1,024 lights, so their times can be compared. The lights are built
// once, on the first GetScene call, from a random engine with a fixed seed, and each is kept
// twice: as an owned GOLight and as a record in the point list that points back to it. One
// benchmark hands the lists to SelectLights; the other computes the intensities itself and picks
// out the largest eight.
struct Scene {
    std::vector<std::unique_ptr<GOLight>> lights;
    GRCameraLights lists;
    BUSphere sphere{BUVector3(0, 0, 0), 1.0f};

    Scene() {
        GOLight::StaticInit();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pos(-50.0f, 50.0f), range(5.0f, 40.0f);
        for (int i = 0; i < 1024; ++i) {
            lights.push_back(std::make_unique<GOLight>(0));
            GOLight* l = lights.back().get();
            l->SetIntensity(1.0f);
            const float r = range(rng);
            l->SetRange(r * 0.25f, r);
            GRLight rec;
            rec.pLight = l;
            rec.uiGroupMask = 1;
            rec.vPosition = BUVector3(pos(rng), pos(rng), pos(rng));
            rec.fRange = r;
            rec.fFade = 1.0f;
            lists.point.push_back(rec);
        }
    }
};

Scene& GetScene() {
    static Scene scene;
    return scene;
}

void BM_SelectLights1024(benchmark::State& state) {
    Scene& s = GetScene();
    GRLightSelection sel;
    for (auto _ : state) {
        GRLightsMgrImp::SelectLights(s.lists, 1, GRLightsMgrImp::PointLightIntensitySphere,
                                     GRLightsMgrImp::SpotLightIntensitySphere, &s.sphere, &sel);
        benchmark::DoNotOptimize(sel);
    }
}
BENCHMARK(BM_SelectLights1024);

void BM_PartialSortTop8_1024(benchmark::State& state) {
    Scene& s = GetScene();
    std::vector<float> values(s.lists.point.size());
    for (auto _ : state) {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = GRLightsMgrImp::PointLightIntensitySphere(&s.sphere, s.lists.point[i]);
        // Only the first eight places end up in order, largest first. The values are recomputed
        // before each sort because it shuffles them in place, which also puts the intensity cost
        // inside the timing.
        std::partial_sort(values.begin(), values.begin() + 8, values.end(), std::greater<float>());
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_PartialSortTop8_1024);

}  // namespace
