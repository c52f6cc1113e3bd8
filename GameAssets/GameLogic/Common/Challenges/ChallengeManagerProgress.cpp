// The challenge manager's progress: status and state changes with the node map's spreading and
// the payouts, owned rewards, the availability check, the counting queries, the start at a
// checkpoint, the trigger actions and the challenge block of the save data.
#include <algorithm>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/VelkarEssenceLauncher.h"
#include "GameAssets/GameLogic/BaseGameplay/ShieldSystem/ShieldManager.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/HUD/HUDNotification.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kGoldenCounterElement = 25;
constexpr uint32_t kBonusElement = 6;
constexpr uint32_t kPostAnyQueue = 0xFFFFFFFFu;
// Source of the change tags: the 8-bit counter wraps from 255 to 0, so a tag tells apart only the
// latest 256 changes.
uint8_t sChangeCounter = 0;

// Copies the four bytes at a byte offset, so the payloads and parameter blocks read here need no
// alignment.
uint32_t Word(const void* p, size_t off) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + off, 4);
    return v;
}

// Statuses 3, 4 and 5 are the three medals; the upper bound keeps a stray larger value from
// counting as completed.
bool IsCompletedStatus(uint32_t s) { return s >= 3 && s <= 5; }
// The two spreading walks pass over these four packages. They can still unlock by a direct state
// change, as a challenge's gold package, or when all of their rewards are unlocked.
bool IsSpreadBlockedPackage(uint32_t p) { return p == 11 || p == 22 || p == 33 || p == 34; }

// Works as question and answer in the same array: on entry links[0] names the node asked about,
// and on success all eight entries are overwritten with the map's reply.
bool DefaultNeighbors(ChallengeConnection (&links)[8]) {
    const GameObjHandle map = GameStateManagerVK3380::shWebOfChallengeObj;
    if (map == kInvalidGameObjHandle || gpAPILogic == nullptr) return false;
    // The node map answers in place: eight records of {u32 index, u8 flags} (8 bytes each).
    uint8_t payload[64] = {};
    for (uint32_t i = 0; i < 8; ++i) {
        std::memcpy(payload + 8 * i, &links[i].uiIndex, 4);
        payload[8 * i + 4] = links[i].ucFlags;
    }
    uint8_t copy[64];
    std::memcpy(copy, payload, 64);
    // Must be a direct send, since the reply is read from this stack buffer on the next lines.
    gpAPILogic->SendMessage(map, nullptr, kMsg_GetNodeNeighbors, payload);
    // An unchanged payload is no answer.
    if (std::memcmp(copy, payload, 64) == 0) return false;
    for (uint32_t i = 0; i < 8; ++i) {
        std::memcpy(&links[i].uiIndex, payload + 8 * i, 4);
        links[i].ucFlags = payload[8 * i + 4];
    }
    return true;
}

// The links of a node; false (nothing to spread over) when the node map gives no answer.
bool Neighbors(uint32_t node, bool challenge, ChallengeConnection (&links)[8]) {
    // Every slot goes back to index 255, the empty mark that the walks skip, so nothing from an
    // earlier question can pass for a link.
    for (ChallengeConnection& l : links) l = ChallengeConnection{};
    links[0].uiIndex = node;
    // Challenges and packages number their nodes separately, so index 11 exists as both; bit 0
    // tells the map which of the two is meant.
    links[0].ucFlags = challenge ? 1 : 0;
    return ChallengeManager::spfnGetNeighbors != nullptr && ChallengeManager::spfnGetNeighbors(links);
}

void SendToMap(uint32_t message, void* data) {
    if (GameStateManagerVK3380::shWebOfChallengeObj == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(GameStateManagerVK3380::shWebOfChallengeObj, nullptr, message, data);
}

// Posts a change to the manager object; applied at once when there is none (tools and tests).
void PostChange(uint32_t message, uint32_t id, uint32_t state, uint8_t flags) {
    // Layout shared with HandleMessage: id at byte 0, state at byte 4, flags at byte 8, and three
    // zero bytes of padding.
    uint8_t payload[12] = {};
    std::memcpy(payload, &id, 4);
    std::memcpy(payload + 4, &state, 4);
    payload[8] = flags;
    // With a manager object the change is only queued, so a caller must not expect the new state
    // in the tables when this returns.
    if (ChallengeManager::shChallengeManagerHandle != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(ChallengeManager::shChallengeManagerHandle, nullptr, message, payload, sizeof payload,
                                EngineStates_e(kPostAnyQueue));
        return;
    }
    if (message == kMsg_SetChallengeState) ChallengeManager::HandleSetChallengeState(id, state, flags);
    else if (message == kMsg_SetRewardPackageState) ChallengeManager::HandleSetChallengeRewardPackageState(id, state, flags);
    else ChallengeManager::HandleSetChallengeRewardState(id, state, flags);
}

void QueueNote(uint8_t type, uint32_t value) {
    HUDNotificationParams note;
    note.ucType = type;
    note.uiValue = value;
    note.hRequester = kInvalidGameObjHandle;
    note.fTime = 0.0f;
    HUDManagerVK3380::QueueNotification(&note);
}

void Launch(uint32_t essences) {
    // Without a launcher the amount is dropped here; nothing keeps it for later.
    if (PlayerData::smhVelkarEssenceLauncher == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    LaunchVelkarEssencesData d;
    d.uiCurrencyCount = 1;
    d.uiCurrencyAmount = essences;
    d.ucOrbs = 0;
    gpAPILogic->PostMessage(PlayerData::smhVelkarEssenceLauncher, nullptr, kMsg_LaunchVelkarEssences, &d, sizeof d,
                            EngineStates_e(kPostAnyQueue));
}

void SendGranted(GameObjHandle to, uint32_t type, uint32_t reward) {
    if (to == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    uint32_t payload[2] = {type, reward};
    gpAPILogic->SendMessage(to, nullptr, kMsg_RewardUnlocked, payload);
}

GameObjHandle ControlledHero() {
    // Only universes 0 and 1 have an entry in the player array; any other value gives the invalid
    // handle, which SendGranted ignores.
    const uint32_t u = UniverseManager::smuiControlledUniverse;
    return u < 2 ? PlayerData::smPlayerSpecificData[u].hHero : kInvalidGameObjHandle;
}

}  // namespace

// Every link lookup goes through this pointer. With null in it Neighbors reports no answer: states
// still change but do not spread.
bool (*ChallengeManager::spfnGetNeighbors)(ChallengeConnection (&)[8]) = &DefaultNeighbors;

// ---- challenge status ----
void ChallengeManager::HandleSetChallengeState(uint32_t challenge, uint32_t status, uint8_t flags) {
    // Applies one challenge's status, then works outward: neighbouring challenges, neighbouring
    // packages, the gold package, the payout and last the save. It calls itself and the package
    // handler with the same flags, so a silent or marked change stays so along the whole chain.
    if (challenge >= kChallengeCount) {
        VK_LOG("challenge", "F%u state change refused: challenge %u out of range", camlog::Frame(), challenge);
        return;
    }
    ChallengeDesc& c = smChallengeDesc[challenge];
    const uint32_t old = c.uiStatus;
    // Without the force flag only a higher status passes: going from 4 to 3, or repeating 4, ends
    // here. This test also stops the recursion when it meets a challenge that is already open.
    if (!(status > old || (flags & kFlag_Force) != 0)) return;
    ChallengeConnection links[8];
    // A map that gives no answer only skips the spreading loop; the status, the payout and the
    // save still go ahead.
    const bool answered = Neighbors(challenge, true, links);
    // Has to be written before the loop, because the neighbour checks below read this challenge's
    // status from the table too and would otherwise still find the old one.
    c.uiStatus = status;
    c.ucChangeTag = sChangeCounter++;
    VK_LOG("challenge", "F%u state %u %u -> %u flags 0x%02X", camlog::Frame(), challenge, old, status, flags);
    if ((flags & kFlag_Silent) == 0) GameManager::SetNewMenuItem(0);
    for (uint32_t i = 0; answered && i < 8; ++i) {
        const ChallengeConnection& n = links[i];
        if (n.uiIndex == 255) continue;
        // A neighbour of kind 2 opens once all the challenge nodes around it hold a medal. The
        // recursive call passes status 2, which is no medal, so it does not enter this branch
        // again.
        if ((n.ucFlags & 2) != 0 && IsCompletedStatus(status)) {
            ChallengeConnection around[8];
            if (n.uiIndex < kChallengeCount && Neighbors(n.uiIndex, true, around)) {
                // `all` starts out true and would stay so for a node without challenge links;
                // counting them in `seen` keeps such a node closed.
                uint32_t seen = 0;
                bool all = true;
                for (const ChallengeConnection& a : around) {
                    if (a.uiIndex == 255 || (a.ucFlags & 1) == 0) continue;
                    ++seen;
                    if (a.uiIndex >= kChallengeCount || !IsCompletedStatus(smChallengeDesc[a.uiIndex].uiStatus)) all = false;
                }
                if (all && seen > 0) HandleSetChallengeState(n.uiIndex, 2, flags);
            }
        }
        if ((n.ucFlags & 1) == 0 && n.uiIndex < kPackageCount && !IsSpreadBlockedPackage(n.uiIndex)) {
            // A package of type 5 (undescribed) has no required status: it never unlocks here.
            const uint32_t type = smChallengeRewardPackageDesc[n.uiIndex].uiType;
            if (type >= 5) continue;
            // The type is below 5 here, which keeps the index inside the five-entry table.
            const uint32_t required = smRequiredChallengeStateByType[type];
            // A status that falls short of the requirement settles the matter without asking the
            // map a second time.
            if (status < required) continue;
            ChallengeConnection around[8];
            if (!Neighbors(n.uiIndex, false, around)) continue;
            uint32_t seen = 0;
            bool all = true;
            for (const ChallengeConnection& a : around) {
                if (a.uiIndex == 255 || (a.ucFlags & 1) == 0) continue;
                ++seen;
                // Measured against the package's own requirement rather than against a medal. With
                // a requirement of 3 and neighbours at 4, 3 and 2, the package waits until the
                // last one reaches 3.
                if (a.uiIndex >= kChallengeCount || smChallengeDesc[a.uiIndex].uiStatus < required) all = false;
            }
            if (all && seen > 0) HandleSetChallengeRewardPackageState(n.uiIndex, 2, flags);
        }
    }
    if (status == 2 || IsCompletedStatus(status)) {
        smbAtLeastOneChallengedUnlocked = 1;
        if (IsCompletedStatus(status)) {
            // Index 0 means that the challenge has no gold package. A package already unlocked
            // ignores the call unless the change is forced.
            if (status == 5 && c.uiGoldPackage != 0) HandleSetChallengeRewardPackageState(c.uiGoldPackage, 2, flags);
            if ((flags & kFlag_Mark) != 0) c.ucFlags |= 0x04;
            // Needs the old status, since a jump over several medals pays for each one passed.
            if ((flags & kFlag_Silent) == 0) MedalPayout(old, status);
            // The map hears only of the step from no medal to some medal; improving from medal 1
            // to medal 3 sends nothing.
            if (!IsCompletedStatus(old)) {
                uint8_t payload[12] = {};
                std::memcpy(payload, &challenge, 4);
                std::memcpy(payload + 4, &status, 4);
                payload[8] = flags;
                SendToMap(kMsg_ChallengeFirstCompleted, payload);
            }
        }
    }
    // Runs for each accepted change, silent and nested ones included, so one call that spreads can
    // save several times.
    SaveDataManager::TransferCurrentDataToPermanentData(false);
}

void ChallengeManager::MedalPayout(uint32_t oldStatus, uint32_t newStatus) {
    // Sums the rows whose key lies above the old status and up to the new one. From 3 to 5 the
    // rows for 4 and 5 count and the row for 3 does not; a forced step down matches no row and
    // sums to zero.
    uint32_t essences = 0, golden = 0;
    for (const PayoutRow& row : smTables.statusPayouts) {
        if (row.uiKey > oldStatus && row.uiKey <= newStatus) {
            essences += row.uiEssences;
            golden += row.uiGolden;
        }
    }
    VK_LOG("challenge", "F%u payout essence %u golden %u", camlog::Frame(), essences, golden);
    Launch(essences);
    SaveDataManager::ModifyGoldenVelkarCount(int32_t(golden));
    uint32_t one = 1;
    HUDManager::SendMessageHUD(kGoldenCounterElement, kMsg_HUDHiddenVelkarsShow, &one);
}

// ---- packages and challenge rewards ----
void ChallengeManager::HandleSetChallengeRewardPackageState(uint32_t package, uint32_t state, uint8_t flags) {
    // Unlocking runs downward into the package's rewards and sideways into neighbouring packages,
    // while HandleSetChallengeRewardState comes back up here once a package's last reward is
    // unlocked. The order of the steps below keeps the two from calling each other without end.
    if (package >= kPackageCount) {
        VK_LOG("challenge", "F%u package change refused: package %u out of range", camlog::Frame(), package);
        return;
    }
    ChallengeRewardPackageDesc& p = smChallengeRewardPackageDesc[package];
    if (!(state > p.uiState || (flags & kFlag_Force) != 0)) return;
    // Stored before the rewards are walked: the last reward finds its package already at 2 and
    // does not call back.
    p.uiState = state;
    // Any other state is only stored; payouts, rewards and spreading belong to state 2.
    if (state != 2) return;
    VK_LOG("challenge", "F%u package %u -> 2", camlog::Frame(), package);
    if ((flags & kFlag_Mark) != 0) p.ucMark |= 0x01;
    // Loading a save replays its states with the silent flag, so packages that unlock again on the
    // way do not pay a second time.
    if ((flags & kFlag_Silent) == 0) {
        // The first row with the package's type is the only one paid.
        for (const PayoutRow& row : smTables.packagePayouts) {
            if (row.uiKey != p.uiType) continue;
            Launch(row.uiEssences);
            SaveDataManager::ModifyGoldenVelkarCount(int32_t(row.uiGolden));
            break;
        }
        // The package's own amounts come on top of the row for its type, as separate launches.
        if (p.uiEssences != 0) Launch(p.uiEssences);
        if (p.uiGolden != 0) SaveDataManager::ModifyGoldenVelkarCount(int32_t(p.uiGolden));
        if (p.uiCostumeKeys != 0) {
            GameManager::smuiCostumeKeyCount = uint8_t(GameManager::smuiCostumeKeyCount + p.uiCostumeKeys);
            GameManager::SetNewMenuItem(8);
        }
    }
    // The bound leaves out entry 174, which stands for no reward.
    for (uint32_t r = 0; r < kNoChallengeReward; ++r) {
        if (smChallengeRewardDesc[r].uiPackage == package) HandleSetChallengeRewardState(r, 2, flags);
    }
    // Only packages of types 2 and 3 pass the unlocking on to neighbouring packages;
    // HandleChallengeStateChange then decides whether each neighbour is ready.
    if (p.uiType == 2 || p.uiType == 3) {
        ChallengeConnection links[8];
        if (Neighbors(package, false, links)) {
            for (const ChallengeConnection& n : links) {
                if (n.uiIndex == 255 || (n.ucFlags & 1) != 0 || IsSpreadBlockedPackage(n.uiIndex)) continue;
                HandleChallengeStateChange(n.uiIndex, state, flags);
            }
        }
    }
}

void ChallengeManager::HandleChallengeStateChange(uint32_t package, uint32_t state, uint8_t flags) {
    // Checks whether a package of type 3 or 4 may unlock because a neighbour just did. A type 3
    // package unlocked here spreads further through HandleSetChallengeRewardPackageState, whereas
    // type 4 ends the chain.
    if (package >= kPackageCount || state < 2) return;
    const uint32_t type = smChallengeRewardPackageDesc[package].uiType;
    if (type != 3 && type != 4) return;
    ChallengeConnection links[8];
    if (!Neighbors(package, false, links)) return;
    uint32_t remaining = 0;
    for (const ChallengeConnection& n : links) {
        if (n.uiIndex == 255 || (n.ucFlags & 1) != 0 || n.uiIndex >= kPackageCount) continue;
        // Neighbours of type 4 neither hold the package back nor count towards it.
        if (smChallengeRewardPackageDesc[n.uiIndex].uiType == 4) continue;
        if (smChallengeRewardPackageDesc[n.uiIndex].uiState < 2) return;
        ++remaining;
    }
    // With one unlocked neighbour of type 2 and a locked one of type 4, `remaining` is 1 and the
    // package opens. With neighbours of type 4 alone it is 0 and the package stays locked.
    if (remaining > 0) HandleSetChallengeRewardPackageState(package, 2, flags);
}

void ChallengeManager::HandleSetChallengeRewardState(uint32_t reward, uint32_t state, uint8_t flags) {
    // Applies one reward's state, marks its menu entry, queues its note and, when it was the last
    // one missing, unlocks the package it belongs to.
    if (reward >= kChallengeRewardCount) {
        VK_LOG("challenge", "F%u reward change refused: challenge reward %u out of range", camlog::Frame(), reward);
        return;
    }
    ChallengeRewardDesc& r = smChallengeRewardDesc[reward];
    if (!(state > r.uiState || (flags & kFlag_Force) != 0)) return;
    r.uiState = state;
    if ((flags & kFlag_Silent) == 0) {
        // Indexed by the reward's type: type 0 marks item 9, type 4 marks item 8. The default type
        // 7 of an undescribed reward lies outside the table and marks nothing. This happens for
        // any accepted state, not just for the unlocking.
        static constexpr int32_t kMenuItemByType[6] = {9, 5, 10, 11, 8, 6};
        if (r.uiType < 6) GameManager::SetNewMenuItem(uint32_t(kMenuItemByType[r.uiType]));
    }
    if (state != 2) return;
    VK_LOG("challenge", "F%u reward %u -> 2", camlog::Frame(), reward);
    // Notes depend on the notify flag alone, so a change can mark the menu without showing one.
    if ((flags & kFlag_Notify) != 0) {
        int32_t note = -1;
        switch (r.uiType) {
            case 0: note = 7; break;
            case 1:
                // Type 1 covers two kinds of reward that only the newspaper map tells apart: those
                // listed in it get note 4, the rest note 3.
                note = std::find(smTables.newspaperMap.begin(), smTables.newspaperMap.end(), reward) != smTables.newspaperMap.end()
                           ? 4
                           : 3;
                break;
            case 4: note = 8; break;
            case 5: note = 11; break;
            default: break;
        }
        if (note >= 0) QueueNote(uint8_t(note), reward);
    }
    // A reward without a package carries 255 here, which this bound filters out.
    if (r.uiPackage < kPackageCount) {
        bool all = true;
        for (uint32_t i = 0; i < kNoChallengeReward; ++i) {
            // This reward already reads 2, so the scan looks for any other member still missing.
            if (smChallengeRewardDesc[i].uiPackage == r.uiPackage && smChallengeRewardDesc[i].uiState != 2) all = false;
        }
        // Skipped while the package handler itself is unlocking the members, as it sets its state
        // to 2 first. If rewards 10 and 11 form a package and 10 is unlocked, unlocking 11 gets
        // here and opens the package.
        if (all && smChallengeRewardPackageDesc[r.uiPackage].uiState != 2)
            HandleSetChallengeRewardPackageState(r.uiPackage, 2, flags);
    }
}

// ---- owned rewards ----
void ChallengeManager::HandleSetRewarded(uint32_t reward, bool owned) {
    // Sets or clears the owned bit. The effects in HandleReward run only on the step from not
    // owned to owned, so granting a reward twice neither counts nor announces it twice.
    if (reward >= kRewardCount) {
        VK_LOG("challenge", "F%u owned change refused: reward %u out of range", camlog::Frame(), reward);
        return;
    }
    RewardDesc& r = smRewardDesc[reward];
    const bool was = (r.ucFlags & 0x01) != 0;
    r.ucFlags |= 0x01;
    if (!was) {
        if (owned) {
            VK_LOG("challenge", "F%u owned %u", camlog::Frame(), reward);
            HandleReward(reward);
        } else {
            r.ucFlags = uint8_t(r.ucFlags & ~0x01u);
        }
    } else if (!owned) {
        r.ucFlags = uint8_t(r.ucFlags & ~0x01u);
    }
}

void ChallengeManager::HandleReward(uint32_t reward) {
    // Counts the reward under its type and tells the one object concerned. Callers have to check
    // that the reward is newly owned, because nothing here detects a repeat.
    if (reward == 0 || reward >= kRewardCount) return;
    const uint32_t type = smRewardDesc[reward].uiType;
    if (type >= kRewardTypeCount) return;
    RewardTypeStatus& s = smRewardTypesStatus[type];
    // The cap keeps the unlocked number from passing the type's total.
    if (s.uiUnlocked < s.uiTotal) ++s.uiUnlocked;
    // The type picks the receiver; a type without a case is counted but announced to nobody.
    switch (type) {
        case 0: case 3: case 4: SendGranted(ControlledHero(), type, reward); break;
        case 1: SendGranted(ShieldManager::smhMe, type, reward); break;
        case 5: case 6: SendGranted(SpecialAbilityManager::smhMe, type, reward); break;
        case 9: SendGranted(PlayerData::smhVelkarEssenceLauncher, type, reward); break;
        case 11: HUDManager::ShowHUDElement(kBonusElement, true); break;
        default: break;
    }
}

// ---- availability ----
void ChallengeManager::CheckAvailability(uint32_t oldCount, uint32_t newCount, bool golden, uint32_t& threshold) {
    // `threshold` caches the lowest count at which another scan is worthwhile. A fall in the
    // count, or no change, sets it to 0 so that the next rise scans in full.
    if (oldCount >= newCount) {
        threshold = 0;
        return;
    }
    // Below the cached value the scan is skipped; reaching it exactly goes on.
    if (threshold > newCount) return;
    // The act reached: the highest k with bits 0..k of the completed-level set all set.
    int32_t k = 0;
    // Stops at the first gap: with bits 0, 1, 2 and 4 set, k is 2. With bit 0 clear k stays 0, the
    // same as when only bit 0 is set.
    for (int32_t b = 0; b <= 16 && (GameManager::smCompletedLevels[0] >> b & 1u) != 0; ++b) k = b;
    const int32_t act = GameManager::GetSessionAct(k);
    auto available = [&](uint32_t i) {
        const RewardDesc& r = smRewardDesc[i];
        // Each currency looks at its own goods: golden at type 2, essences at all the other types.
        if (golden ? r.uiType == 2 : r.uiType != 2) return false;
        if (r.uiPrice > newCount) return false;
        // The prerequisite's two low bits must read exactly 1, so one that is owned but flagged
        // unavailable (3) does not satisfy it.
        if (r.uiPrerequisite != 0 && !(r.uiPrerequisite < kRewardCount && (smRewardDesc[r.uiPrerequisite].ucFlags & 3) == 1))
            return false;
        if ((r.ucFlags & 3) == 1) return false;
        return int32_t(r.uiRequiredAct) <= act;
    };
    // The bits match the item numbers tested in tabMarked: tab 1 is item 2 (0x04), tab 15 is item
    // 3 (0x08), tab 4 is item 4 (0x10). Other tabs have no mark.
    auto tabBit = [](uint8_t tab) -> uint16_t { return tab == 1 ? 0x04 : tab == 4 ? 0x10 : tab == 15 ? 0x08 : 0; };
    auto tabMarked = [](uint8_t tab) {
        return tab == 1 ? GameManager::GetNewMenuItem(2) : tab == 4 ? GameManager::GetNewMenuItem(4)
                                                        : tab == 15 ? GameManager::GetNewMenuItem(3) : false;
    };
    // One check marks at most two tabs, that of the first available reward and that of the first
    // available one whose tab is not marked yet, and queues at most one note.
    for (uint32_t i = 1; i < kRewardCount; ++i) {
        if (!available(i)) continue;
        GameManager::smNewMenuItems |= tabBit(smRewardDesc[i].ucTabKind);
        // The note needs the challenge map reward to be owned; the tab marks do not.
        if ((smRewardDesc[kChallengeMapReward].ucFlags & 3) == 1) QueueNote(10, 0);
        for (uint32_t j = i; j < kRewardCount; ++j) {
            if (!available(j) || tabMarked(smRewardDesc[j].ucTabKind)) continue;
            GameManager::smNewMenuItems |= tabBit(smRewardDesc[j].ucTabKind);
            break;
        }
        break;
    }
    // Stays at the maximum when nothing costs more than the new count, leaving the cap below to
    // decide.
    uint32_t t = 0xFFFFFFFFu;
    for (uint32_t i = 1; i < kRewardCount; ++i) {
        const RewardDesc& r = smRewardDesc[i];
        if ((golden ? r.uiType != 2 : r.uiType == 2) && r.uiPrice > newCount) t = std::min<uint32_t>(t, r.uiPrice);
    }
    // At 1200 essences with the next price at 1500 the threshold is 1500; with the next price at
    // 3000 it is 1200 + 500 = 1700. The cap also brings another look at rewards that are
    // affordable already but held back by their act or prerequisite.
    threshold = std::min<uint32_t>(t, newCount + (golden ? 5u : 500u));
}

// ---- the start at a checkpoint ----
void ChallengeManager::StartAtCheckpoint(GameObjHandle checkpointObject, uint32_t checkpointIndex) {
    // Most of the work is a copy: the control object for the challenge's type is duplicated from a
    // template, placed in the checkpoint's package and handed its description record. A checkpoint
    // without a record returns before anything changes.
    const ChallengeDescArgs* rec = FindRecordByCheckpoint(checkpointIndex);
    if (rec == nullptr || gpAPIGameObj == nullptr) return;
    // Each start goes back to normal time, so an action that sets the modifier for this challenge
    // has to run after this point.
    smfCurrentTimeModifier = 1.0f;
    const uint32_t type = rec->auiWords[6];
    // Types 1 and 4 share one template, 2 and 5 have their own, and all others fall to the last
    // one.
    const uint32_t templ = type == 1 || type == 4 ? 0x14C3B74Cu : type == 2 ? 0x4F1A323Du : type == 5 ? 0xB3C889C5u
                                                                                                    : 0x0DFB0B57u;
    const GameObjHandle source = gpAPIGameObj->FindGameObjFromCRC(257, templ);
    if (source == kInvalidGameObjHandle) {
        VK_LOG("challenge", "F%u no control template %08X for challenge %u", camlog::Frame(), templ, rec->auiWords[0]);
        return;
    }
    const GameObjHandle copy = gpAPIGameObj->Copy(source, nullptr, nullptr, 0);
    if (copy == kInvalidGameObjHandle) return;
    uint32_t package = gpAPIGameObj->GetPackage(checkpointObject, nullptr);
    // Level packages below 2000 round down to their hundred; small package numbers (which would
    // round to 0 and leave the level) keep their own.
    if (package < 2000 && package >= 100) package -= package % 100;
    // Package 1234 becomes 1200, while 57 and 2050 stay as they are.
    gpAPIGameObj->SetPackage(copy, nullptr, package);
    // The previous control is stopped before the current index changes, so it handles the stop
    // while the index is still its own.
    if (smhCurrentChallenge != kInvalidGameObjHandle && gpAPILogic != nullptr)
        gpAPILogic->SendMessage(smhCurrentChallenge, nullptr, kMsg_StopChallenge, nullptr);
    smuiCurrentChallenge = rec->auiWords[0];
    if (gpAPILogic != nullptr) {
        // The message carries the address of this local pointer, so the receiver must take the
        // record pointer out before the send returns.
        const ChallengeDescArgs* pointer = rec;
        gpAPILogic->SendMessage(copy, nullptr, kMsg_InitChallengeControl, &pointer);
    }
}

// ---- messages ----
int32_t ChallengeManager::HandleMessage(uint32_t message, void* data) {
    // Cases that return 1 end here; the level reload and checkpoint messages do their part and
    // then go on to BaseLogic as well.
    switch (message) {
        case kMsg_SetChallengeState:
        case kMsg_SetChallengeRewardState:
        case kMsg_SetRewardPackageState:
            if (data != nullptr) {
                // Reads the layout that PostChange writes.
                const uint32_t id = Word(data, 0), state = Word(data, 4);
                const uint8_t flags = static_cast<const uint8_t*>(data)[8];
                if (message == kMsg_SetChallengeState) HandleSetChallengeState(id, state, flags);
                else if (message == kMsg_SetRewardPackageState) HandleSetChallengeRewardPackageState(id, state, flags);
                else HandleSetChallengeRewardState(id, state, flags);
            }
            return 1;
        case kMsg_SetRewarded:
            if (data != nullptr) HandleSetRewarded(Word(data, 0), static_cast<const uint8_t*>(data)[4] != 0);
            return 1;
        case kMsg_GrantAllRewards:
            // Starts at 0 without effect on the counts, since HandleReward ignores reward 0.
            // Rewards already owned are not announced again.
            for (uint32_t r = 0; r < kRewardCount; ++r) {
                const bool was = (smRewardDesc[r].ucFlags & 1) != 0;
                smRewardDesc[r].ucFlags |= 1;
                if (!was) HandleReward(r);
            }
            return 1;
        case kMsg_UnlockRewardPreset: {
            if (data == nullptr) return 1;
            const uint32_t preset = Word(data, 0);
            const RewardPresetArgs* found = nullptr;
            for (const RewardPresetArgs& p : smOwnBlock.presets) {
                if (p.uiPreset == preset) {
                    found = &p;
                    break;
                }
            }
            // An unknown preset leaves before the refill below, so the present rewards stay as
            // they are.
            if (found == nullptr) return 1;
            // Refills the reward table before the preset is applied, so the tests for newly owned
            // rewards further down see the refilled flags and not those from before.
            InitializeRewards(smOwnBlock);
            const uint32_t u = UniverseManager::smuiControlledUniverse;
            // Reward 0 means none, so these messages tell the receivers just a type: 0, 3 and 5 in
            // universe 1, otherwise 1, 4 and 6, with 4 for the shield manager too. They go out
            // before the preset's own grants.
            SendGranted(ControlledHero(), u == 1 ? 0 : 1, 0);
            SendGranted(ControlledHero(), u == 1 ? 3 : 4, 0);
            SendGranted(SpecialAbilityManager::smhMe, u == 1 ? 5 : 6, 0);
            if (u != 1) SendGranted(ShieldManager::smhMe, 4, 0);
            for (uint32_t r : found->rewards) {
                if (r >= kRewardCount) {
                    VK_LOG("challenge", "F%u preset %u: reward %u out of range", camlog::Frame(), preset, r);
                    continue;
                }
                const bool was = (smRewardDesc[r].ucFlags & 1) != 0;
                smRewardDesc[r].ucFlags |= 1;
                if (!was) HandleReward(r);
            }
            return 1;
        }
        case kMsg_EssenceCountChanged:
            if (data != nullptr) {
                const bool golden = static_cast<const uint8_t*>(data)[8] != 0;
                // Each currency keeps its own threshold, so spending one does not force a new scan
                // for the other.
                CheckAvailability(Word(data, 0), Word(data, 4), golden, golden ? muiGoldenThreshold : muiEssenceThreshold);
            }
            return 1;
        case kMsg_CountChallenges:
        case kMsg_CountRewards:
            if (data != nullptr) {
                uint32_t* counters[4];
                // The payload is four pointers into the sender's memory. A null one means that
                // this count is not wanted; the others are zeroed first, so the sender need not
                // clear them.
                std::memcpy(counters, data, sizeof counters);
                for (uint32_t* c : counters) {
                    if (c != nullptr) *c = 0;
                }
                auto add = [&](uint32_t i) {
                    if (counters[i] != nullptr) ++*counters[i];
                };
                if (message == kMsg_CountChallenges) {
                    // Leaves out challenges 0 and 69, the two that SetLoadedData also treats
                    // apart.
                    for (uint32_t i = 1; i <= 68; ++i) {
                        const ChallengeDesc& c = smChallengeDesc[i];
                        // Slots 0 and 1 count the open and the completed challenges, slots 2 and 3
                        // the same for type 6. Locked ones are not counted.
                        if (c.uiStatus == 2) add(c.uiType == 6 ? 2 : 0);
                        else if (IsCompletedStatus(c.uiStatus)) add(c.uiType == 6 ? 3 : 1);
                    }
                } else {
                    const int32_t act = GameManager::GetBestReachedAct();
                    for (uint32_t i = 1; i < kRewardCount; ++i) {
                        const RewardDesc& r = smRewardDesc[i];
                        // Rewards flagged 0x02 or 0x04 are left out of all four counts, even when
                        // owned.
                        if ((r.ucFlags & 0x06) != 0) continue;
                        if ((r.ucFlags & 0x01) != 0) {
                            add(3);
                        } else if (int32_t(r.uiRequiredAct) <= act &&
                                   (r.uiPrerequisite == 0 ||
                                    (r.uiPrerequisite < kRewardCount && smRewardDesc[r.uiPrerequisite].ucFlags != 0))) {
                            // Rewards not yet owned are sorted by tab into slots 0 to 2; slot 3
                            // above holds the owned ones of every tab.
                            if (r.ucTabKind == 1) add(0);
                            else if (r.ucTabKind == 15) add(1);
                            else if (r.ucTabKind == 4) add(2);
                        }
                    }
                }
            }
            return 1;
        case kMsg_LevelReload:
            GameManager::smuiCurrentChallenge = 0;
            GameManager::smbIsCurrentChallengeTracked = 0;
            break;
        case kMsg_CheckpointReachedBroadcast:
            if (data != nullptr) {
                const CheckpointRef* ref = static_cast<const CheckpointRef*>(data);
                StartAtCheckpoint(ref->hCheckpoint, ref->uiIndex);
            }
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

namespace {

// The action's parameter words (after {0, action, 0}).
const uint8_t* Params(const DoActionData* data) {
    // Skips the three leading words, so Word(p, 0) is the action's first own parameter.
    return data != nullptr && data->pAction != nullptr ? static_cast<const uint8_t*>(data->pAction) + 12 : nullptr;
}

// An action list whose header is the parameter word at `field` (its offsets count from there).
void RunList(const uint8_t* field) {
    // The list is used in place because its offsets are relative to this address; a copy of the
    // header alone would point at the wrong bytes.
    TriggerUtil::SendActions(*reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(field), nullptr);
}

void UnlockThrough(const std::vector<uint32_t>& map, uint32_t key) {
    // A key beyond the map yields 174 and is ignored. The flags value 9 is notify (1) plus mark
    // (8).
    const uint32_t reward = ChallengeManager::MapValue(map, key);
    if (reward != ChallengeManager::kNoChallengeReward) ChallengeManager::SetCurrentState(reward, 2, 9);
}

}  // namespace

int32_t ChallengeManager::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return BaseLogic::HandleAction(data);
    const uint32_t action = Word(data->pAction, 4);
    const uint8_t* p = Params(data);
    switch (action) {
        case kAction_UnlockMovieReward: UnlockMovieReward(Word(p, 0), 9); return 1;
        case kAction_StopChallenge: {
            const uint32_t challenge = Word(p, 0), reason = Word(p, 4), filter = Word(p, 8);
            // The action still counts as handled when it names a challenge other than the running
            // one.
            if (smhCurrentChallenge == kInvalidGameObjHandle || challenge != smuiCurrentChallenge ||
                GameManager::smuiCurrentChallenge == 0)
                return 1;
            const bool mode = GameManager::smiChallengeMode == 1;
            // Filter 0 acts only in challenge mode 1, filter 1 only outside it, and any other
            // value in both.
            if ((filter == 0 && !mode) || (filter == 1 && mode)) return 1;
            StringHandle text = 0xFFFFFFFFu;
            // The reason is looked up only in mode 1; without a text the stop message carries
            // null.
            if (mode && reason != 0xFFFFFFFFu && gpAPIHUD != nullptr) text = gpAPIHUD->FindStringFromCRC(reason);
            if (gpAPILogic != nullptr)
                gpAPILogic->SendMessage(smhCurrentChallenge, nullptr, kMsg_StopChallenge, text != 0xFFFFFFFFu ? &text : nullptr);
            return 1;
        }
        case kAction_OpenChallenge: PostChange(kMsg_SetChallengeState, Word(p, 0), 2, 9); return 1;
        case kAction_IfActionFigureUnlocked:
        case kAction_IfRewardOwned: {
            bool yes;
            if (action == kAction_IfRewardOwned) {
                const uint32_t r = Word(p, 0);
                // Reads the bits directly, so reward 0 gets no free pass here as it does in
                // IsRewardOwned.
                yes = r < kRewardCount && (smRewardDesc[r].ucFlags & 3) == 1;
            } else {
                yes = IsCompletedActionFigure(Word(p, 0));
            }
            // Two list headers follow the key: the one at byte 4 runs when the condition holds,
            // the one at byte 8 when it does not.
            RunList(yes ? p + 4 : p + 8);
            return 1;
        }
        case kAction_UnlockNewspaperReward: UnlockThrough(smTables.newspaperMap, Word(p, 0)); return 1;
        case kAction_UnlockRewardPackage: PostChange(kMsg_SetRewardPackageState, Word(p, 0), 2, 9); return 1;
        case kAction_CountChallengeKill:
            // Kills count only while the action's challenge is the current one.
            if (Word(p, 0) == smuiCurrentChallenge) ++PlayerData::smuiKilledEnemiesInChallenge;
            return 1;
        case kAction_UnlockCostumeReward: {
            const uint32_t reward = CostumeReward(Word(p, 0));
            if (reward != kNoChallengeReward) SetCurrentState(reward, 2, 9);
            return 1;
        }
        case kAction_UnlockCollectibleReward: UnlockThrough(smTables.collectibleMap, Word(p, 0)); return 1;
        case kAction_UnlockScriptReward: UnlockThrough(smTables.scriptMap, Word(p, 0)); return 1;
        case kAction_UnlockConceptArtReward: UnlockThrough(smTables.conceptArtMap, Word(p, 0)); return 1;
        case kAction_SetRewardsUnavailable: {
            // A record array {reward, bool} whose header is the first parameter word.
            const GLArgBlockArray<GLActionArgs>* list = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(p);
            for (uint32_t i = 0; i < list->GetCount(); ++i) {
                const uint8_t* e = list->GetElementData(i);
                // Every element starts with the same three leading words as an action, hence the
                // offsets 12 and 16.
                const uint32_t reward = Word(e, 12), on = Word(e, 16);
                if (reward >= kRewardCount) {
                    VK_LOG("challenge", "F%u unavailable: reward %u out of range", camlog::Frame(), reward);
                    continue;
                }
                // The owned bit is kept, but an owned reward then reads 3 instead of 1 and fails
                // the ownership tests until the flag is cleared again.
                if (on != 0) smRewardDesc[reward].ucFlags |= 0x02;
                else smRewardDesc[reward].ucFlags = uint8_t(smRewardDesc[reward].ucFlags & ~0x02u);
            }
            return 1;
        }
        case kAction_GrantReward: {
            const uint32_t r = Word(p, 0);
            if (r >= 1 && r <= 75) SetRewarded(r, true);
            else VK_LOG("challenge", "F%u grant refused: reward %u out of range", camlog::Frame(), r);
            return 1;
        }
        case kAction_EndChallenge:
            if (smhCurrentChallenge != kInvalidGameObjHandle && Word(p, 0) == smuiCurrentChallenge && gpAPILogic != nullptr)
                gpAPILogic->SendMessage(smhCurrentChallenge, nullptr, kMsg_EndChallenge, nullptr);
            return 1;
        case kAction_UnlockNewspaperPackage: UnlockNewspaperRewardPackageAction(Word(p, 0)); return 1;
        case kAction_UnlockActionFigureReward: UnlockThrough(smTables.actionFigureMap, Word(p, 0)); return 1;
        // The parameter word holds the bits of a float, so it is copied and not converted.
        case kAction_SetChallengeTimeModifier: std::memcpy(&smfCurrentTimeModifier, p, 4); return 1;
        default: break;
    }
    return BaseLogic::HandleAction(data);
}

// ---- static entries ----
void ChallengeManager::SetRewarded(uint32_t reward, bool owned) {
    // Reward 0 means none and cannot be granted or taken.
    if (reward == 0 || reward > 75) return;
    if (shChallengeManagerHandle == kInvalidGameObjHandle || gpAPILogic == nullptr) {
        HandleSetRewarded(reward, owned);
        return;
    }
    uint8_t payload[8] = {};
    std::memcpy(payload, &reward, 4);
    payload[4] = owned ? 1 : 0;
    // Sent directly rather than posted, so the change is in place on return; SetLoadedData depends
    // on that.
    gpAPILogic->SendMessage(shChallengeManagerHandle, nullptr, kMsg_SetRewarded, payload);
}

void ChallengeManager::AllRewards() {
    // Does nothing without a manager object, unlike SetRewarded, which then applies the change
    // itself.
    if (shChallengeManagerHandle != kInvalidGameObjHandle && gpAPILogic != nullptr)
        gpAPILogic->SendMessage(shChallengeManagerHandle, nullptr, kMsg_GrantAllRewards, nullptr);
}

void ChallengeManager::UnlockPreset(uint32_t preset) {
    if (shChallengeManagerHandle != kInvalidGameObjHandle && gpAPILogic != nullptr)
        gpAPILogic->SendMessage(shChallengeManagerHandle, nullptr, kMsg_UnlockRewardPreset, &preset);
}

void ChallengeManager::SetCurrentState(uint32_t reward, uint32_t state, uint8_t flags) {
    PostChange(kMsg_SetChallengeRewardState, reward, state, flags);
}

void ChallengeManager::UnlockChallengeReward(uint32_t costume, uint8_t flags) {
    const uint32_t reward = CostumeReward(costume);
    if (reward != kNoChallengeReward) PostChange(kMsg_SetChallengeRewardState, reward, 2, flags);
}

void ChallengeManager::UnlockMovieReward(uint32_t movie, uint8_t flags) {
    const uint32_t reward = MapValue(smTables.movieMap, movie);
    if (reward != kNoChallengeReward) SetCurrentState(reward, 2, flags);
}

void ChallengeManager::UnlockNewspaperRewardPackageAction(uint32_t newspaperPackage) {
    // A key beyond the map falls back to package 35.
    const uint32_t package =
        newspaperPackage < smTables.newspaperPackageMap.size() ? smTables.newspaperPackageMap[newspaperPackage] : 35;
    PostChange(kMsg_SetRewardPackageState, package, 2, 9);
}

// ---- save data ----
void ChallengeManager::GetDataToSave(ChallengeManagerSaveData& out) {
    // Package states are not written: on loading they follow again from the challenge and reward
    // states as the handlers replay them.
    for (uint32_t i = 0; i < kChallengeCount; ++i) {
        out.auiState[i] = uint8_t(smChallengeDesc[i].uiStatus);
        // Best values are kept to 24 bits; the mark for no value, 0xFFFFFF, passes through
        // unchanged.
        out.auiValue[i] = smChallengeDesc[i].uiBest & kNoValue;
    }
    for (uint32_t i = 0; i < savelayout::kRewards; ++i) out.auiRewardState[i] = uint8_t(smChallengeRewardDesc[i].uiState);
    for (uint32_t i = 0; i < kRewardCount; ++i) out.auiRewardFlags[i] = smRewardDesc[i].ucFlags;
}

void ChallengeManager::SetLoadedData(const ChallengeManagerSaveData& saved, bool keep) {
    // The unavailable marks are cleared in either case; with `keep` that is all that happens.
    for (RewardDesc& r : smRewardDesc) r.ucFlags = uint8_t(r.ucFlags & ~0x02u);
    if (keep) return;
    // A copy: changes applied at once save the live data, which may be where `saved` lives.
    const ChallengeManagerSaveData in = saved;
    // Must come before the replay: changes without the force flag can only raise a state, so
    // progress higher than the saved one would otherwise survive.
    ResetData();
    for (uint32_t i = 0; i < kChallengeCount; ++i) {
        // The first and last challenges are written directly and do not spread; the others go
        // through the handler, silently, so that the unlocking along the links is rebuilt without
        // payouts or menu marks.
        if (i == 0 || i == kChallengeCount - 1) smChallengeDesc[i].uiStatus = in.auiState[i];
        else PostChange(kMsg_SetChallengeState, i, in.auiState[i], kFlag_Silent);
        smChallengeDesc[i].uiBest = in.auiValue[i] & kNoValue;
    }
    for (ChallengeDesc& c : smChallengeDesc) {
        c.ucFlags = uint8_t(c.ucFlags & ~0x05u);
        // With a manager object the posted statuses may not have arrived yet;
        // HandleSetChallengeState raises the same flag when they do.
        if (c.uiStatus == 2 || IsCompletedStatus(c.uiStatus)) smbAtLeastOneChallengedUnlocked = 1;
    }
    for (uint32_t i = 0; i < savelayout::kRewards; ++i)
        PostChange(kMsg_SetChallengeRewardState, i, in.auiRewardState[i], kFlag_Silent);
    for (uint32_t i = 0; i < kRewardCount; ++i) {
        // Zeroing first makes SetRewarded see a new grant, which rebuilds the type counts and
        // informs the receivers; afterwards the saved byte is restored whole. A saved 0x09 goes 0,
        // then 0x01 with the count raised, then 0x09.
        smRewardDesc[i].ucFlags = 0;
        if (i >= 1 && (in.auiRewardFlags[i] & 0x01) != 0) SetRewarded(i, true);
        smRewardDesc[i].ucFlags = in.auiRewardFlags[i];
    }
    HUDManagerVK3380::ClearNotifications();
}

void ChallengeManager::ResetData() {
    for (ChallengeDesc& c : smChallengeDesc) {
        c.uiBest = kNoValue;
        c.uiStatus = 1;
        // Clears 0x01, 0x04 and 0x10 but keeps 0x08, which says that the challenge is described by
        // the data table and is no progress.
        c.ucFlags = uint8_t(c.ucFlags & ~0x15u);
    }
    for (ChallengeRewardPackageDesc& p : smChallengeRewardPackageDesc) {
        p.uiState = 1;
        p.ucMark = 0;
    }
    for (ChallengeRewardDesc& r : smChallengeRewardDesc) {
        r.uiState = 1;
        r.ucMark = 0;
    }
    for (RewardDesc& r : smRewardDesc) {
        // Free rewards without any of the bits 0x08 and 0x10 keep their owned bit; all others lose
        // it along with the unavailable one.
        if (r.uiPrice == 0 && (r.ucFlags & 0x18) == 0) r.ucFlags = uint8_t(r.ucFlags & ~0x02u);
        else r.ucFlags = uint8_t(r.ucFlags & ~0x03u);
    }
    for (RewardTypeStatus& s : smRewardTypesStatus) s.uiUnlocked = 0;
    smbAtLeastOneChallengedUnlocked = 0;
    HUDManagerVK3380::ClearNotifications();
    smbNeedResetWebOfChallenge = 1;
    // These four movies are open from the start. The calls must follow the loop that locks all
    // challenge rewards, and the flags value 0 queues no note.
    for (uint32_t movie : {1u, 0u, 2u, 3u}) UnlockMovieReward(movie, 0);
    SendToMap(kMsg_ResetWebOfChallenge, nullptr);
    HUDManager::ShowHUDElement(kBonusElement, true);
}

void ChallengeManager::JoinSaveData() {
    // Only stores two function pointers, so it can run before the tables are filled.
    SaveDataManager::smParticipants.pfnChallengeGet = &ChallengeManager::GetDataToSave;
    SaveDataManager::smParticipants.pfnChallengeSet = &ChallengeManager::SetLoadedData;
}

namespace {

// The challenge block lives in statics from program start, which is when it joins the save copies.
const bool sChallengesJoinedSaveData = [] {
    // Runs during static initialisation, whose order between source files is not fixed, so the
    // participants' storage must not depend on a constructor that could run later and clear the
    // pointers.
    ChallengeManager::JoinSaveData();
    return true;
}();

}  // namespace
