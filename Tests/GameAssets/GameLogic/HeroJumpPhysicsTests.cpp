// The hero's jump in a real physics world: the scripted curve carried by the physics steps, the
// landing back on the floor, and the fall off an edge found by the ground probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Support/HeroPhysicsWorld.h"

namespace {

struct JumpTrack {
    std::vector<uint32_t> states;  // each state entered, in order
    float top = -1e9f;
    float landY = 0.0f;
};

// Runs frames, noting the states entered, the highest point and the height at the landing.
void JumpFrames(test::HeroPhysicsWorld& w, int frames, JumpTrack& t) {
    for (int f = 0; f < frames; ++f) {
        w.Frame();
        const uint32_t s = w.Hero().GetCurrentState(0);
        if (t.states.empty() || t.states.back() != s) {
            t.states.push_back(s);
            if (s == kHeroState_Land) t.landY = w.HeroPos().y;
        }
        t.top = std::fmax(t.top, w.HeroPos().y);
    }
}

TEST(HeroJumpPhysics, JumpRisesAlongTheCurveAndLandsOnTheFloor) {
    ChallengeManager::smRewardDesc[ChallengeManager::kReward_Jump].ucFlags = 1;
    test::HeroPhysicsWorld w(false, true);
    w.PlaceHero(BUVector3(5.0f, 0.0f, 3.0f));
    for (int f = 0; f < 5; ++f) w.Frame();
    ASSERT_EQ(w.Hero().GetCurrentState(0), uint32_t(kHeroState_Idle));
    JumpTrack t;
    w.SetInput(56, 1.0f);
    JumpFrames(w, 2, t);
    w.SetInput(56, 0.0f);
    JumpFrames(w, 40, t);
    ASSERT_GE(t.states.size(), 2u);
    EXPECT_EQ(t.states[0], uint32_t(kHeroState_Idle));
    EXPECT_EQ(t.states[1], uint32_t(kHeroState_Jump));
    EXPECT_EQ(t.states.back(), uint32_t(kHeroState_Land));
    // 1.25 up, within half a step of the take-off speed (6 m/s over 1/30 s) and 0.02.
    EXPECT_NEAR(t.top, 1.25f, 6.0f / 30.0f / 2.0f + 0.02f);
    EXPECT_NEAR(t.landY, 0.0f, 0.05f);
}

TEST(HeroJumpPhysics, JumpWithTheStickCoversTheJumpSpeed) {
    ChallengeManager::smRewardDesc[ChallengeManager::kReward_Jump].ucFlags = 1;
    test::HeroPhysicsWorld w(false, true);
    for (int f = 0; f < 5; ++f) w.Frame();
    w.SetStick(0.0f, -1.0f);
    for (int f = 0; f < 30; ++f) w.Frame();
    ASSERT_EQ(w.Hero().GetCurrentState(0), uint32_t(kHeroState_Run));
    const float z0 = w.HeroPos().z;
    JumpTrack t;
    w.SetInput(56, 1.0f);
    JumpFrames(w, 2, t);
    w.SetInput(56, 0.0f);
    JumpFrames(w, 40, t);
    EXPECT_EQ(t.states[1], uint32_t(kHeroState_Jump));
    EXPECT_NE(std::find(t.states.begin(), t.states.end(), uint32_t(kHeroState_Land)), t.states.end());
    // About 0.83 s in the air at the jump's 7 m/s.
    EXPECT_GT(w.HeroPos().z - z0, 5.0f);
}

TEST(HeroJumpPhysics, WalkingOffAnEdgeFallsAndLands) {
    test::HeroPhysicsWorld w(false, true);
    // A platform 1 m high ahead of the hero, standing on it, then walking off its far side.
    w.AddPlatform(0.0f, 0.0f, 1.0f, BUVector3(0.0f, 0.0f, 0.0f));
    w.PlaceHero(BUVector3(0.0f, 1.0f, 0.0f));
    for (int f = 0; f < 5; ++f) w.Frame();
    ASSERT_EQ(w.Hero().GetCurrentState(0), uint32_t(kHeroState_Idle));
    JumpTrack t;
    w.SetStick(0.0f, -0.5f);
    JumpFrames(w, 60, t);
    EXPECT_NE(std::find(t.states.begin(), t.states.end(), uint32_t(kHeroState_Fall)), t.states.end());
    EXPECT_NE(std::find(t.states.begin(), t.states.end(), uint32_t(kHeroState_Land)), t.states.end());
    EXPECT_NEAR(t.landY, 0.0f, 0.1f);
    EXPECT_EQ(static_cast<DemoHeroVK&>(w.Hero()).GetLandingKind(), 0u);  // reset when Land is left
}

}  // namespace
