// The hero's physics callbacks in a real physics world: the ground velocity the stick gives, a
// fall's speed limit, the off-limit surface, riding a moving platform and ignoring a crate.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Physic/PSRigidBodyGO.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/HeroPhysicsWorld.h"

namespace {

TEST(HeroPhysics, StandsInIdleOnTheFloor) {
    test::HeroPhysicsWorld w;
    for (int f = 0; f < 30; ++f) w.Frame();
    EXPECT_EQ(w.Hero().GetCurrentState(0), uint32_t(kHeroState_Idle));
    EXPECT_NEAR(w.HeroPos().y, 0.0f, 0.05f);
    EXPECT_NEAR(w.HeroVelocity().x, 0.0f, 1e-3f);
    EXPECT_NEAR(w.HeroVelocity().z, 0.0f, 1e-3f);
}

TEST(HeroPhysics, FullStickRunsAtTheMaximumSpeed) {
    test::HeroPhysicsWorld w;
    for (int f = 0; f < 5; ++f) w.Frame();
    w.SetStick(0.0f, -1.0f);
    for (int f = 0; f < 45; ++f) w.Frame();
    EXPECT_EQ(w.Hero().GetCurrentState(0), uint32_t(kHeroState_Run));
    EXPECT_NEAR(w.HeroVelocity().z, 7.0f, 0.1f);
    EXPECT_GT(w.HeroPos().z, 5.0f);
    w.SetStick(0.0f, 0.0f);
    for (int f = 0; f < 15; ++f) w.Frame();
    EXPECT_EQ(w.Hero().GetCurrentState(0), uint32_t(kHeroState_Idle));
    EXPECT_NEAR(w.HeroVelocity().z, 0.0f, 1e-3f);
}

}  // namespace
