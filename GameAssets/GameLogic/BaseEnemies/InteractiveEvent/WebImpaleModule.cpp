// The web-impale module: the throw, the wall, the ground.
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/WebImpaleModule.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "GameAssets/GameLogic/BaseEnemies/Brain/AIKnowledgeBank.h"
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/OwnerAnim.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "Platform/Os/Log.h"

namespace webimpale {

// Throws an enemy along the direction of a hit, holds it still where it strikes the surroundings
// or lets it land, then brings it upright. PreActivate sets the hit helper's ignore masks and
// starts the web-stunned module on its own layer; Deactivate clears the masks and may drop that
// module. The intro reads the direction stored by SetHitDirection, so it has to be set before the
// intro is entered. A collision message leads from the intro to stabilizing, a landing leads to
// the to-ground state, and stabilizing goes there too if health remains. The states share mfTimer,
// which counts up in intro and stabilizing but down in to-ground.
const char* const kStateNames[WebImpaleModule::kStateCount] = {"WebImpaleIntro", "WebImpaleInTrajectory", "WebImpaleStabilizing",
                                                               "WebImplateToGround"};

void LogState(const BaseEnemy* e, uint32_t state) {
    // The modulo keeps the index inside the name table for any state value; the number printed
    // before the name is the unwrapped one.
    if (e != nullptr) VK_LOG("enemy", "F%u %s impale %u %s", camlog::Frame(), e->LogName(), state, kStateNames[state % WebImpaleModule::kStateCount]);
}

}  // namespace webimpale

WebImpaleModule::WebImpaleModule() : BaseModule(kStateCount, 1) {
    SetStateFn(kState_WebImpaleIntro, UpdateFn(&WebImpaleModule::UpdateIntro), StateFn(&WebImpaleModule::EnterIntro),
               StateFn(&WebImpaleModule::ExitIntro));
    // Has no enter, update or exit work; a collision message can still move it on to stabilizing.
    SetStateFn(kState_WebImpaleInTrajectory, nullptr, nullptr, nullptr);
    SetStateFn(kState_WebImpaleStabilizing, UpdateFn(&WebImpaleModule::UpdateStabilizing), StateFn(&WebImpaleModule::EnterStabilizing),
               nullptr);
    SetStateFn(kState_WebImplateToGround, UpdateFn(&WebImpaleModule::UpdateToGround), StateFn(&WebImpaleModule::EnterToGround),
               StateFn(&WebImpaleModule::ExitToGround));
}

// Stores a horizontal unit vector: height is dropped and non-finite components count as 0, so (3,
// 5, 4) becomes (0.6, 0, 0.8). An input with almost no horizontal part gives (1, 0, 0), which
// leaves the intro a usable direction to face and push along.
void WebImpaleModule::SetHitDirection(const BXVector3& v) {
    const BXVector3 flat(std::isfinite(v.x) ? v.x : 0.0f, 0.0f, std::isfinite(v.z) ? v.z : 0.0f);
    if (flat.SquaredLength() <= 1e-6f) {
        mvHitDirection = BXVector3(1.0f, 0.0f, 0.0f);
        return;
    }
    const float length = std::sqrt(flat.SquaredLength());
    mvHitDirection = length <= 1e-6f ? BXVector3(0.0f, 0.0f, 1.0f) : flat * (1.0f / length);
}

// Scales linearly with the force and ignores direction.y, the lift coming from kImpulseUp alone.
// Direction (1, 0, 0) with force 2 gives (2 x kImpulseFlat, 2 x kImpulseUp, 0); a force that is
// not finite counts as 1.
BXVector3 WebImpaleModule::Impulse(const BXVector3& direction, float force) {
    const float f = std::isfinite(force) ? force : 1.0f;
    return BXVector3(kImpulseFlat * direction.x * f, kImpulseUp * f, kImpulseFlat * direction.z * f);
}

BaseEnemy* WebImpaleModule::Enemy() const { return static_cast<BaseEnemy*>(GetOwner()); }

bool WebImpaleModule::Ended(uint32_t entry) const { return owneranim::Ended(Enemy(), entry); }

void WebImpaleModule::Play(uint32_t entry, uint32_t flags) { owneranim::Play(Enemy(), entry, flags); }

// Removes any tilt while keeping position and heading, by flattening the current front vector. A
// body facing straight up or down has no heading left after that, so it gets +Z.
void WebImpaleModule::StandUpright() {
    if (gpAPIGameObj == nullptr) return;
    BUVector3 s(0, 0, 0), u(0, 1, 0), a(0, 0, 1), p(0, 0, 0);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &s, &u, &a, &p);
    BUVector3 front(a.x, 0.0f, a.z);
    if (front.LengthSq() < 1e-6f) front = BUVector3(0.0f, 0.0f, 1.0f);
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &p);
}

// The ignore masks set here stay until EnterToGround or Deactivate clears them, so they cover the
// throw and the time stuck.
void WebImpaleModule::PreActivate() {
    BaseEnemy* e = Enemy();
    if (e == nullptr) return;
    e->mHitHelper.musIgnoreSubtypeMask = 0xFFFF;
    e->mHitHelper.muiIgnoreTypeMask = kIgnoredKinds;
    SetNextState(kState_WebImpaleIntro, 0);
    e->mWebStunnedModule.SetWebFaceOnly(false);
    e->SetNextModule(&e->mWebStunnedModule, BaseEnemy::kWebStunnedLayer);
}

void WebImpaleModule::Activate() {
    BaseEnemy* e = Enemy();
    mpOwnerBank = e != nullptr ? &e->mKnowledgeBank : nullptr;
    // The default for the owner's next state; UpdateStabilizing replaces it when the enemy has no
    // health left.
    muiOwnerNextState = 7;
}

void WebImpaleModule::Deactivate() {
    BaseEnemy* e = Enemy();
    if (e == nullptr) return;
    // Cleared again here because the module can end from the intro or from stabilizing without
    // passing through EnterToGround.
    e->mHitHelper.musIgnoreSubtypeMask = 0;
    e->mHitHelper.muiIgnoreTypeMask = 0;
    // The web-stunned module keeps running for an enemy that is dead or goes on to combat stunned;
    // otherwise its layer is emptied.
    if (muiOwnerNextState != BaseEnemy::kState_CombatStunned && e->mKnowledgeBank.muiHealth != 0) {
        e->SetNextModule(nullptr, BaseEnemy::kWebStunnedLayer);
    }
    StandUpright();
}

int32_t WebImpaleModule::HandleMessageWhenActive(uint32_t message, void* data) {
    if (message != kMsgCollisionWithEnv) return BaseModule::HandleMessageWhenActive(message, data);
    if (data == nullptr) return 0;
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    // The word read below occupies bytes 12 to 15, so a shorter message is dropped. A size of
    // 0xFFFFFFFF counts as unknown and is let through.
    if (size != 0xFFFFFFFFu && size < 16) return 0;
    uint32_t word = 0;
    std::memcpy(&word, static_cast<const uint8_t*>(data) + 12, 4);
    const uint32_t prims = gpAPIPhysic != nullptr ? gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr) : 0;
    // Values below the number of the enemy's own collision primitives are ignored. With 3
    // primitives, 0 to 2 return here and 3 or more counts as a hit on the surroundings.
    if (word < prims) return 0;
    const uint32_t state = GetCurrentState(0);
    // Only the flying states react, and the check on the next state keeps repeated contacts from
    // requesting the change again.
    if ((state == kState_WebImpaleIntro || state == kState_WebImpaleInTrajectory) && GetNextState(0) != kState_WebImpaleStabilizing) {
        SetNextState(kState_WebImpaleStabilizing, 0);
    }
    return 1;
}

void WebImpaleModule::EnterIntro(uint32_t) {
    BaseEnemy* e = Enemy();
    if (e == nullptr || gpAPIGameObj == nullptr || gpAPIPhysic == nullptr) return;
    webimpale::LogState(e, kState_WebImpaleIntro);
    BUVector3 p(0, 0, 0);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &p);
    // The enemy faces against its flight: thrown along (1, 0, 0), it looks along (-1, 0, 0).
    const BUVector3 up(0.0f, 1.0f, 0.0f), front(-mvHitDirection.x, 0.0f, -mvHitDirection.z);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &p);
    Play(kAnimImpale, 16);
    gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 0);
    // Earlier motion is cleared before the impulse, so the throw depends only on the hit's
    // direction and force.
    gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    const BXVector3 impulse = Impulse(mvHitDirection, e->mKnowledgeBank.mfLastHitForce);
    gpAPIPhysic->ApplyImpulse(kGameObjHandle_Self, nullptr, BUVector3(impulse.x, impulse.y, impulse.z), 2, nullptr, 0);
    mfTimer = 0.0f;
    mbAwaitLanding = 0;
    mbFlying = mbLanding = false;
}

// Steps through impale, flight and landing animations, each block arming the next. The blocks run
// in order within one update, so an enemy already on the ground when the impale animation ends
// goes straight to landing.
void WebImpaleModule::UpdateIntro(float dt) {
    BaseEnemy* e = Enemy();
    if (e == nullptr) return;
    mfTimer += dt;
    // Ends an intro that lasts too long, but only while no other state is requested, so a
    // collision's change to stabilizing is not overwritten. A landing that finishes in this same
    // update still replaces the end request below.
    if (mfTimer > kEndRequest && GetNextState(0) == kState_WebImpaleIntro) SetNextState(kState_Ended, 0);
    if (mbAwaitLanding == 0 && !mbLanding && !mbFlying && Ended(kAnimImpale)) {
        mbFlying = true;
        Play(kAnimFlight, 1);
        mbAwaitLanding = 1;
    }
    // Ground contact counts only once flight has begun; before that the enemy may still be
    // standing where it was hit.
    if (mbAwaitLanding != 0 && e->mKnowledgeBank.mbOnGround != 0) {
        mbAwaitLanding = 0;
        Play(kAnimLanding, 24);
        mbLanding = true;
    }
    if (mbLanding && Ended(kAnimLanding)) {
        mbLanding = false;
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        SetNextState(kState_WebImplateToGround, 0);
    }
}

// Reads the parameters first so that only gravity changes and the rest are written back as they
// were.
void WebImpaleModule::ExitIntro(uint32_t) {
    if (gpAPIPhysic == nullptr) return;
    PSPhysicParams p;
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, p);
    p.vGravity = BUVector3(0.0f, -9.81f, 0.0f);
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, p);
}

void WebImpaleModule::EnterStabilizing(uint32_t) {
    mfTimer = 0.0f;
    webimpale::LogState(Enemy(), kState_WebImpaleStabilizing);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
}

void WebImpaleModule::UpdateStabilizing(float dt) {
    BaseEnemy* e = Enemy();
    if (e == nullptr) return;
    mfTimer += dt;
    // Repeated every update so that gravity or contacts cannot build up speed while the enemy is
    // held.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    if (mfTimer <= kStuckSeconds) return;
    if (e->mKnowledgeBank.muiHealth != 0) {
        SetNextState(kState_WebImplateToGround, 0);
    } else {
        // Set before the end is requested, so the owner finds the dead state as its next one. This
        // path skips to-ground, and Deactivate then leaves the web-stunned module in place.
        muiOwnerNextState = BaseEnemy::kState_Dead;
        SetNextState(kState_Ended, 0);
    }
}

void WebImpaleModule::EnterToGround(uint32_t) {
    BaseEnemy* e = Enemy();
    if (e == nullptr) return;
    webimpale::LogState(e, kState_WebImplateToGround);
    // Hits count again from here on, while the enemy is still getting down, rather than only at
    // deactivation.
    e->mHitHelper.musIgnoreSubtypeMask = 0;
    e->mHitHelper.muiIgnoreTypeMask = 0;
    e->mWebStunnedModule.StartFadeOut();
    Play(kAnimToGround, 24);
    // From here the timer is a countdown, bounding the wait should the animation's end never be
    // seen.
    mfTimer = kGroundTimeout;
}

void WebImpaleModule::UpdateToGround(float dt) {
    BaseEnemy* e = Enemy();
    if (e == nullptr) return;
    // An animation missing from the owner's list counts as ended, so the state then finishes on
    // its first update.
    if (Ended(kAnimToGround)) {
        StandUpright();
        SetNextState(kState_Ended, 0);
        return;
    }
    mfTimer -= dt;
    // No upright call is needed on the timeout, since Deactivate makes it.
    if (mfTimer <= 0.0f) SetNextState(kState_Ended, 0);
}

void WebImpaleModule::ExitToGround(uint32_t) {
    if (BaseEnemy* e = Enemy()) e->EnableGravity();
}
