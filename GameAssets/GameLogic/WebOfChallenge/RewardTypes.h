// The reward system as the gameplay managers read it: one status record per reward category
// (how many of its upgrades are unlocked, how many it has) and the unlocked test of a reward's
// flags. Categories: 0 and 3 the maximum health and the health regeneration in universe 1, 4 both
// of them in universe 0, 1 the shield, 5 and 6 the special ability of universes 1 and 0.
// Main thread.
#pragma once

#include <cstdint>

struct RewardTypeStatus {
    uint32_t uiUnlocked = 0;
    uint32_t uiTotal = 0;
};
static_assert(sizeof(RewardTypeStatus) == 8, "a reward category's status is 8 bytes");

namespace rewards {

constexpr uint32_t kRewardTypeCount = 13;
constexpr uint32_t kCategory_HealthUniverse1 = 0;
constexpr uint32_t kCategory_Shield = 1;
constexpr uint32_t kCategory_RegenUniverse1 = 3;
constexpr uint32_t kCategory_HealthUniverse0 = 4;
constexpr uint32_t kCategory_SpecialUniverse1 = 5;
constexpr uint32_t kCategory_SpecialUniverse0 = 6;
// The reward that unlocks the time paradox flux.
constexpr uint32_t kReward_TimeParadoxFlux = 65;

// The status of a category ({0, 0} beyond the table).
RewardTypeStatus TypeStatus(uint32_t category);
// Sets a category's status (ignored beyond the table).
void SetTypeStatus(uint32_t category, uint32_t unlocked, uint32_t total);
// unlocked / total of a category, at most 1; 0 when the total is 0.
float UnlockedRatio(uint32_t category);
// The reward's flags read "unlocked" (flags & 3 = 1); false beyond the table.
bool IsRewardFlagUnlocked(uint32_t reward);

}  // namespace rewards
