// The zombie enemy: target choice between its spawn target and the hero, the fist lunge and the
// damage-over-time attack on a cart.
#include "GameAssets/GameLogic/BaseEnemies/NPC/Enemy_Zombie.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreature.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyKindUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DoTManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace enemyzombie {

// Object type passed to FindTyped for both the hit effect and the attack effect, whose names come
// from the parameter block.
constexpr uint32_t kFxObjectType = 259;

// Runs while the constructor's base arguments are evaluated, so the class name is registered
// before any of BaseEnemy's construction. It hands over the address of the static block, not a
// copy.
const BaseEnemyParams* NamedParams() {
    camlog::AddKnownName("Enemy_Zombie");
    return &Enemy_Zombie::smEnemyZombieParams;
}

// An object's log name; -1 is the combat manager's primary target.
const char* NameOf(GameObjHandle h, char* buf, size_t size) {
    // The buffer is left untouched for -1, so callers must print the returned pointer and not the
    // buffer. The buffer has to outlive that use.
    if (h == kInvalidGameObjHandle) return "primary";
    BaseAI::MakeLogName(h, buf, size);
    return buf;
}

}  // namespace enemyzombie

// Starts from the creature defaults and zeroes the first word and the eye bone. InitParams later
// writes the model's names into this same class-wide object.
BaseEnemyParams Enemy_Zombie::smEnemyZombieParams = [] {
    BaseEnemyParams p = EnemyCreature::StartupParams();
    p.auiWords1To3[0] = 0;
    p.uiEyeBoneCRC = 0;
    return p;
}();

// The defaults are set before the block is looked at, so a zombie without one still punches for 8
// and wears its target down by 4 per tick, with all four effects at -1.
EnemyZombieParams EnemyZombieParams::Read(const void* data) {
    EnemyZombieParams p;
    p.mFist.uiType = 2;
    p.mFist.uiDamage = 8;
    p.mCart.uiType = 2;
    p.mCart.uiDamage = 4;
    p.mCart.fForce = 0.0f;
    const trigger::Block b(data);
    if (!b.Present()) return p;
    EnemyCreature::ReadHitDefinition(data, kOffFist, &p.mFist);
    EnemyCreature::ReadHitDefinition(data, kOffCart, &p.mCart);
    // The words follow FX_e order: kFX_CartHit is 2, so it is read at 0xB0 + 8 = 0xB8. A word that
    // can't be read becomes -1, the value for no effect.
    for (uint32_t i = 0; i < kFX_Count; ++i) p.auiFX[i] = b.U32(kOffFX + i * 4, 0xFFFFFFFFu);
    return p;
}

Enemy_Zombie::Enemy_Zombie(void* paramBlock) : BaseEnemy(enemyzombie::NamedParams(), kStateCount, paramBlock) {
    // No spawn target until a SpawnData names one: a zombie placed without one never takes
    // object 0 for it.
    mhSpawnTarget = kInvalidGameObjHandle;
    mhAttackFX = kInvalidGameObjHandle;
    mfRetargetTimer = 0.0f;
    mZombieParams = EnemyZombieParams::Read(paramBlock);
    // A template registers no state functions.
    if (!IsTemplate()) Construct();
}

void Enemy_Zombie::Construct() {
    // The two states take ids 87 and 88, the last that fit in the kStateCount of 89 given to the
    // base. Another state needs a larger count.
    SetStateFn(kState_Zombie_FistAttack, UpdateFn(&Enemy_Zombie::UpdateZombie_FistAttack), StateFn(&Enemy_Zombie::EnterZombie_FistAttack),
               StateFn(&Enemy_Zombie::ExitZombie_FistAttack), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_Zombie_CartAttack, UpdateFn(&Enemy_Zombie::UpdateZombie_CartAttack), StateFn(&Enemy_Zombie::EnterZombie_CartAttack),
               StateFn(&Enemy_Zombie::ExitZombie_CartAttack), nullptr, nullptr, nullptr, kState_CombatAttack);
}

void Enemy_Zombie::InitAnimList() { mphAnimList = AnimationModule::Init(mKnowledgeBank.meEnemyClass, &muiAnimCount, LogName()); }

void Enemy_Zombie::InitParams() {
    static constexpr enemykind::ModelNames kNames{0x7E678633u, 0x58084C4Au, 0xA710E6BBu,
                                                  {0x49EE02C4u, 0x7FE3EA34u, 0x7FE3EA34u, 0x85ECD757u, 0x85ECD757u},
                                                  {0xC9A27222u, 0x33AD4F41u}, 0x997652FFu, 100.0f};
    // This writes the static block, so the names are shared by the whole class and not held per
    // zombie.
    enemykind::FillModelParams(smEnemyZombieParams, kNames);
}

void Enemy_Zombie::OrderRows(uint32_t (&rows)[kCombatOrderTypes]) {
    // The human defaults go in first and three rows are then replaced. Calling this last would
    // lose the zombie's own choices.
    EnemyHuman::DefaultOrderStates(rows);
    rows[3] = kState_CombatPursuit;
    rows[7] = kState_Zombie_FistAttack;
    rows[10] = kState_Zombie_CartAttack;
}

void Enemy_Zombie::InitClassSpecific() {
    OrderRows(CombatOrderStates);
    // A fresh start waits the full 5 s before the first timed retarget; entering combat posts one
    // of its own anyway.
    mfRetargetTimer = 0.0f;
}

// ---- Rules ----

GameObjHandle Enemy_Zombie::ChooseTarget(GameObjHandle spawnTarget, float d1, GameObjHandle primary, float d2) {
    // Both distances are squared, and a tie keeps the spawn target: with d1 = 9, d2 = 9 returns
    // the spawn target and d2 = 4 the primary. Without a candidate the primary is returned as it
    // is, even when it is -1.
    if (spawnTarget == kInvalidGameObjHandle || d2 < d1) return primary;
    return spawnTarget;
}

bool Enemy_Zombie::RetargetDue(float* timer, float dt) {
    *timer += dt;
    // The timer isn't reset here. It stays due, and a message is posted each frame, until
    // FindNewBestTarget clears it. At dt = 0.5 the tenth call is the first to return true.
    return *timer >= kRetargetSeconds;
}

// ---- Target choice ----

void Enemy_Zombie::PostRetarget() {
    // The zombie posts to itself rather than choosing on the spot. The choice is made when
    // HandleMessage receives kMsg_ZombieRetarget.
    if (gpAPILogic != nullptr) gpAPILogic->PostMessageLight(kGameObjHandle_Self, nullptr, kMsg_ZombieRetarget, nullptr, kPostQueue_Auto);
}

void Enemy_Zombie::EnterCombat(uint32_t from) {
    BaseEnemy::EnterCombat(from);
    PostRetarget();
}

void Enemy_Zombie::PreUpdateCombat(float dt) {
    // Replaces the base's pre-update: no threat sensor, no expiry of the hit-effect word.
    if (RetargetDue(&mfRetargetTimer, dt)) PostRetarget();
}

void Enemy_Zombie::FindNewBestTarget() {
    // Cleared here rather than where the timer fires, so a retarget from any cause restarts the
    // interval. A hurt 4 s in, for example, puts the next timed choice 5 s after that one.
    mfRetargetTimer = 0.0f;
    const BXVector3 own = OwnPos();
    GameObjHandle candidate = kInvalidGameObjHandle;
    float d1 = kNoCandidate;
    if (mhSpawnTarget != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // Starts at 0, so a spawn target that leaves the answer unwritten counts as alive.
        uint8_t dying = 0;
        gpAPILogic->SendMessage(mhSpawnTarget, nullptr, kMsg_IsDead, &dying);
        if (dying == 0) {
            // Only a living spawn target becomes the candidate. Otherwise candidate and d1 keep
            // their "none" values and ChooseTarget falls back to the primary. mhSpawnTarget itself
            // is kept, and the question is asked again next time.
            candidate = mhSpawnTarget;
            d1 = enemykind::SquaredDistance(own, mhSpawnTarget);
        }
    }
    const GameObjHandle primary = CombatManager::smPrimaryCombatTargetInfo.hTarget;
    const float d2 = enemykind::SquaredDistance(own, primary);
    const GameObjHandle chosen = ChooseTarget(candidate, d1, primary, d2);
    char name[40];
    VK_LOG("enemy", "F%u %s retarget -> %s", camlog::Frame(), LogName(), enemyzombie::NameOf(chosen, name, sizeof name));
    CombatManager::UpdateMyCombatTarget(&mKnowledgeBank, chosen);
}

void Enemy_Zombie::ChooseNextHurtState(const HitData& hit) {
    PostRetarget();
    BaseEnemy::ChooseNextHurtState(hit);
}

void Enemy_Zombie::Spawn(const SpawnData& data) {
    BaseEnemy::Spawn(data);
    // A spawn target that is the controlled hero is stored as -1, since the hero is already
    // covered by the primary target.
    mhSpawnTarget = SpawnTargetFor(data.hTarget, PlayerData::GetObjControlled());
}

bool Enemy_Zombie::HandlePhysicPrimCol(const void* data) {
    BaseEnemy::HandlePhysicPrimCol(data);
    // The base handles the contact first, but its result is dropped; the return value comes from
    // the attack contact alone.
    return enemykind::AttackContact(*this, data, smEnemyZombieParams.uiBodyPrimCRC);
}

int32_t Enemy_Zombie::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_CartDestroyed: {
            const GameObjHandle sender = gpAPILogic != nullptr ? gpAPILogic->GetSender() : kInvalidGameObjHandle;
            const char* cls = sender != kInvalidGameObjHandle && gpAPILogic != nullptr ? gpAPILogic->GetClassName(sender, nullptr) : nullptr;
            // The sender's class decides only whether a line is logged. The reaction below is the
            // same either way.
            if (cls == nullptr || std::strcmp(cls, "Cart") != 0) {
                // Accepted all the same: the message carries no proof of its sender.
                char name[40];
                VK_LOG("enemy", "F%u %s cart destroyed by %s", camlog::Frame(), LogName(),
                       sender == kInvalidGameObjHandle ? "none" : enemyzombie::NameOf(sender, name, sizeof name));
            }
            // The sender isn't compared with mhSpawnTarget, so the loss of any cart sends a zombie
            // that has a spawn target to idle and a new choice. One without a spawn target ignores
            // the message but still reports it handled.
            if (mhSpawnTarget != kInvalidGameObjHandle) {
                SetNextState(kState_CombatIdle, kMainLayer);
                PostRetarget();
            }
            return 1;
        }
        case kMsg_ZombieRetarget:
            FindNewBestTarget();
            return 1;
        default:
            break;
    }
    return BaseEnemy::HandleMessage(message, data);
}

// ---- Attacks ----

GameObjHandle Enemy_Zombie::CurrentTarget() const {
    // The knowledge bank may hold no target record, which reads as -1.
    return mKnowledgeBank.mpTarget != nullptr ? mKnowledgeBank.mpTarget->hTarget : kInvalidGameObjHandle;
}

// The arguments are FX_e indices, not handles. The hit effect is only stored for the helper to use
// on a hit, while the attack effect starts now, attached to the zombie, and is remembered for
// EndAttack.
void Enemy_Zombie::StartAttackEffects(uint32_t hitFX, uint32_t attackFX) {
    mHitHelper.mhDefaultHitFX = EnemyCreature::FindTyped(enemyzombie::kFxObjectType, mZombieParams.auiFX[hitFX]);
    const GameObjHandle fx = EnemyCreature::FindTyped(enemyzombie::kFxObjectType, mZombieParams.auiFX[attackFX]);
    if (fx != kInvalidGameObjHandle) {
        mhAttackFX = FXUtil::StartFxEventParentAtBone(mhOwnObject, nullptr, fx, kNoBone, nullptr, nullptr, nullptr, false, false);
    }
}

void Enemy_Zombie::EndAttack() {
    // The effect may have ended by itself, so it is killed only if it still exists. The handle is
    // dropped in either case, which makes a second call do nothing.
    if (mhAttackFX != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhAttackFX, nullptr)) {
        gpAPIGameObj->KillWithChildren(mhAttackFX, nullptr);
    }
    mhAttackFX = kInvalidGameObjHandle;
}

void Enemy_Zombie::EnterZombie_FistAttack(uint32_t) {
    mKnowledgeBank.mbGroundSnap = 1;
    enemykind::PlayEntry(*this, kAnimFistA);
    enemykind::QueueEntry(*this, kAnimFistB);
    // The reset comes before the helper is armed and given its hit effect; done afterwards, it
    // could wipe both.
    mHitHelper.Reset();
    // The helper is given a pointer, so the definition is copied into a member that outlives this
    // call, and the parameter block stays unmodified.
    mCurrentAttack = mZombieParams.mFist;
    enemykind::ArmAttack(*this, &mCurrentAttack, &BaseEnemy::CheckDamage_NoEnemyDamage);
    StartAttackEffects(EnemyZombieParams::kFX_FistHit, EnemyZombieParams::kFX_Fist);
    const float s = EnemyCreature::LungeScale(mKnowledgeBank.mfTargetDistance, kFistStop, GetMoveByAnimDisplacement(0), kFistMaxScale);
    if (muiMoveByAnimModule != 0) {
        // Only x and z are scaled: the lunge is fitted to the target's distance while the
        // animation's vertical movement is kept.
        const BXVector3 zero(0.0f, 0.0f, 0.0f), scale(s, 1.0f, s);
        PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &scale);
    }
    VK_LOG("enemy", "F%u %s fist lunge %.2f", camlog::Frame(), LogName(), double(s));
}

void Enemy_Zombie::UpdateZombie_FistAttack(float dt) {
    UpdateLookAt(dt, 1.0f);
    // Entry A was played and B queued behind it, so the end of B is the end of the whole punch.
    if (EntryCompleted(kAnimFistB)) SetNextState(kState_CombatIdle, kMainLayer);
}

void Enemy_Zombie::ExitZombie_FistAttack(uint32_t) { EndAttack(); }

void Enemy_Zombie::EnterZombie_CartAttack(uint32_t) {
    const GameObjHandle target = CurrentTarget();
    // The cart attack is not meant for the primary target. The test against -1 matters because a
    // missing target and a missing primary would otherwise compare equal.
    if (target != kInvalidGameObjHandle && target == CombatManager::smPrimaryCombatTargetInfo.hTarget) SetNextState(kState_CombatIdle, kMainLayer);
    enemykind::PlayEntry(*this, kAnimCartLoop, 1);
    StartAttackEffects(EnemyZombieParams::kFX_CartHit, EnemyZombieParams::kFX_Cart);
    // Unlike the fist, this attack doesn't arm the hit helper; the damage is handed to the
    // damage-over-time manager. With the defaults that is 4 every 0.3 s, about 13 a second.
    DoTDataIn dot;
    const HitDefinition& d = mZombieParams.mCart;
    dot.hit.uiType = d.uiType;
    dot.hit.uiEffect = d.uiSubtype;
    dot.hit.uiWord = d.uiSubtypeParam;
    dot.hit.fForce = d.fForce;
    dot.hit.iDamage = int32_t(d.uiDamage);
    dot.hit.uiTagValue = 0;
    dot.hit.uiFlags = 0;
    dot.hit.hAttacker = mhOwnObject;
    dot.hit.hSource = mhOwnObject;
    BUVector3 origin(0.0f, 0.0f, 0.0f);
    // The hit origin is the target bone's world position. Without the 3D interface it remains at
    // zero.
    if (gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, smEnemyZombieParams.uiTargetBoneCRC, nullptr, nullptr, nullptr, &origin);
    dot.hit.afOrigin[0] = origin.x;
    dot.hit.afOrigin[1] = origin.y;
    dot.hit.afOrigin[2] = origin.z;
    dot.fTickInterval = kDoTPeriod;
    // So long a duration never runs out in play. The effect ends through the removal message sent
    // on leaving the state.
    dot.fRemaining = kDoTForever;
    dot.hTarget = target;
    dot.hOwner = mhOwnObject;
    enemykind::SendOrPost(DoTManager::GetHandle(), kMsg_ApplyDoT, &dot, DoTDataIn::kWireSize);
    mbDoTOn = true;
    char name[40];
    VK_LOG("enemy", "F%u %s dot on %s", camlog::Frame(), LogName(), enemyzombie::NameOf(target, name, sizeof name));
}

void Enemy_Zombie::UpdateZombie_CartAttack(float dt) {
    UpdateLookAt(dt, 1.0f);
    const GameObjHandle target = CurrentTarget();
    // Checked every frame because a retarget can switch to the primary in the middle of the loop,
    // which has no end of its own here.
    if (target != kInvalidGameObjHandle && target == CombatManager::smPrimaryCombatTargetInfo.hTarget) SetNextState(kState_CombatIdle, kMainLayer);
}

void Enemy_Zombie::ExitZombie_CartAttack(uint32_t) {
    EndAttack();
    GameObjHandle self = mhOwnObject;
    // Removal goes by owner, matching the hOwner set on entry, so it needs no target and still
    // works after the target has changed. It is sent whatever mbDoTOn says; that flag only
    // controls the log line.
    enemykind::SendOrPost(DoTManager::GetHandle(), kMsg_RemoveOwnerDoT, &self, sizeof self);
    if (mbDoTOn) VK_LOG("enemy", "F%u %s dot off", camlog::Frame(), LogName());
    mbDoTOn = false;
}

GL_LOGIC_FACTORY(Enemy_Zombie)
