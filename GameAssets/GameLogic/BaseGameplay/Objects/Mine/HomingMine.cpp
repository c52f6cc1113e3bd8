// The homing mine.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Mine/HomingMine.h"

#include <cmath>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
constexpr uint32_t kMineCueType = 12;
// kMineTwoPi is a full turn in radians and kLookZone is pi / 6. Init hands both to mLook as the
// limits for turning the mine towards its target.
constexpr float kMineTwoPi = 6.2831855f, kLookZone = 0.5235988f;

// Returns tentacle::kNone both for a CRC of kNone and when the resource API is missing, so a mine
// whose block names no sound or animation needs no test of its own.
ResourceHandle FindMineResource(uint32_t type, uint32_t crc) {
    return crc != tentacle::kNone && gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(type, crc) : tentacle::kNone;
}

// 0xFFFFFFFF means that no sound was started. The callers keep the result as their sound handle
// and test for that value before they set a variable on it.
uint32_t StartSound(GameObjHandle self, uint32_t crc) {
    const ResourceHandle cue = FindMineResource(kMineCueType, crc);
    if (cue == tentacle::kNone) return 0xFFFFFFFFu;
    return FXUtil::StartSoundEvent(self, nullptr, cue, 2, tentacle::kNone, false, 0, false, BUVector3(0.0f, 0.0f, 0.0f));
}
}  // namespace

// Control runs Idle, TargetDetected, Homing. UpdateIdle leaves Idle when detection succeeds, and
// the timer message leaves TargetDetected, which has no update function, only a post-update that
// aims the mine and its laser. The design block is read here because the detection radius, delay
// and speeds come from it; a mine that gets none asks for its own removal.
HomingMine::HomingMine(void* paramBlock) : BaseMine(kStateCount, paramBlock), mTree(0, kGameObjHandle_Self) {
    SetStateFn(kState_Idle, UpdateFn(&HomingMine::UpdateIdle), StateFn(&HomingMine::EnterIdle), nullptr);
    SetStateFn(kState_TargetDetected, nullptr, StateFn(&HomingMine::EnterTargetDetected),
               StateFn(&HomingMine::ExitTargetDetected), UpdateFn(&HomingMine::PostUpdateTargetDetected));
    SetStateFn(kState_Homing, UpdateFn(&HomingMine::UpdateHoming), StateFn(&HomingMine::EnterHoming), nullptr);
    InitDesignParam(trigger::Block(paramBlock).U32(kOffMineDesign, tentacle::kNone));
    if (!HasDesign() && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

// The laser is this mine's own copy, made in Init, so it has to be killed along with the mine.
HomingMine::~HomingMine() {
    if (mhLaser != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(mhLaser, nullptr);
}

// A speed of 5 with a maximum of 20 gives 25. A zero or non-finite maximum gives 0 instead of a
// division that would send infinity or NaN to the audio variable.
float HomingMine::SpeedPercent(float speed, float maxSpeed) {
    return maxSpeed != 0.0f && std::isfinite(maxSpeed) ? speed / maxSpeed * 100.0f : 0.0f;
}

// True also guarantees that gpAPIPhysic and gpAPIGameObj are not null. Callers rely on that and
// use gpAPIPhysic without a test of their own.
bool HomingMine::HasBody() const {
    return gpAPIPhysic != nullptr && gpAPIGameObj != nullptr && gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr);
}

void HomingMine::Init() {
    // The spawn pose is saved before anything else in Init, because Reset puts the mine back to
    // exactly this position and orientation.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &mvSpawnUp, &mvSpawnAt, &mvSpawnPos);
    muiActiveState = kState_Idle;
    BaseMine::Init();
    // Without an object block the rest of the setup is skipped. The timer stays 0 and the laser
    // handle invalid, the values that later code tests before using either.
    if (!HasObjectBlock()) return;
    if (gpAPIAnimation != nullptr) {
        gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr, FindMineResource(tentacle::kTreeType, kTreeCRC));
    }
    mhIdleAnim = FindMineResource(tentacle::kAnimType, kAnimIdle);
    mhAlertAnim = FindMineResource(tentacle::kAnimType, kAnimAlert);
    if (gpAPIGameObj != nullptr) {
        muiTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kTimerId);
        if (muiTimer != 0) {
            // The timer is held until a target is detected. If it ran from here, its message would
            // request Homing while the mine is still idle.
            gpAPIGameObj->TimerStop(muiTimer);
            gpAPIGameObj->TimerSetInterval(muiTimer, mDesign.fHomingDelay);
        }
    }
    mLook.SetLookMaxSpeed(0.0f, kMineTwoPi);
    mLook.SetLookZone(0.0f, kLookZone);
    mLook.SetLookUpdate(MoveHelper::kUpdate_Quaternion);
    trigger::AddGroups(0x3000000);
    if (gpAPI3dObj != nullptr) {
        // If a bone lookup is not possible, the indices stay kNoBone. The laser bone is the start
        // of the beam in UpdateDetectionLaser.
        muiAttachBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kAttachBoneCRC);
        muiLaserBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kLaserBoneCRC);
    }
    const GameObjHandle source = tentacle::Find(tentacle::k3dObjType, kLaserCRC);
    if (source != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        // Each mine works on its own copy, so aiming or switching one laser does not move another
        // mine's. The copy stays inactive until EnterTargetDetected.
        mhLaser = gpAPIGameObj->Copy(source, nullptr, nullptr, 0);
        if (mhLaser != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhLaser, nullptr, 0);
    }
}

// Sets up the body for a hovering mine. The current parameters are read first and only gravity is
// changed, so the other physics settings survive the write.
void HomingMine::InitPhysic() {
    if (!HasBody()) return;
    const GameObjHandle s = kGameObjHandle_Self;
    gpAPIPhysic->SetMass(s, nullptr, 1.0f);
    PSPhysicParams params;
    gpAPIPhysic->GetPhysicParams(s, nullptr, params);
    params.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
    gpAPIPhysic->SetPhysicParams(s, nullptr, params);
    gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(s, nullptr, 0, 0x2000001);
    gpAPIPhysic->ColPrimCollisionFlagsObjAdd(s, nullptr, 0, 0xC1);
    gpAPIPhysic->ColPrimFlagsAdd(s, nullptr, 0, 0x51);
    gpAPIPhysic->ColPrimNoCRFlagsEnvAdd(s, nullptr, 0, 0x2000001);
    gpAPIPhysic->ColPrimNoCRFlagsObjAdd(s, nullptr, 0, 0x100);
    gpAPIPhysic->SetBodyActivationState(s, nullptr, PSActivationState_e(1));
    PSUpdateFrequencyParams freq;
    freq.fDistance0 = 20.0f;
    freq.fDistance1 = 20.0f;
    gpAPIPhysic->SetPSUpdateFrequency(s, nullptr, freq);
}

// Returns the mine to its spawn state after the base class has reset its own part. The homing time
// and speed are not cleared here because EnterHoming does so before they are used again.
void HomingMine::Reset() {
    BaseMine::Reset();
    mucTargetLost = 0;
    if (HasBody()) {
        const GameObjHandle s = kGameObjHandle_Self;
        // With gravity at zero, the velocity set by the last homing step could carry the body away
        // from its spawn point.
        gpAPIPhysic->SetLinearVelocity(s, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        PSPhysicParams params;
        gpAPIPhysic->GetPhysicParams(s, nullptr, params);
        params.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->SetPhysicParams(s, nullptr, params);
        gpAPIPhysic->SetBodyActivationState(s, nullptr, PSActivationState_e(1));
    }
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &mvSpawnUp, &mvSpawnAt, &mvSpawnPos);
        // A countdown still running would deliver its message after the reset and send the mine
        // into Homing without a new detection.
        if (muiTimer != 0) gpAPIGameObj->TimerStop(muiTimer);
    }
    // The effect may already have ended by itself, so it is told to deactivate only while it is
    // alive. The handle is dropped either way, so that no later call uses an old one.
    if (tentacle::Alive(mhDetectionFX) && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(mhDetectionFX, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mhDetectionFX = kInvalidGameObjHandle;
}

void HomingMine::EnterIdle(uint32_t) {
    // Idle can be entered again after a reset. Stopping the old sound first keeps its handle from
    // being overwritten while it still plays.
    FXUtil::StopSoundEvent(&mhIdleSound, 0);
    mhIdleSound = StartSound(mhSelf, mObject.uiIdleSoundCRC);
    if (gpAPIAudio != nullptr && mhIdleSound != 0xFFFFFFFFu) gpAPIAudio->SetVariableAtHandle(mhIdleSound, mObject.uiSoundSpeedVarCRC, 0.0f);
    mTree.Play(kAnimNode, mhIdleAnim, 1, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    if (gpAPI3dObj != nullptr) {
        const int32_t m = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, kMaterial);
        // Names kMaterial as its own replacement, the counterpart of the swap to kAlertMaterial in
        // EnterTargetDetected. A negative index means that the object has no such material.
        if (m >= 0) gpAPI3dObj->MaterialSwap(kGameObjHandle_Self, nullptr, uint32_t(m), uint32_t(m));
    }
}

void HomingMine::UpdateIdle(float) {
    if (UpdateTargetDetection()) GoTo(kState_TargetDetected);
}

// The message carries a pointer without a size, so the data must have the exact layout the laser
// expects for that message. The cast only removes const to fit the interface.
void HomingMine::SendLaser(uint32_t message, const void* data) {
    if (mhLaser != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhLaser, nullptr, message, const_cast<void*>(data));
}

// Starts the warning phase: effect, countdown, laser, alert animation and alert material. Each
// part is skipped on its own if its object or API is missing, so a mine without a laser still
// counts down and attacks.
void HomingMine::EnterTargetDetected(uint32_t) {
    mhDetectionFX = FXUtil::StartFxEventParentAtBone(mhSelf, nullptr, FindEmitter(mObject.uiOpenFXCRC), 0, nullptr, nullptr, nullptr,
                                                     false, false);
    if (gpAPIGameObj != nullptr && muiTimer != 0) {
        // The interval is set again and the timer reset before the start, so each detection gets
        // the full delay, not the rest of an earlier countdown. With fHomingDelay at 1.5, Homing
        // is requested 1.5 seconds from here.
        gpAPIGameObj->TimerSetInterval(muiTimer, mDesign.fHomingDelay);
        gpAPIGameObj->TimerReset(muiTimer);
        gpAPIGameObj->TimerStart(muiTimer);
    }
    if (mhLaser != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        // The laser is activated before it receives its messages, since Init and the laser-off
        // message leave it inactive.
        gpAPIGameObj->Activate(mhLaser, nullptr, 1);
        uint8_t owner[12];
        const GameObjHandle none = kInvalidGameObjHandle;
        // Owner data is 12 bytes: this mine's handle at 0, an invalid handle at 4, two flag bytes
        // set to 1 at 8 and 9, and two zero bytes. It is built bytewise so that the layout does
        // not depend on struct padding.
        std::memcpy(owner, &mhSelf, 4);
        std::memcpy(owner + 4, &none, 4);
        owner[8] = 1;
        owner[9] = 1;
        owner[10] = owner[11] = 0;
        SendLaser(kMsg_WeaponSetOwnerData, owner);
        SendLaser(kMsg_WeaponStart, nullptr);
        const float delay = mDesign.fHomingDelay;
        // The laser gets the same delay as the timer, so with a delay of 2 the beam finishes
        // turning red as the mine takes off.
        gpAPILogic->PostMessage(mhLaser, nullptr, kMsg_LaserTurnRed, &delay, 4, kPostQueue_Auto);
        uint8_t optimisation[12] = {1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
        SendLaser(kMsg_LaserOptimisation, optimisation);
        VK_LOG("mine", "F%u %s laser %s red in %.2f", camlog::Frame(), mszName,
               camlog::Name(gpAPIGameObj->GetSourceGameObj(mhLaser, nullptr)).szText, double(delay));
    }
    mTree.Play(kAnimNode, mhAlertAnim, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    if (gpAPI3dObj != nullptr) {
        const int32_t from = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, kMaterial);
        const int32_t to = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, kAlertMaterial);
        if (from >= 0 && to >= 0) gpAPI3dObj->MaterialSwap(kGameObjHandle_Self, nullptr, uint32_t(from), uint32_t(to));
    }
}

// Keeps the mine and the beam on the target's bone while the countdown runs. If the target is
// gone, both keep their last direction; the timer is not stopped, so Homing still follows.
void HomingMine::PostUpdateTargetDetected(float dt) {
    if (mhTarget == kInvalidGameObjHandle || !tentacle::Alive(mhTarget)) return;
    const BUVector3 point = BoneWorldPos(mhTarget, muiTargetBone);
    mLook.SetLookPos(BXVector3(point.x, point.y, point.z), BXVector3(0.0f, 1.0f, 0.0f));
    mLook.UpdateLook(dt, kGameObjHandle_Self, false, false);
    UpdateDetectionLaser(dt, point);
}

void HomingMine::UpdateDetectionLaser(float dt, const BUVector3& point) {
    if (mhLaser == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    const BUVector3 origin = BoneWorldPos(mhSelf, muiLaserBone);
    // The vector spans the whole way from the laser bone to the target point and is not shortened
    // to unit length.
    const BUVector3 at = point - origin, up(0.0f, 1.0f, 0.0f);
    gpAPIGameObj->SetPosAt(mhLaser, nullptr, &up, &at, &origin);
    SendLaser(kMsg_WeaponUpdate, &dt);
}

// The laser is not switched off here but when the posted message reaches HandleMessage.
void HomingMine::ExitTargetDetected(uint32_t) { PostSelf(kMsg_MineLaserOff); }

// Starts the flight from rest, with the ramp and the log clock at zero, so a second flight after a
// reset accelerates like the first. The idle sound is left playing because UpdateHoming drives its
// speed variable.
void HomingMine::EnterHoming(uint32_t) {
    FXUtil::StopSoundEvent(&mhHomingSound, 0);
    mhHomingSound = StartSound(mhSelf, mObject.uiHomingSoundCRC);
    // The timer has done its one job (a periodic clock would ask for Homing again).
    if (gpAPIGameObj != nullptr && muiTimer != 0) gpAPIGameObj->TimerStop(muiTimer);
    mfHomingTime = 0.0f;
    mfHomingSpeed = 0.0f;
    mfNextSpeedLog = kSpeedLogInterval;
}

// With a body, physics does the moving and this only sets the velocity. Without one, the position
// is advanced directly: a speed of 10 over a dt of 0.02 moves the mine 0.2 units, and its
// orientation is left alone.
void HomingMine::SetVelocity(const BUVector3& velocity, float dt) {
    if (HasBody()) {
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, velocity);
        return;
    }
    if (gpAPIGameObj == nullptr) return;
    const BUVector3 pos = Position() + velocity * dt;
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
}

void HomingMine::UpdateHoming(float dt) {
    // The ramp covers the steps that start inside the acceleration time, so that the top speed
    // is reached when it ends (the step ending on it counts).
    if (mfHomingTime < mDesign.fHomingAccelTime) {
        // With a top speed of 20, an acceleration time of 2 and a dt of 0.5, each step adds 5: the
        // speed reaches 20 after the fourth step, and the fifth no longer enters the ramp.
        mfHomingSpeed += mDesign.fHomingMaxSpeed / mDesign.fHomingAccelTime * dt;
        // Uneven steps can overshoot. With a top speed of 10, a time of 1 and a dt of 0.3, the
        // fourth step would give 12 and is cut to 10.
        if (mfHomingSpeed > mDesign.fHomingMaxSpeed) mfHomingSpeed = mDesign.fHomingMaxSpeed;
    }
    mfHomingTime += dt;
    // The small tolerance absorbs rounding in the summed dt, so a time of 0.49995 still counts as
    // 0.5. At most one line is written per step.
    if (mfHomingTime + 1e-4f >= mfNextSpeedLog) {
        mfNextSpeedLog += kSpeedLogInterval;
        VK_LOG("mine", "F%u %s homing speed %.2f", camlog::Frame(), mszName, double(mfHomingSpeed));
    }
    BUVector3 at(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at, nullptr);
    // A mine that has lost its target no longer steers: it flies along its own forward axis at the
    // ramped speed, or along world Z if that axis has no usable length. The return also skips the
    // contact test below.
    if (mucTargetLost != 0) {
        BUVector3 v(0.0f, 0.0f, mfHomingSpeed);
        if (at.Length() > 1e-6f) {
            v = at;
            v.SetLength(mfHomingSpeed);
        }
        SetVelocity(v, dt);
        return;
    }
    if (gpAPIAudio != nullptr && mhIdleSound != 0xFFFFFFFFu) {
        gpAPIAudio->SetVariableAtHandle(mhIdleSound, mObject.uiSoundSpeedVarCRC, SpeedPercent(mfHomingSpeed, mDesign.fHomingMaxSpeed));
    }
    const BUVector3 point = BoneWorldPos(mhTarget, muiTargetBone);
    mLook.SetLookPos(BXVector3(point.x, point.y, point.z), BXVector3(0.0f, 1.0f, 0.0f));
    mLook.UpdateLook(dt, kGameObjHandle_Self, false, false);
    BUVector3 v = point - Position();
    // The distance is kept before SetLength rescales the vector, because the contact test below
    // still needs it. A near-zero distance has no direction, so world Z is used.
    const float d = v.Length();
    if (d > 1e-6f) v.SetLength(mfHomingSpeed);
    else v = BUVector3(0.0f, 0.0f, mfHomingSpeed);
    SetVelocity(v, dt);
    // Without a body nothing reports the touch: reaching the bone is the contact.
    if (!HasBody() && mhTarget != kInvalidGameObjHandle && d < kReachDistance) ContactWith(mhTarget);
}

// Sends the simulated touch through the same handler as a real collision, so the decoy and ability
// checks apply to both. Only hOther is filled in, so the handler must not count on contact details
// here.
void HomingMine::ContactWith(GameObjHandle other) {
    PhysicPrimCollision_MsgData contact;
    contact.hOther = other;
    HandlePhysicPrimCol(&contact);
}

// Decides between a plain hit and the base class's contact handling. Only a target in the hero
// group is asked; walls, other objects and AI targets go straight to the base class.
void HomingMine::HandlePhysicPrimCol(PhysicPrimCollision_MsgData* contact) {
    if (contact == nullptr) return;
    if (contact->hOther == mhTarget && mhTarget != kInvalidGameObjHandle && GroupIdOf(mhTarget) == kGroupHero) {
        // The mine has already hit this target and is flying on, so repeated contacts while it
        // passes through must not hit again.
        if (mucTargetLost != 0) return;
        if (gpAPILogic != nullptr) {
            // Both questions are answered through the pointer into mucTargetLost. A nonzero result
            // selects the plain hit and also makes UpdateHoming fly straight on from the next
            // step.
            gpAPILogic->SendMessage(mhTarget, nullptr, kMsg_IsDecoy, &mucTargetLost);
            gpAPILogic->SendMessage(mhTarget, nullptr, kMsg_QueryDamperBlock, &mucTargetLost);
        }
        if (mucTargetLost != 0) {
            HitData hit;
            hit.hAttacker = mhSelf;
            VK_LOG("mine", "F%u %s plain hit %s", camlog::Frame(), mszName, camlog::Name(mhTarget).szText);
            if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhTarget, nullptr, kMsg_HitData, &hit, HitData::kWireSize, kPostQueue_Auto);
            return;
        }
    }
    BaseMine::HandlePhysicPrimCol(contact);
}

// A web shot has no effect on an idle mine. Once it has detected a target, the base class decides
// what the hit does.
void HomingMine::HandleWebShotHit() {
    if (GetCurrentState() == kState_Idle) return;
    BaseMine::HandleWebShotHit();
}

// The flag test makes a repeated request harmless, for example when a contact and a posted explode
// message arrive together. Sounds and effect are ended before the base class carries out the
// explosion.
void HomingMine::Explode() {
    if ((mucFlags & kFlag_Exploded) != 0) return;
    FXUtil::StopSoundEvent(&mhIdleSound, 3);
    FXUtil::StopSoundEvent(&mhHomingSound, 3);
    if (tentacle::Alive(mhDetectionFX) && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(mhDetectionFX, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mhDetectionFX = kInvalidGameObjHandle;
    BaseMine::Explode();
}

int32_t HomingMine::HandleMessage(uint32_t message, void* data) {
    // 0xFFFFFFFF stands for an unknown size and switches the length checks below off.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    switch (message) {
    case kMsg_Timer: {
        uint32_t id = 0xFFFFFFFFu;
        // The timer id is the second 32-bit value of the message. If the data is missing or too
        // short, the id keeps a value that does not match kTimerId, and the message goes to the
        // base class.
        if (data != nullptr && (size == 0xFFFFFFFFu || size >= 8)) std::memcpy(&id, static_cast<const uint8_t*>(data) + 4, 4);
        if (id != kTimerId) return BaseMine::HandleMessage(message, data);
        GoTo(kState_Homing);
        return 1;
    }
    case 32:
        // The explosion is queued as a message of its own, and the base class still sees the
        // original one.
        PostSelf(kMsg_Explode);
        return BaseMine::HandleMessage(message, data);
    case kMsg_SetAggressor: {
        // target handle, bone, lose flag: 9 bytes.
        if (data == nullptr || (size != 0xFFFFFFFFu && size < 9)) return 0;
        // A mine that is after an AI character keeps it: the message counts as handled but changes
        // nothing.
        if (GroupIdOf(mhTarget) == kGroupAI) return 1;
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (bytes[8] == 0) {
            // A new target does not clear mucTargetLost, so a mine already flying straight keeps
            // doing so until Reset.
            std::memcpy(&mhTarget, bytes, 4);
            std::memcpy(&muiTargetBone, bytes + 4, 4);
            VK_LOG("mine", "F%u %s target %s", camlog::Frame(), mszName, camlog::Name(mhTarget).szText);
        } else {
            // Losing the target clears handle and bone together, so that no old bone index is left
            // for a later target.
            mucTargetLost = 1;
            mhTarget = kInvalidGameObjHandle;
            muiTargetBone = kNoBone;
        }
        return 1;
    }
    case kMsg_MineLaserOff:
        if (mhLaser != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhLaser, nullptr, 0);
        return 1;
    default:
        return BaseMine::HandleMessage(message, data);
    }
}

const char* HomingMine::StateName(uint32_t state) const {
    switch (state) {
    case kState_Idle: return "Idle";
    case kState_TargetDetected: return "TargetDetected";
    case kState_Homing: return "Homing";
    default: return BaseMine::StateName(state);
    }
}

GL_LOGIC_FACTORY(HomingMine)
