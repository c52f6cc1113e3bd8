// The reward counts the ability managers read: the unlocked and total upgrades of each reward
// category (13) and whether the time-paradox flux reward (65) is unlocked. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/WebOfChallenge/ChallengeManager.h"

struct AbilityRewardTypeStatus {
    uint32_t uiUnlocked = 0;
    uint32_t uiTotal = 0;
};

namespace abilityrewards {

constexpr uint32_t kCategoryCount = 13;
constexpr uint32_t kFluxReward = 65;

// One record per reward category: unlocked count, total count.
inline AbilityRewardTypeStatus gaRewardTypesStatus[kCategoryCount];

// The unlocked count of a category; 0 beyond the table.
inline uint32_t UnlockedCount(uint32_t category) {
    return category < kCategoryCount ? gaRewardTypesStatus[category].uiUnlocked : 0u;
}

// Reward 65's state bits read 1.
inline bool IsFluxUnlocked() { return ChallengeManager::IsRewardUnlocked(kFluxReward); }

}  // namespace abilityrewards
