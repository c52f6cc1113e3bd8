// The 3150 hero's ghost double: dormant until started, then a fighter on the hero's side whose
// every received hit is blocked, counted and reported.
#include "GameAssets/GameLogic/BaseEnemies/NPC/Enemy_Ghost3150.h"

#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "GameAssets/GameLogic/Base3150/Objects/VK3150GhostArgs.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreature.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyKindUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace enemyghost {

// Called in the constructor's initializer list, so the class name is registered before the
// BaseEnemy part is built. The returned block is static: all ghosts share it.
const BaseEnemyParams* NamedParams() {
    camlog::AddKnownName("Enemy_Ghost3150");
    return &Enemy_Ghost3150::smEnemyGhost3150Params;
}

}  // namespace enemyghost

// Starts as a copy of the EnemyCreature startup block with two fields zeroed. InitParams hands the
// same object to FillModelParams later.
BaseEnemyParams Enemy_Ghost3150::smEnemyGhost3150Params = [] {
    BaseEnemyParams p = EnemyCreature::StartupParams();
    p.auiWords1To3[0] = 0;
    p.uiEyeBoneCRC = 0;
    return p;
}();

// Defaults go in first, so a ghost without a parameter block still has a usable combo: type 2 with
// damage 10 for each hit, and type 3 for the last.
EnemyGhost3150Params EnemyGhost3150Params::Read(const void* data) {
    EnemyGhost3150Params p;
    for (HitDefinition& d : p.aCombo) {
        d.uiType = 2;
        d.uiDamage = 10;
    }
    p.aCombo[kComboHits - 1].uiType = 3;  // the last hit pushes
    const trigger::Block b(data);
    if (!b.Present()) return p;
    // 0xFFFFFFFF stands for "no CRC given". InitParams tests for that value before it looks up the
    // material.
    p.uiMaterialCRC = b.U32(kOffMaterial, 0xFFFFFFFFu);
    p.uiMaterialAnimCRC = b.U32(kOffMaterialAnim, 0xFFFFFFFFu);
    // Hit records lie back to back, so hit 2 is read from kOffCombo + 2 * kHitBytes.
    for (uint32_t i = 0; i < kComboHits; ++i) EnemyCreature::ReadHitDefinition(data, kOffCombo + i * kHitBytes, &p.aCombo[i]);
    return p;
}

// The parameter block is read for templates too, but only real instances get their state
// functions.
Enemy_Ghost3150::Enemy_Ghost3150(void* paramBlock) : BaseEnemy(enemyghost::NamedParams(), kStateCount, paramBlock) {
    mGhostParams = EnemyGhost3150Params::Read(paramBlock);
    if (!IsTemplate()) Construct();
}

// The combo state has its own functions, while the idle look-at state borrows the base's combat
// idle functions unchanged. OrderRows hands out both states, so both must be registered here.
void Enemy_Ghost3150::Construct() {
    SetStateFn(kState_Ghost3150_Combo, UpdateFn(&Enemy_Ghost3150::UpdateGhost3150_Combo), StateFn(&Enemy_Ghost3150::EnterGhost3150_Combo),
               StateFn(&Enemy_Ghost3150::ExitGhost3150_Combo), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_Ghost3150_IdleLookAt, UpdateFn(&BaseEnemy::UpdateCombatIdle), StateFn(&BaseEnemy::EnterCombatIdle),
               StateFn(&BaseEnemy::ExitCombatIdle), nullptr, nullptr, nullptr, kState_AwaitingOrder);
    // Clears only the low byte and keeps the other bits: 0x12345678 would become 0x12345600.
    mExternalControl[1] &= ~0xFFu;
}

void Enemy_Ghost3150::InitAnimList() { mphAnimList = AnimationModule::Init(mKnowledgeBank.meEnemyClass, &muiAnimCount, LogName()); }

// Drops any start record, then resolves the material CRCs to an index and a handle once, so
// StartGhost can play the animation without another lookup.
void Enemy_Ghost3150::InitParams() {
    mpGhostArgs = nullptr;
    muiGhostArgsSize = 0;
    static constexpr enemykind::ModelNames kNames{0x7E678633u, 0x58084C4Au, 0xA710E6BBu,
                                                  {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
                                                  {0x9B4C9A46u, 0x6143A725u}, 0x997652FFu, 100.0f};
    enemykind::FillModelParams(smEnemyGhost3150Params, kNames);
    if (gpAPI3dObj == nullptr) return;
    // The material animation the parameter block names; none when it names none.
    if (mGhostParams.uiMaterialCRC != 0xFFFFFFFFu) {
        const int32_t m = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, mGhostParams.uiMaterialCRC);
        // A negative index means the material was not found. It must be caught before the cast to
        // unsigned, and the animation lookup needs a valid index.
        if (m >= 0) {
            muiGhostMaterial = uint32_t(m);
            mGhostMaterialAnim = gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, muiGhostMaterial, mGhostParams.uiMaterialAnimCRC);
        }
    }
}

// The loop fills every row first and the exceptions overwrite it, so the order matters. Order 7
// ends at the combo, order 5 at the taunt, orders 2, 8, 9 and 10 at kNoState16, and the rest at
// the idle look-at state. The table needs at least 11 rows.
void Enemy_Ghost3150::OrderRows(uint32_t (&rows)[kCombatOrderTypes]) {
    for (uint32_t& r : rows) r = kState_Ghost3150_IdleLookAt;
    rows[2] = kNoState16;
    rows[5] = kState_MeleeTaunt;
    rows[7] = kState_Ghost3150_Combo;
    rows[8] = rows[9] = rows[10] = kNoState16;
}

// State 0 is the dormant state, the one StopGhost also returns to. It is set after the base Init,
// and the ghost stays there until kMsg_DecoyStart calls StartGhost.
void Enemy_Ghost3150::Init() {
    BaseEnemy::Init();
    if (!IsTemplate()) SetNextState(0, kMainLayer);
}

void Enemy_Ghost3150::InitClassSpecific() {
    OrderRows(CombatOrderStates);
    mucFlags = uint8_t(mucFlags & ~kFlag_NoContactResponse);
    // Each block setting is written to both the current field and its default, so the two agree.
    // There is no filter function, and the masks have all bits set.
    mHitHelper.mpfnBlockFilter = mHitHelper.mpfnDefaultBlockFilter = nullptr;
    mHitHelper.muiBlockTypeMask = mHitHelper.muiDefaultBlockTypeMask = 0xFFFFFFFFu;
    mHitHelper.musBlockSubtypeMask = mHitHelper.musDefaultBlockSubtypeMask = 0xFFFF;
    mbBlockOnHit = false;
}

// ---- Rules ----

GameObjHandle Enemy_Ghost3150::NearestEnemy(const GameObjHandle* handles, const float* d, uint32_t count, GameObjHandle self) {
    GameObjHandle best = kInvalidGameObjHandle;
    // The same value FindNewBestTarget stores for unusable entries. Because the comparison is
    // strict, such an entry can't win, and on a tie the earlier one stays: distances 9, 4, 4 pick
    // the second entry. With no candidate the invalid handle is returned.
    float bestD = 3e37f;
    for (uint32_t i = 0; i < count; ++i) {
        if (handles[i] == kInvalidGameObjHandle || handles[i] == self) continue;
        if (d[i] < bestD) {
            bestD = d[i];
            best = handles[i];
        }
    }
    return best;
}

// Returns true only to the call that sets the bit. Later calls get false until the kTimer_HitLock
// message clears it.
bool Enemy_Ghost3150::TakeHitLock(uint32_t* flags) {
    if ((*flags & kHitLock) != 0) return false;
    *flags |= kHitLock;
    return true;
}

// Refuses objects in kGhostGroupId, the group StartGhost puts the ghost itself in. Without hit
// info or the object API the answer is also no damage.
bool Enemy_Ghost3150::CheckDamage_NoHeroDamage(HitHelper_CallBackData* info, HitData&) {
    return info != nullptr && gpAPIGameObj != nullptr && gpAPIGameObj->GetGroupId(info->hHitObject, nullptr) != kGhostGroupId;
}

// ---- Target ----

void Enemy_Ghost3150::FindNewBestTarget() {
    const BXVector3 own = OwnPos();
    // The registered count is capped at the array size, since the local arrays below hold only
    // kMaxCombatEnemies entries.
    const uint32_t n = EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies < EnemyGroupManager::kMaxCombatEnemies
                           ? EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies
                           : EnemyGroupManager::kMaxCombatEnemies;
    GameObjHandle handles[EnemyGroupManager::kMaxCombatEnemies];
    float d[EnemyGroupManager::kMaxCombatEnemies];
    for (uint32_t i = 0; i < n; ++i) {
        handles[i] = EnemyGroupManager::smpRegisteredCombatEnemies[i].hEnemy;
        // Squared distances are enough for ranking: 3 and 4 units compare as 9 and 16. The handle
        // is tested first, so no distance is asked for an invalid handle or for the ghost itself.
        d[i] = handles[i] == kInvalidGameObjHandle || handles[i] == mhOwnObject ? 3e37f : enemykind::SquaredDistance(own, handles[i]);
    }
    const GameObjHandle best = NearestEnemy(handles, d, n, mhOwnObject);
    char name[40] = "primary";
    if (best != kInvalidGameObjHandle) MakeLogName(best, name, sizeof name);
    VK_LOG("enemy", "F%u %s retarget -> %s", camlog::Frame(), LogName(), name);
    // Also called when nothing was found; the invalid handle is then passed on as the target.
    CombatManager::UpdateMyCombatTarget(&mKnowledgeBank, best);
}

bool Enemy_Ghost3150::ValidateTargetState() {
    // Starts as true so that a missing target, an invalid handle, a killed object or a missing API
    // all count as a lost target. Only a live answer can turn it false.
    bool dying = true;
    const AITargetRecord* t = mKnowledgeBank.mpTarget;
    if (t != nullptr && t->hTarget != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(t->hTarget, nullptr) &&
        gpAPILogic != nullptr) {
        // Preset to 0, so a target that leaves the byte alone counts as alive. The byte is read
        // right after the send, which relies on the receiver having run by then.
        uint8_t answer = 0;
        gpAPILogic->SendMessage(t->hTarget, nullptr, kMsg_IsDead, &answer);
        dying = answer != 0;
    }
    if (TargetHolds(dying, mKnowledgeBank.mfTargetFlatDistance)) return true;
    // The new target is chosen before the change to combat idle. False tells the caller that a
    // state change is already requested and it should do nothing more.
    FindNewBestTarget();
    SetNextState(kState_CombatIdle, kMainLayer);
    return false;
}

void Enemy_Ghost3150::EnterCombat(uint32_t from) {
    BaseEnemy::EnterCombat(from);
    // Runs after the base entry, so the ghost's own choice of target is the last one made.
    FindNewBestTarget();
}

// ---- Combo ----

void Enemy_Ghost3150::ArmComboHit(uint32_t index) {
    // The hit is copied into a member because ArmAttack is given its address, which a local could
    // not safely provide. The modulo keeps any index inside the table.
    mCurrentAttack = mGhostParams.aCombo[index % EnemyGhost3150Params::kComboHits];
    enemykind::ArmAttack(*this, &mCurrentAttack, &Enemy_Ghost3150::CheckDamage_NoHeroDamage);
}

void Enemy_Ghost3150::EnterGhost3150_Combo(uint32_t) {
    // The hit helper is reset before the first hit is armed; the update keeps the same order for
    // later hits. Clearing the flag at the end makes a repeated combo start from the beginning.
    mHitHelper.Reset();
    ArmComboHit(0);
    enemykind::PlayEntry(*this, kComboAnims[0][0]);
    enemykind::QueueEntry(*this, kComboAnims[0][1]);
    mucComboFlags = uint8_t(mucComboFlags & ~kCombo_PastSecond);
}

void Enemy_Ghost3150::UpdateGhost3150_Combo(float dt) {
    UpdateLookAt(dt, 1.0f);
    // A negative step means nothing to do this frame. Otherwise it names the hit just finished:
    // step 1 gives next = 2, which arms aCombo[2], plays the pair kComboAnims[2], sets
    // kCombo_PastSecond and logs "combo hit 3". Step 4 ends the combo.
    const int32_t step = ComboStep([this](uint32_t e) { return EntryCompleted(e); }, (mucComboFlags & kCombo_PastSecond) != 0);
    if (step < 0) return;
    if (step == 4) {
        SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    // The target is checked only between hits, so a running swing is not cut short here. On
    // failure the change to combat idle is already requested.
    if (!ValidateTargetState()) return;
    const uint32_t next = uint32_t(step) + 1;
    mHitHelper.Reset();
    ArmComboHit(next);
    enemykind::PlayEntry(*this, kComboAnims[next][0]);
    enemykind::QueueEntry(*this, kComboAnims[next][1]);
    if (next == 2) mucComboFlags |= kCombo_PastSecond;
    VK_LOG("enemy", "F%u %s combo hit %u", camlog::Frame(), LogName(), next + 1);
}

bool Enemy_Ghost3150::HandlePhysicPrimCol(const void* data) {
    return enemykind::AttackContact(*this, data, smEnemyGhost3150Params.uiBodyPrimCRC);
}

// ---- Hits taken ----

void Enemy_Ghost3150::HandleHit(const HitData& hit, HitDataResult& result) {
    // The base runs first, so the attachment cleared below overrides whatever it put in the
    // result.
    BaseEnemy::HandleHit(hit, result);
    // A static counter shared by all ghosts. It rises, and the hero is told, for every hit, even
    // while the hit lock is held; the lock only limits the effect and its timer.
    ++GameManager::smuiAvoidedAttackWithGhostCount;
    result.uiAttachment = 0;
    const GameObjHandle hero = enemykind::HeroOfUniverse(GetUniverse());
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, kMsg_GhostEnemyStruck, nullptr);
    VK_LOG("enemy", "F%u %s ghost hit counted %u", camlog::Frame(), LogName(), GameManager::smuiAvoidedAttackWithGhostCount);
    if (!TakeHitLock(&muiGhostFlags)) return;
    ParamDescBlocks::FXPlayArgs fx{};
    // A record whose offset leads outside it plays no effect.
    if (mpGhostArgs != nullptr && ParamDescBlocks::VK3150GhostArgs::ReadHitFX(mpGhostArgs, muiGhostArgsSize, fx)) {
        FXUtil::StartFxEventPosAtObjectThreadSafe(mhOwnObject, nullptr, &fx, false, nullptr);
    }
    // The timer's message comes back to HandleMessage, where its id releases the lock so that the
    // next hit can play the effect again.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, kTimer_HitLock, kHitLockSeconds, true);
}

// ---- Start and stop ----

void Enemy_Ghost3150::StartGhost(const void* payload, uint32_t size) {
    // The old record is forgotten first, so a start without a usable payload runs without hit
    // effects instead of using the previous one.
    mpGhostArgs = nullptr;
    muiGhostArgsSize = 0;
    if (payload != nullptr && size >= sizeof(const void*)) {
        const void* record = nullptr;
        // The payload holds a pointer to the record, not the record itself; memcpy avoids assuming
        // that the payload is aligned.
        std::memcpy(&record, payload, sizeof record);
        if (record != nullptr) {
            const camparams::Reader r(record);
            // Only the pointer is kept. HandleHit reads through it later, so the record must
            // outlive this message. The size is kept with it for the bounds check in ReadHitFX.
            mpGhostArgs = record;
            muiGhostArgsSize = r.Size();
        }
    }
    // The stored mesh and triangle may belong to the place of an earlier start, so both are
    // dropped together.
    mKnowledgeBank.mNavMesh = NavMeshHandle{0xFFFFFFFFu, 0xFFFFFFFFu};
    mKnowledgeBank.muiNavTri = 0xFFFFFFFFu;
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGhostGroupId);
    }
    ResetPhysic();
    if (gpAPIPhysic != nullptr) {
        const int32_t body = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, smEnemyGhost3150Params.uiBodyPrimCRC);
        if (body >= 0) {
            // Removing all bits before adding the wanted ones leaves exactly the given groups,
            // whatever was set before. The disable flags below are replaced the same way.
            gpAPIPhysic->ColPrimCollisionFlagsObjRemove(kGameObjHandle_Self, nullptr, uint32_t(body), 0xFFFFFFFFu);
            gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, uint32_t(body), kObjCollisionGroups);
            gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(body), 0xFFFFFFFFu);
            gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(body), kDisabledCollisionGroups);
        }
    }
    // Both lookups in InitParams must have succeeded; otherwise the ghost starts without the
    // material animation.
    if (muiGhostMaterial != 0xFFFFFFFFu && mGhostMaterialAnim != 0xFFFFFFFFu && gpAPI3dObj != nullptr) {
        gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, muiGhostMaterial, mGhostMaterialAnim, 1, kGameObjHandle_Self, nullptr);
    }
    SetNextState(kState_CombatIdle, kMainLayer);
    VK_LOG("enemy", "F%u %s ghost start", camlog::Frame(), LogName());
}

void Enemy_Ghost3150::StopGhost() {
    // Velocity and state are put to rest before the object is deactivated, which comes last. The
    // start record stays until the next StartGhost replaces it.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    SetNextState(0, kMainLayer);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    VK_LOG("enemy", "F%u %s ghost stop", camlog::Frame(), LogName());
}

int32_t Enemy_Ghost3150::HandleMessage(uint32_t message, void* data) {
    // 0xFFFFFFFF is the fallback for an unknown size. It passes every size test in fits, so for
    // such messages only the null check has effect.
    const uint32_t size = enemykind::MessageSize(0xFFFFFFFFu);
    auto fits = [&](uint32_t need) { return data != nullptr && size >= need; };
    switch (message) {
        case kMsg_Timer:
            // Every timer stops here: timer 0 only clears the hit lock.
            if (fits(sizeof(Timer_MsgData)) && static_cast<const Timer_MsgData*>(data)->uiId == kTimer_HitLock) muiGhostFlags &= ~kHitLock;
            return 1;
        case kMsg_PSDamperUpdate:
            // Answers are written into the sender's own record, here and in the query cases below.
            if (fits(sizeof(PSDamper_Update_MsgData))) static_cast<PSDamper_Update_MsgData*>(data)->ucAct = 0;
            return 1;
        case kMsg_IsDecoy:
            if (fits(1)) *static_cast<uint8_t*>(data) = 1;
            return 1;
        case kMsg_DecoyNotifyOwner:
            if (fits(4)) std::memcpy(&mhGhostOwner, data, 4);
            return 1;
        case kMsg_DecoyStart:
            // A null payload gets size 0. The ghost still starts, just without a record.
            StartGhost(data, data != nullptr ? size : 0);
            return 1;
        case kMsg_ExternalControl: {
            if (!fits(sizeof(ExternalControlData))) return 1;  // too short for the base's record
            // A record sent at once tells no size: only the base's record is sure to be there.
            const uint32_t n = size == 0xFFFFFFFFu ? uint32_t(sizeof(ExternalControlData)) : size;
            // The copy is bounded by both sides: the bytes known to be there and the room in
            // mExternalControl.
            std::memcpy(mExternalControl, data, n < sizeof mExternalControl ? n : sizeof mExternalControl);
            // Reads the bytes just copied, so it must follow the memcpy. The owner is known only
            // if kMsg_DecoyNotifyOwner came earlier; otherwise nobody is told. The break then lets
            // the base handle the message as well.
            if (ExternalStartByte() == 0 && mhGhostOwner != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                uint32_t one = 1;
                gpAPILogic->SendMessage(mhGhostOwner, nullptr, kMsg_SpecialAbilityChanged, &one);
            }
            break;
        }
        case kMsg_DecoyEnergyHigh:
            return 1;
        case kMsg_IsExternallyControlled:
            if (fits(1)) *static_cast<uint8_t*>(data) = ExternalStartByte();
            return 1;
        case kMsg_DecoyStop:
            // Returns 1 without passing the message to the base, like the other cases that do not
            // break.
            StopGhost();
            return 1;
        default:
            break;
    }
    return BaseEnemy::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(Enemy_Ghost3150)
