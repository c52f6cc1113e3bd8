// The challenge manager's tables: the data blocks read through bounds-checked readers, the
// table fills of Init, and the read-only queries.
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Challenges/ParamBlockReader.h"

#include <algorithm>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Turns packed data blocks into the static tables that answer questions about challenges, rewards
// and payouts. The constructor parses the block it is handed into smOwnBlock, and Init then loads
// the resource blocks into smTables; both keep records in their raw form. From those the
// Initialize methods fill the fixed-size desc arrays, resolving text CRCs to handles and putting
// medal limits in order. Some queries read the desc arrays, others search the raw tables.
// Everything here is static, so constructing another manager replaces the own block, and its Init
// rewrites the tables for all callers.
ChallengeManager::ChallengeDesc ChallengeManager::smChallengeDesc[kChallengeCount];
ChallengeManager::ChallengeRewardDesc ChallengeManager::smChallengeRewardDesc[kChallengeRewardCount];
ChallengeManager::ChallengeRewardPackageDesc ChallengeManager::smChallengeRewardPackageDesc[kPackageCount];
ChallengeManager::RewardDesc ChallengeManager::smRewardDesc[kRewardCount];
RewardTypeStatus ChallengeManager::smRewardTypesStatus[kRewardTypeCount];
// Init writes the same five values again, so a change made here has to be made there too.
uint32_t ChallengeManager::smRequiredChallengeStateByType[5] = {4, 4, 6, 6, 6};
GameObjHandle ChallengeManager::shChallengeManagerHandle = kInvalidGameObjHandle;
uint32_t ChallengeManager::smuiChallengeCount = 0;
uint8_t ChallengeManager::smbAtLeastOneChallengedUnlocked = 0;
uint8_t ChallengeManager::smbNeedResetWebOfChallenge = 1;
GameObjHandle ChallengeManager::smhCurrentChallenge = kInvalidGameObjHandle;
uint32_t ChallengeManager::smuiCurrentChallenge = 0;
float ChallengeManager::smfCurrentTimeModifier = 1.0f;
uint8_t ChallengeManager::smbWebOfChallengePageLocked = 0;
// The six tracker formats hold the no-text value until Init resolves them through the HUD.
StringHandle ChallengeManager::smhCounterNextTrackerFormat = 0xFFFFFFFFu;
StringHandle ChallengeManager::smhCounterCurrentTrackerFormat = 0xFFFFFFFFu;
StringHandle ChallengeManager::smhFlawlessNextTrackerFormat = 0xFFFFFFFFu;
StringHandle ChallengeManager::smhFlawlessCurrentTrackerFormat = 0xFFFFFFFFu;
StringHandle ChallengeManager::smhTimerNextTrackerFormat = 0xFFFFFFFFu;
StringHandle ChallengeManager::smhTimerCurrentTrackerFormat = 0xFFFFFFFFu;
ChallengeManager::Tables ChallengeManager::smTables;
ChallengeManager::OwnBlock ChallengeManager::smOwnBlock;

namespace {

// Serves in both directions: in a record it means that no text is given, so the default stays, and
// as a handle it is the result when there is no HUD to ask.
constexpr uint32_t kNoText = 0xFFFFFFFFu;

using BlockReader = ParamBlockReader;

// Handles are resolved once, while the tables are filled. If the HUD API is not there at that
// moment, the tables store kNoText and keep it until the next Init.
StringHandle TextHandle(uint32_t crc) { return gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(crc) : kNoText; }

const uint8_t* FindBlock(uint32_t crc, size_t& size) { return FindParamBlockResource(crc, size); }

}  // namespace

// The own block is only parsed here, into smOwnBlock; the reward tables are filled from it in
// Init, so construction has to come first. A null paramData leaves the own block empty, and Init
// then fills those tables with defaults alone.
ChallengeManager::ChallengeManager(void* paramData) : BaseLogic(0, paramData), muiGoldenThreshold(0), muiEssenceThreshold(0) {
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
    }
    smOwnBlock = OwnBlock{};
    const uint8_t* block = static_cast<const uint8_t*>(paramData);
    if (block != nullptr) {
        uint32_t size = 0;
        // The block's first word is its own size in bytes, and that word becomes the bound for all
        // further reads. memcpy avoids any demand on the pointer's alignment.
        std::memcpy(&size, block, 4);
        if (!ParseOwnBlock(block, size, smOwnBlock)) VK_LOG("challenge", "own block damaged: read up to the fault");
    }
}

// The handle is cleared only while it still names this object. If another manager has run Init in
// the meantime, the static handle is that one's and must survive this destructor.
ChallengeManager::~ChallengeManager() {
    if (gpAPIGameObj != nullptr &&
        shChallengeManagerHandle == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
        shChallengeManagerHandle = kInvalidGameObjHandle;
    }
}

// LoadTables has to precede InitializeChallenges, which reads smTables.challenges. The fills also
// put progress back to its start: each challenge returns to status 1 with no best value, and
// listed rewards and packages return to state 0. Saved progress therefore has to be applied after
// Init, not before it.
void ChallengeManager::Init() {
    BaseLogic::Init();
    shChallengeManagerHandle =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    LoadTables();
    InitializeRewards(smOwnBlock);
    InitializeChallenges(smTables.challenges);
    InitializeChallengesReward(smOwnBlock);
    smRequiredChallengeStateByType[0] = 4;
    smRequiredChallengeStateByType[1] = 4;
    smRequiredChallengeStateByType[2] = 6;
    smRequiredChallengeStateByType[3] = 6;
    smRequiredChallengeStateByType[4] = 6;
    smhCounterNextTrackerFormat = TextHandle(0x7F5DF277u);
    smhCounterCurrentTrackerFormat = TextHandle(0xC2A4E3D6u);
    smhFlawlessNextTrackerFormat = TextHandle(0x7D5AA770u);
    smhFlawlessCurrentTrackerFormat = TextHandle(0x9E43C9E3u);
    smhTimerNextTrackerFormat = TextHandle(0x2332E475u);
    smhTimerCurrentTrackerFormat = TextHandle(0x00B5FEFAu);
    VK_LOG("challenge", "tables: %zu challenges, %zu rewards, %zu challenge rewards, %zu packages, %zu payouts",
           smTables.challenges.size(), smOwnBlock.rewards.size(), smOwnBlock.challengeRewards.size(),
           smOwnBlock.packages.size(), smTables.statusPayouts.size());
}

// ---- parsers ----
bool ChallengeManager::ParseChallengeDescTable(const uint8_t* block, size_t size, std::vector<ChallengeDescArgs>& out) {
    out.clear();
    const BlockReader r(block, size);
    std::vector<size_t> at;
    if (!r.Records(12, 18, at)) return false;
    for (size_t off : at) {
        ChallengeDescArgs rec;
        for (uint32_t w = 0; w < 18; ++w) r.U32(off + 4 * w, rec.auiWords[w]);
        out.push_back(rec);
    }
    return true;
}

// Reads four lists in turn, from the header fields at bytes 12, 16, 20 and 24. A fault ends the
// parse but keeps what was read before it: if the presets are damaged, rewards and challenge
// rewards stay filled while packages stay empty. The caller logs the fault and goes on with that
// partial block.
bool ChallengeManager::ParseOwnBlock(const uint8_t* block, size_t size, OwnBlock& out) {
    out = OwnBlock{};
    const BlockReader r(block, size);
    std::vector<size_t> at;
    if (!r.Records(12, 11, at)) return false;
    for (size_t i = 1; i < at.size(); ++i) {  // record 0 is skipped
        const size_t o = at[i];
        RewardDescArgs a;
        r.U32(o, a.uiName);
        r.U32(o + 4, a.uiDescription);
        r.U32(o + 8, a.uiType);
        r.U32(o + 12, a.uiPriceCode);
        r.U32(o + 16, a.uiReward);
        r.U32(o + 20, a.uiPrerequisite);
        r.U32(o + 24, a.uiTabKind);
        r.U32(o + 28, a.uiListLabel);
        // This word is not the text itself but a reference to it, which Text follows to fill
        // szName; the neighbouring fields are plain words.
        r.Text(o + 32, a.szName);
        r.U32(o + 36, a.uiExtra);
        r.U32(o + 40, a.uiRequiredAct);
        // The reward id and type index the tables: a row out of range is refused.
        if (a.uiReward >= kRewardCount || a.uiType >= kRewardTypeCount) {
            VK_LOG("challenge", "reward row %zu refused: reward %u type %u", i, a.uiReward, a.uiType);
            continue;
        }
        out.rewards.push_back(a);
    }
    if (!r.Records(16, 3, at)) return false;
    for (size_t o : at) {
        ChallengeRewardDescArgs a;
        r.U32(o, a.uiReward);
        r.U32(o + 4, a.uiName);
        r.U32(o + 8, a.uiType);
        out.challengeRewards.push_back(a);
    }
    if (!r.Records(20, 2, at)) return false;
    for (size_t o : at) {
        RewardPresetArgs a;
        r.U32(o, a.uiPreset);
        // The second word leads to a nested list of reward ids of varying length. A fault in it
        // drops this preset and everything after it.
        if (!r.Values(o + 4, a.rewards)) return false;
        out.presets.push_back(a);
    }
    if (!r.Records(24, 11, at)) return false;
    for (size_t o : at) {
        ChallengeRewardPackageDescArgs a;
        uint32_t value = 0;
        r.U32(o, a.uiPackage);
        r.U32(o + 4, a.uiType);
        r.U32(o + 8, a.auiTexts[0]);
        r.U32(o + 12, a.auiTexts[1]);
        if (!r.Values(o + 16, a.rewards)) return false;
        r.U32(o + 20, a.uiCostumeKeys);
        r.U32(o + 24, value);
        // The word is read unsigned and reinterpreted as signed, so 0xFFFFFFFF becomes -1.
        a.iValue = int32_t(value);
        r.U32(o + 28, a.uiEssences);
        r.U32(o + 32, a.uiGolden);
        r.U32(o + 36, a.auiTexts[2]);
        r.U32(o + 40, a.auiTexts[3]);
        out.packages.push_back(a);
    }
    return true;
}

// Reads explicit key and value pairs, for keys that need not be consecutive; CostumeReward
// searches them. ParseValueMap below reads a bare list instead, where the position is the key, as
// MapValue expects.
bool ChallengeManager::ParseRecordMap(const uint8_t* block, size_t size, std::vector<std::pair<uint32_t, uint32_t>>& out) {
    out.clear();
    const BlockReader r(block, size);
    std::vector<size_t> at;
    if (!r.Records(12, 2, at)) return false;
    for (size_t o : at) {
        uint32_t key = 0, value = 0;
        r.U32(o, key);
        r.U32(o + 4, value);
        out.emplace_back(key, value);
    }
    return true;
}

bool ChallengeManager::ParseValueMap(const uint8_t* block, size_t size, std::vector<uint32_t>& out) {
    return BlockReader(block, size).Values(12, out);
}

// Two lists share one row layout of key, essences and golden: the header field at 20 gives the
// rows keyed by challenge status, the one at 24 those keyed by package type. A fault in the second
// leaves the first filled.
bool ChallengeManager::ParseVelkarEssenceTable(const uint8_t* block, size_t size, std::vector<PayoutRow>& byStatus,
                                               std::vector<PayoutRow>& byPackageType) {
    byStatus.clear();
    byPackageType.clear();
    const BlockReader r(block, size);
    std::vector<size_t> at;
    for (const auto& [field, rows] : {std::pair<size_t, std::vector<PayoutRow>*>{20, &byStatus}, {24, &byPackageType}}) {
        if (!r.Records(field, 3, at)) return false;
        for (size_t o : at) {
            PayoutRow row;
            r.U32(o, row.uiKey);
            r.U32(o + 4, row.uiEssences);
            r.U32(o + 8, row.uiGolden);
            rows->push_back(row);
        }
    }
    return true;
}

// A block that is not found leaves its table empty without a log line; only a block that fails to
// parse is reported. Queries on an empty table fall back to kNoChallengeReward, null or a zero
// payout.
void ChallengeManager::LoadTables() {
    smTables = Tables{};
    size_t size = 0;
    const uint8_t* b = FindBlock(kChallengeDescTableCRC, size);
    if (b != nullptr && !ParseChallengeDescTable(b, size, smTables.challenges))
        VK_LOG("challenge", "challenge table damaged: %zu records read", smTables.challenges.size());
    b = FindBlock(kCostumeRewardMapCRC, size);
    if (b != nullptr && !ParseRecordMap(b, size, smTables.costumeMap)) VK_LOG("challenge", "costume map damaged");
    // The pointers go into the smTables that was just reset, so one loop can fill all seven
    // position-keyed maps. A new map of this kind needs only another pair here.
    const std::pair<uint32_t, std::vector<uint32_t>*> maps[] = {
        {kConceptArtRewardMapCRC, &smTables.conceptArtMap},     {kActionFigureRewardMapCRC, &smTables.actionFigureMap},
        {kMovieRewardMapCRC, &smTables.movieMap},               {kNewspaperRewardMapCRC, &smTables.newspaperMap},
        {kCollectibleRewardMapCRC, &smTables.collectibleMap},   {kScriptRewardMapCRC, &smTables.scriptMap},
        {kNewspaperPackageMapCRC, &smTables.newspaperPackageMap}};
    for (const auto& [crc, map] : maps) {
        b = FindBlock(crc, size);
        if (b != nullptr && !ParseValueMap(b, size, *map)) VK_LOG("challenge", "map %08X damaged", crc);
    }
    b = FindBlock(kVelkarEssenceTableCRC, size);
    if (b != nullptr && !ParseVelkarEssenceTable(b, size, smTables.statusPayouts, smTables.packagePayouts))
        VK_LOG("challenge", "essence table damaged");
}

// ---- table fills ----
void ChallengeManager::InitializeRewards(const OwnBlock& own) {
    const StringHandle name = TextHandle(kRewardNameTextCRC);
    for (RewardDesc& r : smRewardDesc) {
        r.hName = name;
        r.hListLabel = kNoText;
        r.uiDescription = kRewardNameTextCRC;
        r.uiType = kRewardTypeCount;
        r.uiPrerequisite = 0;
        r.uiRequiredAct = 0;
        r.uiPrice = 0;
        r.ucFlags = 0;
        r.ucTabKind = 0;
    }
    for (RewardTypeStatus& s : smRewardTypesStatus) s = RewardTypeStatus{};
    for (const RewardDescArgs& a : own.rewards) {
        RewardDesc& r = smRewardDesc[a.uiReward];
        if (a.uiName != kNoText) r.hName = TextHandle(a.uiName);
        if (a.uiDescription != kNoText) r.uiDescription = a.uiDescription;
        r.uiType = a.uiType;
        // One signed word carries either a price or a special case. A positive code is the price,
        // kept in 16 bits, with no flags: 500 gives price 500 and flags 0. Zero or a negative code
        // gives price 0 and a flag pattern: 0xFFFFFFFF reads as -1 and sets 0x05, while -4 and
        // below set nothing.
        const int32_t code = int32_t(a.uiPriceCode);
        r.uiPrice = code > 0 ? uint16_t(code) : 0;
        r.ucFlags = code == 0 ? 0x10 : code == -1 ? 0x05 : code == -2 ? 0x01 : code == -3 ? 0x08 : 0;
        r.uiPrerequisite = a.uiPrerequisite;
        r.ucTabKind = uint8_t(a.uiTabKind);
        if (a.uiListLabel != kNoText) r.hListLabel = TextHandle(a.uiListLabel);
        std::memcpy(r.szName, a.szName, sizeof r.szName);
        // The name is copied as a fixed-size array, so the last byte is forced to zero to end the
        // string even when the source fills it.
        r.szName[31] = 0;
        if (a.uiExtra != kNoText) r.hExtra = TextHandle(a.uiExtra);
        r.uiRequiredAct = a.uiRequiredAct;
        // Totals count rows per type, which is why they are cleared together with the rewards
        // before this loop.
        smRewardTypesStatus[a.uiType].uiTotal += 1;
    }
}

// Word 0 of a record selects its slot, so record order in the data does not matter, and indices
// past the table are skipped. Slots without a record keep status 1, no checkpoint and the empty
// text.
void ChallengeManager::InitializeChallenges(const std::vector<ChallengeDescArgs>& records) {
    const StringHandle empty = TextHandle(kEmptyTextCRC);
    for (ChallengeDesc& c : smChallengeDesc) {
        c.ucFlags = 0;
        c.uiStatus = 1;
        c.uiLevel = 0;
        c.ucChangeTag = 0;
        c.uiIndex = 0;
        c.uiCheckpoint = 0xFFFFFFFFu;
        c.uiBest = kNoValue;
        c.uiGoldPackage = 0;
        c.hTitle = c.hSecond = c.hSubtitle = c.hFourth = c.hProgression = c.hSixth = c.hSeventh = empty;
    }
    smuiChallengeCount = uint32_t(records.size());
    for (const ChallengeDescArgs& rec : records) {
        const uint32_t* w = rec.auiWords;
        if (w[0] >= kChallengeCount) continue;
        ChallengeDesc& c = smChallengeDesc[w[0]];
        // Bit 0x08 marks a slot that a record has filled; the defaults above clear it.
        c.ucFlags |= 0x08;
        c.uiIndex = w[0];
        c.uiType = w[6];
        c.uiCheckpoint = w[3];
        c.uiLevel = w[4];
        c.uiTarget = w[16];
        c.uiGoldPackage = w[17];
        // The array order follows words 10 to 15, not the order of the fields: word 11 is the
        // subtitle and word 15 the fourth text. Reordering it would swap texts on screen. hSecond
        // has no word and stays the empty text.
        StringHandle* texts[6] = {&c.hTitle, &c.hSubtitle, &c.hSeventh, &c.hSixth, &c.hProgression, &c.hFourth};
        for (uint32_t t = 0; t < 6; ++t) {
            if (w[10 + t] != kNoText) *texts[t] = TextHandle(w[10 + t]);
        }
        c.uiBest = kNoValue;
        // Limits of timed challenges are scaled by 100 to match the best value, which
        // ProgressionArgs splits as hundredths of a second: a limit of 90 becomes 9000, shown as
        // 1:30.00.
        const uint32_t scale = IsTimeType(c.uiType) ? 100u : 1u;
        for (uint32_t l = 0; l < 3; ++l) c.auiLimits[l] = w[7 + l] * scale;
        // With all three limits equal, a type 6 challenge gives medal 3 or none, as MedalOf tests
        // the third limit first.
        if (c.uiType == 6) c.auiLimits[0] = c.auiLimits[1] = c.auiLimits[2];
        // MedalOf needs limits that do not rise from first to third. The second is raised before
        // the first, so that a raise carries on: 60, 50, 70 becomes 60, 70, 70 and then 70, 70,
        // 70. In the opposite order the first would stay at 60, below the second.
        c.auiLimits[1] = std::max(c.auiLimits[1], c.auiLimits[2]);
        c.auiLimits[0] = std::max(c.auiLimits[0], c.auiLimits[1]);
    }
}

// Challenge rewards have to be filled before packages: a reward row sets uiPackage to 255, meaning
// unclaimed, and the package loop claims only rewards that hold 255. With packages 3 and 7 both
// listing reward 12, in that order, reward 12 ends up with package 3.
void ChallengeManager::InitializeChallengesReward(const OwnBlock& own) {
    const StringHandle empty = TextHandle(kEmptyTextCRC);
    for (ChallengeRewardPackageDesc& p : smChallengeRewardPackageDesc) {
        p.uiType = 5;
        for (StringHandle& t : p.ahTexts) t = empty;
        p.uiGolden = 0;
        p.ucMark = 0;
    }
    for (ChallengeRewardDesc& r : smChallengeRewardDesc) {
        r.hName = empty;
        r.ucMark = 0;
    }
    for (const ChallengeRewardDescArgs& a : own.challengeRewards) {
        if (a.uiReward >= kChallengeRewardCount) continue;
        ChallengeRewardDesc& r = smChallengeRewardDesc[a.uiReward];
        r.uiState = 0;
        r.uiType = a.uiType;
        if (a.uiName != kNoText) r.hName = TextHandle(a.uiName);
        r.uiPackage = 255;
    }
    for (const ChallengeRewardPackageDescArgs& a : own.packages) {
        if (a.uiPackage >= kPackageCount) continue;
        ChallengeRewardPackageDesc& p = smChallengeRewardPackageDesc[a.uiPackage];
        p.uiState = 0;
        p.uiType = a.uiType;
        for (uint32_t t = 0; t < 4; ++t) {
            if (a.auiTexts[t] != kNoText) p.ahTexts[t] = TextHandle(a.auiTexts[t]);
        }
        p.iValue = a.iValue;
        p.uiCostumeKeys = a.uiCostumeKeys;
        p.uiEssences = a.uiEssences;
        p.uiGolden = a.uiGolden;
        // A reward listed by two packages keeps the first.
        for (uint32_t reward : a.rewards) {
            if (reward < kChallengeRewardCount && smChallengeRewardDesc[reward].uiPackage == 255)
                smChallengeRewardDesc[reward].uiPackage = a.uiPackage;
        }
    }
}

// This also empties smOwnBlock, which only the constructor fills. Calling Init on an existing
// manager afterwards would leave the reward tables at their defaults; a new manager has to be
// constructed first.
void ChallengeManager::ResetStatics() {
    for (ChallengeDesc& c : smChallengeDesc) c = ChallengeDesc{};
    for (ChallengeRewardDesc& r : smChallengeRewardDesc) r = ChallengeRewardDesc{};
    for (ChallengeRewardPackageDesc& p : smChallengeRewardPackageDesc) p = ChallengeRewardPackageDesc{};
    for (RewardDesc& r : smRewardDesc) r = RewardDesc{};
    for (RewardTypeStatus& s : smRewardTypesStatus) s = RewardTypeStatus{};
    shChallengeManagerHandle = kInvalidGameObjHandle;
    smuiChallengeCount = 0;
    smbAtLeastOneChallengedUnlocked = 0;
    smbNeedResetWebOfChallenge = 1;
    smhCurrentChallenge = kInvalidGameObjHandle;
    smuiCurrentChallenge = 0;
    smfCurrentTimeModifier = 1.0f;
    smTables = Tables{};
    smOwnBlock = OwnBlock{};
}

// ---- queries ----
uint32_t ChallengeManager::MedalOf(uint32_t value, const uint32_t (&limits)[3]) {
    if (value == kNoValue) return 0;
    if (value <= limits[2]) return 3;
    if (value <= limits[1]) return 2;
    if (value <= limits[0]) return 1;
    return 0;
}

// If no slot matches, out is left as it was, so the caller has to initialise it. After Init a
// filled slot's uiIndex equals its position and unfilled slots hold 0; the scan from the front
// therefore answers key 0 with slot 0.
void ChallengeManager::GetChallengeInfo(uint32_t key, ChallengeInfo& out) {
    for (uint32_t i = 0; i + 1 < kChallengeCount; ++i) {  // records 0..68
        const ChallengeDesc& c = smChallengeDesc[i];
        if (c.uiIndex != key) continue;
        out.uiIndex = c.uiIndex;
        out.uiType = c.uiType;
        std::copy(std::begin(c.auiLimits), std::end(c.auiLimits), out.auiLimits);
        out.uiBest = c.uiBest;
        out.uiTarget = c.uiTarget;
        out.hTitle = c.hTitle;
        out.hFourth = c.hFourth;
        out.hSubtitle = c.hSubtitle;
        return;
    }
}

// Returns -1 both for an index past the table and for a challenge without a checkpoint, before the
// game manager is asked.
int32_t ChallengeManager::GetChallengeSession(uint32_t challenge) {
    if (challenge >= kChallengeCount || smChallengeDesc[challenge].uiCheckpoint == 0xFFFFFFFFu) return -1;
    return GameManager::GetCheckpointSession(int32_t(smChallengeDesc[challenge].uiCheckpoint));
}

// Bit 0x10 carries the tracking. InitializeChallenges clears the flags, so no challenge counts as
// tracked after Init until the bit is set again.
bool ChallengeManager::IsTrackedInThisLevel(uint32_t challenge) {
    if (challenge >= kChallengeCount) return false;
    const ChallengeDesc& c = smChallengeDesc[challenge];
    return (c.ucFlags & 0x10) != 0 && c.uiLevel == GameManager::smuiCurrentLevel;
}

uint32_t ChallengeManager::MapValue(const std::vector<uint32_t>& map, uint32_t key) {
    return key < map.size() ? map[key] : kNoChallengeReward;
}

// The first pair with this costume decides if the map lists it more than once.
uint32_t ChallengeManager::CostumeReward(uint32_t costume) {
    for (const auto& [key, reward] : smTables.costumeMap) {
        if (key == costume) return reward;
    }
    return kNoChallengeReward;
}

namespace {
bool RewardUnlocked(uint32_t reward) {
    // The clamp sends any larger id to the kNoChallengeReward slot, so that constant has to remain
    // a valid index of smChallengeRewardDesc. State 2 is the unlocked one.
    return ChallengeManager::smChallengeRewardDesc[std::min(reward, ChallengeManager::kNoChallengeReward)].uiState == 2;
}
}  // namespace

// A costume that no challenge reward is tied to counts as completed, and so do those tied to
// rewards 0 to 3; the rest depend on the reward's state.
bool ChallengeManager::IsCompletedCostume(uint32_t costume) {
    const uint32_t reward = CostumeReward(costume);
    return reward == kNoChallengeReward || reward <= 3 || RewardUnlocked(reward);
}
// Unlike a costume, an entry without a mapped reward is not complete by default: the answer then
// comes from the state of the kNoChallengeReward slot. Action figures and movies follow the same
// rule.
bool ChallengeManager::IsCompletedConceptArt(uint32_t art) { return RewardUnlocked(MapValue(smTables.conceptArtMap, art)); }
bool ChallengeManager::IsCompletedActionFigure(uint32_t figure) {
    return RewardUnlocked(MapValue(smTables.actionFigureMap, figure));
}
bool ChallengeManager::IsCompletedMovie(uint32_t movie) { return RewardUnlocked(MapValue(smTables.movieMap, movie)); }

// The return value is the number of arguments the progression text takes. Types 1 and 4 pass the
// best value as it is, even kNoValue. Other types split hundredths into minutes, seconds and the
// rest: 12345 gives 2, 3 and 45. They show zeros while the best value earns no medal, which also
// keeps kNoValue from being split into a time.
uint32_t ChallengeManager::ProgressionArgs(uint32_t challenge, uint32_t (&args)[3]) {
    args[0] = args[1] = args[2] = 0;
    if (challenge >= kChallengeCount) return 0;
    const ChallengeDesc& c = smChallengeDesc[challenge];
    if (c.uiType == 1 || c.uiType == 4) {
        args[0] = c.uiBest;
        return 1;
    }
    if (MedalOf(c.uiBest, c.auiLimits) != 0) {
        args[0] = c.uiBest / 6000;
        args[1] = (c.uiBest / 100) % 60;
        args[2] = c.uiBest % 100;
    }
    return 3;
}

// The format's placeholders must match the branch: one integer for types 1 and 4, three for the
// others. The range check comes first, so the zero count of ProgressionArgs cannot reach the
// three-argument call.
void ChallengeManager::SetProgessionStr(uint32_t challenge, HUDWndHandle window) {
    if (challenge >= kChallengeCount || gpAPIHUD == nullptr) return;
    uint32_t args[3];
    const uint32_t n = ProgressionArgs(challenge, args);
    const StringHandle format = smChallengeDesc[challenge].hProgression;
    if (n == 1) gpAPIHUD->TextWndSetText(window, format, int(args[0]));
    else gpAPIHUD->TextWndSetText(window, format, int(args[0]), int(args[1]), int(args[2]));
}

namespace {
// Medals 1, 2 and 3 correspond to statuses 3, 4 and 5; anything else maps to 0.
uint32_t StatusOfMedal(uint32_t medal) { return medal >= 1 && medal <= 3 ? medal + 2 : 0; }

// Pays only for the steps gained, by summing rows whose key lies above the old status and up to
// the new one. Going from medal 1 to 3 covers keys 4 and 5, as key 3 belongs to the medal already
// held. From 0 to 2 it covers keys 1 to 4. An equal or lower medal pays nothing, and neither does
// a `to` above 3, whose status is 0.
uint32_t SumPayout(uint32_t from, uint32_t to, bool golden) {
    if (from >= to) return 0;
    const uint32_t lo = StatusOfMedal(from), hi = StatusOfMedal(to);
    uint32_t sum = 0;
    for (const ChallengeManager::PayoutRow& row : ChallengeManager::smTables.statusPayouts) {
        if (row.uiKey > lo && row.uiKey <= hi) sum += golden ? row.uiGolden : row.uiEssences;
    }
    return sum;
}
}  // namespace

// The payout depends on the two medals alone; the challenge info is not read, so all challenges
// pay by the same table.
uint32_t ChallengeManager::GetReward(const ChallengeInfo&, uint32_t from, uint32_t to) { return SumPayout(from, to, false); }
uint32_t ChallengeManager::GetGoldenReward(const ChallengeInfo&, uint32_t from, uint32_t to) {
    return SumPayout(from, to, true);
}

// Returns the raw record, whose limits are neither scaled nor put in order as in smChallengeDesc.
// The pointer goes into smTables.challenges and must not be kept across LoadTables or
// ResetStatics, which replace that vector.
const ChallengeDescArgs* ChallengeManager::FindRecordByCheckpoint(uint32_t checkpoint) {
    for (const ChallengeDescArgs& rec : smTables.challenges) {
        if (rec.auiWords[3] == checkpoint) return &rec;
    }
    return nullptr;
}

// Takes the first record whose word 0 matches, with the same limit on how long the pointer may be
// held as in FindRecordByCheckpoint.
const ChallengeDescArgs* ChallengeManager::FindRecordByIndex(uint32_t challenge) {
    for (const ChallengeDescArgs& rec : smTables.challenges) {
        if (rec.auiWords[0] == challenge) return &rec;
    }
    return nullptr;
}

// Statuses 3 to 5 are those of the three medals, so a challenge counts from its first medal on; a
// status above 5 is not counted.
uint32_t ChallengeManager::CompletedCount() {
    uint32_t n = 0;
    for (const ChallengeDesc& c : smChallengeDesc) n += c.uiStatus >= 3 && c.uiStatus <= 5 ? 1 : 0;
    return n;
}

GL_LOGIC_FACTORY(ChallengeManager)
