// The enemy group manager.
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"

#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Keeps lists of combat enemies, passive enemies and civilians, and paces the fight by switching
// between two attack phases. Objects enter and leave the lists by message, and other messages are
// relayed through the manager to the enemies that match a state or flag and lie within an optional
// radius. An update runs down the phase timer and, once the hero has spawned, fills an unset
// global target. Lists, counts and phase are shared statics: Init restarts the rhythm but leaves
// registered enemies in place, and ResetStatics empties everything.
constexpr uint32_t kEgGroupMask = 0x1002000u;
// Stands for a message whose length is not known; such a message is accepted without a length
// check.
constexpr uint32_t kEgUnknownSize = GLPostedMessage::kUnknownSize;

// The enemy's name, or its handle when it has none.
LogNames::Text EnemyName(GameObjHandle enemy) {
    const uint32_t crc = gpAPIGameObj != nullptr && enemy != kInvalidGameObjHandle ? gpAPIGameObj->GetGameObjCRC(enemy, nullptr)
                                                                                   : 0xFFFFFFFFu;
    // An invalid handle also leaves here with the CRC at 0xFFFFFFFF, so the hex form is used only
    // for a valid handle that has no CRC.
    if (crc != 0xFFFFFFFFu || enemy == kInvalidGameObjHandle) return LogNames::Of(crc);
    LogNames::Text t;
    std::snprintf(t.sz, sizeof t.sz, "0x%X", enemy);
    return t;
}

// Points `count` at the static counter itself, so a caller changes the real count through it.
// Anything but kList_Combat yields the passive list, which is why callers reject other values
// beforehand.
EnemyInfo* List(EnemyGroupManager::EnemyGroupManagerList_e list, uint32_t*& count) {
    if (list == EnemyGroupManager::kList_Combat) {
        count = &EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies;
        return EnemyGroupManager::smpRegisteredCombatEnemies;
    }
    count = &EnemyGroupManager::smuiCurrentPassiveEnemyCount;
    return EnemyGroupManager::smPassivelEnemies;
}

// The list byte of a registration; false for anything but 0 and 1.
bool ReadRegistration(const void* data, uint32_t size, EnemyGroupManager::RegisterData& r) {
    // A registration is five bytes, the handle in 0 to 3 and the list in 4. The fields are copied
    // one by one, so padding after the list byte need not be present.
    if (data == nullptr || (size != kEgUnknownSize && size < 5)) return false;
    std::memcpy(&r.hEnemy, data, 4);
    std::memcpy(&r.ucList, static_cast<const uint8_t*>(data) + 4, 1);
    return r.ucList <= EnemyGroupManager::kList_Passive;
}

// One handle list of its own (civilians).
void RemoveHandle(GameObjHandle* list, uint8_t& count, GameObjHandle h) {
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i] != h) continue;
        // The last handle fills the gap, which keeps the list dense but not in order: removing A
        // from A, B, C leaves C, B and a count of 2. For the last handle itself the copy changes
        // nothing.
        list[i] = list[count - 1];
        list[count - 1] = kInvalidGameObjHandle;
        --count;
        return;
    }
}

}  // namespace

EnemyGroupManager::EnemyGroupManager(void* paramData) : BaseLogic(1, paramData) {
    // UpdateActive belongs to kState_Active, which Init requests as its last step.
    SetStateFn(kState_Active, UpdateFn(&EnemyGroupManager::UpdateActive), nullptr, nullptr);
}

EnemyGroupManager::~EnemyGroupManager() {
    // Another manager may have published its handle in the meantime; that handle and the shared
    // target must then survive this destructor.
    if (smhMyHandle == trigger::Self()) {
        smhMyHandle = kInvalidGameObjHandle;
        smhEnemiesGlobalTarget = kInvalidGameObjHandle;
    }
}

void EnemyGroupManager::Init() {
    BaseLogic::Init();
    smhMyHandle = trigger::Self();
    if (gpAPILogic != nullptr) {
        gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
        gpAPILogic->SetBigLogic(kGameObjHandle_Self, nullptr, true);
    }
    // Zeroing the count is enough, as entries beyond it are not read and a new civilian overwrites
    // them.
    smuiCurrentCivilianCount = 0;
    smuiCurrentHeavy = 0;
    smuiCurrentEnemies = 0;
    smuiMusicCurrentEnemies = 0;
    ResetRhythm();
    trigger::AddGroups(kEgGroupMask);
    SetNextState(kState_Active);
}

// Registering an enemy again in the same list updates its AI type and keeps the rest of its entry.
// This is checked before the capacity, so it succeeds even when the list is full.
bool EnemyGroupManager::RegisterEnemy(GameObjHandle enemy, EnemyGroupManagerList_e list, uint32_t aiType) {
    if (enemy == kInvalidGameObjHandle || list > kList_Passive) return false;
    uint32_t* count = nullptr;
    EnemyInfo* entries = List(list, count);
    const uint32_t capacity = list == kList_Combat ? kMaxCombatEnemies : kMaxPassiveEnemies;
    for (uint32_t i = 0; i < *count; ++i) {
        if (entries[i].hEnemy != enemy) continue;
        entries[i].uiAIType = aiType;
        return true;
    }
    if (*count >= capacity) return false;
    EnemyInfo& e = entries[*count];
    // Unregistering clears just the handle of the slot it frees, so the slot may still hold
    // another enemy's state and flags.
    e.Reset();
    e.hEnemy = enemy;
    e.uiAIType = aiType;
    ++*count;
    VK_LOG("enemygroup", "F%u register %s list %u count %u", trigger::Frame(), EnemyName(enemy).sz, uint32_t(list), *count);
    return true;
}

void EnemyGroupManager::UnregisterEnemy(GameObjHandle enemy, EnemyGroupManagerList_e list) {
    if (list > kList_Passive) return;
    uint32_t* count = nullptr;
    EnemyInfo* entries = List(list, count);
    for (uint32_t i = 0; i < *count; ++i) {
        if (entries[i].hEnemy != enemy) continue;
        // The whole last entry moves into the gap, so its state, flags and AI type stay with its
        // enemy. An index into the list is therefore no lasting reference.
        entries[i] = entries[*count - 1];
        entries[*count - 1].hEnemy = kInvalidGameObjHandle;
        --*count;
        VK_LOG("enemygroup", "F%u unregister %s list %u count %u", trigger::Frame(), EnemyName(enemy).sz, uint32_t(list),
               *count);
        return;
    }
}

void EnemyGroupManager::SendMessageToEnemyList(const EnemyInfo* list, uint32_t count,
                                               const EnemyGroupManagerMessageData& data, void* payload) {
    if (gpAPILogic == nullptr || gpAPIGameObj == nullptr) return;
    // Without a radius above 0 there is no distance limit, even if kSelect_Radius is set.
    const bool ranged = (data.uiSelection & kSelect_Radius) != 0 && data.fRadius > 0.0f;
    const BXVector3 centre(data.afPoint[0], data.afPoint[1], data.afPoint[2]);
    for (uint32_t i = 0; i < count; ++i) {
        const EnemyInfo& e = list[i];
        if (e.hEnemy == kInvalidGameObjHandle || e.hEnemy == data.hSender) continue;
        // An enemy has one bit for its state and one for whether flag 0x4 is set; a single match
        // with the selection is enough. State 3 gives 1u << 3 = 8, so a selection containing 8
        // reaches it whatever its flag. States from 32 up get no state bit, as the shift would be
        // undefined.
        const uint32_t bits = (e.uiState < 32 ? 1u << e.uiState : 0u) | ((e.ucFlags & 0x4) ? kSelect_Flag4 : kSelect_NoFlag4);
        if ((bits & data.uiSelection) == 0) continue;
        // A killed enemy that has not unregistered yet hears nothing.
        if (gpAPIGameObj->IsKilled(e.hEnemy, nullptr)) continue;
        if (ranged) {
            BXVector3 pos(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->GetPos(e.hEnemy, nullptr, nullptr, nullptr, nullptr, &pos);
            // Squares are compared, so a radius of 10 accepts up to 100 and an enemy exactly on
            // the edge is included. The negated form also rejects a NaN distance, which a plain
            // `>` would let through.
            if (!((pos - centre).SquaredLength() <= data.fRadius * data.fRadius)) continue;
        }
        // The same payload pointer goes to each receiver, so what one writes there the next one
        // sees.
        gpAPILogic->SendMessage(e.hEnemy, nullptr, data.uiMessage, payload);
    }
}

void EnemyGroupManager::SendMessageToEnemies(const EnemyGroupManagerMessageData& data, void* payload) {
    const uint32_t flags = data.uiSelection;
    if (flags == 0) return;
    // Limiting the counts to the capacities keeps the loops inside the fixed arrays.
    const uint32_t combat = smuiNumberOfRegisteredCombatEnemies < kMaxCombatEnemies ? smuiNumberOfRegisteredCombatEnemies
                                                                                     : kMaxCombatEnemies;
    const uint32_t passive = smuiCurrentPassiveEnemyCount < kMaxPassiveEnemies ? smuiCurrentPassiveEnemyCount
                                                                                : kMaxPassiveEnemies;
    // kSelect_Both takes precedence over the single flags and tells combat enemies first; with the
    // single flags passive ones come first. A selection without a list flag reaches no one.
    if (flags & kSelect_Both) {
        SendMessageToEnemyList(smpRegisteredCombatEnemies, combat, data, payload);
        SendMessageToEnemyList(smPassivelEnemies, passive, data, payload);
        return;
    }
    if (flags & kSelect_Passive) SendMessageToEnemyList(smPassivelEnemies, passive, data, payload);
    if (flags & kSelect_Combat) SendMessageToEnemyList(smpRegisteredCombatEnemies, combat, data, payload);
}

// The four records alternate between phase 0 and phase 1. Each call draws their random times anew;
// only the 1.0 in the phase 0 records is fixed.
void EnemyGroupManager::InitAttackPhase() {
    smAttacksPhase[0] = {0, 1.0f, MathUtil::RandNbrf(3.0f, 6.0f)};
    smAttacksPhase[1] = {1, MathUtil::RandNbrf(5.0f, 10.0f), MathUtil::RandNbrf(3.0f, 6.0f)};
    smAttacksPhase[2] = {0, 1.0f, MathUtil::RandNbrf(3.0f, 6.0f)};
    smAttacksPhase[3] = {1, MathUtil::RandNbrf(5.0f, 10.0f), MathUtil::RandNbrf(3.0f, 6.0f)};
}

void EnemyGroupManager::Reset() {
    // Handles, AI types and the count are left alone, so combat enemies stay registered and just
    // their fight data starts over. Passive entries are not touched.
    for (EnemyInfo& e : smpRegisteredCombatEnemies) {
        e.hKept = kInvalidGameObjHandle;
        e.uiState = 0;
        e.ucFlags = 0;
        e.fTime = 3.0f;
    }
    smuiEnemyAttackingHeroThatCanReachHimCount = 0;
    mCurrentAttackPhase = 1;
    smbBossFight = false;
    smbHeroIsSmoothPaused = false;
    InitAttackPhase();
    // Bit 0 alone is dropped and the other flags survive, while ResetStatics clears them all.
    smMyFlags &= uint8_t(~1u);
    smuiCurrentEnemies = 0;
}

void EnemyGroupManager::UpdateCurrentEnemiesPhase(float dt) {
    mfPhaseTimeLeft -= dt;
    // At exactly 0 the current phase still holds, so an update with a dt of 0 after a reset does
    // not advance it.
    if (mfPhaseTimeLeft >= 0.0f) return;
    InitAttackPhase();
    muiPhaseIndex = (muiPhaseIndex + 1) % kPhaseRecords;
    const AttackPhase& p = smAttacksPhase[muiPhaseIndex];
    mCurrentAttackPhase = p.ucPhase;
    // From six such attackers on, fTimeB sets the length of the phase instead of fTimeA. Time
    // overrun by the last phase is dropped, and one update advances a single record at most,
    // however long dt is.
    mfPhaseTimeLeft = smuiEnemyAttackingHeroThatCanReachHimCount > 5 ? p.fTimeB : p.fTimeA;
    VK_LOG("enemygroup", "F%u phase %u for %.2f", trigger::Frame(), uint32_t(mCurrentAttackPhase), double(mfPhaseTimeLeft));
}

void EnemyGroupManager::UpdateActive(float dt) {
    UpdateCurrentEnemiesPhase(dt);
    // The target is filled only while it is unset, so a later change of the controlled hero does
    // not alter it here.
    if (smhEnemiesGlobalTarget == kInvalidGameObjHandle && trigger::HeroSpawned())
        smhEnemiesGlobalTarget = trigger::ControlledHero();
}

void EnemyGroupManager::OnLevelRespawned() {
    // This must come before ResetRhythm, which zeroes smuiCurrentEnemies. With a threshold of 4,
    // three enemies take away one music layer and four take away two.
    if (smuiCurrentEnemies != 0) AudioManager::RemoveMusicLayerCount(smuiCurrentEnemies < smiMusicHighMinEnemies ? 1 : 2);
    smuiMusicCurrentEnemies = 0;
    ResetRhythm();
}

// Reset leaves the current phase at 1, the phase of record 1, so the step made by the next update
// does not flip it.
void EnemyGroupManager::ResetRhythm() {
    Reset();
    // The first update after a reset moves on to record 1 at once.
    muiPhaseIndex = 0;
    mfPhaseTimeLeft = 0.0f;
}

int32_t EnemyGroupManager::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : kEgUnknownSize;
    const bool known = size != kEgUnknownSize;
    switch (message) {
    case kMsg_RegisterEnemy: {
        RegisterData r{};
        if (!ReadRegistration(data, size, r)) return 1;
        // The enemy is asked for its class during the send, so the answer is there for the
        // registration; without an answer it stays 0.
        uint32_t aiType = 0;
        if (gpAPILogic != nullptr && r.hEnemy != kInvalidGameObjHandle)
            gpAPILogic->SendMessage(r.hEnemy, nullptr, kMsg_GetEnemyClass, &aiType);
        RegisterEnemy(r.hEnemy, EnemyGroupManagerList_e(r.ucList), aiType);
        return 1;
    }
    case kMsg_UnregisterEnemy: {
        RegisterData r{};
        if (ReadRegistration(data, size, r)) UnregisterEnemy(r.hEnemy, EnemyGroupManagerList_e(r.ucList));
        return 1;
    }
    case kMsg_RegisterCivilian: {
        if (data == nullptr || (known && size < 4)) return 1;
        GameObjHandle h = kInvalidGameObjHandle;
        std::memcpy(&h, data, 4);
        // When the list is full the civilian is left out, and the message still returns 1.
        if (smuiCurrentCivilianCount < kMaxCivilians) smphCivilians[smuiCurrentCivilianCount++] = h;
        return 1;
    }
    case kMsg_UnregisterCivilian: {
        if (data == nullptr || (known && size < 4)) return 1;
        GameObjHandle h = kInvalidGameObjHandle;
        std::memcpy(&h, data, 4);
        RemoveHandle(smphCivilians, smuiCurrentCivilianCount, h);
        return 1;
    }
    case kMsg_SendToEnemies: {
        using Data = EnemyGroupManagerMessageData;
        if (data == nullptr || (known && size < Data::kHeaderSize)) return 0;
        Data d;
        std::memcpy(&d, data, Data::kHeaderSize);
        // The relayed payload is the received record's own bytes from 36 on.
        void* payload = known && size == Data::kHeaderSize ? nullptr : static_cast<uint8_t*>(data) + Data::kHeaderSize;
        SendMessageToEnemies(d, payload);
        return 1;
    }
    case kMsg_UniverseChanged:
        smbHeroIsSmoothPaused = false;
        return 1;
    case kMsg_EnemyGroupReset:
        ResetRhythm();
        return 1;
    case kMsg_LevelRespawned:
        // The manager's own reset runs before the base class sees the message, and the base's
        // result is not passed on.
        OnLevelRespawned();
        BaseLogic::HandleMessage(message, data);
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

void EnemyGroupManager::NotifyPause(bool pause) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    // Pausing passes a pointer to this byte and unpausing passes null. It lives on the stack, so a
    // receiver must not keep the pointer.
    uint8_t on = 1;
    auto tell = [&](GameObjHandle enemy) {
        if (enemy == kInvalidGameObjHandle || gpAPIGameObj->IsKilled(enemy, nullptr)) return;
        gpAPILogic->SendMessage(enemy, nullptr, pause ? kMsg_Pause : kMsg_UnPause, pause ? &on : nullptr);
    };
    for (uint32_t i = 0; i < smuiCurrentPassiveEnemyCount && i < kMaxPassiveEnemies; ++i) tell(smPassivelEnemies[i].hEnemy);
    for (uint32_t i = 0; i < smuiNumberOfRegisteredCombatEnemies && i < kMaxCombatEnemies; ++i) {
        tell(smpRegisteredCombatEnemies[i].hEnemy);
    }
}

void EnemyGroupManager::ResetStatics() {
    // Entries are replaced in full, handles included, which Init and Reset do not do. The phase
    // index and timer are not touched; ResetRhythm sets those, and Init calls it.
    for (EnemyInfo& e : smpRegisteredCombatEnemies) e = EnemyInfo();
    for (EnemyInfo& e : smPassivelEnemies) e = EnemyInfo();
    for (GameObjHandle& h : smphCivilians) h = kInvalidGameObjHandle;
    smuiNumberOfRegisteredCombatEnemies = 0;
    smuiCurrentPassiveEnemyCount = 0;
    smuiCurrentCivilianCount = 0;
    smuiEnemyAttackingHeroThatCanReachHimCount = 0;
    smhEnemiesGlobalTarget = kInvalidGameObjHandle;
    smhMyHandle = kInvalidGameObjHandle;
    mCurrentAttackPhase = 1;
    smbBossFight = false;
    smbHeroIsSmoothPaused = false;
    smMyFlags = 0;
    smuiCurrentHeavy = smuiCurrentEnemies = smuiMusicCurrentEnemies = smiMusicHighMinEnemies = 0;
}

GL_LOGIC_FACTORY(EnemyGroupManager)
