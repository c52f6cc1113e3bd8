// The 3150 hero's ghosts (area HeroGhost, a straight way north facing +Z). GhostPad (z 1..2)
// hands the hero reward 36 (its main ability) and fills the special-ability manager's main bar.
// Training dummies E1 (0, 9), E2 (-3, 11), E3 (3, 11) of class 1 and the heavy E4 (0, 20) of
// class 17, each of health 100. The decoy (VK3150Ghost) and the combat ghost
// (VK3150_CombatGhost) templates lie under the start on the hero's model; the hero copies them
// when it is activated. GhostPad also arms StrikeKeyA: the d-pad's horizontal axis then starts
// the three-ghost strike (node 80); the key stays disarmed in every other demo. DashPad (z 6..6.5)
// disarms it and arms StrikeKeyB: the same button then starts the hero's dash through its
// target (node 40).
#pragma once

#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {
struct ColMapData;
}

namespace heroghostarea {

// From the area's start: metres ahead (z) and east (x).
constexpr float kGhostPadZ0 = 1.0f, kGhostPadZ1 = 2.0f;
constexpr const char* kStrikeKeyA = "StrikeKeyA";
constexpr float kDashPadZ0 = 6.0f, kDashPadZ1 = 6.5f;
constexpr const char* kStrikeKeyB = "StrikeKeyB";
// The d-pad's horizontal axis (hardware index).
constexpr uint32_t kStrikeButtonIndex = 8;
struct Dummy {
    const char* name;
    float east, ahead;
    uint32_t enemyClass;
};
constexpr Dummy kDummies[4] = {{"E1", 0.0f, 9.0f, 1}, {"E2", -3.0f, 11.0f, 1}, {"E3", 3.0f, 11.0f, 1}, {"E4", 0.0f, 20.0f, 17}};
constexpr uint32_t kDummyHealth = 100;
// The main bar's fill (the manager's maximum: 10 s of the main ability).
constexpr uint32_t kMainBarFill = 10000;
// The main ability's reward.
constexpr uint32_t kMainAbilityReward = 36;

void AddHeroGhostGround(tools::ColMapData& map);
void AddHeroGhostObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The hero block's ghost figures (time scales and dash duration).
void AddHeroGhostTuning(std::vector<std::pair<uint32_t, float>>& floats);

}  // namespace heroghostarea
