// The stunned hero in a real physics world: the full stick's speed in the stun's full phase.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/HeroPhysicsWorld.h"

namespace {

// The demo's default stun: fade-in 0.5 s, full 3.0 s, fade-out 0.5 s; the movement factor held
// at 0.5 (transitions 0.5 s, holds 1.0 s), no turn.
std::vector<uint8_t> StunBlock() {
    std::vector<uint8_t> b(BaseHeroVK::StunnedModeArgs::kSize, 0);
    auto f32 = [&b](uint32_t at, float v) { std::memcpy(b.data() + at, &v, 4); };
    const uint32_t size = uint32_t(b.size());
    std::memcpy(b.data(), &size, 4);
    f32(0x0C, 0.5f), f32(0x10, 3.0f), f32(0x14, 0.5f);
    for (const uint32_t w : {0x38u, 0x4Cu}) f32(w, 0.5f), f32(w + 4, 0.5f), f32(w + 8, 0.0f), f32(w + 12, 0.5f), f32(w + 16, 1.0f);
    return b;
}

// A frame of the world and of the hero's timers (the world runs no object timers itself).
void HurtFrame(test::HeroPhysicsWorld& w) {
    w.Frame();
    if (GOGameObj* o = GOGameObjMgrBC::GetObj(w.HeroHandle(), nullptr, nullptr, kGOType_Any)) o->UpdateTimers(1.0f / 30.0f);
}

TEST(HeroHurtPhysics, FullStickSpeedInTheStunsFullPhase) {
    test::HeroPhysicsWorld w;
    for (int f = 0; f < 5; ++f) w.Frame();
    std::vector<uint8_t> block = StunBlock();
    gpAPILogic->SendMessage(w.HeroHandle(), nullptr, kMsg_StartStunnedMode, block.data());
    auto& hero = static_cast<DemoHeroVK&>(w.Hero());
    EXPECT_TRUE(hero.IsInStunnedMode());
    w.SetStick(0.0f, -1.0f);
    // 1.5 s in: the full phase, the movement factor's first transition done.
    for (int f = 0; f < 45; ++f) HurtFrame(w);
    EXPECT_EQ(hero.GetCurrentState(0), uint32_t(kHeroState_Run));
    EXPECT_EQ(hero.GetStunPhase(), 2u);
    EXPECT_NEAR(hero.GetStunnedMovementFactor(), 0.5f, 1e-4f);
    const BUVector3 v = w.HeroVelocity();
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.z * v.z), 4.25f, 0.2f) << "1.5 + 5.5 x 0.5";
    // After the stun (4.0 s in all) the full speed comes back.
    for (int f = 0; f < 90; ++f) HurtFrame(w);
    EXPECT_FALSE(hero.IsInStunnedMode());
    const BUVector3 after = w.HeroVelocity();
    EXPECT_NEAR(std::sqrt(after.x * after.x + after.z * after.z), 7.0f, 0.2f);
}

}  // namespace
