// The turret weapon base.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/BaseCannon.h"

#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs a turret weapon that alternates between an attack and a wait phase, switched on and off by
// messages or trigger actions. Only a copy registers states and goes through Init; its template
// stops early in the constructor, Init and PostInit. Start activates the object and requests
// Attack, and while attacking UpdateWeapon is driven either by the weapon's own update or by the
// owner's messages. HitTarget posts a hit and remembers its target, and the hit result starts the
// timer that lets the same target be hit again.
BaseCannon::BaseCannon(void* paramData) : BaseCannon(kStateCount, paramData) {}

BaseCannon::BaseCannon(uint32_t stateCount, void* paramData) : BaseLogic(stateCount, paramData) {
    const trigger::Block b(paramData);
    mfAttackDuration = b.F32(kOffAttackDuration);
    mfWaitDuration = b.F32(kOffWaitDuration);
    // Non-finite durations become 0. A wait of 0 makes the attack phase endless, while an attack
    // of 0 with a positive wait ends on the first update that has a positive dt.
    if (!std::isfinite(mfAttackDuration)) mfAttackDuration = 0.0f;
    if (!std::isfinite(mfWaitDuration)) mfWaitDuration = 0.0f;
    if (gpAPIGameObj == nullptr) return;
    mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    // A name CRC of all ones marks a copy. The template returns below without states or group
    // mask, so it must not be sent into a state; Start checks this flag for that reason.
    mbCopy = gpAPIGameObj->GetGameObjCRC(kGameObjHandle_Self, nullptr) == 0xFFFFFFFFu;
    NameSelf();
    if (!mbCopy) return;
    SetStateFn(kState_Attack, UpdateFn(&BaseCannon::UpdateAttack), StateFn(&BaseCannon::EnterAttack),
               StateFn(&BaseCannon::ExitAttack));
    // Wait shares Attack's exit function, so StopAttack also runs when a wait ends, without a
    // StartAttack just before it. StopAttack has to cope with having nothing to stop.
    SetStateFn(kState_Wait, UpdateFn(&BaseCannon::UpdateWait), StateFn(&BaseCannon::EnterWait),
               StateFn(&BaseCannon::ExitAttack));
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
}

BaseCannon::~BaseCannon() {
    if (muiHitTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiHitTimer);
}

// A copy goes by its template's name (known once it is made).
void BaseCannon::NameSelf() {
    GameObjHandle named = mhSelf;
    if (mbCopy && gpAPIGameObj != nullptr) {
        const GameObjHandle source = gpAPIGameObj->GetSourceGameObj(kGameObjHandle_Self, nullptr);
        if (source != kInvalidGameObjHandle) named = source;
    }
    std::snprintf(mszName, sizeof mszName, "%s", camlog::Name(named).szText);
}

void BaseCannon::Init() {
    NameSelf();
    if (!mbCopy) return;
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) {
        // Created before Reset, which stops this timer, and left unstarted until HandleHitResult.
        // The object is then deactivated and stays so until Start.
        muiHitTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 0);
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    }
    InitPhysic();
    Reset();
}

void BaseCannon::PostInit() {
    if (mbCopy) BaseObject::PostInit();
}

void BaseCannon::InitPhysic() {
    if (gpAPIPhysic == nullptr || gpAPIGameObj == nullptr || !gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr)) return;
    gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 0.0f);
    gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, 8);
    const uint32_t n = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        // Clears all the environment collision bits of the primitive before the object bit is
        // added, leaving it to collide with objects only.
        gpAPIPhysic->ColPrimCollisionFlagsEnvRemove(kGameObjHandle_Self, nullptr, i, 0xFFFFFFFFu);
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, i, 1);
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, i, 1);
    }
    gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(0));
}

void BaseCannon::SetTarget(GameObjHandle target, uint32_t bone) {
    mhTarget = target;
    muiTargetBone = bone;
}

void BaseCannon::TakeControlledHero() {
    const uint32_t u = UniverseManager::smuiControlledUniverse;
    // The universe index is checked before the bone lookup. Outside 0 and 1 the bone is kNoBone,
    // which makes TargetPoint use the object's position instead.
    SetTarget(trigger::ControlledHero(), u < 2 ? PlayerData::GetHeroAimBone(u) : kNoBone);
}

void BaseCannon::Reset() {
    TakeControlledHero();
    mHitHelper.Reset();
    if (muiHitTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerStop(muiHitTimer);
}

// Writes the aim position and returns true, or returns false with `out` untouched when there is no
// target or it has been killed. Callers must check the result before using the point.
bool BaseCannon::TargetPoint(BUVector3& out) {
    // A weapon made before the hero was spawned takes the controlled hero once there is one.
    if (mhTarget == kInvalidGameObjHandle && !mbRetargeted) TakeControlledHero();
    if (mhTarget == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(mhTarget, nullptr)) return false;
    if (muiTargetBone != kNoBone && gpAPI3dObj != nullptr) {
        gpAPI3dObj->BoneGetWorldPos(mhTarget, nullptr, muiTargetBone, nullptr, nullptr, nullptr, &out);
    } else {
        gpAPIGameObj->GetPos(mhTarget, nullptr, nullptr, nullptr, nullptr, &out);
    }
    return true;
}

void BaseCannon::EnterAttack(uint32_t) {
    mfStateTimer = mfAttackDuration;
    VK_LOG("turret", "F%u %s attack", camlog::Frame(), mszName);
    StartAttack();
}

void BaseCannon::UpdateAttack(float dt) {
    mfStateTimer -= dt;
    // With an attack of 2 s, a wait of 1 s and steps of 0.5 s, the fourth update brings the timer
    // to 0, which is not below 0, and the fifth brings it to -0.5 and requests Wait. The overshoot
    // is dropped, as EnterWait sets the timer afresh.
    if (mfWaitDuration > 0.0f && mfStateTimer < 0.0f) SetNextState(kState_Wait);
    // Skipped when the owner drives the weapon through kMsg_WeaponUpdate, so that one frame
    // doesn't advance it twice.
    if (mOwnerData.bOwnerUpdates == 0) UpdateWeapon(dt);
}

void BaseCannon::ExitAttack(uint32_t) { StopAttack(); }

void BaseCannon::EnterWait(uint32_t) {
    mfStateTimer = mfWaitDuration;
    VK_LOG("turret", "F%u %s wait", camlog::Frame(), mszName);
}

void BaseCannon::UpdateWait(float dt) {
    mfStateTimer -= dt;
    if (mfStateTimer < 0.0f) SetNextState(kState_Attack);
}

void BaseCannon::StartAttack() {
    // Cleared before the cue check, so that an attack without a cue leaves StopAttack no handle
    // from an earlier sound. Both 0 and all ones mean no cue.
    mhAttackSound = 0xFFFFFFFFu;
    if (mOwnerData.hAttackCue == 0 || mOwnerData.hAttackCue == 0xFFFFFFFFu) return;
    mhAttackSound = FXUtil::StartSoundEvent(mhSelf, nullptr, mOwnerData.hAttackCue, 1, 0xFFFFFFFFu, false, 0, false,
                                            BUVector3(0.0f, 0.0f, 0.0f));
}

void BaseCannon::StopAttack() { FXUtil::StopSoundEvent(&mhAttackSound, 3); }

void BaseCannon::UpdateWeapon(float) {}

void BaseCannon::SetOwnerData(const CannonOwnerData& data) { mOwnerData = data; }

void BaseCannon::HitTarget(HitData& hit) {
    if (mhTarget == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    // One target is remembered at a time. Repeated calls during an attack post a single hit until
    // HandleTimer clears the entry or another target replaces it.
    if (mHitHelper.mahHitList[0] == mhTarget) return;
    if ((gpAPIGameObj->GetGroupMask(mhTarget, nullptr) & HitHelperBase::kHittableGroup) == 0) return;
    mHitHelper.mahHitList[0] = mhTarget;
    VK_LOG("turret", "F%u %s hit %s dmg %d", camlog::Frame(), mszName, camlog::Name(mhTarget).szText, hit.iDamage);
    gpAPILogic->PostMessage(mhTarget, nullptr, kMsg_HitData, &hit, HitData::kWireSize, kPostQueue_Auto);
}

HitData BaseCannon::DefinitionHit(const HitDefinition& definition, const BUVector3& origin) const {
    HitData hit;
    hit.uiType = definition.uiType;
    hit.uiEffect = definition.uiSubtype;
    hit.uiWord = definition.uiSubtypeParam;
    hit.fForce = definition.fForce;
    hit.iDamage = int32_t(definition.uiDamage);
    // The weapon names itself as both attacker and source, not its owner or the turret carrying
    // it.
    hit.hAttacker = mhSelf;
    hit.hSource = mhSelf;
    hit.uiFlags = HitData::kFlag_ShortCoolDown;
    hit.afOrigin[0] = origin.x, hit.afOrigin[1] = origin.y, hit.afOrigin[2] = origin.z;
    return hit;
}

float BaseCannon::GetHitInterval() { return 0.0f; }

// Restarts the countdown from zero with each result, so the target becomes hittable again only
// after the hit interval plus the margin. With the base interval of 0 that is the margin alone.
void BaseCannon::HandleHitResult(const HitDataResult*) {
    if (muiHitTimer == 0 || gpAPIGameObj == nullptr) return;
    gpAPIGameObj->TimerSetInterval(muiHitTimer, GetHitInterval() + kHitIntervalMargin);
    gpAPIGameObj->TimerReset(muiHitTimer);
    gpAPIGameObj->TimerStart(muiHitTimer);
}

int32_t BaseCannon::HandleTimer(const Timer_MsgData* timer) {
    if (timer != nullptr && timer->uiId == 0) mHitHelper.mahHitList[0] = kInvalidGameObjHandle;
    return 2;
}

void BaseCannon::Start() {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    if (mbCopy) SetNextState(kState_Attack);
}

// Deactivates the object without requesting another state; a later Start requests Attack again.
void BaseCannon::Stop() {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

int32_t BaseCannon::HandleMessage(uint32_t message, void* data) {
    // A posted payload shorter than its record is refused (a sent one has no size).
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    // A size of all ones means the size is unknown, so the check lets the payload through and
    // relies on the sender for its length.
    auto tooShort = [size](uint32_t need) { return size != 0xFFFFFFFFu && size < need; };
    switch (message) {
    case 5:
        // Timer messages return here and don't reach BaseLogic, unlike the other cases, which
        // break and are passed on after their own handling.
        return HandleTimer(static_cast<const Timer_MsgData*>(data));
    case kMsg_WeaponStop:
        Stop();
        break;
    case kMsg_LevelRespawned:
        Reset();
        break;
    case kMsg_UniverseChanged:
        TakeControlledHero();
        break;
    case kMsg_WeaponUpdate:
        // Ignored outside Attack, so an owner may keep sending updates through the wait phase
        // without firing the weapon.
        if (data != nullptr && !tooShort(4) && GetCurrentState() == kState_Attack) {
            float dt = 0.0f;
            std::memcpy(&dt, data, 4);
            if (std::isfinite(dt)) UpdateWeapon(dt);
        }
        break;
    case kMsg_WeaponStart:
        Start();
        break;
    case kMsg_HitResult:
        if (data != nullptr && !tooShort(HitDataResult::kWireSize)) {
            const HitDataResult r = HitDataResult::FromBytes(data, HitDataResult::kWireSize);
            HandleHitResult(&r);
        }
        break;
    case kMsg_SetAggressor:  // the retarget: target handle and bone
        if (data != nullptr && !tooShort(8)) {
            uint32_t words[2];
            std::memcpy(words, data, 8);
            SetTarget(words[0], words[1]);
            // Stops TargetPoint from falling back to the controlled hero when the handle given
            // here is invalid.
            mbRetargeted = true;
        }
        break;
    case kMsg_WeaponSetOwnerData:
        if (data != nullptr && !tooShort(CannonOwnerData::kWireSize)) {
            CannonOwnerData owner;
            std::memcpy(&owner, data, CannonOwnerData::kWireSize);
            SetOwnerData(owner);
        }
        break;
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t BaseCannon::HandleAction(DoActionData* data) {
    trigger::Action a;
    // Actions that can't be read, and those other than start and stop, go to the base class; the
    // two handled here return 1 without reaching it.
    if (!trigger::ReadAction(data, a)) return BaseLogic::HandleAction(data);
    switch (a.uiAction) {
    case kAction_WeaponStop:
        Stop();
        return 1;
    case kAction_WeaponStart:
        Start();
        return 1;
    default:
        return BaseLogic::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(BaseCannon)
