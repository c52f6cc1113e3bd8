// The Blocker: a shield bearer that blocks every hit from the front, answers its third block
// since it last attacked with a quick shield bash, and loses its guard to a guard-breaking hit.
// It moves with the Ranger's move and shoots with the Gunner's states.
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Platform/Os/Log.h"

namespace enemyblocker {

// Handed to mucBlockLimit together with the state to enter when that many blocks are reached.
constexpr uint8_t kBlocksBeforeBash = 3;
// All type bits except bit 16, so the bash still blocks the other types.
constexpr uint32_t kBashBlockKinds = 0xFFFEFFFFu;

}  // namespace enemyblocker

void EnemyHuman::ConstructClassBlocker() {
    SetStateFn(kState_Blocker_QuickBash, UpdateFn(&EnemyHuman::UpdateBlocker_QuickBash), StateFn(&EnemyHuman::EnterBlocker_QuickBash),
               StateFn(&EnemyHuman::ExitBlocker_QuickBash), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_Blocker_GuardBreaker, UpdateFn(&EnemyHuman::UpdateBlocker_GuardBreaker),
               StateFn(&EnemyHuman::EnterBlocker_GuardBreaker), StateFn(&EnemyHuman::ExitBlocker_GuardBreaker), nullptr, nullptr,
               nullptr, kState_CombatHurt);
}

// Slots 7 and 8 hold Gunner states, so the registrations in ConstructClassGunner must be in place
// for this kind too.
void EnemyHuman::InitClassBlocker() {
    CombatOrderStates[3] = kState_Ranger_RangedMoveToAttackA;
    CombatOrderStates[7] = kState_Gunner_AttackB;
    CombatOrderStates[8] = kState_Gunner_HoverAttack;
    CombatOrderStates[9] = kState_Ranger_RangedBashC;
    CombatOrderStates[10] = kState_Blocker_QuickBash;
    // Current and default values are set as pairs: the bash changes the current ones and its exit
    // copies the defaults back.
    mHitHelper.mpfnBlockFilter = mHitHelper.mpfnDefaultBlockFilter = &BaseEnemy::CheckBlock_GuardBreaker;
    mHitHelper.muiBlockTypeMask = mHitHelper.muiDefaultBlockTypeMask = 0xFFFFFFFFu;
    mHitHelper.musBlockSubtypeMask = mHitHelper.musDefaultBlockSubtypeMask = 0xFFFF;
    mucBlockLimit = enemyblocker::kBlocksBeforeBash;
    musBlockLimitState = kState_Blocker_QuickBash;
    mbBlockOnHit = true;
    mShieldBashAttack.uiType = 5;
    mShieldBashAttack.uiDamage = 10;
    mShieldBashAttack.fForce = 1.5f;
}

// Shared by the human kinds, hence the test of the kind. A second guard-breaking hit while the
// guard is already broken is handled by the base class like other hits.
void EnemyHuman::ChooseNextHurtState(const HitData& hit) {
    if (mKnowledgeBank.GetEnemyMetaClass() == kKind_Blocker && hit.uiEffect == kHitEffect_GuardBreak && !mbGuardBroken) {
        mbGuardBroken = true;
        // The default mask is zeroed as well; otherwise leaving the bash would copy the old
        // default back and block types again with the guard broken.
        mHitHelper.muiBlockTypeMask = mHitHelper.muiDefaultBlockTypeMask = 0;
        mbBlockOnHit = false;
        VK_LOG("enemy", "F%u %s guard broken", camlog::Frame(), LogName());
        SetNextHurtState(kState_Blocker_GuardBreaker, kMainLayer);
        return;
    }
    BaseEnemy::ChooseNextHurtState(hit);
}

// Blocker_QuickBash: a shield push, then the bash.

void EnemyHuman::EnterBlocker_QuickBash(uint32_t) {
    mKnowledgeBank.mbGroundSnap = 1;
    mHitHelper.mpCurrentDef = &mShieldBashAttack;
    AddHitFilter(&BaseEnemy::CheckDamage_NoEnemyDamage);
    PlayEntry(kAnimShieldPush);
    // The filter is dropped and the type mask narrowed for the bash. The defaults stay untouched,
    // because the exit restores from them.
    mHitHelper.mpfnBlockFilter = nullptr;
    mHitHelper.muiBlockTypeMask = enemyblocker::kBashBlockKinds;
    mHitHelper.musBlockSubtypeMask = 0xFFFF;
    mbBlockOnHit = false;
    muiLeapStep = 0;
    VK_LOG("enemy", "F%u %s quick bash after %u blocks", camlog::Frame(), LogName(), unsigned(mucBlockCount));
}

// The push cue comes first, then the bash; the early return leaves the test for the bash's end to
// a later update.
void EnemyHuman::UpdateBlocker_QuickBash(float dt) {
    UpdateLookAt(dt, 1.0f);
    if (muiLeapStep == 0 && AnimEnded(kAnimShieldPush)) {
        muiLeapStep = 1;
        PlayEntry(kAnimShieldBash);
        ScaleStrikeRoot(1.0f);
        return;
    }
    if (muiLeapStep == 1 && AnimEnded(kAnimShieldBash)) SetNextState(kState_CombatIdle, kMainLayer);
}

// Restores blocking from the defaults rather than from full masks, so a default that was changed
// during the bash is respected.
void EnemyHuman::ExitBlocker_QuickBash(uint32_t) {
    mHitHelper.mpCurrentDef = nullptr;
    mHitHelper.mpfnBlockFilter = mHitHelper.mpfnDefaultBlockFilter;
    mHitHelper.muiBlockTypeMask = mHitHelper.muiDefaultBlockTypeMask;
    mHitHelper.musBlockSubtypeMask = mHitHelper.musDefaultBlockSubtypeMask;
    mbBlockOnHit = true;
    // The kind is checked against the array's size before it is used as an index, and an empty
    // hand sends no message.
    const GameObjHandle held = muiWeaponKind < kWeaponCount ? mhWeapons[muiWeaponKind] : kInvalidGameObjHandle;
    if (held != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(held, nullptr, kMsg_DeactivateWeaponCol, nullptr);
}

// Blocker_GuardBreaker: staggered by a guard-breaking hit.

void EnemyHuman::EnterBlocker_GuardBreaker(uint32_t) {
    TryPlayGrunt(10, false);
    PlayEntry(kAnimGuardBroken, 0.0f);
    // Queued behind the stagger, so the recovery follows without a step counter.
    QueueEntry(kAnimGuardBrokenOut);
    UpdateInstantLookAt();
}

void EnemyHuman::UpdateBlocker_GuardBreaker(float) {
    // The end of either cue is enough to leave for idle.
    if (AnimEnded(kAnimGuardBroken) || AnimEnded(kAnimGuardBrokenOut)) SetNextState(kState_CombatIdle, kMainLayer);
}

// Does the reverse of ChooseNextHurtState, but just for a Blocker whose guard is broken. The base
// class then handles the wait for each kind.
void EnemyHuman::EnterAwaitingOrder(uint32_t from) {
    if (mKnowledgeBank.GetEnemyMetaClass() == kKind_Blocker && mbGuardBroken) {
        // The guard comes back when the Blocker next waits for an order.
        mbGuardBroken = false;
        // The subtype mask needs no restoring, as breaking the guard zeroed the type masks alone.
        mHitHelper.muiBlockTypeMask = mHitHelper.muiDefaultBlockTypeMask = 0xFFFFFFFFu;
        mbBlockOnHit = true;
    }
    BaseEnemy::EnterAwaitingOrder(from);
}
