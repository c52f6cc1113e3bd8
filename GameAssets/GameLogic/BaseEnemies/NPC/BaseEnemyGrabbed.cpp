// The enemy base: grabbed, lifted and held by the hero, thrown (at a target or ahead), landing
// and sliding to a stop, and the contacts of a thrown enemy with the enemies it strikes.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

// Group mask bit of an enemy that a thrown one may strike. The lift, hold, throw-in and throw
// states take it off on entry and give it back on exit.
constexpr uint32_t kThrowHittableMask = 0x20;
constexpr uint32_t kThrowEnemyGroupId = 14;
// This class can be grabbed only from behind until its guard is broken.
constexpr uint32_t kGrabMetaBlocker = 5;
// This class is refused by CanBeGrabbed and is also spared by deadly surfaces in
// HandlePSRedirectorUpdate.
constexpr uint32_t kGrabMetaUngrabbable = 13;
constexpr uint32_t kAnimGrabLift = 86, kAnimGrabHeld = 87, kAnimGrabHeldLoop = 88, kAnimGrabThrown = 41, kAnimThrownLand = 43;
constexpr float kThrowLaunchSpeed = 15.0f;
constexpr float kThrowHomingSpeed = 20.0f;
constexpr float kThrowLandMin = 1.0f, kThrowLandMax = 30.0f;
// Handed to the trajectory solver for the launch and the homing. It has to match the gravity
// really acting in flight, or the computed arcs miss.
const BXVector3 kThrowGravity(0.0f, -9.81f, 0.0f);

BUVector3 ThrowBU(const BXVector3& v) { return BUVector3(v.x, v.y, v.z); }
BXVector3 ThrowBX(const BUVector3& v) { return BXVector3(v.x, v.y, v.z); }

void ThrowContext(uint32_t c) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, c);
}
void ThrowHittable(bool on) {
    if (gpAPIGameObj == nullptr) return;
    if (on) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kThrowHittableMask);
    } else {
        gpAPIGameObj->RemoveGroupMask(kGameObjHandle_Self, nullptr, kThrowHittableMask);
    }
}
// Gives zero when there is no physics interface. The value can still be non-finite, so the landing
// code tests it before dividing by its length.
BXVector3 ThrownVelocity() {
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    return ThrowBX(v);
}
void SetThrownVelocity(const BXVector3& v) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, ThrowBU(v));
}
void StopThrowSpin() {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
}
bool FiniteThrow(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// A set that does not resolve counts as not completed. UpdateLand chooses the opposite and leaves
// its state at once when the clip is missing.
bool BaseEnemy::EntryCompleted(uint32_t entry) const {
    const uint32_t anim = ResolveAnimSet(entry);
    return anim != 0xFFFFFFFFu && mKnowledgeBank.IsAnimationCompleted(anim, 0);
}

// A blocker, or an enemy in the grab-cancel state, must be approached from behind while its guard
// holds. Once mbGuardBroken is set that rule no longer applies and only the meta class decides.
bool BaseEnemy::CanBeGrabbed() const {
    if (IsDying()) return false;
    const uint32_t meta = mKnowledgeBank.GetEnemyMetaClass();
    if ((meta == kGrabMetaBlocker || GetCurrentState(kMainLayer) == kState_GrabbedCancel) && !mbGuardBroken) {
        // From behind only: the hero not in front of it.
        const GameObjHandle hero = PlayerData::GetObjControlled();
        // Without a hero position "behind" cannot be judged, so the grab is refused.
        if (hero == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return false;
        BXVector3 x, y, z, h(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(hero, nullptr, &x, &y, &z, &h);
        const BXVector3 d = OwnPos() - h, f = OwnForward();
        // The vector runs from hero to enemy. Hero at the origin, enemy at (0, 0, 2) facing +z:
        // the product is 2, the hero is behind and the grab is allowed. Facing -z it is -2 and
        // refused. Exactly sideways gives 0 and is allowed.
        return d.x * f.x + d.y * f.y + d.z * f.z >= 0.0f;
    }
    return meta != kGrabMetaUngrabbable;
}

// Asks the object where it wants to be targeted, by letting it fill a settings buffer, and turns
// the first element's bone and offset into a world position.
BXVector3 BaseEnemy::ThrowAimPoint(GameObjHandle object) {
    uint8_t settings[TargettableSettingData::kWireSize] = {};
    // The first element's defaults (bone -1, no offset) stand unless the object writes its own.
    const uint32_t none = 0xFFFFFFFFu;
    std::memcpy(settings + TargettableSettingData::kOffBone, &none, 4);
    // Sent, not posted: the buffer lives on this stack frame and is read right after the call.
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(object, nullptr, kMsg_TargettableSettings, settings);
    TargettableElement e;
    std::memcpy(&e.uiBone, settings + TargettableSettingData::kOffBone, 4);
    float offset[3];
    // The three offset floats follow directly after the four-byte bone index.
    std::memcpy(offset, settings + TargettableSettingData::kOffBone + 4, sizeof offset);
    e.vOffset = BXVector3(offset[0], offset[1], offset[2]);
    if (!FiniteThrow(e.vOffset)) e.vOffset = BXVector3(0.0f, 0.0f, 0.0f);
    return e.GetTargetPosWithOffset(object);
}

// Solves for a throw at launch speed to a point 5 units ahead, given a direction of length one. A
// zero vector means no usable arc, and EnterGrabbedThrow then launches straight.
BXVector3 BaseEnemy::ThrowLaunchDirection(const BXVector3& from, const BXVector3& direction) {
    const BXVector3 goal = from + direction * 5.0f;
    const BXVector3 d = PhysicUtil::GetIdealVelocityForFixedSpeed(from, goal, kThrowLaunchSpeed, kThrowGravity, true, false);
    return FiniteThrow(d) && d.SquaredLength() > 1e-6f ? d : BXVector3(0.0f, 0.0f, 0.0f);
}

float BaseEnemy::LandSlideSpeed(float speed) {
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(speed >= 1e-6f)) return 0.0f;
    // Moving enemies slide at 1 to 30: a speed of 0.5 becomes 1, 12 stays 12, and 45 becomes 30.
    return speed < kThrowLandMin ? kThrowLandMin : speed > kThrowLandMax ? kThrowLandMax : speed;
}

// Starts a fresh grab: what remains of an earlier throw, hold or partner is cleared, and the enemy
// stops being a target for thrown enemies.
void BaseEnemy::EnterGrabbedLift(uint32_t) {
    TryPlayGrunt(14, false);
    mbBeingThrown = false;
    mbHeldByGrabber = false;
    mhGrabPartner = kInvalidGameObjHandle;
    // Being lifted breaks a blocker's guard, so from now on it can be grabbed from the front as
    // well.
    if (mKnowledgeBank.GetEnemyMetaClass() == kGrabMetaBlocker && !mbGuardBroken) mbGuardBroken = true;
    PlayAnimSet(kAnimGrabLift, 24, 0.0f, 0, 0, 1.0f, 0.0f, false, nullptr);
    ThrowContext(8);
    ThrowHittable(false);
}

void BaseEnemy::ExitGrabbedLift(uint32_t) {
    // The lift, hold and throw-in updates each sync the time scale with the target, and each of
    // their exits makes this call. A new state that syncs needs the same pairing.
    SetTimeScaleEffected(true);
    // The next lift must wait for its own hold message.
    mbGrabHold = false;
    ThrowHittable(true);
}

void BaseEnemy::UpdateGrabbedLift(float) {
    float scale = 1.0f;
    SyncTimeScaleWithTarget(scale);
    // Only the hold message lets the lift go on.
    if (!mbGrabHold) return;
    // Repeated on each update so that the enemy keeps facing a grabber who turns. Only the axes
    // change; its own position is written back.
    if (mhGrabber != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        BXVector3 x, y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f), at(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(mhGrabber, nullptr, &x, &y, &z, &at);
        const BUVector3 up = ThrowBU(y), front = ThrowBU(z * -1.0f), own = ThrowBU(OwnPos());
        GOUtil::SafeSetPos(kGameObjHandle_Self, nullptr, &up, &front, &own);
    }
    // The hold starts when the lift clip is done, unless a web attack is already waiting as the
    // next state.
    if (EntryCompleted(kAnimGrabLift) && GetNextState(kMainLayer) != kState_WebGrabWebAttack) SetNextState(kState_Grabbed, kMainLayer);
}

void BaseEnemy::EnterGrabbed(uint32_t) {
    // Needed again although the lift did the same, because ExitGrabbedLift puts the bit back.
    ThrowHittable(false);
    PlayAnimSet(kAnimGrabHeld, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
    // Queues the loop clip behind the held clip. UpdateGrabbed watches the loop, not the first
    // clip, to end the state.
    QueuedAnimSet next;
    next.uiSet = kAnimGrabHeldLoop;
    next.fBlend = 0.2f;
    next.ucTransition = 2;
    SetNextPlayAnimSet(next);
    ThrowContext(3);
}

void BaseEnemy::ExitGrabbed(uint32_t) {
    SetTimeScaleEffected(true);
    ThrowHittable(true);
}

void BaseEnemy::UpdateGrabbed(float) {
    float scale = 1.0f;
    SyncTimeScaleWithTarget(scale);
    // The hold is limited by its clip: if no message moves the enemy on before the loop set
    // completes, it returns to combat.
    if (EntryCompleted(kAnimGrabHeldLoop)) SetNextState(kState_CombatIdle, kMainLayer);
}

// Plays no clip of its own; the handler of kMsg_GrabbedThrowIn has started it.
void BaseEnemy::EnterGrabbedThrowIn(uint32_t) {
    ThrowContext(9);
    ThrowHittable(false);
}

void BaseEnemy::ExitGrabbedThrowIn(uint32_t) {
    TryPlayGrunt(15, false);
    SetTimeScaleEffected(true);
    ThrowHittable(true);
}

// Nothing in here ends the state. It lasts until something else, such as a throw message, requests
// another.
void BaseEnemy::UpdateGrabbedThrowIn(float) {
    float scale = 1.0f;
    SyncTimeScaleWithTarget(scale);
}

// Launches the enemy in three steps: choose a direction from the throw-in target, the grabber's
// front or its own front; turn to it with all motion cleared; then push it along a solved arc, or
// straight ahead when there is none.
void BaseEnemy::EnterGrabbedThrow(uint32_t) {
    mfStateTimer = 0.0f;
    EnableGravity();
    PlayAnimSet(kAnimGrabThrown, 1, 0.0f, 0, 0, 1.0f, 0.0f, false, nullptr);
    TryPlayGrunt(15, false);
    ThrowHittable(false);
    ThrowContext(6);
    // Allows one landing: the contact handlers clear this flag when they request
    // kState_ThrownLand.
    mbBeingThrown = true;
    const BXVector3 S = OwnPos();
    BXVector3 D(0.0f, 0.0f, 0.0f);
    if (mhThrowInObject != kInvalidGameObjHandle) {
        BXVector3 A = ThrowAimPoint(mhThrowInObject);
        // Aims 0.75 below the object's target point.
        A.y -= 0.75f;
        D = A - S;
        // A target closer than about 0.03 units (squared distance 0.001) is not used up, and its
        // direction is not lifted.
        if (D.SquaredLength() > 0.001f) {
            // Keeps the throw from pointing downward: (3, -1, 4) becomes (3, 0.01, 4).
            if (D.y < 0.01f) D.y = 0.01f;
            mhThrowInObject = kInvalidGameObjHandle;  // a target is used once
        }
    } else {
        BXVector3 x, y, z(0.0f, 0.0f, 1.0f), p;
        if (mhGrabber != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
            gpAPIGameObj->GetPos(mhGrabber, nullptr, &x, &y, &z, &p);
            D = z;
        } else {
            D = OwnForward();
        }
    }
    // No usable direction (none, or not a number): the enemy's own front axis.
    if (!FiniteThrow(D) || D.SquaredLength() < 1e-12f) D = OwnForward();
    // Last resort when even the front axis is unusable. The next line divides by the length, so a
    // zero vector must not reach it.
    if (!FiniteThrow(D) || D.SquaredLength() < 1e-12f) D = BXVector3(0.0f, 0.0f, 1.0f);
    D = D * (1.0f / std::sqrt(D.SquaredLength()));
    const BUVector3 up(0.0f, 1.0f, 0.0f), front = ThrowBU(D), own = ThrowBU(S);
    GOUtil::SafeSetPosAt(kGameObjHandle_Self, nullptr, &up, &front, &own);
    // Spin and velocity left from the hold are cleared before the launch, as an impulse adds to
    // whatever motion is there.
    StopThrowSpin();
    SetThrownVelocity(BXVector3(0.0f, 0.0f, 0.0f));
    const BXVector3 arc = ThrowLaunchDirection(S, D);
    float speed = kThrowLaunchSpeed;
    if (arc.SquaredLength() > 1e-6f && gpAPIPhysic != nullptr) {
        // The impulse is scaled by mass so that heavy and light enemies leave at the same speed:
        // with a mass of 80 and an arc of length one it is 80 * 15 = 1200.
        gpAPIPhysic->ApplyImpulse(kGameObjHandle_Self, nullptr, ThrowBU(arc * (gpAPIPhysic->GetMass(kGameObjHandle_Self, nullptr) * kThrowLaunchSpeed)), 2,
                                  nullptr, 0);
    } else {
        SetThrownVelocity(D * kThrowLaunchSpeed);
    }
    // A death on landing is credited to the hero; UpdateThrownLand looks for another killer only
    // when this handle is invalid.
    mhKiller = PlayerData::GetObjControlled();
    VK_LOG("enemy", "F%u %s thrown speed %.1f", camlog::Frame(), LogName(), double(speed));
}

void BaseEnemy::ExitGrabbedThrow(uint32_t) { ThrowHittable(true); }

// The timer counts up from zero here, while the fall state counts its timer down. Homing comes
// last, so its velocity is the one that stands after this update.
void BaseEnemy::UpdateGrabbedThrow(float dt) {
    FixOrientation(dt);
    CheckDeathFromFall(dt);
    mfStateTimer += dt;
    UpdateThrownOnTarget();
}

// Steers toward mhThrowTarget, a different handle from the throw-in object used at launch. The
// path is solved anew from the current position on each update and replaces the velocity; without
// a target the enemy flies freely.
void BaseEnemy::UpdateThrownOnTarget() {
    if (mhThrowTarget == kInvalidGameObjHandle) return;
    BXVector3 aim = ThrowAimPoint(mhThrowTarget);
    aim.y -= 1.0f;
    const BXVector3 d = PhysicUtil::GetIdealVelocityForFixedSpeed(OwnPos(), aim, kThrowHomingSpeed, kThrowGravity, true, false);
    const float length = FiniteThrow(d) ? std::sqrt(d.SquaredLength()) : 0.0f;
    // Rescales the solved vector to exactly 20: a length of 0.5 is multiplied by 40. With no
    // solution the velocity is left alone.
    if (length >= 1e-6f) SetThrownVelocity(d * (kThrowHomingSpeed / length));
}

void BaseEnemy::EnterGrabbedCancel(uint32_t) { PlayAnimSet(kAnimGrabHeldLoop, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr); }

void BaseEnemy::UpdateGrabbedCancel(float) {
    if (EntryCompleted(kAnimGrabHeldLoop)) SetNextState(kState_CombatIdle, kMainLayer);
}

// Turns the flight velocity into a slide that slows evenly and is timed to stop when the landing
// clip ends.
void BaseEnemy::EnterThrownLand(uint32_t) {
    BXVector3 v = ThrownVelocity();
    const float length = FiniteThrow(v) ? std::sqrt(v.SquaredLength()) : 0.0f;
    mfLandSpeed = LandSlideSpeed(length);
    // The direction is kept and the size clamped: a velocity of length 40 is multiplied by 30 / 40
    // = 0.75. A zero or non-finite velocity gives land speed 0, which avoids the division.
    v = mfLandSpeed > 0.0f ? v * (mfLandSpeed / length) : BXVector3(0.0f, 0.0f, 0.0f);
    SetThrownVelocity(v);
    StopThrowSpin();
    PlayAnimSet(kAnimThrownLand, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
    // Must follow PlayAnimSet, since the duration wanted is that of the landing clip.
    const float T = GetAnimDuration(0);
    ThrowContext(2);
    // Five times the normal gravity while sliding.
    PhysicUtil::SetGravity(0.0f, -49.05f, 0.0f);
    // A slide of 12 over a 2 second clip loses 6 per second and reaches zero at its end. Without a
    // usable duration the speed is lost over one second.
    mfLandDeceleration = T > 1e-6f ? mfLandSpeed / T : mfLandSpeed;
    VK_LOG("enemy", "F%u %s land slide %.1f", camlog::Frame(), LogName(), double(mfLandSpeed));
}

void BaseEnemy::ExitThrownLand(uint32_t) {
    SetThrownVelocity(BXVector3(0.0f, 0.0f, 0.0f));
    StopThrowSpin();
    ThrowContext(3);
    // Ends the heavier gravity set on entry; leaving it out would carry that into the next state.
    EnableGravity();
}

void BaseEnemy::UpdateThrownLand(float dt) {
    FixOrientation(dt);
    mfLandSpeed -= mfLandDeceleration * dt;
    // The direction is read back from the physics each time, so walls and slopes can bend the
    // slide while mfLandSpeed alone sets its size.
    const BXVector3 v = ThrownVelocity();
    if (mfLandSpeed < 1e-6f || !FiniteThrow(v) || v.SquaredLength() < 1e-6f) {
        SetThrownVelocity(BXVector3(0.0f, 0.0f, 0.0f));
    } else {
        SetThrownVelocity(v * (mfLandSpeed / std::sqrt(v.SquaredLength())));
    }
    // The slide may stop earlier, but the enemy does not leave the state before its animation is
    // reported complete.
    if (!mKnowledgeBank.IsAnimationCompleted(0xFFFFFFFFu, 0)) return;
    if (mKnowledgeBank.muiHealth != 0 && !IsDying()) {
        // The floor may be gone after the slide, so falling is checked first and the ground state
        // requested only when CheckFall says no.
        if (!CheckFall()) SetNextState(kState_OnGround, kMainLayer);
        return;
    }
    // Without a recorded killer the enemy's current target gets the credit.
    if (mhKiller == kInvalidGameObjHandle && mKnowledgeBank.mpTarget != nullptr) mhKiller = mKnowledgeBank.mpTarget->hTarget;
    TriggerGlow();
    SetNextState(kState_Dead, kMainLayer);
}

// Passes contacts on only in the states where the enemy is flung about; a web-grabbed one also
// needs its contact flag. It returns false even when the contact was used.
bool BaseEnemy::HandlePhysicPrimCol(const void* data) {
    if (data == nullptr) return false;
    const uint32_t state = GetCurrentState(kMainLayer);
    if (state == kState_GrabbedThrow || state == 66 || state == kState_WebGrabWebAttack || state == kState_AerialHurtKnockDown ||
        (state == kState_WebGrabbed && mbWebGrabContact)) {
        HandleThrowPhysicPrimCol(data);
    }
    return false;
}

// Does two separate things with one contact: a struck enemy is sent a hit, and the thrown enemy
// itself may be sent to its landing. The second happens whatever was struck.
void BaseEnemy::HandleThrowPhysicPrimCol(const void* data) {
    PhysicPrimCollision_MsgData c;
    std::memcpy(&c, data, sizeof c);
    const GameObjHandle other = c.hOther;
    // The struck object must be another enemy that still carries the hittable bit, which leaves
    // out those being lifted, held or thrown.
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr && other != mhOwnObject &&
        gpAPIGameObj->GetGroupId(other, nullptr) == kThrowEnemyGroupId && (gpAPIGameObj->GetGroupMask(other, nullptr) & kThrowHittableMask) != 0) {
        HitData hit;
        hit.uiType = 5;
        // The hit carries no damage of its own.
        hit.iDamage = 0;
        GameObjHandle by = mhGrabPartner;
        if (by == kInvalidGameObjHandle && mKnowledgeBank.mpTarget != nullptr) by = mKnowledgeBank.mpTarget->hTarget;
        hit.hAttacker = hit.hSource = by;
        hit.afOrigin[0] = c.vPoint.x, hit.afOrigin[1] = c.vPoint.y, hit.afOrigin[2] = c.vPoint.z;
        // Points from the target to this enemy, flattened and not normalised: own position (4, 2,
        // 1) and target (1, 0, 1) give (3, 0, 0).
        const BXVector3 d = OwnPos() - mKnowledgeBank.mvTargetPos;
        hit.afDirection[0] = d.x, hit.afDirection[1] = 0.0f, hit.afDirection[2] = d.z;
        gpAPILogic->PostMessage(other, nullptr, kMsg_HitData, &hit, uint32_t(HitData::kWireSize), kPostQueue_Auto);
        VK_LOG("enemy", "F%u %s thrown into %s", camlog::Frame(), LogName(), camlog::Name(other).szText);
    }
    const uint32_t state = GetCurrentState(kMainLayer);
    // The flag makes this happen once per throw. The web states let in by HandlePhysicPrimCol can
    // strike others but do not land from here.
    if (!mbBeingThrown || (state != kState_Grabbed && state != kState_GrabbedThrow && state != kState_AerialHurtKnockDown)) return;
    const bool hittable = gpAPIGameObj != nullptr && (gpAPIGameObj->GetGroupMask(kGameObjHandle_Self, nullptr) & kThrowHittableMask) != 0;
    // A stored hit is delivered only while the enemy is hittable; otherwise it stays pending and a
    // grunt is tried instead.
    if (mbPendingHit && hittable && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_HitData, &mStoredHit, uint32_t(HitData::kWireSize), kPostQueue_Auto);
        mbPendingHit = false;
    } else {
        TryPlayGrunt(11, true);
    }
    mbBeingThrown = false;
    SetNextState(kState_ThrownLand, kMainLayer);
}

// Judges a contact while the physics is still working on it. Contacts with another object are at
// most dropped; those with no object, the surroundings, can kill the enemy or end its throw.
void BaseEnemy::HandlePSRedirectorUpdate(const void* data) {
    BaseAI::HandlePSRedirectorUpdate(data);
    if (data == nullptr || gpAPIPhysic == nullptr) return;
    // The physics reads the result byte back: 1 drops the contact.
    PSRedirector_Update_MsgData* msg = static_cast<PSRedirector_Update_MsgData*>(const_cast<void*>(data));
    const uint32_t s = GetCurrentState(kMainLayer);
    // This enemy may be either side of the pair.
    const GameObjHandle other = msg->hObjA == mhOwnObject ? msg->hObjB : msg->hObjA;
    if (other != kInvalidGameObjHandle) {
        // The other object answers by writing into this byte, so the query must be sent and not
        // posted. Zero, the value without an answer, means no block.
        uint8_t damper = 0;
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(other, nullptr, kMsg_QueryDamperBlock, &damper);
        const bool enemy = gpAPIGameObj != nullptr && gpAPIGameObj->GetGroupId(other, nullptr) == kThrowEnemyGroupId;
        // Enemies do not collide with one that is spawning or being whirled on a web.
        if (damper != 0 || ((s == kState_WebGrabWebAttack || s == kState_Spawning) && enemy)) {
            msg->cResult = 1;
            return;
        }
    }
    if (msg->pManifold == nullptr) return;
    uint32_t count = gpAPIPhysic->ManifoldGetNbContactPoints(msg->pManifold);
    if (count == 0) return;
    // The array holds kMaxPoints entries, and the loops below must not read past them.
    if (count > PSManifold::kMaxPoints) count = PSManifold::kMaxPoints;
    PSContactPoint_Info points[PSManifold::kMaxPoints];
    gpAPIPhysic->ManifoldGetContactPointInfo(msg->pManifold, points);
    if (other != kInvalidGameObjHandle) {
        if (s == kState_RagdollDeath) msg->cResult = 1;
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if ((points[i].auiMaterial[1] & 0x10000000u) == 0) continue;
        // Returning here also skips the landing test further down.
        if (mKnowledgeBank.GetEnemyMetaClass() == kGrabMetaUngrabbable) return;
        mhKiller = mhOwnObject;
        // The enemy counts as its own killer, and health is zeroed before the death state is
        // requested.
        mbDiedByEnvironment = true;
        mKnowledgeBank.muiHealth = 0;
        VK_LOG("enemy", "F%u %s deadly surface", camlog::Frame(), LogName());
        SetNextState(kState_DeathIn, kMainLayer);
        return;
    }
    // A slammed enemy joins the thrown ones only after kMsg_WebStrikeSlamEnded.
    const bool thrown = s == kState_Grabbed || s == kState_GrabbedThrow || (s == kState_WebStrikeSlam && mbWebStrikeSlamEnded);
    if (thrown) {
        for (uint32_t i = 0; i < count; ++i) {
            // Accepts only nearly level surfaces, within about 26 degrees. The absolute value
            // makes the sign of the normal irrelevant, so a ceiling passes too.
            if (!(std::fabs(points[i].vNormal.y) > 0.9f)) continue;
            const bool hittable = gpAPIGameObj != nullptr && (gpAPIGameObj->GetGroupMask(kGameObjHandle_Self, nullptr) & kThrowHittableMask) != 0;
            if (mbPendingHit && hittable && gpAPILogic != nullptr) {
                gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_HitData, &mStoredHit, uint32_t(HitData::kWireSize), kPostQueue_Auto);
                mbPendingHit = false;
            }
            mbBeingThrown = false;
            SetNextState(kState_ThrownLand, kMainLayer);
            return;
        }
        // Only steep contacts were found, so a thrown enemy that touches a wall keeps flying.
        return;
    }
    if (s == kState_RagdollDeath) msg->cResult = 1;
}

// Detects that a whirled enemy ran into something by comparing the velocity after the physics step
// with the one stored for the web attack. The first quarter second is ignored.
void BaseEnemy::HandlePSRedirectorPostUpdate(const void*) {
    const bool whirled = GetCurrentState(kMainLayer) == kState_WebGrabWebAttack || GetNextState(kMainLayer) == kState_WebGrabWebAttack;
    if (mfWebAttackTime >= 0.25f && whirled) {
        const BXVector3 d = ThrownVelocity() - mvWebAttackVelocity;
        // 5.0625 is 2.25 squared. With (6, 0, 0) stored and (3, 0, 0) left, the squared difference
        // is 9, so the hero is told and the enemy lands; a loss of 2 gives 4 and the whirl goes
        // on.
        if (d.SquaredLength() > 5.0625f) {
            const GameObjHandle hero = PlayerData::GetObjControlled();
            if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, kMsg_ThrownLand, nullptr);
            SetNextState(kState_ThrownLand, kMainLayer);
        }
    }
}
