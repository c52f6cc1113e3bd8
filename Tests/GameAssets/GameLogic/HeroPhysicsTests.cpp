// The hero's physics callbacks in a real physics world: the ground velocity the stick gives, a
// fall's speed limit, the off-limit surface, riding a moving platform and ignoring a crate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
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

namespace {

DemoHeroVK& WorldHero(test::HeroPhysicsWorld& w) { return static_cast<DemoHeroVK&>(w.Hero()); }

void WorldSetState(test::HeroPhysicsWorld& w, uint32_t state) {
    uint8_t r[12] = {};
    std::memcpy(r, &state, 4);
    const float ground = INFINITY;
    std::memcpy(r + 8, &ground, 4);
    gpAPILogic->SendMessage(w.HeroHandle(), nullptr, kMsg_DemoHeroVKSetState, r);
}

TEST(HeroPhysics, FallSpeedIsClampedTo25AlongItsDirection) {
    test::HeroPhysicsWorld w;
    w.PlaceHero(BUVector3(0.0f, 200.0f, 0.0f));
    WorldSetState(w, kHeroState_Fall);
    w.Frame();
    ASSERT_EQ(w.Hero().GetCurrentState(0), uint32_t(kHeroState_Fall));
    // The pre-update on a body falling at 40 leaves exactly 25. (Straight down: the air steering
    // of the same pre-update slows a horizontal drift when the stick is at rest.)
    w.HeroBody().SetLinearVelocity(BUVector3(0.0f, -40.0f, 0.0f));
    PSRedirector_Base_MsgData pre;
    pre.fStep = 1.0f / 30.0f;
    gpAPILogic->SendMessage(w.HeroHandle(), nullptr, kMsg_PSRedirectorPreUpdate, &pre);
    const BUVector3 v = w.HeroVelocity();
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 25.0f, 1e-4f);
    EXPECT_NEAR(v.y, -25.0f, 1e-4f);
    EXPECT_NEAR(v.z, 0.0f, 1e-4f);
    // A long fall never goes much past 25 (gravity adds its one step after the clamp).
    w.HeroBody().SetLinearVelocity(BUVector3(0.0f, 0.0f, 0.0f));
    float fastest = 0.0f;
    for (int f = 0; f < 90; ++f) {
        w.Frame();
        fastest = std::fmax(fastest, -w.HeroVelocity().y);
    }
    EXPECT_GT(fastest, 24.0f);
    EXPECT_LT(fastest, 25.0f + 20.0f / 30.0f + 0.01f);
}

TEST(HeroPhysics, OffLimitWallPushesBackHorizontally) {
    test::HeroPhysicsWorld w(true);
    for (int f = 0; f < 5; ++f) w.Frame();
    w.SetStick(1.0f, 0.0f);  // toward +x, the wall at x = 3
    bool pushed = false;
    for (int f = 0; f < 60 && !pushed; ++f) {
        w.Frame();
        pushed = w.Hero().GetCurrentState(0) == kHeroState_OffLimitPushBack;
    }
    EXPECT_TRUE(pushed);
    ASSERT_TRUE(WorldHero(w).HasPushBack());
    const BXVector3 d = WorldHero(w).GetPushBackDirection();
    EXPECT_NEAR(d.y, 0.0f, 1e-6f);
    EXPECT_NEAR(d.x, -1.0f, 1e-3f);
}

TEST(HeroPhysics, IdleHeroRidesAMovingPlatform) {
    test::HeroPhysicsWorld w;
    w.AddPlatform(0.0f, 10.0f, 0.5f, BUVector3(2.0f, 0.0f, 0.0f));
    w.PlaceHero(BUVector3(0.0f, 0.5f, 10.0f));
    for (int f = 0; f < 10; ++f) w.Frame();
    ASSERT_EQ(w.Hero().GetCurrentState(0), uint32_t(kHeroState_Idle));
    EXPECT_NEAR(w.HeroVelocity().x, 2.0f, 1e-3f);
    EXPECT_NEAR(w.HeroVelocity().z, 0.0f, 1e-3f);
    EXPECT_GT(w.HeroPos().x, 0.3f);
    EXPECT_NEAR(WorldHero(w).GetSupportVelocity().x, 2.0f, 1e-3f);
    // With the stick pushed the hero runs on it: its own speed is kept, the platform's added.
    w.SetStick(0.0f, -1.0f);
    for (int f = 0; f < 6; ++f) w.Frame();
    EXPECT_GT(w.HeroVelocity().z, 1.5f);
}

TEST(HeroPhysics, DynamicCrateIsLeftToThePhysics) {
    test::HeroPhysicsWorld w;
    PSRigidBodyGO* crate = w.AddCrate(BUVector3(0.0f, 0.5f, 3.0f));
    for (int f = 0; f < 5; ++f) w.Frame();
    w.SetStick(0.0f, -1.0f);
    for (int f = 0; f < 30; ++f) w.Frame();
    EXPECT_EQ(w.Hero().GetCurrentState(0), uint32_t(kHeroState_Run));
    EXPECT_FALSE(WorldHero(w).HasPushBack());
    EXPECT_GT(crate->GetPosition().z, 3.2f) << "pushed by the hero's body";
}

}  // namespace
