// The reward categories' status and the rewards' owned test, read from the challenge manager.
#include "GameAssets/GameLogic/WebOfChallenge/RewardTypes.h"

#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"

namespace rewards {

RewardTypeStatus TypeStatus(uint32_t category) {
    return category < kRewardTypeCount ? ChallengeManager::smRewardTypesStatus[category] : RewardTypeStatus{};
}

void SetTypeStatus(uint32_t category, uint32_t unlocked, uint32_t total) {
    if (category >= kRewardTypeCount) return;
    ChallengeManager::smRewardTypesStatus[category] = RewardTypeStatus{unlocked, total};
}

float UnlockedRatio(uint32_t category) {
    const RewardTypeStatus s = TypeStatus(category);
    // The zero total is caught before the division, which also gives 0 for a category beyond the
    // table, since TypeStatus returns {0, 0} there.
    if (s.uiTotal == 0) return 0.0f;
    const float r = float(s.uiUnlocked) / float(s.uiTotal);
    // More unlocked than the total still reads as full: 5 of 4 gives 1.25 and returns 1.
    return r > 1.0f ? 1.0f : r;
}

bool IsRewardFlagUnlocked(uint32_t reward) {
    // The range test comes first, so a bad index never reaches the table. Flags of 5 pass (5 & 3 =
    // 1), flags of 3 do not.
    return reward < ChallengeManager::kRewardCount && (ChallengeManager::smRewardDesc[reward].ucFlags & 3u) == 1u;
}

}  // namespace rewards
