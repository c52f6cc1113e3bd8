// One crawl frame of the hero on a crawlable wall in a small real world: its logic update (the
// crawl state's checks, the hook probe and the four-limb IK), the physics callbacks (the crawl
// sphere's probe and move, the surface probes of the orientation, the obstacle probes) and the
// physics step. Budget: 0.3 ms a frame.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Support/HeroPhysicsWorld.h"

namespace {

// The hero on the wall (CrawlMove and the turns of CrawlIdle): 30 frames up, 30 frames down.
void BM_HeroCrawlFrame(benchmark::State& state) {
    ChallengeManager::smRewardDesc[ChallengeManager::kReward_WallCrawl].ucFlags = 1;
    test::HeroPhysicsWorld w(false, false, true);
    w.PlaceHero(BUVector3(5.0f, 0.0f, 7.0f));
    w.SetStick(0.0f, -150.0f);
    for (int f = 0; f < 40 && w.Hero().GetCurrentState(0) != kHeroState_CrawlMove; ++f) w.Frame();
    for (int f = 0; f < 10; ++f) w.Frame();
    constexpr int kFrames = 60;
    int moving = 0;
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            w.SetStick(0.0f, f < kFrames / 2 ? -150.0f : 150.0f);
            w.Frame();
            moving += w.Hero().GetCurrentState(0) == kHeroState_CrawlMove ? 1 : 0;
        }
    }
    state.counters["move_share"] = double(moving) / double(state.iterations() * kFrames);
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["state"] = double(w.Hero().GetCurrentState(0));
    state.counters["frame_us"] = benchmark::Counter(double(state.iterations() * kFrames),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HeroCrawlFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
