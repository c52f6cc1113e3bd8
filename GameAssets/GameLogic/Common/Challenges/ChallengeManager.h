// The challenge mode's keeper: the catalogue of the 70 challenges, 175 challenge rewards, 100
// reward packages and 76 shop rewards (filled from the data tables by Init), their progress
// (statuses and states that only rise, the unlocking that spreads along the node map's links,
// the payouts), the start of a challenge at its checkpoint, the trigger actions, and the
// challenge block of the save data. Tables and state are statics read by the screens and the
// save code; the object receives the messages and actions. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"
#include "GameAssets/GameLogic/WebOfChallenge/RewardTypes.h"

using StringHandle = uint32_t;
using HUDWndHandle = uint32_t;

namespace Enums {
enum ChallengeState_e : uint32_t { kLocked = 1, kOpen = 2, kMedal1 = 3, kMedal2 = 4, kMedal3 = 5 };
// Keys of the tables, all u32 (the functions take them as uint32_t).
using ChallengeIndex_e = uint32_t;          // 0..69
using ChallengeType_e = uint32_t;           // 0, 3, 6 timed; 1, 4 fewest hits; 2 combo; 5 collectibles
using ChallengeRewardPackageID_e = uint32_t;  // 0..99
using ChallengeRewardType_e = uint32_t;     // a package's type, 0..5 (5 the default)
using ChallengeMedal_e = uint32_t;          // 0 none, 1..3
using ChallengeRewardID_e = uint32_t;       // 0..174, 174 none
using ChallengeRewardState_e = uint32_t;    // 0 described, 1 locked, 2 unlocked
using RewardID_e = uint32_t;                // 0..75, 0 none
using RewardPreset_e = uint32_t;
using UnLockCostumes_e = uint32_t;          // CostumeRewardMap's keys
using UnLockConceptArt_e = uint32_t;        // ConceptArtRewardMap's index
using UnLockActionsFigures_e = uint32_t;    // ActionFigureRewardMap's index
using MovieID_e = uint32_t;                 // MovieRewardMap's index
using UnLockNewspaperPackage_e = uint32_t;  // NewspaperPackageMap's index
}  // namespace Enums

// A copy of one challenge (GetChallengeInfo).
struct ChallengeInfo {
    Enums::ChallengeIndex_e uiIndex = 0;
    Enums::ChallengeType_e uiType = 0;
    uint32_t auiLimits[3] = {};  // medals 1, 2, 3
    uint32_t uiBest = 0xFFFFFFu;
    uint32_t uiTarget = 0;
    StringHandle hTitle = 0xFFFFFFFFu;
    StringHandle hFourth = 0xFFFFFFFFu;
    StringHandle hSubtitle = 0xFFFFFFFFu;
};

// One link of a node map answer (kMsg_GetNodeNeighbors carries eight).
struct ChallengeConnection {
    uint32_t uiIndex = 255;
    uint8_t ucFlags = 0;  // bit 0: a challenge node; bit 1: of kind 2
};

// One record of the challenge description table (words 0 to 17).
struct ChallengeDescArgs {
    uint32_t auiWords[18] = {};
};

class ChallengeManager : public BaseLogic {
public:
    static constexpr uint32_t kChallengeCount = 70;
    static constexpr uint32_t kChallengeRewardCount = 175;
    static constexpr uint32_t kPackageCount = 100;
    static constexpr uint32_t kRewardCount = 76;
    static constexpr uint32_t kRewardTypeCount = rewards::kRewardTypeCount;
    static constexpr uint32_t kNoChallengeReward = 174;
    static constexpr uint32_t kNoValue = 0xFFFFFFu;
    static constexpr uint32_t kGroupId = 33;
    static constexpr uint32_t kGroupMask = 0x80002u;
    static constexpr uint32_t kEmptyTextCRC = 0xE9A474FAu;
    static constexpr uint32_t kRewardNameTextCRC = 0x0A94CCE8u;

    // Data resources (type 21).
    static constexpr uint32_t kChallengeDescTableCRC = 0x34D10F02u;
    static constexpr uint32_t kCostumeRewardMapCRC = 0xD90DF18Au;
    static constexpr uint32_t kConceptArtRewardMapCRC = 0x0B313402u;
    static constexpr uint32_t kActionFigureRewardMapCRC = 0x74B233CEu;
    static constexpr uint32_t kMovieRewardMapCRC = 0x3084EB4Au;
    static constexpr uint32_t kNewspaperRewardMapCRC = 0x804AE6FBu;
    static constexpr uint32_t kCollectibleRewardMapCRC = 0x1B1AFFB4u;
    static constexpr uint32_t kScriptRewardMapCRC = 0xD81A741Fu;
    static constexpr uint32_t kNewspaperPackageMapCRC = 0xAC86AE4Au;
    static constexpr uint32_t kVelkarEssenceTableCRC = 0xA9C6562Eu;

    // State-change flags.
    static constexpr uint8_t kFlag_Notify = 0x01;
    static constexpr uint8_t kFlag_Force = 0x02;
    static constexpr uint8_t kFlag_Mark = 0x08;
    static constexpr uint8_t kFlag_Silent = 0x10;

    // The rewards the hero's moves and the pause screens read.
    static constexpr uint32_t kChallengeMapReward = 65;
    static constexpr uint32_t kReward_WebSwing = 26;
    static constexpr uint32_t kReward_WallCrawl = 27;
    static constexpr uint32_t kReward_Jump = 28;
    static constexpr uint32_t kReward_DoubleJump = 29;
    static constexpr uint32_t kReward_WebShotUpgrade1 = 32;
    static constexpr uint32_t kReward_WebShotUpgrade2 = 33;
    static constexpr uint32_t kReward_WebClimbJump = 66;
    static constexpr uint32_t kReward_ZipLeap = 67;
    static constexpr uint32_t kReward_GetOffPerch = 68;
    static constexpr uint32_t kReward_WebGrab = 73;

    struct ChallengeDesc {
        uint8_t ucFlags = 0;  // 0x01, 0x04 new mark, 0x08 described, 0x10 tracked in its level
        uint32_t uiStatus = 1;
        uint32_t uiLevel = 0;
        StringHandle hTitle = 0, hSecond = 0, hSubtitle = 0, hFourth = 0, hProgression = 0, hSixth = 0, hSeventh = 0;
        uint8_t ucChangeTag = 0;
        uint32_t uiIndex = 0;
        uint32_t uiType = 0;
        uint32_t uiCheckpoint = 0xFFFFFFFFu;
        uint32_t uiBest = kNoValue;
        uint32_t auiLimits[3] = {};
        uint32_t uiTarget = 0;
        uint32_t uiGoldPackage = 0;
    };
    struct ChallengeRewardDesc {
        uint32_t uiState = 1;
        uint32_t uiType = 7;
        uint32_t uiPackage = 255;
        StringHandle hName = 0xFFFFFFFFu;
        uint8_t ucMark = 0;
    };
    struct ChallengeRewardPackageDesc {
        uint32_t uiState = 1;
        uint32_t uiType = 5;
        StringHandle ahTexts[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        int32_t iValue = -1;
        uint32_t uiCostumeKeys = 0;
        uint32_t uiEssences = 0;
        uint32_t uiGolden = 0;
        uint8_t ucMark = 0;
    };
    struct RewardDesc {
        StringHandle hName = 0xFFFFFFFFu;
        StringHandle hListLabel = 0xFFFFFFFFu;
        StringHandle hExtra = 0xFFFFFFFFu;
        char szName[32] = {};
        uint32_t uiDescription = 0xFFFFFFFFu;
        uint32_t uiType = 0;
        uint32_t uiPrerequisite = 0;
        uint32_t uiRequiredAct = 0;
        uint16_t uiPrice = 0;
        uint8_t ucFlags = 0;  // low two bits: 1 owned; 0x02 unavailable; 0x04, 0x08, 0x10 from the price code
        uint8_t ucTabKind = 0;
    };
    // One record of VelkarEssenceTable: a challenge status (or package type) and its payout.
    struct PayoutRow {
        uint32_t uiKey = 0;
        uint32_t uiEssences = 0;
        uint32_t uiGolden = 0;
    };
    // The parsed data tables, kept for the lookups after Init.
    struct Tables {
        std::vector<ChallengeDescArgs> challenges;
        std::vector<std::pair<uint32_t, uint32_t>> costumeMap;  // costume, challenge reward
        std::vector<uint32_t> conceptArtMap, actionFigureMap, movieMap, newspaperMap, collectibleMap, scriptMap,
            newspaperPackageMap;
        std::vector<PayoutRow> statusPayouts;   // by challenge status
        std::vector<PayoutRow> packagePayouts;  // by package type
    };
    // The manager's own block, parsed.
    struct RewardDescArgs {
        uint32_t uiName = 0xFFFFFFFFu, uiDescription = 0xFFFFFFFFu, uiType = 0, uiPriceCode = 0, uiReward = 0,
                 uiPrerequisite = 0, uiTabKind = 0, uiListLabel = 0xFFFFFFFFu, uiExtra = 0xFFFFFFFFu, uiRequiredAct = 0;
        char szName[32] = {};
    };
    struct ChallengeRewardDescArgs {
        uint32_t uiReward = 0, uiName = 0xFFFFFFFFu, uiType = 0;
    };
    struct RewardPresetArgs {
        uint32_t uiPreset = 0;
        std::vector<uint32_t> rewards;
    };
    struct ChallengeRewardPackageDescArgs {
        uint32_t uiPackage = 0, uiType = 0, auiTexts[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
                 uiCostumeKeys = 0, uiEssences = 0, uiGolden = 0;
        int32_t iValue = -1;
        std::vector<uint32_t> rewards;
    };
    struct OwnBlock {
        std::vector<RewardDescArgs> rewards;  // record 0 already dropped
        std::vector<ChallengeRewardDescArgs> challengeRewards;
        std::vector<RewardPresetArgs> presets;
        std::vector<ChallengeRewardPackageDescArgs> packages;
    };

    explicit ChallengeManager(void* paramData);
    ~ChallengeManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // ---- tables ----
    // Parsers of the data blocks (each starting with its size word); false when a count, stride
    // or offset runs past the block (the output then holds what was read before). Refused rows
    // of the own block (a reward id or type out of range) are dropped with one `challenge` line.
    static bool ParseChallengeDescTable(const uint8_t* block, size_t size, std::vector<ChallengeDescArgs>& out);
    static bool ParseOwnBlock(const uint8_t* block, size_t size, OwnBlock& out);
    static bool ParseRecordMap(const uint8_t* block, size_t size, std::vector<std::pair<uint32_t, uint32_t>>& out);
    static bool ParseValueMap(const uint8_t* block, size_t size, std::vector<uint32_t>& out);
    static bool ParseVelkarEssenceTable(const uint8_t* block, size_t size, std::vector<PayoutRow>& byStatus,
                                        std::vector<PayoutRow>& byPackageType);
    // Reads every data table through the resource facade (a missing one stays empty).
    static void LoadTables();
    // The table fills in Init's order, from the parsed data.
    static void InitializeRewards(const OwnBlock& own);
    static void InitializeChallenges(const std::vector<ChallengeDescArgs>& records);
    static void InitializeChallengesReward(const OwnBlock& own);
    // Every static back to program start (tests).
    static void ResetStatics();

    // The medal of a value against limits (0 for kNoValue; 3 at or below limit 3, ...).
    static uint32_t MedalOf(uint32_t value, const uint32_t (&limits)[3]);
    static bool IsTimeType(Enums::ChallengeType_e type) { return type == 0 || type == 2 || type == 3 || type == 5 || type == 6; }
    static void GetChallengeInfo(uint32_t key, ChallengeInfo& out);
    static int32_t GetChallengeSession(uint32_t challenge);
    static bool IsTrackedInThisLevel(uint32_t challenge);
    // The IsCompleted family, one name per key kind (the keys are all u32): costume keys not in
    // the map, and those mapping to 0..3, count as completed.
    static bool IsCompletedCostume(uint32_t costume);
    static bool IsCompletedConceptArt(uint32_t art);
    static bool IsCompletedActionFigure(uint32_t figure);
    static bool IsCompletedMovie(uint32_t movie);
    // The progression arguments of a challenge's best value: minutes, seconds, hundredths for the
    // time types (zeros without a medal), the value itself for types 1 and 4 (count 1).
    static uint32_t ProgressionArgs(uint32_t challenge, uint32_t (&args)[3]);
    static void SetProgessionStr(uint32_t challenge, HUDWndHandle window);
    static uint32_t GetReward(const ChallengeInfo& info, uint32_t from, uint32_t to);
    static uint32_t GetGoldenReward(const ChallengeInfo& info, uint32_t from, uint32_t to);
    // The challenge reward of a value-array map (174 beyond it).
    static uint32_t MapValue(const std::vector<uint32_t>& map, uint32_t key);
    static uint32_t CostumeReward(uint32_t costume);
    // The first description record whose checkpoint is `checkpoint`; null when none.
    static const ChallengeDescArgs* FindRecordByCheckpoint(uint32_t checkpoint);
    static const ChallengeDescArgs* FindRecordByIndex(uint32_t challenge);

    // ---- progress (static entries; they message the manager object) ----
    static void SetRewarded(uint32_t reward, bool owned);
    static void AllRewards();
    static void UnlockPreset(uint32_t preset);
    static void SetCurrentState(uint32_t reward, uint32_t state, uint8_t flags);
    static void UnlockChallengeReward(uint32_t costume, uint8_t flags);
    static void UnlockMovieReward(uint32_t movie, uint8_t flags);
    static void UnlockNewspaperRewardPackageAction(uint32_t newspaperPackage);
    static void GetDataToSave(ChallengeManagerSaveData& out);
    static void SetLoadedData(const ChallengeManagerSaveData& in, bool keep);
    static void ResetData();
    // Enters the challenge block into the save copies' participants (done at program start).
    static void JoinSaveData();

    // The changes themselves, as the messages apply them.
    static void HandleSetChallengeState(uint32_t challenge, uint32_t status, uint8_t flags);
    static void HandleSetChallengeRewardPackageState(uint32_t package, uint32_t state, uint8_t flags);
    static void HandleChallengeStateChange(uint32_t package, uint32_t state, uint8_t flags);
    static void HandleSetChallengeRewardState(uint32_t reward, uint32_t state, uint8_t flags);
    static void HandleSetRewarded(uint32_t reward, bool owned);
    static void HandleReward(uint32_t reward);
    static void MedalPayout(uint32_t oldStatus, uint32_t newStatus);
    // Availability check after a currency change; `threshold` is the object's cached one.
    static void CheckAvailability(uint32_t oldCount, uint32_t newCount, bool golden, uint32_t& threshold);
    // Starts the challenge of the checkpoint (kMsg_CheckpointReached's work).
    static void StartAtCheckpoint(GameObjHandle checkpointObject, uint32_t checkpointIndex);

    // The reward's two state bits read exactly 1 (owned); reward 0 (none) is always owned.
    static bool IsRewardOwned(uint32_t reward) {
        return reward == 0 || (reward < kRewardCount && (smRewardDesc[reward].ucFlags & 3u) == 1u);
    }
    static uint32_t CompletedCount();

    static ChallengeDesc smChallengeDesc[kChallengeCount];
    static ChallengeRewardDesc smChallengeRewardDesc[kChallengeRewardCount];
    static ChallengeRewardPackageDesc smChallengeRewardPackageDesc[kPackageCount];
    static RewardDesc smRewardDesc[kRewardCount];
    static RewardTypeStatus smRewardTypesStatus[kRewardTypeCount];
    static uint32_t smRequiredChallengeStateByType[5];
    static GameObjHandle shChallengeManagerHandle;
    static uint32_t smuiChallengeCount;
    static uint8_t smbAtLeastOneChallengedUnlocked;
    static uint8_t smbNeedResetWebOfChallenge;
    static GameObjHandle smhCurrentChallenge;
    static uint32_t smuiCurrentChallenge;
    static float smfCurrentTimeModifier;
    static uint8_t smbWebOfChallengePageLocked;
    static StringHandle smhCounterNextTrackerFormat, smhCounterCurrentTrackerFormat, smhFlawlessNextTrackerFormat,
        smhFlawlessCurrentTrackerFormat, smhTimerNextTrackerFormat, smhTimerCurrentTrackerFormat;
    static Tables smTables;
    static OwnBlock smOwnBlock;
    // Where the node map is asked (tests replace it); the default sends kMsg_GetNodeNeighbors to
    // GameStateManagerVK3380::shWebOfChallengeObj. False: no answer.
    static bool (*spfnGetNeighbors)(ChallengeConnection (&links)[8]);

private:
    uint32_t muiGoldenThreshold;
    uint32_t muiEssenceThreshold;
};
