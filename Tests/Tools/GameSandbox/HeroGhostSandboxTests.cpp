// The 3150 hero's ghosts: the main ability's and special attack's rules as tables, and in the
// logic sandbox the decoy, the combat ghost's strike and the hero's main ability with training
// dummies beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Base3150/Objects/Ghost3150Rules.h"
#include "GameAssets/GameLogic/Base3150/Objects/VK3150_CombatGhost.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(HeroGhostRules, SlowDownFloorsAndFlags) {
    struct Case {
        const char* name;
        float world, hero;
        float wantWorld, wantHero;
        uint32_t flags;
    };
    const Case cases[] = {
        {"slowed world", 0.3f, 1.0f, 0.3f, 1.0f, 0x0A},
        {"world at 1.0", 1.0f, 1.0f, 1.0f, 1.0f, 0x02},
        {"world above 1.0", 2.0f, 0.5f, 2.0f, 0.5f, 0x02},
        {"zero floored", 0.0f, 0.0f, 0.0001f, 0.0001f, 0x0A},
        {"not a number floored", kNaN, -1.0f, 0.0001f, 0.0001f, 0x0A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ghost3150::SlowDown s = ghost3150::MainAbilitySlowDown(c.world, c.hero);
        EXPECT_FLOAT_EQ(s.fWorldScale, c.wantWorld);
        EXPECT_FLOAT_EQ(s.fHeroScale, c.wantHero);
        EXPECT_EQ(s.uiFlags, c.flags);
    }
}

TEST(HeroGhostRules, DecoyChoiceByRewardAndCrawl) {
    struct Case {
        bool crawling, owned, copy, reattach;
    };
    const Case cases[] = {
        {false, false, true, true},   // 37 locked: the copy, back under the hero
        {true, false, true, true},    // crawling and locked
        {true, true, true, false},    // crawling: the copy, not re-attached
        {false, true, false, false},  // 37 owned, standing: the spawner's decoy
    };
    for (const Case& c : cases) {
        const ghost3150::DecoyChoice d = ghost3150::ChooseDecoy(c.crawling, c.owned);
        EXPECT_EQ(d.bUseCopy, c.copy) << c.crawling << c.owned;
        EXPECT_EQ(d.bReattach, c.reattach) << c.crawling << c.owned;
    }
}

TEST(HeroGhostRules, EvadeOnlyOnTheGroundOutsideFinishers) {
    struct Case {
        const char* name;
        uint32_t flags, node, hitFlags;
        bool evade;
    };
    const Case cases[] = {
        {"ground", kPlayerStateFlag_OnGround, 0, 0, true},
        {"air", kPlayerStateFlag_InAir, 0, 0, false},
        {"jumping", kPlayerStateFlag_OnGround | kPlayerStateFlag_Jumping, 0, 0, false},
        {"node 117", kPlayerStateFlag_OnGround, 117, 0, false},
        {"finisher bit", kPlayerStateFlag_OnGround, 12, 0x400, false},
        {"other bits", kPlayerStateFlag_OnGround, 12, 0x3FF, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ghost3150::EvadesOnSwitchOn(c.flags, c.node, c.hitFlags), c.evade) << c.name;
}

TEST(HeroGhostRules, EnergyRatioNeverDividesByZero) {
    EXPECT_EQ(ghost3150::EnergyRatio(500, 0), 0.0f);  // no maximum
    EXPECT_EQ(ghost3150::EnergyRatio(0, 1000), 0.0f);
    EXPECT_EQ(ghost3150::EnergyRatio(1000, 1000), 1.0f);
    EXPECT_FLOAT_EQ(ghost3150::EnergyRatio(650, 1000), 0.65f);
    EXPECT_GE(ghost3150::EnergyRatio(650, 1000), ghost3150::skfPercentTimeBeforeEndMatAnim);
    EXPECT_LT(ghost3150::EnergyRatio(649, 1000), ghost3150::skfPercentTimeBeforeEndMatAnim);
}

TEST(HeroGhostRules, GhostCountAndWait) {
    const uint32_t nodes[][2] = {{81, 1}, {78, 1}, {79, 2}, {80, 3}, {90, 3}, {40, 1}};
    for (const auto& n : nodes) EXPECT_EQ(ghost3150::GhostCount(n[0]), n[1]) << n[0];
    EXPECT_FLOAT_EQ(ghost3150::GhostStrikeWaitTime(0.4f, true), 1.35f);
    EXPECT_FLOAT_EQ(ghost3150::GhostStrikeWaitTime(0.4f, false), 0.7f);
}

TEST(HeroGhostRules, DashEndsPastTheTarget) {
    const BXVector3 end = ghost3150::DashEndPastTarget(BXVector3(0, 0, 0), BXVector3(0, 0, 9));
    EXPECT_NEAR(end.z, 10.5f, 1e-5f);
    const BXVector3 diag = ghost3150::DashEndPastTarget(BXVector3(1, 0, 1), BXVector3(4, 0, 5));
    EXPECT_NEAR(diag.x, 4.0f + 0.9f, 1e-5f);
    EXPECT_NEAR(diag.z, 5.0f + 1.2f, 1e-5f);
    // A target on the start has no direction: the dash ends on it.
    const BXVector3 same = ghost3150::DashEndPastTarget(BXVector3(2, 0, 2), BXVector3(2, 0, 2));
    EXPECT_FLOAT_EQ(same.x, 2.0f);
    EXPECT_FLOAT_EQ(ghost3150::DashProgress(0.2f, 0.4f), 0.5f);
    EXPECT_FLOAT_EQ(ghost3150::DashProgress(1.0f, 0.4f), 1.0f);
    EXPECT_FLOAT_EQ(ghost3150::DashProgress(0.1f, 0.0f), 1.0f);  // no duration: done
}

TEST(HeroGhostRules, TeleportMirrorsThroughTheTarget) {
    // Hero at the origin, target 3 m ahead and 1 m higher: the far side at the hero's height,
    // facing back at the target.
    const ghost3150::Teleport t = ghost3150::MirrorThroughTarget(BXVector3(0, 1, 3), BXVector3(0, 0, 0), BXVector3(0, 0, 0));
    EXPECT_NEAR(t.vPos.x, 0.0f, 1e-5f);
    EXPECT_NEAR(t.vPos.y, 0.0f, 1e-5f);
    EXPECT_NEAR(t.vPos.z, 6.0f, 1e-5f);
    EXPECT_NEAR(t.vFacing.z, -1.0f, 1e-5f);
    // The controlled player on the target: no direction, facing (0, 0, 1).
    const ghost3150::Teleport on = ghost3150::MirrorThroughTarget(BXVector3(2, 0, 2), BXVector3(0, 0, 0), BXVector3(2, 0, 2));
    EXPECT_FLOAT_EQ(on.vFacing.z, 1.0f);
    EXPECT_TRUE(std::isfinite(on.vPos.x));
}

TEST(HeroGhostRules, SpecialHitForceKeepsTheMovesOwn) {
    EXPECT_FLOAT_EQ(ghost3150::SpecialHitForce(false, 7.0f, 2.0f), 2.0f);  // no teleport: no distance
    EXPECT_FLOAT_EQ(ghost3150::SpecialHitForce(true, 0.0f, 2.0f), 2.0f);   // f = 0: no division
    EXPECT_FLOAT_EQ(ghost3150::SpecialHitForce(true, kNaN, 2.0f), 2.0f);
    EXPECT_FLOAT_EQ(ghost3150::SpecialHitForce(true, 4.0f, 2.0f), 4.0f);
}

TEST(HeroGhostRules, DamageScalingStaysInRange) {
    struct Case {
        float factor;
        int32_t amount, want;
    };
    const Case cases[] = {
        {1.0f, 3, 3},   {1.5f, 3, 4},   {-2.0f, 10, 0}, {kNaN, 10, 0},
        {std::numeric_limits<float>::infinity(), 10, 0}, {1.0e30f, 10, std::numeric_limits<int32_t>::max()},
        {1.0f, -5, -5},  // factor 1.0 passes the hit unchanged
        {2.0f, -5, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ghost3150::ScaleDamage(c.factor, c.amount), c.want) << c.factor << " x " << c.amount;
}

TEST(HeroGhostRules, IterativeTablesOutsideTheirRange) {
    EXPECT_EQ(ghost3150::IterativeCombatNode(0), 0u);
    EXPECT_EQ(ghost3150::IterativeCombatNode(1), 17u);
    EXPECT_EQ(ghost3150::IterativeCombatNode(3), 19u);
    EXPECT_EQ(ghost3150::IterativeCombatNode(4), 0u);
    EXPECT_EQ(ghost3150::IterativeRequiredReward(0), 19u);
    EXPECT_EQ(ghost3150::IterativeRequiredReward(3), 0u);
    EXPECT_TRUE(ghost3150::IsIterativeCollision(2, 0x0C4F523Bu));
    EXPECT_FALSE(ghost3150::IsIterativeCollision(1, 0x0C4F523Bu));
    EXPECT_FALSE(ghost3150::IsIterativeCollision(0, ghost3150::skuiCols[0]));
}

TEST(HeroGhostRules, DecoyPoseAndPayloads) {
    EXPECT_EQ(ghost3150::DecoyPoseState(kPlayerStateFlag_FreeFall | kPlayerStateFlag_InAir), -1);
    EXPECT_EQ(ghost3150::DecoyPoseState(kPlayerStateFlag_Jumping), 2);
    EXPECT_EQ(ghost3150::DecoyPoseState(kPlayerStateFlag_Crawling), 1);
    EXPECT_EQ(ghost3150::DecoyPoseState(kPlayerStateFlag_OnGround), 0);
    const uint8_t strike[8] = {1, 0, 0, 0, 0x34, 0x12, 0, 0};
    uint8_t flag = 0;
    uint32_t target = 0;
    EXPECT_FALSE(ghost3150::ReadGhostStrike(strike, 7, &flag, &target));  // short payload refused
    ASSERT_TRUE(ghost3150::ReadGhostStrike(strike, 8, &flag, &target));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(target, 0x1234u);
    // A self-relative offset outside its block skips the record.
    uint8_t block[32] = {};
    const uint16_t inside = 4, outside = 30;
    std::memcpy(block + 8, &inside, 2);
    std::memcpy(block + 12, &outside, 2);
    EXPECT_EQ(ghost3150::SelfRelative(block, sizeof block, 8, 20), 12);
    EXPECT_EQ(ghost3150::SelfRelative(block, sizeof block, 12, 20), -1);
    EXPECT_EQ(ghost3150::SelfRelative(block, sizeof block, 31, 4), -1);
}

TEST(HeroGhostRules, CombatGhostFlagWord) {
    using G = VK3150_CombatGhost;
    struct Case {
        uint32_t state;
        float d;
        uint32_t word;
    };
    const Case cases[] = {
        {G::kState_Attack, 0, 0},
        {0xFFFF, 0, 0},
        {G::kState_Inactive, 5, kPlayerStateFlag_OnGround},
        {G::kState_Idle, 0, kPlayerStateFlag_OnGround},
        {G::kState_Fall, 0, 0x1004},
        {G::kState_SpecialAttack, 0.1f, kPlayerStateFlag_OnGround},
        {G::kState_Combo, 0.5f, kPlayerStateFlag_NearGround},
        {G::kState_ComboOutro, 2.0f, kPlayerStateFlag_InAir},
    };
    for (const Case& c : cases) EXPECT_EQ(G::StateFlags(c.state, c.d, 0.25f, 1.0f), c.word) << c.state;
}

}  // namespace
