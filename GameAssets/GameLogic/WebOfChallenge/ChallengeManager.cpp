// The challenge manager's record services.
#include "GameAssets/GameLogic/WebOfChallenge/ChallengeManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPILogic.h"
#include "Platform/Os/Log.h"

GameObjHandle ChallengeManager::shChallengeManagerHandle = kInvalidGameObjHandle;
GameObjHandle ChallengeManager::smhCurrentChallenge = kInvalidGameObjHandle;
uint32_t ChallengeManager::smuiChallengeCount = ChallengeManager::kChallengeCount;
ChallengeManager::ChallengeRewardDesc ChallengeManager::smChallengeRewardDesc[kChallengeRewardCount] = {};
ChallengeManager::RewardDesc ChallengeManager::smRewardDesc[kRewardCount] = {};
uint8_t ChallengeManager::smaucChallengeStates[kChallengeCount] = {};
uint32_t ChallengeManager::smauiChallengeValues[kChallengeCount] = {};
uint8_t ChallengeManager::smaucRewardStates[kRewardStateCount] = {};
uint8_t ChallengeManager::smauiRewardValues[kRewardStateCount] = {};

namespace {

// Costume rewards unlocked from the start, in the order they are given.
constexpr uint32_t kStartCostumes[] = {1, 0, 2, 3};

}  // namespace

uint32_t ChallengeManager::RewardState(uint32_t reward) {
    return reward < kRewardCount ? (smRewardDesc[reward].uiState & 3u) : 0u;
}

uint32_t ChallengeManager::CompletedCount() {
    uint32_t count = 0;
    for (uint8_t state : smaucChallengeStates) count += state >= 3 && state <= 5 ? 1 : 0;
    return count;
}

bool ChallengeManager::AnyUnlocked() {
    for (uint8_t state : smaucChallengeStates) {
        if (state >= 2 && state <= 5) return true;
    }
    return false;
}

void ChallengeManager::GetDataToSave(ChallengeManagerSaveData& out) {
    out = ChallengeManagerSaveData{};
    for (uint32_t i = 0; i < kChallengeCount; ++i) {
        out.aChallenges[i].ucState = smaucChallengeStates[i];
        const uint32_t v = smauiChallengeValues[i] & 0xFFFFFFu;
        out.aChallenges[i].aucValue[0] = uint8_t(v);
        out.aChallenges[i].aucValue[1] = uint8_t(v >> 8);
        out.aChallenges[i].aucValue[2] = uint8_t(v >> 16);
    }
    std::memcpy(out.aucRewardStates, smaucRewardStates, sizeof out.aucRewardStates);
    for (uint32_t i = 0; i < kRewardCount; ++i) out.aucRewardFlags[i] = smRewardDesc[i].ucFlags;
}

void ChallengeManager::ResetData() {
    for (uint32_t i = 0; i < kChallengeCount; ++i) {
        smaucChallengeStates[i] = 1;
        smauiChallengeValues[i] = kNoValue;
    }
    for (uint8_t& state : smaucRewardStates) state = 1;
    for (RewardDesc& reward : smRewardDesc) {
        reward.uiState = (reward.uiState & ~3u) | 1u;
        reward.ucFlags = uint8_t(reward.ucFlags & ~2u);
        if (reward.ucCounting || (reward.ucFlags & 0x18)) reward.ucFlags = uint8_t(reward.ucFlags & ~1u);
    }
    if (shChallengeManagerHandle != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(shChallengeManagerHandle, nullptr, kMsg_ResetChallengeMap, nullptr);
    }
    for (uint32_t costume : kStartCostumes) UnlockChallengeReward(costume, 0);
}

void ChallengeManager::SetLoadedData(const ChallengeManagerSaveData& in, bool checkpointOnly) {
    for (RewardDesc& reward : smRewardDesc) reward.ucFlags = uint8_t(reward.ucFlags & ~2u);
    if (checkpointOnly) return;
    ResetData();
    for (uint32_t i = 0; i < kChallengeCount; ++i) {
        // States beyond the known ones (damaged data) are left at their reset value.
        if (in.aChallenges[i].ucState <= 5) smaucChallengeStates[i] = in.aChallenges[i].ucState;
        smauiChallengeValues[i] = uint32_t(in.aChallenges[i].aucValue[0]) | uint32_t(in.aChallenges[i].aucValue[1]) << 8 |
                                  uint32_t(in.aChallenges[i].aucValue[2]) << 16;
    }
    std::memcpy(smaucRewardStates, in.aucRewardStates, sizeof smaucRewardStates);
    for (uint32_t i = 0; i < kRewardCount; ++i) smRewardDesc[i].ucFlags = in.aucRewardFlags[i];
}

uint32_t ChallengeManager::smauiCostumeRewards[kCostumeSlots] = {kNoReward, kNoReward, kNoReward, kNoReward,
                                                                   kNoReward, kNoReward, kNoReward, kNoReward};

bool ChallengeManager::UnlockChallengeReward(uint32_t costume, uint8_t value) {
    if (costume >= kCostumeSlots) return false;
    const uint32_t reward = smauiCostumeRewards[costume];
    if (reward >= kRewardStateCount) return false;
    smaucRewardStates[reward] = 2;
    smauiRewardValues[reward] = value;
    return true;
}
