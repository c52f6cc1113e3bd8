// The challenge manager's record services.
#include "GameAssets/GameLogic/WebOfChallenge/ChallengeManager.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "Platform/Os/Log.h"

// Keeps the progress of the challenges and rewards in static arrays, so it can be reset, saved and
// loaded without a manager object. At program start two functions are entered in the save data's
// participants, which then pull the arrays into a record or push a record back. A full load resets
// everything first and then lays the record over it. Costume rewards are found through a map
// resource, with a static table as the fallback, and a change is also posted to the manager object
// when its handle is valid.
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
    // An index beyond the table reads as state 0, which IsRewardUnlocked treats as locked. The
    // upper bits of the word are masked off: a word of 0x0D reads as state 1.
    return reward < kRewardCount ? (smRewardDesc[reward].uiState & 3u) : 0u;
}

uint32_t ChallengeManager::CompletedCount() {
    uint32_t count = 0;
    // States 3 to 5 count as completed. State 2 is unlocked but not yet completed, and 1 is what
    // ResetData leaves, so neither counts: states {1, 2, 3, 5} give 2.
    for (uint8_t state : smaucChallengeStates) count += state >= 3 && state <= 5 ? 1 : 0;
    return count;
}

bool ChallengeManager::AnyUnlocked() {
    for (uint8_t state : smaucChallengeStates) {
        // The range starts one lower than in CompletedCount, so a challenge that is open but not
        // completed is enough.
        if (state >= 2 && state <= 5) return true;
    }
    return false;
}

void ChallengeManager::GetDataToSave(ChallengeManagerSaveData& out) {
    // Clearing the record first gives any field not written below a defined value.
    out = ChallengeManagerSaveData{};
    for (uint32_t i = 0; i < kChallengeCount; ++i) {
        out.auiState[i] = smaucChallengeStates[i];
        // Only the low 24 bits are kept. kNoValue is 0xFFFFFF, so the "no value" mark passes
        // through the mask unchanged.
        out.auiValue[i] = smauiChallengeValues[i] & 0xFFFFFFu;
    }
    std::copy(std::begin(smaucRewardStates), std::end(smaucRewardStates), out.auiRewardState);
    for (uint32_t i = 0; i < kRewardCount; ++i) out.auiRewardFlags[i] = smRewardDesc[i].ucFlags;
}

// Puts challenges and rewards back to their starting state. SetLoadedData also runs it, so
// whatever it sets must be safe to overwrite with a loaded record.
void ChallengeManager::ResetData() {
    for (uint32_t i = 0; i < kChallengeCount; ++i) {
        smaucChallengeStates[i] = 1;
        smauiChallengeValues[i] = kNoValue;
    }
    for (uint8_t& state : smaucRewardStates) state = 1;
    for (RewardDesc& reward : smRewardDesc) {
        // Only the two state bits are replaced; the rest of the word survives the reset.
        reward.uiState = (reward.uiState & ~3u) | 1u;
        reward.ucFlags = uint8_t(reward.ucFlags & ~2u);
        // Bit 1 is cleared for every reward, but bit 0 only for counting rewards or those with one
        // of the 0x18 bits. Flags 0x0B become 0x09 and then 0x08, while 0x03 on a reward that does
        // not count stops at 0x01.
        if (reward.ucCounting || (reward.ucFlags & 0x18)) reward.ucFlags = uint8_t(reward.ucFlags & ~1u);
    }
    if (shChallengeManagerHandle != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(shChallengeManagerHandle, nullptr, kMsg_ResetChallengeMap, nullptr);
    }
    // This has to come after the loop that sets every reward state to 1, which would otherwise
    // undo the unlocking.
    for (uint32_t costume : kStartCostumes) UnlockChallengeReward(costume, 0);
}

void ChallengeManager::SetLoadedData(const ChallengeManagerSaveData& in, bool checkpointOnly) {
    // A checkpoint load changes nothing but this flag bit; the live challenge and reward states
    // stay as they are.
    for (RewardDesc& reward : smRewardDesc) reward.ucFlags = uint8_t(reward.ucFlags & ~2u);
    if (checkpointOnly) return;
    // The reset comes before the copying, so a challenge whose saved state is rejected below holds
    // 1 rather than a leftover of the previous game. The start costumes it unlocks are then
    // overwritten by the record's reward states.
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
    // Runs during static initialisation, so smParticipants has to be constant-initialised: a
    // dynamic initialiser in its own source file could run later and wipe the two pointers.
    ChallengeManager::JoinSaveData();
    return true;
}();

}  // namespace

uint32_t ChallengeManager::smauiCostumeRewards[kCostumeSlots] = {kNoReward, kNoReward, kNoReward, kNoReward,
                                                                   kNoReward, kNoReward, kNoReward, kNoReward};

namespace {

// One element of the costume reward map: the element's stride word and header, the costume at
// byte 12 and its challenge reward at byte 16.
struct CostumeRewardElement {
    uint32_t auiHeader[3];
    uint32_t uiCostume;
    uint32_t uiReward;
};
constexpr uint32_t kCostumeRewardMapCRC = 0xD90DF18Au;
constexpr uint32_t kCostumeRewardMapType = 21;
constexpr uint32_t kCostumeRewardListOffset = 12;
constexpr uint32_t kCostumeNotMapped = 174;

// The costume's reward in the level data's map: kCostumeNotMapped when the map has no element
// for it, kNoReward when there is no map.
uint32_t CostumeRewardFromMap(uint32_t costume) {
    if (gpAPIResource == nullptr) return ChallengeManager::kNoReward;
    const ResourceHandle map = gpAPIResource->FindResourceFromCRC(kCostumeRewardMapType, kCostumeRewardMapCRC);
    if (map == 0xFFFFFFFFu) return ChallengeManager::kNoReward;
    GLParamBlock* pb = gpAPIResource->GetParamBlock(map);
    // The block must hold the 12 bytes before the list and at least the list's first word, 16
    // bytes in all, before the list may be looked at.
    if (pb == nullptr || pb->GetData() == nullptr || pb->GetSize() < kCostumeRewardListOffset + 4)
        return ChallengeManager::kNoReward;
    const uint8_t* begin = static_cast<const uint8_t*>(pb->GetData());
    const uint8_t* end = begin + pb->GetSize();
    const auto* list = reinterpret_cast<const GLArgBlockArray<CostumeRewardElement>*>(begin + kCostumeRewardListOffset);
    // The list comes from resource data, so its extent is checked against the block before any
    // element is read.
    if (!list->IsInside(begin, end)) return ChallengeManager::kNoReward;
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        CostumeRewardElement e;
        // The first element for the costume wins; later duplicates are not reached.
        if (list->GetElement(i, e) && e.uiCostume == costume) return e.uiReward;
    }
    return kCostumeNotMapped;
}

}  // namespace

bool ChallengeManager::UnlockChallengeReward(uint32_t costume, uint8_t value) {
    uint32_t reward = CostumeRewardFromMap(costume);
    // The table is consulted only when no usable map was found. A map that merely lacks the
    // costume returns kCostumeNotMapped, which differs from kNoReward and so skips the table.
    if (reward == kNoReward && costume < kCostumeSlots) reward = smauiCostumeRewards[costume];
    // Also catches kNoReward, the largest 32-bit value, so a costume with no known reward changes
    // nothing.
    if (reward >= kRewardStateCount) return false;
    smaucRewardStates[reward] = 2;
    smauiRewardValues[reward] = value;
    // The manager object, when there is one, applies the change through its own message.
    if (shChallengeManagerHandle != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // Message layout: the reward in bytes 0 to 3, the state in bytes 4 to 7, the value in byte
        // 8, and three zero bytes of padding.
        uint8_t payload[12] = {};
        const uint32_t state = 2;
        std::memcpy(payload, &reward, 4);
        std::memcpy(payload + 4, &state, 4);
        payload[8] = value;
        gpAPILogic->PostMessage(shChallengeManagerHandle, nullptr, GameMessages::kMsg_SetChallengeRewardState, payload,
                                sizeof payload, EngineStates_e(0xFFFFFFFFu));
    }
    return true;
}
