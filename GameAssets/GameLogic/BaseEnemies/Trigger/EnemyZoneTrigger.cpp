// The enemy zone trigger.
#include "GameAssets/GameLogic/BaseEnemies/Trigger/EnemyZoneTrigger.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/BaseEnemies/Brain/AIKnowledgeBank.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

// The wide set is the plain one, bits 14 and 15, plus bit 19.
constexpr uint32_t kZoneTriggerGroups = 0xC000, kZoneTriggerWideGroups = 0x8C000;

// The trigger object is itself the zone, so the enemy is tested against Self. An invalid handle or
// a missing zone API counts as outside.
bool InZone(GameObjHandle enemy) {
    return enemy != kInvalidGameObjHandle && gpAPIZone != nullptr && gpAPIZone->IsObjInZone(kGameObjHandle_Self, nullptr, enemy, nullptr);
}

}  // namespace

// Class c sits in byte c / 8 at bit c % 8, so class 12 sets 0x10 in mask[1]. Classes of 40 and
// above are dropped, and a non-empty list holding just such classes gives a mask that matches
// nothing, not the full one.
void EnemyZoneTrigger::MaskOfClasses(const uint32_t* classes, uint32_t count, uint8_t (&mask)[5]) {
    std::memset(mask, count == 0 ? 0xFF : 0x00, sizeof mask);
    for (uint32_t i = 0; i < count; ++i) {
        if (classes[i] < kClassCount) mask[classes[i] >> 3] |= uint8_t(1u << (classes[i] & 7));
    }
}

// The range test has to come first because the mask has five bytes: class 40 would read mask[5].
bool EnemyZoneTrigger::MaskHas(const uint8_t (&mask)[5], uint32_t enemyClass) {
    return enemyClass < kClassCount && (mask[enemyClass >> 3] & (1u << (enemyClass & 7))) != 0;
}

EnemyZoneTrigger::EnemyZoneTrigger(void* paramData) : BaseLogic(1, paramData, 1), mpParams(paramData) {
    const trigger::Block block(mpParams);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, block.U32(kOffWideGroups) != 0 ? kZoneTriggerWideGroups : kZoneTriggerGroups);
    }
    // State 0 is the one state given a function here, so a saved state of 0 reads as enabled and
    // kNoSavedState as disabled.
    SetStateFn(0, UpdateFn(&EnemyZoneTrigger::UpdateActive), nullptr, nullptr);
}

// A zero, negative, infinite or NaN period becomes 0, and UpdateActive then checks on each update
// that the busy flag does not hold back.
float EnemyZoneTrigger::Period() const {
    const float p = trigger::Block(mpParams).F32(kOffCheckPeriod, 0.0f);
    return std::isfinite(p) && p > 0.0f ? p : 0.0f;
}

void EnemyZoneTrigger::Init() {
    if (gpAPIGameObj == nullptr || gpAPIGameObj->GetType(kGameObjHandle_Self, nullptr) != kGOType_Zone) return;
    BaseLogic::Init();
    mbEnemyInside = false;
    const trigger::Block block(mpParams);
    uint32_t classes[kClassCount];
    uint32_t count = 0;
    if (const GLArgBlockArray<uint8_t>* list = block.Array<uint8_t>(kOffClasses)) {
        for (uint32_t i = 0; i < list->GetCount() && count < kClassCount; ++i) {
            const uint8_t* e = list->GetElementData(i);
            // An entry takes 16 bytes with its class in the last four. One that would run past the
            // block ends the list and the classes read so far stand; if none were read, the count
            // is 0 and every class is watched.
            if (e == nullptr || e + 16 > block.End()) break;
            std::memcpy(&classes[count++], e + 12, 4);
        }
    }
    MaskOfClasses(classes, count, maucClassMask);
    const bool disabled = block.U32(kOffStartDisabled) != 0;
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, disabled ? 0 : 1);
    // This choice stands until a checkpoint replaces it, so a respawn before the first checkpoint
    // goes by the placed setting.
    musSavedState = disabled ? kNoSavedState : 0;
    SetNextState(musSavedState);
}

bool EnemyZoneTrigger::IsAnyEnemyIn() const {
    const trigger::Block block(mpParams);
    const bool skipPrimary = block.U32(kOffSkipPrimaryTarget) != 0;
    auto counts = [&](const AIKnowledgeBank* bank) {
        // The zone test comes last, so the engine is asked only about enemies that passed the
        // cheaper filters.
        if (bank == nullptr || !MaskHas(maucClassMask, bank->meEnemyClass)) return false;
        // Enemies sharing the primary combat target are skipped; one without a target still
        // counts.
        if (skipPrimary && bank->mpTarget != nullptr &&
            bank->mpTarget->hTarget == CombatManager::smPrimaryCombatTargetInfo.hTarget) {
            return false;
        }
        return InZone(bank->mhOwner);
    };
    for (uint32_t row = 0; row < CombatManager::kRows; ++row) {
        // (a slot beyond the row's count holds nobody)
        for (uint32_t s = 0; s < CombatManager::kMaxSlots; ++s) {
            if (counts(CombatManager::smppCombatSlots[row][s].pOwner)) return true;
        }
    }
    for (uint32_t i = 0; i < CombatManager::smuiUnslottedCount && i < CombatManager::kMaxUnslotted; ++i) {
        if (counts(CombatManager::smpUnslottedEnemies[i])) return true;
    }
    if (block.U32(kOffSkipPassive) != 0) return false;
    // Passive enemies count when their class is NOT watched: with every class watched, none.
    const uint32_t passive = EnemyGroupManager::smuiCurrentPassiveEnemyCount;
    for (uint32_t i = 0; i < passive && i < EnemyGroupManager::kMaxPassiveEnemies; ++i) {
        const EnemyInfo& e = EnemyGroupManager::smPassivelEnemies[i];
        if (!MaskHas(maucClassMask, e.uiAIType) && InZone(e.hEnemy)) return true;
    }
    return false;
}

void EnemyZoneTrigger::UpdateActive(float dt) {
    // Returning before the timer moves keeps busy time out of the period.
    if (GameStateManager::GetBusyFlagCount(BusyFlag_e(kBusyKind)) != 0) return;
    mfCheckTimer += dt;
    if (mfCheckTimer < Period()) return;
    // Restarting from zero drops the overshoot: with a period of 0.5 and steps of 0.2, the check
    // falls at 0.6 and the next one 0.6 later.
    mfCheckTimer = 0.0f;
    const bool inside = IsAnyEnemyIn();
    if (inside == mbEnemyInside) return;
    const trigger::Block block(mpParams);
    block.SendList(inside ? kOffEnterActions : kOffEmptyActions);
    mbEnemyInside = inside;
}

void EnemyZoneTrigger::Enable() {
    // A full timer lets the next update that is not busy check at once instead of waiting out a
    // period.
    mfCheckTimer = Period();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    SetNextState(0);
}

int32_t EnemyZoneTrigger::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return BaseLogic::HandleAction(data);
    if (a.uiAction == kAction_ZoneTriggerEnable) {
        if (GetCurrentState() != 0) {
            // With the flag cleared, an enemy already inside sends the enter list again, while an
            // empty zone sends nothing.
            mbEnemyInside = false;
            Enable();
        }
        return 1;
    }
    if (a.uiAction == kAction_ZoneTriggerDisable) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

int32_t EnemyZoneTrigger::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_Respawned:  // the piece's kMsg_HeroRespawned: an enabled trigger checks again
            if (musSavedState == 0) Enable();
            return 1;
        case kMsg_RespawnReset:  // the piece's kMsg_Reset
            mbEnemyInside = false;
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
            return 1;
        case kMsg_CheckpointReachedBroadcast:
            // The next state is saved, not the current one, so a change already requested with
            // SetNextState is recorded too.
            musSavedState = GetNextState();
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(EnemyZoneTrigger)
