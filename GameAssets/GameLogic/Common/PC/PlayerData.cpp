// The player data.
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Misc/TimeStamp.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"

namespace {

// The record before a hero registers. Value-initialising zeroes it all, then the fields for which
// 0 would be a real value get their own empty marks. Both the static records and ResetStatics use
// it.
PlayerData::PlayerSpecificData FreshHero() {
    PlayerData::PlayerSpecificData h{};
    h.hHero = h.hCameraHolder = h.hCameraManager = kInvalidGameObjHandle;
    h.uiCameraLense = 0xFFFFFFFFu;
    // 255 equals kNoBone, so a bone word that was not set reads the same as one asked for with an
    // index out of range.
    for (uint32_t& w : h.auiHeroWords) w = 255;
    h.uiHeroState = 2;
    // This field is record word 9, the sense object: -1 read back as an unsigned word is
    // 0xFFFFFFFF.
    h.iHeroIndex = -1;
    h.aucHero[0] = 1;
    h.aucHero[1] = 1;
    h.aucHero[2] = 0;
    h.iCheckpointHealth = -1;
    h.uiRatingWord = 0;
    h.iRatingIndex = -1;
    h.hComboMeter = kInvalidGameObjHandle;
    h.uiCombo = 0;
    h.hHealthManager = kInvalidGameObjHandle;
    h.hDespawnListener = kInvalidGameObjHandle;
    h.ucActive = 1;
    h.ucNotifyComboMeter = 1;
    h.bBossFightOver = 0;
    return h;
}

// Keys, count and collected bits go together. The bits are stored by slot, not by key, so a bit
// left behind would mark whatever emblem later lands in that slot as collected.
void EmptyEmblems() {
    // Zero would not do as the empty mark: the lookup would take it for a held key 0.
    for (uint32_t& key : PlayerData::smEmblemsCurrentlyPresent.auiKeys) key = PlayerData::kNoEmblem;
    PlayerData::smEmblemsCurrentlyPresent.uiCount = 0;
    std::memset(PlayerData::smEmblemsCurrentlyCollected, 0, sizeof PlayerData::smEmblemsCurrentlyCollected);
}

// Without the engine interface every handle counts as killed, so GetPlayerGameObj then answers the
// invalid handle and forgets the stored one.
bool Killed(GameObjHandle h) { return gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(h, nullptr); }

}  // namespace

PlayerData::PlayerSpecificData PlayerData::smPlayerSpecificData[kHeroCount] = {FreshHero(), FreshHero()};
float PlayerData::smfPrevHitTime = 0.0f;
float PlayerData::smfMaxTimeToHit = 0.0f;
uint32_t PlayerData::smuiDeathCount = 0;
uint32_t PlayerData::smuiVelkarEssenceCount = 0;
uint32_t PlayerData::smuiGoldenVelkarCount = 0;
uint32_t PlayerData::smuiTimeParadoxFluxCount = 0;
uint32_t PlayerData::smuiCollectedVelkarEmblemsInSession = 0;
uint32_t PlayerData::smuiCollectedVelkarEmblemsInChallenge = 0;
uint32_t PlayerData::smuiKilledEnemiesInChallenge = 0;
GameObjHandle PlayerData::smhDialogManager = kInvalidGameObjHandle;
GameObjHandle PlayerData::smhTargetManager = kInvalidGameObjHandle;
GameObjHandle PlayerData::smhCostumeManager = kInvalidGameObjHandle;
GameObjHandle PlayerData::smhVelkarEssenceLauncher = kInvalidGameObjHandle;
// The keys need the empty mark from the start, because AddPresentEmblem takes only slots that hold
// kNoEmblem.
PlayerData::EmblemSet PlayerData::smEmblemsCurrentlyPresent = [] {
    EmblemSet set{};
    for (uint32_t& key : set.auiKeys) key = kNoEmblem;
    return set;
}();
// One bit per slot of the key table: slot 13 is bit 5 of byte 1.
uint8_t PlayerData::smEmblemsCurrentlyCollected[savelayout::kEmblemBitBytes] = {};

// The handles of the dialog, target and costume managers and of the essence launcher keep their
// values here.
void PlayerData::ResetStatics() {
    smPlayerSpecificData[0] = FreshHero();
    smPlayerSpecificData[1] = FreshHero();
    // With a time limit of 0 a combo lapses as soon as any play time passes after the hit, until
    // the limit is set again.
    smfPrevHitTime = smfMaxTimeToHit = 0.0f;
    smuiDeathCount = smuiVelkarEssenceCount = smuiGoldenVelkarCount = smuiTimeParadoxFluxCount = 0;
    smuiCollectedVelkarEmblemsInSession = smuiCollectedVelkarEmblemsInChallenge = smuiKilledEnemiesInChallenge = 0;
    EmptyEmblems();
}

PlayerData::PlayerSpecificData* PlayerData::Hero(uint32_t index) {
    // This has to come before the range check, since kControlledHero equals kHeroCount and would
    // be refused. The check then covers the controlled universe's number as well.
    if (index == kControlledHero) index = UniverseManager::smuiControlledUniverse;
    return index < kHeroCount ? &smPlayerSpecificData[index] : nullptr;
}

// Words are counted in 32-bit steps from the start of the record, as the static_asserts in the
// header pin down. Word 6 is therefore auiHeroWords[2], while word 9 lies beyond that array and is
// read from its own field. The word must be 4 to 7 or 9; only the hero index is checked.
uint32_t PlayerData::ReadWord(uint32_t index, uint32_t word, uint32_t none) {
    const PlayerSpecificData* hero = Hero(index);
    if (hero == nullptr) return none;
    if (word == kWordSenseObject) return uint32_t(hero->iHeroIndex);
    return hero->auiHeroWords[word - kWordCarryBone];
}

// The counterpart of ReadWord, with the same numbering and the same limits on the word.
void PlayerData::WriteWord(uint32_t index, uint32_t word, uint32_t value) {
    PlayerSpecificData* hero = Hero(index);
    if (hero == nullptr) return;
    if (word == kWordSenseObject) {
        hero->iHeroIndex = int32_t(value);
        return;
    }
    hero->auiHeroWords[word - kWordCarryBone] = value;
}

uint32_t PlayerData::GetHeroCarryBone(uint32_t index) { return ReadWord(index, kWordCarryBone, kNoBone); }
void PlayerData::SetHeroCarryBone(uint32_t index, uint32_t value) { WriteWord(index, kWordCarryBone, value); }
uint32_t PlayerData::GetHeroAimBone(uint32_t index) { return ReadWord(index, kWordAimBone, kNoBone); }
void PlayerData::SetHeroAimBone(uint32_t index, uint32_t value) { WriteWord(index, kWordAimBone, value); }
uint32_t PlayerData::GetHeroAimTipBone(uint32_t index) { return ReadWord(index, kWordAimTipBone, kNoBone); }
void PlayerData::SetHeroAimTipBone(uint32_t index, uint32_t value) { WriteWord(index, kWordAimTipBone, value); }
GameObjHandle PlayerData::GetSenseObject(uint32_t index) { return ReadWord(index, kWordSenseObject, kInvalidGameObjHandle); }
void PlayerData::SetSenseObject(uint32_t index, GameObjHandle object) { WriteWord(index, kWordSenseObject, object); }

// Reading can change the record: a hero that has been killed is noticed here and its handle
// dropped, so later calls answer invalid without asking the engine again. The camera and health
// manager getters below return what is stored without such a test.
GameObjHandle PlayerData::GetPlayerGameObj(uint32_t index) {
    PlayerSpecificData* hero = Hero(index);
    if (hero == nullptr) return kInvalidGameObjHandle;
    if (hero->hHero != kInvalidGameObjHandle && Killed(hero->hHero)) hero->hHero = kInvalidGameObjHandle;
    return hero->hHero;
}

GameObjHandle PlayerData::GetCameraHolderID(uint32_t index) {
    const PlayerSpecificData* hero = Hero(index);
    return hero != nullptr ? hero->hCameraHolder : kInvalidGameObjHandle;
}

uint32_t PlayerData::GetCameraLenseID(uint32_t index) {
    const PlayerSpecificData* hero = Hero(index);
    return hero != nullptr ? hero->uiCameraLense : 0xFFFFFFFFu;
}

GameObjHandle PlayerData::GetCameraManager(uint32_t index) {
    const PlayerSpecificData* hero = Hero(index);
    return hero != nullptr ? hero->hCameraManager : kInvalidGameObjHandle;
}

GameObjHandle PlayerData::GetHealthManager(uint32_t index) {
    const PlayerSpecificData* hero = Hero(index);
    return hero != nullptr ? hero->hHealthManager : kInvalidGameObjHandle;
}

void PlayerData::RegisterComboMeter(GameObjHandle meter, uint32_t index) {
    PlayerSpecificData* hero = Hero(index);
    if (hero != nullptr) hero->hComboMeter = meter;
}

void PlayerData::RegisterHero(GameObjHandle heroObject, uint32_t index) {
    PlayerSpecificData* hero = Hero(index);
    if (hero != nullptr) hero->hHero = heroObject;
}

// The message carries no data, so a meter has to fetch the count itself, for example through
// GetCurrentCombo. The count must therefore be stored before this is called.
void PlayerData::NotifyCombo(PlayerSpecificData& hero) {
    if (!hero.ucNotifyComboMeter || hero.hComboMeter == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(hero.hComboMeter, nullptr, kMsg_ComboChanged, nullptr);
}

// A combo runs out only when somebody looks: there is no timer, and the drop to 0 found here sends
// no message. With a limit of 2 seconds and a last hit at 10.0, the count still stands at 12.0 and
// reads 0 at 12.5. Hit time and limit are shared, so a hit by either hero prolongs both combos.
uint32_t PlayerData::GetCurrentCombo(uint32_t index) {
    PlayerSpecificData* hero = Hero(index);
    if (hero == nullptr) return 0;
    // Play time rather than level time, which ResetLevelRatingStats sets back to zero.
    const float now = TimeStamp::Seconds(TimeStamp::smPlayTime);
    if (hero->uiCombo != 0 && now - smfPrevHitTime > smfMaxTimeToHit) hero->uiCombo = 0;
    return hero->uiCombo;
}

void PlayerData::NewHit(uint32_t count, uint32_t index) {
    PlayerSpecificData* hero = Hero(index);
    if (hero == nullptr) return;
    const float now = TimeStamp::Seconds(TimeStamp::smPlayTime);
    // The lapse must be tested before the hit time is overwritten. A late single hit on a combo of
    // 5 then gives 1, not 6.
    if (hero->uiCombo != 0 && now - smfPrevHitTime > smfMaxTimeToHit) hero->uiCombo = 0;
    smfPrevHitTime = now;
    hero->uiCombo += count;
    NotifyCombo(*hero);
}

// Probing starts at key modulo capacity and steps on by one, wrapping at the end. Keys 3 and 3 +
// kEmblemCapacity both start at slot 3, so the second one added sits in slot 4 if that was free.
// An empty slot ends the search, which holds only because keys are not removed singly; clearing
// one would hide the keys placed behind it.
uint32_t PlayerData::FindEmblemSlot(uint32_t key) {
    if (smEmblemsCurrentlyPresent.uiCount == 0 || key == kNoEmblem) return kNoEmblem;
    // Open addressing: at most one probe per slot, so a full table cannot loop.
    for (uint32_t probe = 0, slot = key % kEmblemCapacity; probe < kEmblemCapacity;
         ++probe, slot = (slot + 1) % kEmblemCapacity) {
        const uint32_t held = smEmblemsCurrentlyPresent.auiKeys[slot];
        if (held == key) return slot;
        if (held == kNoEmblem) return kNoEmblem;
    }
    return kNoEmblem;
}

bool PlayerData::AddPresentEmblem(uint32_t key) {
    // kNoEmblem is refused as a key because storing it would leave the slot looking empty while
    // the count went up.
    if (key == kNoEmblem || FindEmblemSlot(key) != kNoEmblem) return false;
    // This must follow the same sequence of slots as FindEmblemSlot, or the key would be stored
    // where the lookup does not reach it.
    for (uint32_t probe = 0, slot = key % kEmblemCapacity; probe < kEmblemCapacity;
         ++probe, slot = (slot + 1) % kEmblemCapacity) {
        if (smEmblemsCurrentlyPresent.auiKeys[slot] == kNoEmblem) {
            smEmblemsCurrentlyPresent.auiKeys[slot] = key;
            ++smEmblemsCurrentlyPresent.uiCount;
            return true;
        }
    }
    return false;
}

bool PlayerData::IsEmblemCollected(uint32_t key) {
    const uint32_t slot = FindEmblemSlot(key);
    // The slot is tested first because the not-found value would index far outside the bit array.
    // An emblem that is not in the present set counts as not collected.
    return slot != kNoEmblem && (smEmblemsCurrentlyCollected[slot / 8] & (1u << (slot % 8))) != 0;
}

// The emblem must have been added to the present set before; an unknown key is ignored.
void PlayerData::CollectVelkarEmblem(uint32_t key) {
    const uint32_t slot = FindEmblemSlot(key);
    if (slot == kNoEmblem) return;
    uint8_t& byte = smEmblemsCurrentlyCollected[slot / 8];
    const uint8_t bit = uint8_t(1u << (slot % 8));
    // Collecting the same emblem again leaves the session count as it is.
    if (byte & bit) return;
    byte = uint8_t(byte | bit);
    ++smuiCollectedVelkarEmblemsInSession;
}

// Only the combo, checkpoint and rating fields depend on the index. The emblems, the session and
// death counts and the level time belong to both heroes and are cleared whatever index is given.
void PlayerData::ResetLevelRatingStats(uint32_t index) {
    PlayerSpecificData* hero = Hero(index);
    if (hero != nullptr) {
        hero->iCheckpointHealth = -1;
        hero->uiCombo = 0;
        hero->uiRatingWord = 0;
        hero->iRatingIndex = -1;
        smfPrevHitTime = 0.0f;
        // Sent after the count is zeroed, so a meter that reads it back gets 0.
        NotifyCombo(*hero);
    }
    // This empties the present set too, so the level's emblems have to be added again before they
    // can be collected.
    EmptyEmblems();
    smuiCollectedVelkarEmblemsInSession = 0;
    smuiDeathCount = 0;
    TimeStamp::smLevelTime = {0, 0, 0.0f};
}

// The second call repeats the shared part of the first. The heroes' objects, cameras and managers
// stay registered.
void PlayerData::ResetAllData() {
    ResetLevelRatingStats(0);
    ResetLevelRatingStats(1);
    smuiVelkarEssenceCount = smuiGoldenVelkarCount = smuiTimeParadoxFluxCount = 0;
}

namespace {
// The payload is the old count, the new count and the kind: 1 for golden Velkar, 0 for essence. An
// essence count going from 10 to 15 sends {10, 15, 0}. With no challenge manager registered the
// change is dropped, not kept for later.
void NotifyChallenge(uint32_t oldCount, uint32_t newCount, uint32_t kind) {
    if (ChallengeManager::shChallengeManagerHandle == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // The array lives on the stack, so its address is good only until this function returns.
    uint32_t payload[3] = {oldCount, newCount, kind};
    gpAPILogic->SendMessage(ChallengeManager::shChallengeManagerHandle, nullptr, PlayerData::kMsg_CollectibleCountChanged,
                            payload);
}
}  // namespace

// Reports a change only; the counter itself is left to the caller, and so it is for the essence
// below.
void PlayerData::NotifyGoldenVelkarChanged(uint32_t oldCount, uint32_t newCount) { NotifyChallenge(oldCount, newCount, 1); }

void PlayerData::NotifyVelkarEssenceChanged(uint32_t oldCount, uint32_t newCount) { NotifyChallenge(oldCount, newCount, 0); }

void PlayerData::GetDataToSave(PlayerSaveData& out) {
    // Clears the record first, so a field that is not filled in below holds its default and not
    // what the caller had in it.
    out = PlayerSaveData{};
    out.aiCheckpointHealth[0] = smPlayerSpecificData[0].iCheckpointHealth;
    out.aiCheckpointHealth[1] = smPlayerSpecificData[1].iCheckpointHealth;
    out.uiVelkarEssenceCount = smuiVelkarEssenceCount;
    out.uiGoldenVelkarCount = smuiGoldenVelkarCount;
    out.uiTimeParadoxFluxCount = smuiTimeParadoxFluxCount;
    out.uiDeathCount = smuiDeathCount;
    // Keys are saved in slot order, empty slots included, because the collected bits below refer
    // to slots.
    std::copy(std::begin(smEmblemsCurrentlyPresent.auiKeys), std::end(smEmblemsCurrentlyPresent.auiKeys),
              out.auiEmblemKeys);
    out.uiEmblemCount = smEmblemsCurrentlyPresent.uiCount;
    std::copy(std::begin(smEmblemsCurrentlyCollected), std::end(smEmblemsCurrentlyCollected), out.aEmblemsCollected);
    out.uiSessionEmblemCount = smuiCollectedVelkarEmblemsInSession;
}

// A checkpoint restore brings back health, essence, flux, the collected bits and the session
// count. The golden Velkar count, the death count and the present emblems keep their live values,
// so deaths since the checkpoint still count.
void PlayerData::SetLoadedData(const PlayerSaveData& in, bool checkpointOnly) {
    smPlayerSpecificData[0].iCheckpointHealth = in.aiCheckpointHealth[0];
    smPlayerSpecificData[1].iCheckpointHealth = in.aiCheckpointHealth[1];
    smuiVelkarEssenceCount = in.uiVelkarEssenceCount;
    smuiTimeParadoxFluxCount = in.uiTimeParadoxFluxCount;
    // With checkpointOnly these bits are laid over the live key table, so each key must sit in the
    // slot it had when the data was saved. Colliding keys get their slots by the order in which
    // they were added.
    std::copy(std::begin(in.aEmblemsCollected), std::end(in.aEmblemsCollected), smEmblemsCurrentlyCollected);
    smuiCollectedVelkarEmblemsInSession = in.uiSessionEmblemCount;
    if (checkpointOnly) return;
    std::copy(std::begin(in.auiEmblemKeys), std::end(in.auiEmblemKeys), smEmblemsCurrentlyPresent.auiKeys);
    // A count beyond the table (damaged data) is recounted from the keys.
    uint32_t count = 0;
    for (uint32_t key : smEmblemsCurrentlyPresent.auiKeys) count += key != kNoEmblem ? 1 : 0;
    // The count matters to lookups: at 0, FindEmblemSlot gives up without looking at the keys.
    smEmblemsCurrentlyPresent.uiCount = in.uiEmblemCount <= kEmblemCapacity ? in.uiEmblemCount : count;
    smuiGoldenVelkarCount = in.uiGoldenVelkarCount;
    smuiDeathCount = in.uiDeathCount;
}

// Hands over addresses of static functions and counters, which stay valid for the whole run. The
// save side can thus reach the two live counters directly, and calling this again enters the same
// values.
void PlayerData::JoinSaveData() {
    SaveDataParticipants& p = SaveDataManager::smParticipants;
    p.pfnPlayerGet = &PlayerData::GetDataToSave;
    p.pfnPlayerSet = &PlayerData::SetLoadedData;
    p.puiGoldenVelkarCount = &smuiGoldenVelkarCount;
    p.puiVelkarEssenceCount = &smuiVelkarEssenceCount;
    p.pfnNotifyGoldenVelkarChanged = &PlayerData::NotifyGoldenVelkarChanged;
    p.pfnNotifyVelkarEssenceChanged = &PlayerData::NotifyVelkarEssenceChanged;
}

namespace {

// The player data has no object of its own: it joins the save copies at program start.
const bool sPlayerJoinedSaveData = [] {
    // Runs while statics are being initialised, and the order between source files is not fixed.
    // smParticipants must therefore not be filled by a run-time initialiser of its own, which
    // could come later and wipe these entries.
    PlayerData::JoinSaveData();
    return true;
}();

}  // namespace
