// The debris chunk.
#include "GameAssets/GameLogic/BaseGameplay/Objects/DestructibleChunk/DestructibleChunk.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/Physic/PSColModelBC.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/ChunkHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Destructible/BlockView.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Objects/SoundObjectUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// The physics preset's values (after its header).
enum PhysicsValue : uint32_t {
    // Indices into mPhysics.afValues in the record's own order, from kGravityX at 0 to kBodyMass
    // at 11. The constructor, SetupPhysics and the throw all read the array through them, so
    // inserting or moving a name shifts the meaning of the ones after it.
    kGravityX = 0, kGravityY, kGravityZ, kRecordMass, kLinearSleep, kAngularSleep, kRestitution, kFriction,
    kLinearDamping, kAngularDamping, kRestitutionWeight, kBodyMass
};
constexpr uint32_t kChunkGroupId = 19, kRespawnGroup = 0x2000, kHittableGroupBit = 0x20;
constexpr uint32_t kChunkBodyFlags = 2u | 0x200u, kChunkPrimFlags = 0x41u, kChunkEnvFlags = 0x2000001u;
// The small set is the normal one plus bit 0x8000; SetupPhysics picks it when the bounding radius
// is under kSmallRadius.
constexpr uint32_t kChunkObjFlags = 0xC1u, kChunkObjFlagsSmall = 0x80C1u, kChunkDisableFlags = 4u;
constexpr float kSmallRadius = 0.25f, kMinBodyMass = 1e-6f, kHeavyBody = 2.0f;
constexpr float kNoClipDistance = 1.5e37f, kChunkFade = 55.0f, kChunkClip = 60.0f;
constexpr float kSpinBoost = 1.5f, kDegrees = 3.14159265f / 180.0f;
constexpr uint32_t kRandMax = 32767;

GameObjHandle ChunkSelf() { return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle; }

// Folds the engine's number into 0 to 32767 and divides by 32767, so both 0 and 1 can come out; a
// remainder of 8192 gives about 0.25. Without the utility API the answer is a constant 0.5, the
// middle of the range in RandomIn.
float Random01() { return gpAPIUtil != nullptr ? float(gpAPIUtil->Rand() % (kRandMax + 1)) / float(kRandMax) : 0.5f; }

// Swapped bounds still give a value between them, so the block's two spin limits need no
// particular order.
float RandomIn(float low, float high) { return low + (high - low) * Random01(); }

float Length(const BUVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

uint32_t FrameNow() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }
}  // namespace

// Sets up the two states and resolves what the parameter block names, but starts nothing: the
// object stays deactivated until kMsg_ChunkStart arrives. The position frame starts as all ones, a
// value meant to match no frame counter, and kFlag_FirstImpact is set here and nowhere else, so
// the first-impact effect is played at most once per object.
DestructibleChunk::DestructibleChunk(void* paramData)
    : BaseLogic(2, paramData),
      mfActiveTime(0.0f),
      mfFadeTime(0.0f),
      mfLifetime(0.0f),
      mhMotionFx(kInvalidGameObjHandle),
      mhFirstMotionFx(kInvalidGameObjHandle),
      mhImpactCue(kInvalidResourceHandle),
      mhDistanceCurve(kInvalidResourceHandle),
      mhBounceFx(kInvalidGameObjHandle),
      muiPositionFrame(0xFFFFFFFFu),
      mvPosition(0.0f, 0.0f, 0.0f),
      mvLastImpact(0.0f, 0.0f, 0.0f),
      mvCentreOfMass(0.0f, 0.0f, 0.0f),
      mucFlags(kFlag_FirstImpact) {
    SetStateFn(kStateActive, UpdateFn(&DestructibleChunk::UpdateActive), StateFn(&DestructibleChunk::EnterActive),
               StateFn(&DestructibleChunk::ExitActive));
    SetStateFn(kStateFadeOut, UpdateFn(&DestructibleChunk::UpdateFadeOut), StateFn(&DestructibleChunk::EnterFadeOut), nullptr);
    const breakables::BlockView block(paramData);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kChunkGroupId);
        mhBounceFx = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, block.U32(kChunkOffBounceFx, fxlogic::kNone));
    }
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    mhImpactCue = soundobj::FindResource(12, block.U32(kChunkOffCue, fxlogic::kNone));
    mhDistanceCurve = soundobj::FindResource(9, block.U32(kChunkOffCurve, fxlogic::kNone));
    // The preset block nested at its offset, copied whole.
    if (block.Has(kChunkOffPhysics, 2)) {
        uint16_t rel = 0;
        std::memcpy(&rel, block.Data() + kChunkOffPhysics, 2);
        // The 16-bit value is an offset from its own field, not from the start of the block: 40
        // means byte 92 + 40 = 132. Zero means there is no nested preset, and a record that does
        // not fit in the block is ignored, which leaves mPhysics as it was constructed.
        const uint64_t at = uint64_t(kChunkOffPhysics) + rel;
        if (rel != 0 && block.Has(uint32_t(std::min<uint64_t>(at, 0xFFFFFFFFu)), ParamDescBlocks::PhysicsParamsArgs::kSize)) {
            // The record is a 12-byte header followed by the float values, the same layout that
            // kMsg_SetPhysicsParams delivers.
            std::memcpy(mPhysics.auiHeader, block.Data() + at, sizeof mPhysics.auiHeader);
            std::memcpy(mPhysics.afValues, block.Data() + at + 12, sizeof mPhysics.afValues);
        }
    }
    mfLifetime = block.F32(kChunkOffLifetime, 0.0f);
    if (mfLifetime > 0.0f) mucFlags |= kFlag_Lifetime;
    if (gpAPIPhysic != nullptr) {
        const float mass = gpAPIPhysic->GetMass(kGameObjHandle_Self, nullptr);
        // A body already heavier than 2 keeps its own mass in place of the preset's. A later
        // kMsg_SetPhysicsParams overwrites the whole value array, this mass included.
        if (mass > kHeavyBody) mPhysics.afValues[kBodyMass] = mass;
    }
}

DestructibleChunk::~DestructibleChunk() = default;

void DestructibleChunk::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kRespawnGroup);
    // Only a pushable chunk gets the hittable group bit; HitPush tests the same field again before
    // it applies an impulse.
    if (breakables::BlockView(GetParamData()).U32(kChunkOffPushable, 0) != 0) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kHittableGroupBit);
    }
}

void DestructibleChunk::PostInit() {
    if (gpAPI3dObj == nullptr || gpAPIGameObj == nullptr) return;
    float clip = gpAPI3dObj->GetClipDistance(kGameObjHandle_Self, nullptr);
    // Written as a negated comparison so that a NaN distance, as well as a huge one, counts as
    // having no clip distance and gets the default fade at 55 and clip at 60.
    if (!(clip <= kNoClipDistance)) {
        gpAPI3dObj->SetFadeAndClipDistance(kGameObjHandle_Self, nullptr, kChunkFade, kChunkClip);
        clip = kChunkClip;
    }
    GODeactivableDistances distances;
    // Deactivation and physics share the clip distance, so the chunk stops being simulated at the
    // range where it stops being drawn.
    distances.fDeactivation = clip;
    distances.fPhysic = clip;
    gpAPIGameObj->AutoDeactivationAddDeactivableObjects(kGameObjHandle_Self, nullptr, distances);
}

uint32_t DestructibleChunk::Id() const { return ChunkSelf(); }

BUVector3 DestructibleChunk::Position() const {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &p);
    return p;
}

// Applies the stored preset to the body when kMsg_ChunkStart arrives. Preset messages must
// therefore come before the start; one that comes later only changes mPhysics until the next
// start. An object without collision primitives is left untouched.
void DestructibleChunk::SetupPhysics() {
    if (gpAPIPhysic == nullptr) return;
    const uint32_t prims = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
    if (prims == 0) return;
    const float* v = mPhysics.afValues;
    gpAPIPhysic->CollidableFlagsAdd(kGameObjHandle_Self, nullptr, kChunkBodyFlags);
    gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, v[kBodyMass]);
    // The radius stays 1 when the 3D API is absent, which selects the normal collision flags.
    float radius = 1.0f;
    if (gpAPI3dObj != nullptr) gpAPI3dObj->GetBSphere(kGameObjHandle_Self, nullptr, nullptr, &radius);
    const uint32_t objFlags = radius < kSmallRadius ? kChunkObjFlagsSmall : kChunkObjFlags;
    for (uint32_t i = 0; i < prims; ++i) {
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, i, kChunkPrimFlags);
        gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, i, kChunkEnvFlags);
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, i, objFlags);
        gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, i, kChunkDisableFlags);
    }
    PSPhysicParams params;
    // The current parameters are read first because the preset covers only some of the fields; the
    // others go back unchanged.
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    // The preset's record mass has no field here: the record's word 20 is the sleep delay.
    params.vGravity = BUVector3(v[kGravityX], v[kGravityY], v[kGravityZ]);
    params.fLinearSleepSpeed = v[kLinearSleep];
    params.fAngularSleepSpeed = v[kAngularSleep];
    params.fRestitution = v[kRestitution];
    params.fFriction = v[kFriction];
    params.fLinearDamping = v[kLinearDamping];
    params.fAngularDamping = v[kAngularDamping];
    params.fRestitutionWeight = v[kRestitutionWeight];
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
    gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(0));
}

// Gives the body the base velocity plus a random scatter, then a spin about the direction of
// flight. The preset's body mass must be above kMinBodyMass, otherwise the message has no effect;
// the negated test also turns away a NaN mass.
void DestructibleChunk::ThrowDesctructibleChunk(const void* data) {
    ThrowDestrutibleChunkData t;
    std::memcpy(&t, data, sizeof t);
    if (gpAPIPhysic == nullptr || !(mPhysics.afValues[kBodyMass] > kMinBodyMass)) return;
    const BUVector3 base(t.vBaseVelocity.x, t.vBaseVelocity.y, t.vBaseVelocity.z);
    BUVector3 velocity = base;
    if (t.fSpeed > 1e-6f) {
        BUVector3 dir(RandomIn(-1.0f, 1.0f), RandomIn(-1.0f, 1.0f), RandomIn(-1.0f, 1.0f));
        const float len = Length(dir);
        // A random vector too short to normalise is replaced by +Z, which avoids a division by
        // nearly zero.
        dir = len > 1e-6f ? BUVector3(dir.x / len, dir.y / len, dir.z / len) : BUVector3(0.0f, 0.0f, 1.0f);
        // The scatter speed varies by half either way: a requested 10 gives between 5 and 15,
        // added to the base velocity.
        const float s = t.fSpeed * RandomIn(0.5f, 1.5f);
        velocity = BUVector3(dir.x * s + base.x, dir.y * s + base.y, dir.z * s + base.z);
    }
    const float speed = Length(velocity);
    // An infinite or NaN component shows up in the length, and such a throw becomes a standstill,
    // because scaling could not repair it.
    if (!std::isfinite(speed)) velocity = BUVector3(0.0f, 0.0f, 0.0f);
    else if (speed > kMaxThrowSpeed) {
        // Scaling all three components keeps the direction: a speed of 500 gives a factor of 0.5
        // and ends at 250.
        const float k = kMaxThrowSpeed / speed;
        velocity = BUVector3(velocity.x * k, velocity.y * k, velocity.z * k);
    }
    gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, velocity);
    const breakables::BlockView block(GetParamData());
    // The block holds degrees; the result is in radians and boosted by half. With both limits at
    // 90 it is 90 * 0.01745 * 1.5, about 2.36.
    const float spin = RandomIn(block.F32(kChunkOffMinSpin, 0.0f), block.F32(kChunkOffMaxSpin, 0.0f)) * kDegrees * kSpinBoost;
    const float len = Length(velocity);
    // A chunk that is not moving has no direction of flight, so it spins about the vertical axis.
    const BUVector3 axis = len > 1e-6f ? BUVector3(velocity.x / len, velocity.y / len, velocity.z / len) : BUVector3(0.0f, 1.0f, 0.0f);
    const float w = std::isfinite(spin) ? spin : 0.0f;
    gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, BUVector3(axis.x * w, axis.y * w, axis.z * w));
}

// Scales the speed linearly so that fullSpeed gives 100, then applies the cap and the floor. With
// fullSpeed 6 and minimum 10, a speed of 3 gives 50, a speed of 0.3 gives 5 and is raised to 10,
// and a speed of 9 is cut to 100. NaN is tested before each clamp because std::clamp would pass it
// through. A speed that is not finite gives the minimum.
float DestructibleChunk::ImpactVolume(float speed, float fullSpeed, float minimum) {
    const float full = std::isnan(fullSpeed) ? 0.1f : std::clamp(fullSpeed, 0.1f, 1000.0f);
    const float low = std::isnan(minimum) ? 0.0f : std::clamp(minimum, 0.0f, 99.0f);
    const float raw = std::isfinite(speed) ? speed / full * 100.0f : 0.0f;
    return std::max(std::min(raw, 100.0f), low);
}

// Handles one contact with the environment: it filters by distance travelled, then plays the sound
// and the effects. Contacts outside the active state are ignored, so a fading chunk is silent.
void DestructibleChunk::Impact(const PhysicPrimCollisionWithEnv_MsgData& contact) {
    if (GetCurrentState() != kStateActive) return;
    const uint32_t frame = FrameNow();
    // The position is read once per frame and shared by all contacts of that frame. After an
    // accepted contact mvLastImpact equals it, so a second contact in the same frame has moved 0
    // and fails the strict test below, given a minimum travel of zero or more. EnterActive primes
    // the same fields, which holds back contacts in the frame of entry too.
    if (muiPositionFrame != frame) {
        muiPositionFrame = frame;
        mvPosition = Position();
    }
    const breakables::BlockView block(GetParamData());
    const BUVector3 moved(mvPosition.x - mvLastImpact.x, mvPosition.y - mvLastImpact.y, mvPosition.z - mvLastImpact.z);
    if (!(Length(moved) > block.F32(kChunkOffMinTravel, 0.0f))) return;
    BUVector3 velocity(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, velocity);
    const float full = block.F32(kChunkOffFullSpeed, 0.1f), minimum = block.F32(kChunkOffMinVolume, 0.0f);
    const float volume = ImpactVolume(Length(velocity), full, minimum);
    // The clamped values go back into the block.
    if (block.Has(kChunkOffMinVolume, 4)) {
        uint8_t* data = static_cast<uint8_t*>(GetParamData());
        // These clamps repeat the ones in ImpactVolume and must change together with them.
        const float clampedFull = std::isnan(full) ? 0.1f : std::clamp(full, 0.1f, 1000.0f);
        const float clampedMin = std::isnan(minimum) ? 0.0f : std::clamp(minimum, 0.0f, 99.0f);
        std::memcpy(data + kChunkOffFullSpeed, &clampedFull, 4);
        std::memcpy(data + kChunkOffMinVolume, &clampedMin, 4);
    }
    if (mhImpactCue != kInvalidResourceHandle && gpAPIAudio != nullptr) {
        const AudioHandle cue = soundobj::PlayOn(kGameObjHandle_Self, mhImpactCue, kInvalidResourceHandle,
                                                 soundobj::kFlags3D, soundobj::AudioManagerOrSelf());
        if (cue != kInvalidAudioHandle) gpAPIAudio->SetVariableAtHandle(cue, block.U32(kChunkOffVolumeVar, 0), volume);
    }
    VK_LOG("breakables", "F%u chunk %u impact vol %.0f", frame, Id(), double(volume));
    // The up vector must not be parallel to the normal. X is parallel only to a normal without a y
    // part, and in that case Y is used: a floor normal (0, 1, 0) takes X, a wall normal (1, 0, 0)
    // takes Y.
    const BUVector3 up = contact.vNormal.y != 0.0f ? BUVector3(1.0f, 0.0f, 0.0f) : BUVector3(0.0f, 1.0f, 0.0f);
    FXUtil::StartFxEventPosInWorldThreadSafe(mhBounceFx, &contact.vPoint, &up, &contact.vNormal, false, false, nullptr);
    if ((mucFlags & kFlag_FirstImpact) != 0) {
        mucFlags &= uint8_t(~kFlag_FirstImpact);
        // The first-motion effect accompanies the flight up to the first accepted impact and ends
        // here; the ordinary motion effect goes on until the active state is left.
        StopFx(mhFirstMotionFx);
        if (gpAPIGameObj != nullptr) {
            const GameObjHandle fx = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, block.U32(kChunkOffFirstImpactFx, fxlogic::kNone));
            FXUtil::StartFxEventPosInWorldThreadSafe(fx, &contact.vPoint, &up, &contact.vNormal, false, false, nullptr);
        }
    }
    // Only an accepted contact moves the reference point. Travel is thus measured from the last
    // impact that was played, and many short hops can add up to one.
    mvLastImpact = mvPosition;
}

// Turns a hit into an impulse on the body if the chunk is pushable and the type of the hit is
// accepted.
void DestructibleChunk::HitPush(const void* data) {
    const breakables::BlockView block(GetParamData());
    if (block.U32(kChunkOffPushable, 0) == 0 || gpAPIPhysic == nullptr) return;
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : HitData::kWireSize;
    // The length passed on is capped at the wire size, because the message size can be larger than
    // the record or unknown.
    const HitData hit = HitData::FromBytes(data, size < HitData::kWireSize ? size : HitData::kWireSize);
    const uint32_t count = block.WordCount(kChunkOffHitTypes);
    // An empty type list accepts every hit; otherwise the type must be in the list.
    if (count > 0) {
        bool listed = false;
        for (uint32_t i = 0; i < count && !listed; ++i) listed = block.Word(kChunkOffHitTypes, i, 0xFFFFFFFFu) == hit.uiType;
        if (!listed) return;
    }
    const BXVector3 impulse = ChunkHelper::CalculateHit(&hit, block.F32(kChunkOffHitFactor, 0.0f));
    const float l2 = impulse.x * impulse.x + impulse.y * impulse.y + impulse.z * impulse.z;
    // The threshold is on the squared length, so impulses up to 0.001 are dropped, as are NaN and
    // infinite ones.
    if (!(l2 > 1e-6f) || !std::isfinite(l2)) return;
    gpAPIPhysic->ApplyImpulse(kGameObjHandle_Self, nullptr, BUVector3(impulse.x, impulse.y, impulse.z), 2, nullptr, 0);
}

// Starts both motion effects on the chunk at its centre of mass, which EnterActive has to fill in
// first.
void DestructibleChunk::StartMotionFx() {
    if (gpAPIGameObj == nullptr) return;
    const breakables::BlockView block(GetParamData());
    const struct {
        GameObjHandle* slot;
        uint32_t offset;
    } fxs[2] = {{&mhMotionFx, kChunkOffMotionFx}, {&mhFirstMotionFx, kChunkOffFirstMotionFx}};
    for (const auto& f : fxs) {
        // An effect that is still alive is kept, so repeating the message does not stack a second
        // one; a slot whose effect was killed is filled again.
        if (*f.slot != kInvalidGameObjHandle && !gpAPIGameObj->IsKilled(*f.slot, nullptr)) continue;
        const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, block.U32(f.offset, fxlogic::kNone));
        if (templ == kInvalidGameObjHandle) continue;
        *f.slot = FXUtil::StartFxEventParentAtBone(kGameObjHandle_Self, nullptr, templ, 0, nullptr, nullptr, &mvCentreOfMass,
                                                   false, false);
    }
}

// Asks a live effect to deactivate and clears the caller's slot in any case. The cleared slot
// makes a second call harmless, which matters because both ExitActive and Gone stop the motion
// effect.
void DestructibleChunk::StopFx(GameObjHandle& fx) {
    if (fx == kInvalidGameObjHandle) return;
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr && !gpAPIGameObj->IsKilled(fx, nullptr)) {
        gpAPILogic->PostMessage(fx, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    fx = kInvalidGameObjHandle;
}

void DestructibleChunk::StopMotionFx() { StopFx(mhMotionFx); }

void DestructibleChunk::Gone() {
    StopMotionFx();
    VK_LOG("breakables", "F%u chunk %u gone", FrameNow(), Id());
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

// Makes the current position the starting point for the travel test and lets the settling in
// UpdateActive begin afresh.
void DestructibleChunk::EnterActive(uint32_t) {
    mvPosition = Position();
    mvLastImpact = mvPosition;
    muiPositionFrame = FrameNow();
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetCenterOfMassLocal(kGameObjHandle_Self, nullptr, mvCentreOfMass);
    mucFlags &= uint8_t(~(kFlag_GravityRemoved | kFlag_Settled));
}

void DestructibleChunk::ExitActive(uint32_t) { StopMotionFx(); }

// Runs two independent ends: the lifetime, which leads to the fade, and the settling, which
// removes an unseen chunk at once or brings a visible one to rest.
void DestructibleChunk::UpdateActive(float dt) {
    // A negative or non-finite step counts as zero, so it can neither extend the lifetime nor
    // spoil the timers.
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    if ((mucFlags & kFlag_Lifetime) != 0) {
        mfLifetime -= dt;
        if (mfLifetime <= 0.0f) {
            SetNextState(kStateFadeOut);
            return;
        }
    }
    const breakables::BlockView block(GetParamData());
    if (block.U32(kChunkOffSettle, 0) == 0) return;
    mfActiveTime += dt;
    if (!(mfActiveTime > block.F32(kChunkOffSettleTime, 0.0f))) return;
    // Checked on every update after the settle time, so even a chunk that has come to rest is
    // removed once it leaves the view. Without the 3D API it counts as not visible.
    const bool visible = gpAPI3dObj != nullptr && gpAPI3dObj->IsVisible(kGameObjHandle_Self, nullptr);
    if (!visible) {
        Gone();
        return;
    }
    if ((mucFlags & kFlag_Settled) != 0 || gpAPIPhysic == nullptr) return;
    if ((mucFlags & kFlag_GravityRemoved) == 0) {
        // The flag limits the gravity change to one write; the damping below runs on each update
        // until the speed is low enough.
        mucFlags |= kFlag_GravityRemoved;
        PSPhysicParams params;
        gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
        params.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
    }
    BUVector3 v(0.0f, 0.0f, 0.0f);
    gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    // The factor is held at zero because a long step would otherwise reverse the motion: damping 2
    // with a step of 0.1 gives 0.8, while damping 30 with the same step would give -2.
    const float k = std::max(0.0f, 1.0f - block.F32(kChunkOffSettleDamping, 0.0f) * dt);
    v = BUVector3(v.x * k, v.y * k, v.z * k);
    gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    if (Length(v) < block.F32(kChunkOffSettledSpeed, 0.0f)) mucFlags |= kFlag_Settled;
}

void DestructibleChunk::EnterFadeOut(uint32_t) {
    mfFadeTime = kFadeSeconds;
    VK_LOG("breakables", "F%u chunk %u fade", FrameNow(), Id());
}

void DestructibleChunk::UpdateFadeOut(float dt) {
    mfFadeTime -= std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
    if (mfFadeTime < 0.0f) {
        Gone();
        return;
    }
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, mfFadeTime);
}

int32_t DestructibleChunk::HandleMessage(uint32_t message, void* data) {
    // The size is unsigned, so an unknown size of -1 becomes the largest value and passes the
    // length checks below, as does the fallback used without the logic API.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    switch (message) {
        case kMsg_SetPhysicsParams:
            if (data == nullptr || size < ParamDescBlocks::PhysicsParamsArgs::kSize) return 0;
            std::memcpy(mPhysics.auiHeader, data, sizeof mPhysics.auiHeader);
            std::memcpy(mPhysics.afValues, static_cast<const uint8_t*>(data) + 12, sizeof mPhysics.afValues);
            return 1;
        case kMsg_ChunkFlag: {
            if (data == nullptr || size < 1) return 0;
            const uint8_t on = *static_cast<const uint8_t*>(data) & 1u;
            mucFlags = uint8_t((mucFlags & ~kFlag_Chunk) | (on != 0 ? kFlag_Chunk : 0));
            return 1;
        }
        case kMsg_SetLifetime:
            if (data == nullptr || size < 4) return 0;
            std::memcpy(&mfLifetime, data, 4);
            // A lifetime of zero, below zero or NaN switches the countdown off, so the chunk does
            // not expire by age.
            if (mfLifetime > 0.0f) mucFlags |= kFlag_Lifetime;
            else mucFlags &= uint8_t(~kFlag_Lifetime);
            break;
        case kMsg_ChunkStart: {
            SetupPhysics();
            if (gpAPIGameObj != nullptr) {
                gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kRespawnGroup);
                gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            }
            SetNextState(kStateActive);
            if (gpAPILogic != nullptr) {
                // The motion effects are requested by a posted message rather than started here,
                // since they are placed at the centre of mass that EnterActive reads after the
                // state change.
                gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_StartMotionFX, nullptr, 0, kPostQueue_Auto);
            }
            VK_LOG("breakables", "F%u chunk %u start", FrameNow(), Id());
            return 1;
        }
        case kMsg_StartMotionFX:
            StartMotionFx();
            break;
        case kMsg_ThrowChunk:
            if (data == nullptr || size < sizeof(ThrowDestrutibleChunkData)) return 0;
            ThrowDesctructibleChunk(data);
            break;
        case kMsg_HitData:
            if (data != nullptr) HitPush(data);
            break;
        case PSColModelBC::kMsg_PhysicPrimCollisionWithEnv: {
            if (data == nullptr || size < sizeof(PhysicPrimCollisionWithEnv_MsgData)) break;
            PhysicPrimCollisionWithEnv_MsgData contact;
            // The record is copied to a local because the message bytes carry no promise of
            // alignment.
            std::memcpy(&contact, data, sizeof contact);
            Impact(contact);
            break;
        }
        case kMsg_StopAndRemove:
            SetNextState(kStateFadeOut);
            return 1;
        case kMsg_SetMass: {
            if (data == nullptr || size < 4) return 0;
            float mass = 0.0f;
            std::memcpy(&mass, data, 4);
            // This changes the body only, not mPhysics, so another kMsg_ChunkStart would bring the
            // preset's mass back.
            if (gpAPIPhysic != nullptr && std::isfinite(mass)) gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, mass);
            break;
        }
        case kMsg_PhysicsBodyFreeze:
            if (gpAPIPhysic != nullptr) gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(4));
            break;
        case kMsg_LevelRespawned:
            // Only copies are removed; the template stays available for further copying.
            if (fxlogic::IsCopy(ChunkSelf())) Gone();
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(DestructibleChunk)
