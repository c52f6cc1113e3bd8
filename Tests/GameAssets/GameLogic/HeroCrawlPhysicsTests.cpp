// The hero goes onto a crawlable wall in a real physics world: only after 0.35 s of pushing the
// stick into it, at once with the crawl button, never while running toward the camera; on the
// wall it climbs with the stick, its up axis along the wall's normal.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Support/HeroPhysicsWorld.h"

namespace {

// Frames until the hero enters `state` (-1 when it does not within `frames`).
int FramesUntil(test::HeroPhysicsWorld& w, uint32_t state, int frames) {
    for (int f = 0; f < frames; ++f) {
        w.Frame();
        if (w.Hero().GetCurrentState(0) == state) return f;
    }
    return -1;
}

struct CrawlWorld {
    test::HeroPhysicsWorld w{false, false, true};
    CrawlWorld() {
        ChallengeManager::smRewardDesc[ChallengeManager::kReward_WallCrawl].ucFlags = 1;
        w.PlaceHero(BUVector3(5.0f, 0.0f, 7.0f));
        for (int f = 0; f < 5; ++f) w.Frame();
    }
};

TEST(HeroCrawlPhysics, AShortPushDoesNotCrawlALongOneDoes) {
    CrawlWorld c;
    // 0.2 s into the wall (6 frames): no crawl.
    c.w.SetStick(0.0f, -150.0f);
    EXPECT_EQ(FramesUntil(c.w, kHeroState_TransitToCrawl, 6), -1);
    c.w.SetStick(0.0f, 0.0f);
    EXPECT_EQ(FramesUntil(c.w, kHeroState_TransitToCrawl, 10), -1) << "a released push starts again";
    // Held: the crawl after 0.35 s of pushing.
    c.w.SetStick(0.0f, -150.0f);
    const int f = FramesUntil(c.w, kHeroState_TransitToCrawl, 60);
    ASSERT_GE(f, 0);
    EXPECT_GE(f, 10) << "not before 0.35 s of pushing";
}

TEST(HeroCrawlPhysics, TheCrawlButtonCrawlsAtOnce) {
    CrawlWorld c;
    // Walk up to the wall first, then press.
    c.w.SetStick(0.0f, -150.0f);
    for (int f = 0; f < 3; ++f) c.w.Frame();
    c.w.SetStick(0.0f, 0.0f);
    for (int f = 0; f < 3; ++f) c.w.Frame();
    c.w.SetInput(55, 1.0f);
    EXPECT_GE(FramesUntil(c.w, kHeroState_TransitToCrawl, 2), 0);
}

TEST(HeroCrawlPhysics, RunningTowardTheCameraNeverCrawls) {
    test::HeroPhysicsWorld w(false, false, true);
    ChallengeManager::smRewardDesc[ChallengeManager::kReward_WallCrawl].ucFlags = 1;
    // Beyond the wall, running back at it: toward the view (the view looks along +Z).
    w.PlaceHero(BUVector3(5.0f, 0.0f, 10.0f));
    for (int f = 0; f < 5; ++f) w.Frame();
    w.SetStick(0.0f, 150.0f);
    EXPECT_EQ(FramesUntil(w, kHeroState_TransitToCrawl, 60), -1);
}

TEST(HeroCrawlPhysics, OnTheWallTheStickClimbs) {
    CrawlWorld c;
    c.w.SetStick(0.0f, -150.0f);
    ASSERT_GE(FramesUntil(c.w, kHeroState_TransitToCrawl, 60), 0);
    ASSERT_GE(FramesUntil(c.w, kHeroState_CrawlMove, 30), 0);
    const float y0 = c.w.HeroPos().y;
    for (int f = 0; f < 20; ++f) c.w.Frame();
    EXPECT_EQ(c.w.Hero().GetCurrentState(0), uint32_t(kHeroState_CrawlMove));
    EXPECT_GT(c.w.HeroPos().y, y0 + 0.5f) << "up the wall";
    EXPECT_NEAR(c.w.HeroPos().z, 8.0f, 0.3f) << "on its face";
}

}  // namespace
