// The hero's special moves: the charged attack's charge (levels every 0.8 s while held and
// unlocked, up to 3; level 0 still reaches 1 released; the blow released once).
#include <gtest/gtest.h>

#include <vector>

#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKCombatFlow.h"

namespace {

using combatflow::ChargeEvent;
using combatflow::ChargeState;

// Runs `frames` frames of 1/30 s; the frames (1-based) at which the level rose, and the release.
struct ChargeRun {
    std::vector<uint32_t> levelUps;
    uint32_t release = 0;
};
ChargeRun RunCharge(ChargeState& s, uint32_t frames, uint32_t heldFrames, bool unlocked) {
    ChargeRun r;
    for (uint32_t f = 1; f <= frames; ++f) {
        const ChargeEvent e = combatflow::UpdateCharge(s, 1.0f / 30.0f, f <= heldFrames, unlocked);
        if (e == ChargeEvent::kLevelUp) r.levelUps.push_back(f);
        if (e == ChargeEvent::kRelease) {
            EXPECT_EQ(r.release, 0u) << "released twice";
            r.release = f;
        }
    }
    return r;
}

TEST(HeroCharge, HeldTheLevelRisesEveryStepToThreeThenReleases) {
    ChargeState s;
    // Held 2.6 s (78 frames): levels at 0.8, 1.6 and 2.4 s, none after; the blow on release.
    const ChargeRun r = RunCharge(s, 120, 78, true);
    ASSERT_EQ(r.levelUps.size(), 3u);
    EXPECT_NEAR(r.levelUps[0], 25u, 1u);
    EXPECT_NEAR(r.levelUps[1], 49u, 2u);
    EXPECT_NEAR(r.levelUps[2], 73u, 2u);
    EXPECT_EQ(s.uiLevel, 3u);
    EXPECT_EQ(r.release, 79u);
}

TEST(HeroCharge, ReleasedAtLevelZeroStillReachesOneAndALockedRewardStopsTheRise) {
    struct Case {
        const char* name;
        uint32_t held;
        bool unlocked;
        uint32_t level;
        size_t levelUps;
    } cases[] = {
        {"never held", 0, true, 1, 1},
        {"held, reward locked", 60, false, 1, 1},  // the rise waits; released, 0 becomes 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChargeState s;
        const ChargeRun r = RunCharge(s, 150, c.held, c.unlocked);
        EXPECT_EQ(s.uiLevel, c.level);
        EXPECT_EQ(r.levelUps.size(), c.levelUps);
        EXPECT_GT(r.release, 0u);
    }
    // The delay holds the blow back.
    ChargeState s;
    s.uiLevel = 2;
    s.bCharging = false;
    s.fDelay = 0.5f;
    const ChargeRun r = RunCharge(s, 30, 0, true);
    EXPECT_NEAR(r.release, 15u, 1u);
}

TEST(HeroCharge, TheMnemonicsInputs) {
    struct Case {
        uint32_t mnemonic, input;
    } cases[] = {{0, 0}, {1, 42}, {2, 44}, {3, 43}, {4, 56}, {9, 47}, {10, 0}, {0xFFFFFFFFu, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mnemonic);
        EXPECT_EQ(combatflow::ChargeMnemonicInput(c.mnemonic), c.input);
    }
}

}  // namespace
