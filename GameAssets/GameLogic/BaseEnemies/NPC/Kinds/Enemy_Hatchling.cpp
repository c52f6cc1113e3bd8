// The hatchling and infant states of the creature: perching, the sweeping damage-over-time
// laser from the perch or the ground, the drop to the ground, the berserk roar, the fist attack,
// and the infant's pre-explosion, run to the aggressor and explosion.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreature.h"
#include "GameAssets/GameLogic/BaseEnemies/Util/EnemyUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace enemyhatchling {

// Bits 0 and 25. The laser ray uses the same mask for the environment and for objects.
constexpr uint32_t kRayMask = 0x2000001u;
constexpr uint32_t kIgnoreType2 = 1u << 2;
constexpr uint32_t kGruntJump = 26;
constexpr float kPerchTimerSeconds = 15.0f;
constexpr uint32_t kRunContext = 7;

// Gives the invalid handle when the bank has no target, so callers can compare the result without
// first testing mpTarget.
GameObjHandle TargetOf(const AIKnowledgeBank& bank) { return bank.mpTarget != nullptr ? bank.mpTarget->hTarget : kInvalidGameObjHandle; }

}  // namespace enemyhatchling

// In the SetStateFn calls here and in ConstructClassHatchling the handlers come in the order
// update, enter, exit. A swapped pair with matching signatures, such as enter and exit, would
// still compile.
void EnemyCreature::ConstructClassInfant() {
    SetStateFn(kState_InfantEvo3150_Explode, UpdateFn(&EnemyCreature::UpdateInfantEvo3150_Explode), StateFn(&EnemyCreature::EnterInfantEvo3150_Explode),
               StateFn(&EnemyCreature::ExitInfantEvo3150_Explode), nullptr, nullptr, nullptr, kState_Root);
    SetStateFn(kState_InfantEvo3150_FistAttack, UpdateFn(&EnemyCreature::UpdateInfantEvo3150_FistAttack), StateFn(&EnemyCreature::EnterInfantEvo3150_FistAttack),
               StateFn(&EnemyCreature::ExitInfantEvo3150_FistAttack), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_InfantEvo3150_RunToAggressor, UpdateFn(&EnemyCreature::UpdateInfantEvo3150_RunToAggressor),
               StateFn(&EnemyCreature::EnterInfantEvo3150_RunToAggressor), StateFn(&EnemyCreature::ExitInfantEvo3150_RunToAggressor), nullptr, nullptr,
               nullptr, kState_CombatAttack);
    SetStateFn(kState_InfantEvo3150_PreExplode, UpdateFn(&EnemyCreature::UpdateInfantEvo3150_PreExplode), StateFn(&EnemyCreature::EnterInfantEvo3150_PreExplode),
               StateFn(&EnemyCreature::ExitInfantEvo3150_PreExplode), nullptr, nullptr, nullptr, kState_CombatAttack);
}

void EnemyCreature::ConstructClassHatchling() {
    SetStateFn(kState_Hatchling_Perched, UpdateFn(&EnemyCreature::UpdateHatchling_Perched), StateFn(&EnemyCreature::EnterHatchling_Perched),
               StateFn(&EnemyCreature::ExitHatchling_Perched), nullptr, nullptr, nullptr, kState_Combat);
    SetStateFn(kState_Hatchling_AwaitingOrder, UpdateFn(&EnemyCreature::UpdateHatchling_AwaitingOrder),
               StateFn(&BaseEnemy::EnterAwaitingOrder), StateFn(&BaseEnemy::ExitAwaitingOrder), nullptr, nullptr, nullptr,
               kState_Hatchling_Perched);
    // The same PostUpdateExecutingOrder is bound twice, in the update slot and in the last handler
    // slot.
    SetStateFn(kState_Hatchling_ExecutingOrder, UpdateFn(&BaseEnemy::PostUpdateExecutingOrder), StateFn(&BaseEnemy::EnterExecutingOrder),
               StateFn(&BaseEnemy::ExitExecutingOrder), nullptr, nullptr, UpdateFn(&BaseEnemy::PostUpdateExecutingOrder),
               kState_Hatchling_Perched);
    // Perch fire has its own enter and update but shares ExitHatchling_RangeFire with ground fire,
    // so beam and emitter cleanup for both lives in one place.
    SetStateFn(kState_Hatchling_RangePerchFire, UpdateFn(&EnemyCreature::UpdateHatchling_RangePerchFire),
               StateFn(&EnemyCreature::EnterHatchling_RangePerchFire), StateFn(&EnemyCreature::ExitHatchling_RangeFire), nullptr, nullptr,
               nullptr, kState_Hatchling_Perched);
    SetStateFn(kState_Hatchling_PerchedToGround, UpdateFn(&EnemyCreature::UpdateHatchling_PerchedToGround),
               StateFn(&EnemyCreature::EnterHatchling_PerchedToGround), StateFn(&EnemyCreature::ExitHatchling_PerchedToGround), nullptr,
               nullptr, nullptr, kState_Hatchling_Perched);
    SetStateFn(kState_Hatchling_RangeGroundFire, UpdateFn(&EnemyCreature::UpdateHatchling_RangeGroundFire),
               StateFn(&EnemyCreature::EnterHatchling_RangeGroundFire), StateFn(&EnemyCreature::ExitHatchling_RangeFire), nullptr, nullptr,
               nullptr, kState_CombatAttack);
    SetStateFn(kState_Hatchling_TriggerBerserk, UpdateFn(&EnemyCreature::UpdateHatchling_TriggerBerserk),
               StateFn(&EnemyCreature::EnterHatchling_TriggerBerserk), StateFn(&EnemyCreature::ExitHatchling_TriggerBerserk), nullptr,
               nullptr, nullptr, kState_CombatAttack);
    // Uses the same three handlers as kState_Hatchling_TriggerBerserk.
    // UpdateHatchling_TriggerBerserk tells the two cases apart by asking Perched() when the roar
    // ends.
    SetStateFn(kState_Hatchling_TriggerBerserkPerched, UpdateFn(&EnemyCreature::UpdateHatchling_TriggerBerserk),
               StateFn(&EnemyCreature::EnterHatchling_TriggerBerserk), StateFn(&EnemyCreature::ExitHatchling_TriggerBerserk), nullptr,
               nullptr, nullptr, kState_Hatchling_Perched);
}

// Gives the creature its own copy of the beam object and caches the bone indices that the laser
// needs. A repeated call keeps an existing beam and looks the bones up again.
void EnemyCreature::InitClassHatchling() {
    UpdateHatclingState(false);
    mhPatrolZone = kInvalidGameObjHandle;
    if (gpAPIGameObj == nullptr || gpAPI3dObj == nullptr) return;
    if (mhLaserBeam == kInvalidGameObjHandle) {
        const GameObjHandle beam = gpAPIGameObj->FindGameObjFromCRC(kCopyObjectType, kLaserBeamCRC);
        if (beam != kInvalidGameObjHandle) mhLaserBeam = gpAPIGameObj->Copy(beam, nullptr, nullptr, 0);
    }
    muiCreatureBoneA = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kCreatureBoneACRC);
    muiCreatureBoneB = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kCreatureBoneBCRC);
    if (mhLaserBeam != kInvalidGameObjHandle) {
        // Each index is stored twice. UpdateDoTLaser places the beam and its emitters with the
        // "Used" copies, so a change to the plain members alone does not move the drawn beam.
        muiBeamStartBone = muiBeamStartBoneUsed = gpAPI3dObj->FindBoneIndexFromCRC(mhLaserBeam, nullptr, kBeamStartBoneCRC);
        muiBeamEndBone = muiBeamEndBoneUsed = gpAPI3dObj->FindBoneIndexFromCRC(mhLaserBeam, nullptr, kBeamEndBoneCRC);
    }
}

// Kills the beam copied in InitClassHatchling unless it is already gone. The handle is cleared in
// every case, so a later init makes a new copy instead of keeping a dead one.
void EnemyCreature::UnInitClassHatchling() {
    if (mhLaserBeam != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhLaserBeam, nullptr)) {
        gpAPIGameObj->Kill(mhLaserBeam, nullptr);
    }
    mhLaserBeam = kInvalidGameObjHandle;
}

// ---- Perching ----

void EnemyCreature::EnterHatchling_Perched(uint32_t) {
    EnemyUtil::BestPerchPointParams q;
    q.fSearchRadius = 50.0f;
    q.fHeightNormaliser = 40.0f;
    q.fMinDistance = 5.0f;
    q.hTarget = enemyhatchling::TargetOf(mKnowledgeBank);
    q.ucRandomise = 1;
    const GameObjHandle perch = EnemyUtil::GetBestPerchPoint(q, mhAttackZoneOuter);
    // Without a perch there is nowhere to land, so the state gives up before it touches the timer,
    // hit masks or animation.
    if (perch == kInvalidGameObjHandle || gpAPIGameObj == nullptr) {
        SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    mhPerchPoint = perch;
    UpdateHatclingState(true);
    mucCreatureFlags &= uint8_t(~kFlag_TeleportReady);
    mhTeleportTimer = gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, kTimer_Perch, enemyhatchling::kPerchTimerSeconds, true);
    mfStateTimer = 0.0f;
    BXVector3 s, u, a, p(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(perch, nullptr, &s, &u, &a, &p);
    // StepJumpToLanding reads this member on a later update, when the local position no longer
    // exists.
    mvLandingPoint = p;
    const GameObjHandle fx = FXTemplate(EnemyCreatureParams::kFX_PerchJump);
    if (fx != kInvalidGameObjHandle) {
        const BXVector3 own = OwnPos();
        // The effect points from the creature to the perch. This vector is not normalised, so its
        // length is the distance between them.
        const BUVector3 up(0.0f, 1.0f, 0.0f), at = p - own;
        FXUtil::StartFxEventPosInWorldThreadSafe(fx, &own, &up, &at, false, false, nullptr);
    }
    // The message carries the address of a local variable, so the pointer is valid only until this
    // function returns.
    GameObjHandle self = mhOwnObject;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(perch, nullptr, kMsg_SetWebZipNodeUser, &self);
    // For the jump, bit 2 is added to the ignored types and bit 16 is taken out, while the other
    // bits stay: 0x10001 becomes 0x5. All 16 subtype bits are set below. Landing and state exit
    // both put the masks back to 0.
    mHitHelper.muiIgnoreTypeMask = (mHitHelper.muiIgnoreTypeMask | enemyhatchling::kIgnoreType2) & ~(1u << 16);
    mHitHelper.musIgnoreSubtypeMask = 0xFFFF;
    // Has to restart at 0 for each jump. A finished jump leaves 2 here, and with that value
    // StepJumpToLanding does nothing and keeps returning false.
    muiStep = 0;
    PlayEntry(kAnimJumpUp);
    TryPlayGrunt(enemyhatchling::kGruntJump, false);
    SendBlockActions(EnemyCreatureParams::kOffJumpActions);
    VK_LOG("enemy", "F%u %s perch %u at %.2f %.2f %.2f", camlog::Frame(), LogName(), perch, p.x, p.y, p.z);
}

// Advances a jump shared by the perch and drop states: step 0 waits for the jump-up clip, step 1
// for the landing clip. It returns true once per jump, on the update that sees the landing clip
// complete, so callers must change state on that result.
bool EnemyCreature::StepJumpToLanding() {
    if (muiStep == 0 && Completed(kAnimJumpUp)) {
        muiStep = 1;
        // The creature is moved in one go between the two clips, not along a path. Only a position
        // is passed; the axis arguments are null.
        if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &mvLandingPoint);
        PlayEntry(kAnimJumpLand);
        SendBlockActions(EnemyCreatureParams::kOffLandingActions);
    } else if (muiStep == 1 && Completed(kAnimJumpLand)) {
        muiStep = 2;
        return true;
    }
    return false;
}

void EnemyCreature::UpdateHatchling_Perched(float) {
    if (StepJumpToLanding()) {
        // The jump's ignore masks are dropped at touchdown. ExitHatchling_Perched clears them
        // again, which covers a jump that is cut short before landing.
        mHitHelper.muiIgnoreTypeMask = 0;
        mHitHelper.musIgnoreSubtypeMask = 0;
        SetNextState(kState_Hatchling_AwaitingOrder, kMainLayer);
        PlayEntry(kAnimPerchedIdle);
    }
}

void EnemyCreature::ExitHatchling_Perched(uint32_t) {
    mHitHelper.muiIgnoreTypeMask = 0;
    mHitHelper.musIgnoreSubtypeMask = 0;
    // The perch is an object of its own and may have been killed meanwhile, so it is told to
    // release its rider only if it still exists.
    if (mhPerchPoint != kInvalidGameObjHandle && gpAPILogic != nullptr && gpAPIGameObj != nullptr &&
        !gpAPIGameObj->IsKilled(mhPerchPoint, nullptr)) {
        gpAPILogic->SendMessage(mhPerchPoint, nullptr, kMsg_ZipReleaseRider, nullptr);
    }
    UpdateHatclingState(false);
}

// Idles on the perch, handling a combat order whenever the order ring is not flagged empty.
void EnemyCreature::UpdateHatchling_AwaitingOrder(float dt) {
    if (mKnowledgeBank.mbOrderRingEmpty != 1) HandleCurrentCombatOrder();
    UpdateLookAt(dt, 1.0f);
    // Restarts the idle clip only when something else is playing; without the test it would begin
    // again on every update.
    if (!IsCurrentPlayingAnimSet(kAnimPerchedIdle, 0)) PlayEntry(kAnimPerchedIdle, 1);
}

// Picks a landing point and starts the same two-clip jump as EnterHatchling_Perched, without
// choosing a perch or touching the hit masks.
void EnemyCreature::EnterHatchling_PerchedToGround(uint32_t) {
    // The landing point: the object that spawned the creature, else straight in front of the
    // perch toward the target at the target's height.
    BXVector3 landing = OwnPos();
    if (mhCreatorHandle != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhCreatorHandle, nullptr)) {
        BXVector3 s, u, a;
        gpAPIGameObj->GetPos(mhCreatorHandle, nullptr, &s, &u, &a, &landing);
    } else if (enemyhatchling::TargetOf(mKnowledgeBank) != kInvalidGameObjHandle) {
        const BXVector3 t = mKnowledgeBank.mvTargetPos;
        // Height is left out so that the step is measured horizontally; y is set separately from
        // the target.
        BXVector3 toward(t.x - landing.x, 0.0f, t.z - landing.z);
        const float l = std::sqrt(toward.SquaredLength());
        // Moves half the horizontal distance to the target, at most 3 units: 10 away gives 3, 4
        // away gives 2. Dividing by l turns the unnormalised vector into a step of that length.
        // The test avoids dividing by zero when the target is directly above or below, and x and z
        // then stay as they are.
        if (l > 1e-3f) landing = landing + toward * (std::fmin(3.0f, l * 0.5f) / l);
        landing.y = t.y;
    }
    mvLandingPoint = landing;
    muiStep = 0;
    PlayEntry(kAnimJumpUp);
    TryPlayGrunt(enemyhatchling::kGruntJump, false);
    SendBlockActions(EnemyCreatureParams::kOffJumpActions);
    VK_LOG("enemy", "F%u %s down to %.2f %.2f %.2f", camlog::Frame(), LogName(), landing.x, landing.y, landing.z);
}

void EnemyCreature::UpdateHatchling_PerchedToGround(float) {
    if (StepJumpToLanding()) SetNextState(kState_CombatIdle, kMainLayer);
}

// ---- The laser ----

void EnemyCreature::EnterHatchling_RangePerchFire(uint32_t from) {
    if (std::fabs(mKnowledgeBank.mvTargetDir.y) > kLaserMaxSteepness) {
        SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    EnterHatchling_RangeGroundFire(from);
}

// Arms the laser: resets the aim, the hit cooldown and the firing time, and switches the beam
// object on. UpdateDoTLaser then carries these values from one update to the next.
void EnemyCreature::EnterHatchling_RangeGroundFire(uint32_t) {
    // Clears the outcome left by an earlier hit. The fire updates stop on any value but 0 or 2, so
    // a stale one could end the attack at once.
    mKnowledgeBank.mucLastHitOutcome = 0;
    PlayEntry(kAnimLaser);
    // Aiming starts below the target by kLaserAimDrop. UpdateDoTLaser then steps this point using
    // the target's current position, which produces the sweep.
    mvLaserAimPoint = mKnowledgeBank.mvTargetPos;
    mvLaserAimPoint.y -= kLaserAimDrop;
    mfLaserHitCooldown = 0.0f;
    mfLaserTimeLeft = kLaserSeconds;
    if (mhLaserBeam != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhLaserBeam, nullptr, 1);
    // With the flag clear, UpdateDoTLaser starts the two emitters the first time it places the
    // beam.
    mucCreatureFlags &= uint8_t(~kFlag_LaserFXRunning);
    // Paired with EnableUpdateFrequency in ExitHatchling_RangeFire; the two calls should stay
    // together.
    EnemyUtil::DisableUpdateFrequency();
}

// Keeps firing while the shot is not too steep, the hit outcome is 0 or 2, and UpdateDoTLaser
// returns nonzero. Excess steepness leads to combat idle, while the other two endings return to
// awaiting an order.
void EnemyCreature::UpdateHatchling_RangePerchFire(float dt) {
    if (std::fabs(mKnowledgeBank.mvTargetDir.y) > kLaserMaxSteepness) {
        SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    const uint8_t outcome = mKnowledgeBank.mucLastHitOutcome;
    // The outcome is tested first, so an outcome that ends the attack also prevents one more ray
    // and hit.
    if ((outcome == 0 || outcome == 2) && UpdateDoTLaser(dt) != 0) return;
    SetNextState(kState_Hatchling_AwaitingOrder, kMainLayer);
}

// Here the two endings differ: a hit outcome other than 0 or 2 leads to awaiting an order, and a
// laser that has run out leads to combat idle.
void EnemyCreature::UpdateHatchling_RangeGroundFire(float dt) {
    const uint8_t outcome = mKnowledgeBank.mucLastHitOutcome;
    if (outcome != 0 && outcome != 2) {
        SetNextState(kState_Hatchling_AwaitingOrder, kMainLayer);
        return;
    }
    if (UpdateDoTLaser(dt) == 0) SetNextState(kState_CombatIdle, kMainLayer);
}

// Undoes the laser setup for both fire states. Emitters are stopped only if the flag says they
// were started, so leaving before the first drawn beam is handled too.
void EnemyCreature::ExitHatchling_RangeFire(uint32_t) {
    if ((mucCreatureFlags & kFlag_LaserFXRunning) != 0) {
        // The emitters were started through the two holder objects, so their handles must be
        // fetched before Forget is called; afterwards there would be nothing to pass to
        // StopEmitterEvent.
        mhLaserFXStart = mLaserFXStart.Get();
        mhLaserFXEnd = mLaserFXEnd.Get();
        FXUtil::StopEmitterEvent(&mhLaserFXStart);
        FXUtil::StopEmitterEvent(&mhLaserFXEnd);
        mLaserFXStart.Forget();
        mLaserFXEnd.Forget();
        mhLaserFXStart = mhLaserFXEnd = kInvalidGameObjHandle;
        mucCreatureFlags &= uint8_t(~kFlag_LaserFXRunning);
    }
    if (mhLaserBeam != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhLaserBeam, nullptr)) {
        gpAPIGameObj->Activate(mhLaserBeam, nullptr, 0);
    }
    EnemyUtil::EnableUpdateFrequency();
}

// Runs one update of the laser and returns 1 to go on or 0 to stop. It moves the aim, casts a ray
// from the eye, posts a hit if one is due, stretches the beam between its two bones, and lastly
// checks time and steepness. The callers choose the next state.
uint32_t EnemyCreature::UpdateDoTLaser(float dt) {
    if ((mucCreatureFlags & kFlag_LaserBlocked) != 0) return 0;
    // The creature's own position is the fallback start when no eye bone is configured.
    BXVector3 start = OwnPos();
    if (gpAPI3dObj != nullptr && smEnemyCreatureParams.uiEyeBoneCRC != kNoBone) {
        BXVector3 s, u, a;
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, smEnemyCreatureParams.uiEyeBoneCRC, &s, &u, &a, &start);
    }
    // The stepped aim is stored back in the member, so the sweep continues from here on the next
    // update. Direction and end point below are derived from the new value.
    mvLaserAimPoint = StepLaserAim(mvLaserAimPoint, mKnowledgeBank.mvTargetPos, dt);
    const BXVector3 dir = BeamDirection(start, mvLaserAimPoint, OwnForward());
    BXVector3 end = BeamEnd(mvLaserAimPoint, dir, mfStateTimer);
    if (gpAPIPhysic != nullptr) {
        PSRayIntersectionIn in;
        PSRayIntersectionOut out;
        in.vOrigin = start;
        in.vDelta = end - start;
        in.uiEnvMask = enemyhatchling::kRayMask;
        in.uiObjMask = enemyhatchling::kRayMask;
        // The ray starts inside the creature's own body, so the creature itself must be excluded.
        in.hIgnored = mhOwnObject;
        if (gpAPIPhysic->RayIntersect(in, out) != 0) {
            // Anything struck shortens the beam to the contact point, whether or not it can be
            // damaged.
            end = out.vPoint;
            const GameObjHandle hit = out.hObject;
            if (hit != kInvalidGameObjHandle && gpAPIGameObj != nullptr && (gpAPIGameObj->GetGroupMask(hit, nullptr) & kHittableGroup) != 0) {
                // On a hittable object the beam is drawn slightly past the contact point. The hit
                // data below still uses out.vPoint, the contact itself.
                end = end + dir * kLaserPassThrough;
                // The ray can touch the same object on every update; the cooldown decides which of
                // those contacts become a hit message.
                if (gpAPILogic != nullptr && TakeLaserHit(&mfLaserHitCooldown)) {
                    HitData h;
                    const HitDefinition& def = mCreatureParams.aAttacks[0];
                    h.uiType = kLaserHitType;
                    h.uiEffect = def.uiSubtype;
                    h.uiWord = def.uiSubtypeParam;
                    h.fForce = def.fForce;
                    h.iDamage = int32_t(def.uiDamage);
                    h.uiTagValue = 2;
                    h.uiFlags = 0;
                    h.hAttacker = mhOwnObject;
                    h.hSource = kInvalidGameObjHandle;
                    h.afOrigin[0] = out.vPoint.x, h.afOrigin[1] = out.vPoint.y, h.afOrigin[2] = out.vPoint.z;
                    // Runs from the contact point to the aim point and is not normalised, so its
                    // length is the distance between them and not 1.
                    h.afDirection[0] = mvLaserAimPoint.x - out.vPoint.x;
                    h.afDirection[1] = mvLaserAimPoint.y - out.vPoint.y;
                    h.afDirection[2] = mvLaserAimPoint.z - out.vPoint.z;
                    gpAPILogic->PostMessage(hit, nullptr, kMsg_HitData, &h, HitData::kWireSize, kPostQueue_Auto);
                    VK_LOG("enemy", "F%u %s laser hit %u", camlog::Frame(), LogName(), hit);
                }
            }
        }
    }
    VK_LOG("enemy", "F%u %s laser aim %.3f %.3f %.3f end %.3f %.3f %.3f", camlog::Frame(), LogName(), mvLaserAimPoint.x,
           mvLaserAimPoint.y, mvLaserAimPoint.z, end.x, end.y, end.z);
    const BXVector3 beam = end - start;
    // Start and end closer than about 0.001 give no usable direction. The negated comparison also
    // catches NaN. Firing continues, but this update skips the beam placement and the LaserTick
    // call.
    if (!(beam.SquaredLength() > 1e-6f)) return 1;
    if (mhLaserBeam != kInvalidGameObjHandle && gpAPI3dObj != nullptr && gpAPIGameObj != nullptr) {
        BXVector3 right(1.0f, 0.0f, 0.0f), u, a, p;
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &right, &u, &a, &p);
        const BXVector3 at = BeamDirection(start, end, dir);
        // Cross product of beam direction and the creature's right axis, giving an up vector
        // perpendicular to the beam: at (0,0,1) with right (1,0,0) yields (0,1,0).
        BXVector3 up(at.y * right.z - at.z * right.y, at.z * right.x - at.x * right.z, at.x * right.y - at.y * right.x);
        const float ul = std::sqrt(up.SquaredLength());
        // If the beam runs along the right axis the cross product is zero and cannot be
        // normalised, so world up is used.
        up = ul > 1e-6f ? up * (1.0f / ul) : BXVector3(0.0f, 1.0f, 0.0f);
        // The end bone faces back toward the start, so the two ends of the beam look at each
        // other.
        const BXVector3 back = at * -1.0f;
        gpAPI3dObj->BoneSetWorldPos(mhLaserBeam, nullptr, muiBeamStartBoneUsed, &up, &at, &start);
        gpAPI3dObj->BoneSetWorldPos(mhLaserBeam, nullptr, muiBeamEndBoneUsed, &up, &back, &end);
        // Starts the emitters once per firing. They are parented to the beam bones and need no
        // placing later. The flag is set even if a template is missing, so the start is not
        // retried on every update.
        if ((mucCreatureFlags & kFlag_LaserFXRunning) == 0) {
            const GameObjHandle fxs = FXTemplate(EnemyCreatureParams::kFX_LaserStart);
            const GameObjHandle fxe = FXTemplate(EnemyCreatureParams::kFX_LaserEnd);
            if (fxs != kInvalidGameObjHandle) {
                FXUtil::StartFxEventParentAtBoneThreadSafe(mhLaserBeam, nullptr, fxs, muiBeamStartBoneUsed, nullptr, nullptr, nullptr, false,
                                                           false, &mLaserFXStart);
            }
            if (fxe != kInvalidGameObjHandle) {
                FXUtil::StartFxEventParentAtBoneThreadSafe(mhLaserBeam, nullptr, fxe, muiBeamEndBoneUsed, nullptr, nullptr, nullptr, false,
                                                           false, &mLaserFXEnd);
            }
            mucCreatureFlags |= kFlag_LaserFXRunning;
        }
    }
    // The look point is put at the creature's own height, so it turns toward the beam's end
    // without tilting.
    UpdateInstantLookAtPoint(BXVector3(end.x, OwnPos().y, end.z));
    // Checked after the hit and the drawing, so the update that uses up the time still shows its
    // beam and can still deal damage.
    if (!LaserTick(&mfLaserHitCooldown, &mfLaserTimeLeft, dt)) return 0;
    if (LaserTooSteep(OwnPos(), end)) return 0;
    return 1;
}

// ---- Berserk roar ----

void EnemyCreature::EnterHatchling_TriggerBerserk(uint32_t) {
    PlayEntry(kAnimRoarA);
    QueueEntry(kAnimRoarB);
    QueueEntry(kAnimRoarC, 24, 0.2f, true);
}

void EnemyCreature::UpdateHatchling_TriggerBerserk(float) {
    if (!Completed(kAnimRoarC)) return;
    // Serves both berserk states: a perched creature resumes its perch idle and waits for orders,
    // while one on the ground returns to combat idle.
    if (Perched()) {
        PlayEntry(kAnimPerchedIdle);
        SetNextState(kState_Hatchling_AwaitingOrder, kMainLayer);
    } else {
        SetNextState(kState_CombatIdle, kMainLayer);
    }
}

// ---- Fist attack ----

void EnemyCreature::EnterInfantEvo3150_FistAttack(uint32_t) {
    mKnowledgeBank.mbGroundSnap = 1;
    PlayEntry(kAnimFistA);
    QueueEntry(kAnimFistB);
    InstallAttack(1, &BaseEnemy::CheckDamage_NoEnemyDamage, EnemyCreatureParams::kFX_Fist);
    const GameObjHandle trail = FXTemplate(EnemyCreatureParams::kFX_FistTrail);
    if (trail != kInvalidGameObjHandle) {
        FXUtil::StartFxEventParentAtBoneThreadSafe(mhOwnObject, nullptr, trail, smEnemyCreatureParams.auiWords1To3[0], nullptr, nullptr,
                                                   nullptr, false, false, nullptr);
    }
    // Derived from the target distance, the stopping distance and the displacement of the clip's
    // own movement, with kFistMaxScale passed as the limit. The displacement is read after the
    // clips have been started above.
    const float s = LungeScale(mKnowledgeBank.mfTargetDistance, kFistStop, GetMoveByAnimDisplacement(0), kFistMaxScale);
    if (muiMoveByAnimModule != 0) {
        // The scale applies to x and z while y stays at 1, so a longer lunge does not become a
        // higher one.
        const BXVector3 zero(0.0f, 0.0f, 0.0f), scale(s, 1.0f, s);
        PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &scale);
    }
    VK_LOG("enemy", "F%u %s fist lunge %.2f", camlog::Frame(), LogName(), s);
}

void EnemyCreature::UpdateInfantEvo3150_FistAttack(float dt) {
    UpdateLookAt(dt, 1.0f);
    if (Completed(kAnimFistB)) SetNextState(kState_CombatIdle, kMainLayer);
}

// ---- The infant explosion chain ----

void EnemyCreature::EnterInfantEvo3150_PreExplode(uint32_t) {
    if ((mucCreatureFlags & kFlag_PreExplosionDone) != 0) {
        SetNextState(kState_InfantEvo3150_RunToAggressor, kMainLayer);
        return;
    }
    PlayEntry(kAnimRoarA);
    QueueEntry(kAnimRoarB, 1);
    // Time before UpdateInfantEvo3150_PreExplode starts the closing roar. With updates of 0.25 s
    // the timer reaches 0 on the fourth, and the clip starts then.
    mfStateTimer = 1.0f;
    mucCreatureFlags &= uint8_t(~kFlag_PreExplodeBit);
}

void EnemyCreature::UpdateInfantEvo3150_PreExplode(float dt) {
    mfStateTimer -= dt;
    // The timer keeps falling below zero, so the flag is what stops the closing roar from
    // restarting on every update.
    if (mfStateTimer <= 0.0f && (mucCreatureFlags & kFlag_PreExplodeBit) == 0) {
        PlayEntry(kAnimRoarC);
        mucCreatureFlags |= kFlag_PreExplodeBit;
        // Leaves completion of the clip just started to be tested from the next update on.
        return;
    }
    if ((mucCreatureFlags & kFlag_PreExplodeBit) != 0 && Completed(kAnimRoarC)) SetNextState(kState_InfantEvo3150_RunToAggressor, kMainLayer);
}

// Set on every exit, so a warning roar that was interrupted also counts as done.
void EnemyCreature::ExitInfantEvo3150_PreExplode(uint32_t) { mucCreatureFlags |= kFlag_PreExplosionDone; }

// Requests a path from the creature's position to the goal, using the given priority.
void EnemyCreature::GetRunToAggressorPath(const BXVector3& goal, uint32_t priority) {
    AIPathRequest r;
    r.vGoal = goal;
    r.vStart = OwnPos();
    r.fStartPlaceRadius = 2.0f;
    r.fGoalPlaceRadius = 2.0f;
    r.fStartPlaceHeight = 0.25f;
    r.fGoalPlaceHeight = 0.25f;
    // The first test is needed because an invalid target could otherwise equal an invalid
    // controlled object. When the target is the object the player controls, the goal may be placed
    // within a wider radius and height.
    if (enemyhatchling::TargetOf(mKnowledgeBank) != kInvalidGameObjHandle &&
        enemyhatchling::TargetOf(mKnowledgeBank) == PlayerData::GetObjControlled()) {
        r.fGoalPlaceRadius = 5.0f;
        r.fGoalPlaceHeight = 1.5f;
    }
    r.ePriority = uint8_t(priority);
    // The request is tagged with the current main-layer state, so this has to come before
    // RequestPath.
    mpPathfinding->SetRequestState(GetCurrentState(kMainLayer));
    mpPathfinding->RequestPath(r);
}

void EnemyCreature::EnterInfantEvo3150_RunToAggressor(uint32_t) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, enemyhatchling::kRunContext);
    // Remembers the goal of the path being requested; the update compares the target with it to
    // see how far the target has moved.
    mvRunGoal = mKnowledgeBank.mvTargetPos;
    GetRunToAggressorPath(mvRunGoal, 2);
    PlayEntry(kAnimRun, 1, 0.0f);
    // Angles are in radians: pi/6 and pi here, 2 pi and 6 pi for the speeds below.
    mMove.SetLookZone(0.5235988f, 3.1415927f);
    mMove.SetLookMaxSpeed(6.2831855f, 18.849556f);
    mpPathfinding->SetLookAhead(0.5f);
    // The update enters whichever state is stored here when the run ends, so the follow-up can be
    // changed without touching the path code.
    muiStateAfterRun = kState_InfantEvo3150_FistAttack;
}

// Waits for a path, asks again if none was found, and otherwise follows it, choosing between a new
// path and the follow-up state from the advance status.
void EnemyCreature::UpdateInfantEvo3150_RunToAggressor(float dt) {
    const uint8_t state = mPathModule.mModule.mucState;
    // The state was read from mPathModule, so it counts only while that module is the active
    // pathfinder.
    if (mpPathfinding == &mPathModule && state == PathfindingModule::kState_Queued) {
        UpdateLookAt(dt, 1.0f);
        return;
    }
    if (mpPathfinding == &mPathModule && state == PathfindingModule::kState_NoPath) {
        UpdateLookAt(dt, 1.0f);
        PlayEntry(kAnimRun, 1, 0.0f);
        // Asks again using the target's present position, since the earlier goal gave no path.
        GetRunToAggressorPath(mKnowledgeBank.mvTargetPos, 2);
        return;
    }
    // Changes to the fast run once: after the switch kAnimRun is no longer playing, so the test
    // fails on later updates.
    if (IsCurrentPlayingAnimSet(kAnimRun, 0)) PlayEntry(kAnimRunFast, 1, 0.0f, 2.0f);
    const uint32_t status = UpdateAdvanceInPath(dt, true, nullptr);
    const BXVector3 target = mKnowledgeBank.mvTargetPos;
    switch (status) {
        case 0:
            // The path is finished but the target may have moved on. At 4 units or more a new path
            // is requested; closer than that, the follow-up state begins.
            if (mKnowledgeBank.mfTargetDistance >= 4.0f) {
                GetRunToAggressorPath(target, 2);
            } else {
                SetNextState(muiStateAfterRun, kMainLayer);
            }
            break;
        case 3:
        case 4:
        case 5:
            SetNextState(muiStateAfterRun, kMainLayer);
            break;
        case 1:
            // Compares squared lengths, so the limit is 5 units. A target shifted by (3,0,4) gives
            // exactly 25 and keeps the path; (4,0,4) gives 32 and requests a new one. Storing the
            // new goal makes later drift count from there.
            if ((target - mvRunGoal).SquaredLength() > 25.0f) {
                mvRunGoal = target;
                GetRunToAggressorPath(mvRunGoal, 1);
            }
            break;
        case 6:
            HandlePathAdvanceSpecialAction();
            break;
        default:
            break;
    }
}

// Plays the roar chain and prepares the explosion's attack and area effect. Nothing is triggered
// until the update sees the last clip complete.
void EnemyCreature::EnterInfantEvo3150_Explode(uint32_t) {
    StopFX(&mhFurtherFX);
    PlayEntry(kAnimRoarA);
    QueueEntry(kAnimRoarB);
    QueueEntry(kAnimRoarC, 24, 0.2f, true);
    InstallAttack(3, &EnemyCreature::Infant_HitHeroOncePerSecond, EnemyCreatureParams::kFX_Explosion);
    // Must be set before the update calls TriggerAutomatedHit on the same helper.
    mHitHelper.mhAreaFX = FXTemplate(EnemyCreatureParams::kFX_ExplosionAuto);
}

// Once the last roar ends, the blast is triggered first, and then the creature's health goes to 0
// and it enters the dead state. Leaving the state before that point means no automated hit is
// triggered here.
void EnemyCreature::UpdateInfantEvo3150_Explode(float) {
    if (!Completed(kAnimRoarC)) return;
    mHitHelper.TriggerAutomatedHit();
    mKnowledgeBank.muiHealth = 0;
    // The creature is recorded as its own killer, so the death is not credited to whoever damaged
    // it last.
    mhKiller = mhOwnObject;
    const GameObjHandle fx = FXTemplate(EnemyCreatureParams::kFX_Explosion);
    if (fx != kInvalidGameObjHandle) {
        FXUtil::StartFxEventPosAtObjectThreadSafe(mhOwnObject, nullptr, fx, kNoBone, false, nullptr, nullptr, nullptr, false, false, nullptr);
    }
    VK_LOG("enemy", "F%u %s explode", camlog::Frame(), LogName());
    SetNextState(kState_Dead, kMainLayer);
}
