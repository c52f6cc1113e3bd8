// The enemies' grenade: fuse, explosion, warnings and damage sweeps on SimpleProjectile.
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyGrenade.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/MsgTimeDelayTypes.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/FX/OpacityManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace enemygrenade {

// Carries a grenade from launch to explosion by overriding the projectile's hooks. Reset loads the
// physics values for the mode, EnterShotImp starts the flight, and a collision or wall message
// requests the fuse state, whose timer then requests Exploding. UpdateExploding posts its hit,
// ends the projectile and starts the impact effect within one update. The fuse and the explosion
// share mfExplosionTimer, so entering either state clears it. State requests made through
// SetNextState pass AcceptsState first, which keeps a late collision from restarting a running
// fuse.
constexpr uint32_t kHittableBit = 0x20;
constexpr uint32_t kRayMask = 0x2000001u;
constexpr uint32_t kTrailObjectType = 259;

// Keeps a NaN or infinity in the data from reaching the body through SetPhysicParams in Reset.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace enemygrenade

EnemyGrenadeParams EnemyGrenadeParams::Read(const void* data) {
    EnemyGrenadeParams p;
    const trigger::Block b(data);
    // Without a block the defaults stand: no effects, zero physics values and mode 0.
    if (!b.Present()) return p;
    p.uiTrailFXCRC = b.U32(kOffTrailFX, 0xFFFFFFFFu);
    p.fAngularDamping = enemygrenade::Finite(b.F32(kOffAngularDamping));
    p.fRestitution = enemygrenade::Finite(b.F32(kOffRestitution));
    p.fFriction = enemygrenade::Finite(b.F32(kOffFriction));
    p.fLinearDamping = enemygrenade::Finite(b.F32(kOffLinearDamping));
    p.uiMode = b.U32(kOffMode, 0);
    // The bound relies on kMode_Fading being the highest mode. A mode added after it would read as
    // 0 until this test is moved along.
    if (p.uiMode > EnemyGrenade::kMode_Fading) p.uiMode = EnemyGrenade::kMode_Projectile;
    p.uiLandingFXCRC = b.U32(kOffLandingFX, 0xFFFFFFFFu);
    return p;
}

EnemyGrenade::EnemyGrenade(void* paramData) : SimpleProjectile(kStateCount, paramData), mGrenadeParams(EnemyGrenadeParams::Read(paramData)) {}

// The effects are separate game objects held only by handle, so they are told to deactivate before
// the slots go away with the grenade.
EnemyGrenade::~EnemyGrenade() {
    StopFlightFX();
    StopGrenadeFX();
}

void EnemyGrenade::Init() {
    SimpleProjectile::Init();
    mGrenadeFX.Forget();
    // Exploding has no exit handler, so whatever must be undone after an explosion belongs in
    // KillProjectile or Reset.
    SetStateFn(kState_Exploding, UpdateFn(&EnemyGrenade::UpdateExploding), StateFn(&EnemyGrenade::EnterExploding), nullptr);
}

void EnemyGrenade::InitPhysic() {
    SimpleProjectile::InitPhysic();
    if (!HasBody()) return;
    gpAPIPhysic->ColPrimCollisionFlagsObjRemove(kGameObjHandle_Self, nullptr, 0, 0x80);
    gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, 0, 0x8000);
}

// The slot is forgotten even when the effect is already gone, so a later stop does not message a
// stale handle.
void EnemyGrenade::StopGrenadeFX() {
    const GameObjHandle fx = mGrenadeFX.Get();
    if (tentacle::Alive(fx) && gpAPILogic != nullptr) gpAPILogic->PostMessage(fx, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    mGrenadeFX.Forget();
}

// Works like StopGrenadeFX on mTrailFX, a slot from the base class that the thrown modes fill in
// EnterShotImp.
void EnemyGrenade::StopFlightFX() {
    const GameObjHandle fx = mTrailFX.Get();
    if (tentacle::Alive(fx) && gpAPILogic != nullptr) gpAPILogic->PostMessage(fx, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    mTrailFX.Forget();
}

// Readies the grenade for another flight. Clearing kFlag_LandingFXPlayed matters most: while it is
// set, ManageCollisionCommon ignores every collision.
void EnemyGrenade::Reset() {
    SimpleProjectile::Reset();
    mGrenadeFX.Forget();
    mucGrenadeFlags &= uint8_t(~(kFlag_FadeStarted | kFlag_LandingFXPlayed));
    // Done after the base Reset, so a value set there does not survive into the flight.
    mucFlags &= uint8_t(~kFlag_StopOnImpact);
    if (!HasBody()) return;
    PSPhysicParams params;
    // The current values are read first, so the fields not assigned below go back to the body
    // unchanged.
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    const GameObjHandle s = kGameObjHandle_Self;
    if (mGrenadeParams.uiMode == kMode_Projectile || mGrenadeParams.uiMode == kMode_Fading) {
        params.fRestitution = mGrenadeParams.fRestitution;
        params.fFriction = mGrenadeParams.fFriction;
        params.fLinearDamping = mGrenadeParams.fLinearDamping;
        params.fAngularDamping = mGrenadeParams.fAngularDamping;
        gpAPIPhysic->SetPhysicParams(s, nullptr, params);
        mucGrenadeFlags &= uint8_t(~kFlag_FadeStarted);
        return;
    }
    // The thrown modes take only the angular damping from the data. Linear damping, restitution
    // and friction are fixed here, so changing those three in the data has no effect on modes 1
    // and 2.
    params.fAngularDamping = mGrenadeParams.fAngularDamping;
    params.fLinearDamping = 0.2f;
    params.fRestitution = 0.1f;
    params.fFriction = 0.5f;
    gpAPIPhysic->SetPhysicParams(s, nullptr, params);
    gpAPIPhysic->AddFlags(s, nullptr, 2);
    gpAPIPhysic->SetBodyActivationState(s, nullptr, PSActivationState_e(4));
    // A centre of mass 0.1 below the local origin biases the tumbling body toward settling the
    // same way up.
    const BUVector3 centre(0.0f, -0.1f, 0.0f);
    gpAPIPhysic->SetCenterOfMassLocal(s, nullptr, &centre);
    gpAPIPhysic->SetMass(s, nullptr, 100.0f);
}

void EnemyGrenade::EnterShotImp() {
    // EnterExploding and DoEffect set this ID to 0xFFFFFFFF, so each shot has to select primitive
    // 0 again.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetKeyColPrimID(kGameObjHandle_Self, nullptr, 0);
    if (mGrenadeParams.uiMode == kMode_Projectile || mGrenadeParams.uiMode == kMode_Fading) {
        SimpleProjectile::EnterShotImp();
        return;
    }
    // The thrown modes skip the base EnterShotImp, so the timers, the body's activation and the
    // trail are handled here instead.
    mfDelayTimer = mfFlightTime = 0.0f;
    if (HasBody()) {
        gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(0));
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, 0, 0x51);
    }
    const GameObjHandle trail = tentacle::Find(enemygrenade::kTrailObjectType, mGrenadeParams.uiTrailFXCRC);
    if (trail != kInvalidGameObjHandle) {
        mTrailFX.Forget();
        FXUtil::StartFxEventParentAtBoneThreadSafe(mhSelf, nullptr, trail, 0, nullptr, nullptr, nullptr, false, false, &mTrailFX);
    }
}

void EnemyGrenade::ManageCollisionCommon(GameObjHandle object, const BUVector3* direction) {
    // Once the landing effect has played, the base class no longer sees collisions either, until
    // Reset clears the flag. A grenade without a landing effect never sets the flag and keeps
    // passing them on.
    if ((mucGrenadeFlags & kFlag_LandingFXPlayed) != 0) return;
    SimpleProjectile::ManageCollisionCommon(object, direction);
    // Read after the base call, the pending state tells whether this collision led to the fuse.
    if (GetNextState() != kState_DelayBeforeEffect || mGrenadeParams.uiLandingFXCRC == 0xFFFFFFFFu) return;
    // Set before the lookup, so an effect that cannot be found is not searched for again on the
    // next collision.
    mucGrenadeFlags |= kFlag_LandingFXPlayed;
    StopFlightFX();
    const GameObjHandle fx = tentacle::Find(tentacle::kAnyType, mGrenadeParams.uiLandingFXCRC);
    if (fx != kInvalidGameObjHandle) {
        mGrenadeFX.Forget();
        FXUtil::StartFxEventParentAtBoneThreadSafe(mhSelf, nullptr, fx, 0, nullptr, nullptr, nullptr, false, false, &mGrenadeFX);
    }
}

void EnemyGrenade::EnterDelayBeforeEffect(uint32_t) {
    mfExplosionTimer = 0.0f;
    // Holds for the fuse and the explosion; KillProjectile clears it again.
    mucFlags |= kFlag_WallsGoOn;
    VK_LOG("projectile", "F%u %s fuse", camlog::Frame(), mszName);
}

void EnemyGrenade::UpdateDelayBeforeEffect(float dt) {
    mfExplosionTimer += dt;
    // With a delay of 1.0 and updates of 0.4 the timer reads 0.4, 0.8 and 1.2, so the third update
    // explodes. A delay of 0 explodes on the first update.
    if (mfExplosionTimer >= mParams.fDelayBeforeEffect) SetNextState(kState_Exploding);
}

bool EnemyGrenade::AcceptsState(uint32_t current, uint32_t requested) {
    if (current != kState_DelayBeforeEffect && current != kState_Exploding) return true;
    // Inactive has to pass so that the grenade can still be ended during its fuse. A second fuse
    // request, for example from another wall hit, is refused and the timer runs on.
    return requested == kState_Inactive || requested == kState_Exploding;
}

void EnemyGrenade::SetNextState(uint32_t state, uint32_t layer) {
    // A refused request is dropped, not kept for later. The test uses the running state rather
    // than the pending one, so the guard only begins once the fuse state has been entered.
    if (!AcceptsState(GetCurrentState(), state)) return;
    SimpleProjectile::SetNextState(state, layer);
}

void EnemyGrenade::EnterExploding(uint32_t) {
    StopFlightFX();
    StopGrenadeFX();
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetKeyColPrimID(kGameObjHandle_Self, nullptr, 0xFFFFFFFFu);
    // With both the timer and the next tick at 0, the first update with a positive dt passes the
    // sweep's time test.
    mfExplosionTimer = mfNextTick = mfThirdTimer = 0.0f;
    if (gpAPIGameObj != nullptr) {
        // Stands the grenade upright where it is: only the position is taken from its frame, and
        // the tumbled orientation is replaced.
        const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f);
        BUVector3 pos(0.0f, 0.0f, 0.0f);
        Frame(nullptr, nullptr, nullptr, &pos);
        gpAPIGameObj->SetPosAt(kGameObjHandle_Self, nullptr, &up, &front, &pos);
    }
    if (HasBody()) {
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(4));
    }
    VK_LOG("projectile", "F%u %s exploding", camlog::Frame(), mszName);
}

// Starts from the stored hit data, so type and damage stay those of the launch, then fills in who
// hit and from where. The origin is the contact point, not the present position, and the flags are
// replaced rather than added to.
HitData EnemyGrenade::SweepHit() const {
    HitData h = mHitData;
    h.hAttacker = mData.hShooter;
    h.hSource = mhSelf;
    h.afOrigin[0] = mvContactPoint.x, h.afOrigin[1] = mvContactPoint.y, h.afOrigin[2] = mvContactPoint.z;
    BUVector3 facing(0.0f, 0.0f, 1.0f);
    Frame(nullptr, nullptr, &facing, nullptr);
    h.afDirection[0] = facing.x, h.afDirection[1] = facing.y, h.afDirection[2] = facing.z;
    h.uiFlags = mParams.bHitFlag40000 ? HitData::kFlag_LongCoolDown : 0u;
    return h;
}

void EnemyGrenade::UpdateExploding(float dt) {
    mfExplosionTimer += dt;
    // Only mode 1 sweeps. A hit moves the next tick from 0 to 1.0, while a miss leaves it where it
    // was.
    if (mGrenadeParams.uiMode == kMode_Thrown && mfExplosionTimer > mfNextTick && gpAPIPhysic != nullptr) {
        BUVector3 pos(0.0f, 0.0f, 0.0f);
        Frame(nullptr, nullptr, nullptr, &pos);
        PSRayIntersectionIn in;
        PSRayIntersectionOut out;
        in.vOrigin = pos;
        // The sweep covers a radius of 1.5 from the grenade's position to 5 units above it, and
        // the one object it reports receives the hit.
        in.vDelta = BUVector3(0.0f, kSweepHeight, 0.0f);
        in.fRadius = kSweepRadius;
        in.uiObjMask = enemygrenade::kRayMask;
        in.uiEnvMask = 0;
        in.hIgnored = mhSelf;
        if (gpAPIPhysic->RayIntersect(in, out) != 0 && out.hObject != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            const HitData h = SweepHit();
            gpAPILogic->PostMessage(out.hObject, nullptr, kMsg_HitData, &h, HitData::kWireSize, kPostQueue_Auto);
            mfNextTick += kTickSeconds;
        }
    }
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    // Read before KillProjectile, so the effect starts where the grenade exploded whatever ending
    // it does to the object.
    Frame(nullptr, nullptr, nullptr, &pos);
    KillProjectile();
    const GameObjHandle fx = tentacle::Find(tentacle::kEmitterType, mParams.uiImpactFXCRC);
    if (fx != kInvalidGameObjHandle) {
        const BUVector3 up(0.0f, 1.0f, 0.0f), down(0.0f, -1.0f, 0.0f);
        // No slot is passed, so the stop functions do not reach this effect and it plays on after
        // the grenade has ended.
        FXUtil::StartFxEventPosInWorldThreadSafe(fx, &pos, &up, &down, false, false, nullptr);
    }
}

void EnemyGrenade::DoEffect(GameObjHandle object, const BUVector3* direction) {
    StopFlightFX();
    StopGrenadeFX();
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetKeyColPrimID(kGameObjHandle_Self, nullptr, 0xFFFFFFFFu);
    if (mGrenadeParams.uiMode == kMode_Thrown || mGrenadeParams.uiMode == kMode_ThrownNoSweep) {
        // The body comes to rest; the explosion does the damage.
        mfExplosionTimer = mfNextTick = mfThirdTimer = 0.0f;
        // The projectile's own velocity is cleared together with the body's, so the two agree that
        // it is at rest.
        mvVelocity = BUVector3(0.0f, 0.0f, 0.0f);
        if (HasBody()) {
            gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, mvVelocity);
            gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(4));
        }
        return;
    }
    SimpleProjectile::DoEffect(object, direction);
}

void EnemyGrenade::KillProjectile() {
    mucFlags &= uint8_t(~kFlag_WallsGoOn);
    StopGrenadeFX();
    SimpleProjectile::KillProjectile();
}

int32_t EnemyGrenade::HandleMessage(uint32_t message, void* data) {
    constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
    // All ones stands for an unknown size; the length checks below then go by the data pointer
    // alone.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : kUnknownSize;
    switch (message) {
        case kMsgSphereCastHit: {
            // The message holds two words, the touched object and the kind. A short one still
            // returns 1 and so does not reach the base class.
            if (data == nullptr || (size != kUnknownSize && size < 8)) return 1;
            uint32_t words[2] = {0, 0};
            std::memcpy(words, data, sizeof words);
            const GameObjHandle touched = words[0];
            if (touched == kInvalidGameObjHandle || gpAPILogic == nullptr || gpAPIGameObj == nullptr) return 1;
            if (words[1] == 0) {
                GameObjHandle self = mhSelf;
                gpAPILogic->PostMessage(touched, nullptr, kMsg_GrenadeWarning, &self, 4, kPostQueue_Auto);
                VK_LOG("projectile", "F%u %s warn %u", camlog::Frame(), mszName, touched);
            } else if (words[1] == 1 && (gpAPIGameObj->GetGroupMask(touched, nullptr) & enemygrenade::kHittableBit) != 0) {
                const HitData h = SweepHit();
                gpAPILogic->PostMessage(touched, nullptr, kMsg_HitData, &h, HitData::kWireSize, kPostQueue_Auto);
                mfNextTick += kTickSeconds;
            }
            return 1;
        }
        case kMsg_ProjectileWallHit: {
            uint32_t surface = 0;
            if (data != nullptr && (size == kUnknownSize || size >= 4)) std::memcpy(&surface, data, 4);
            // This comes before the state request, so the wall effect plays even when a running
            // fuse refuses that request.
            if ((mData.uiLaunchFlags & SimpleProjectileData::kFlag_NoWallFX) == 0) PlayWallFX(surface);
            // A wall starts the fuse instead of ending the grenade.
            SetNextState(kState_DelayBeforeEffect);
            return 1;
        }
        case kMsg_EffectFinished:
            // The first expiry starts the fade and posts the same message to itself for 3 s later.
            // That second one finds the flag set, falls through to the base class and ends the
            // grenade in the usual way. Reset clears the flag for the next flight.
            if (mGrenadeParams.uiMode == kMode_Fading && (mucGrenadeFlags & kFlag_FadeStarted) == 0) {
                mucGrenadeFlags |= kFlag_FadeStarted;
                if (gpAPILogic != nullptr) {
                    gpAPILogic->PostDelayedMessage(mhSelf, nullptr, kMsg_EffectFinished, nullptr, 0, 0, kMsgTimeDelay_FrameTime, kFadeSeconds, 0);
                }
                OpacityManager::ChangeObjectOpacity(mhSelf, 0.0f, kFadeSeconds, false, false);
                return 1;
            }
            break;
        default:
            break;
    }
    return SimpleProjectile::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(EnemyGrenade)
