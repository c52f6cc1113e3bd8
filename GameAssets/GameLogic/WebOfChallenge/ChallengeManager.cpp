// The challenge manager's record services.
#include "GameAssets/GameLogic/WebOfChallenge/ChallengeManager.h"

#include <algorithm>
#include <iterator>

#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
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
        out.auiState[i] = smaucChallengeStates[i];
        out.auiValue[i] = smauiChallengeValues[i] & 0xFFFFFFu;
    }
    std::copy(std::begin(smaucRewardStates), std::end(smaucRewardStates), out.auiRewardState);
    for (uint32_t i = 0; i < kRewardCount; ++i) out.auiRewardFlags[i] = smRewardDesc[i].ucFlags;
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
        if (in.auiState[i] <= savelayout::kChallengeStateLimit) smaucChallengeStates[i] = in.auiState[i];
        smauiChallengeValues[i] = in.auiValue[i] & 0xFFFFFFu;
    }
    std::copy(std::begin(in.auiRewardState), std::end(in.auiRewardState), smaucRewardStates);
    for (uint32_t i = 0; i < kRewardCount; ++i) smRewardDesc[i].ucFlags = in.auiRewardFlags[i];
}

void ChallengeManager::JoinSaveData() {
    SaveDataManager::smParticipants.pfnChallengeGet = &ChallengeManager::GetDataToSave;
    SaveDataManager::smParticipants.pfnChallengeSet = &ChallengeManager::SetLoadedData;
}

namespace {

// The challenge states live in statics from program start, which is when they join the save copies.
const bool sChallengesJoinedSaveData = [] {
    ChallengeManager::JoinSaveData();
    return true;
}();

}  // namespace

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
