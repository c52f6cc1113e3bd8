// The general module types.
#include "Engine/Physic/Modules/PSModuleTypes.h"

#include <cmath>
#include <cstring>

#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/GameObj/GOSpline.h"
#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Platform/Os/Log.h"

namespace {

// Copies the part of a caller's record its size word covers (at most this build's record).
template <class T>
void MtReadRecord(const void* record, T& out) {
    // Moves bodies back and forth between two points, advances a position along a spline, brakes
    // bodies on the ground and stores settings for the camera, air grip and ragdoll modules.
    // SetParams checks a caller's record before it is copied up to its size word, and GetParams
    // writes back the same way without touching the header. The wave derives its motion profile
    // when settings arrive and follows it in PreUpdate. Ground grip works per manifold, while the
    // spline module only updates its own record.
    const uint32_t size = static_cast<const PSModuleParamsHeader*>(record)->uiSize;
    std::memcpy(static_cast<void*>(&out), record, size < sizeof(T) ? size : sizeof(T));
}

// Writes the part of a caller's record its size word covers, keeping its header.
template <class T>
void MtWriteRecord(void* record, const T& in) {
    if (!record) return;
    const uint32_t size = static_cast<const PSModuleParamsHeader*>(record)->uiSize;
    const uint32_t n = size < sizeof(T) ? size : uint32_t(sizeof(T));
    // A record with no room past its header gets nothing, and the subtraction below cannot wrap
    // around. A size of 12 gets 4 bytes.
    if (n <= 8) return;
    std::memcpy(static_cast<char*>(record) + 8, reinterpret_cast<const char*>(&in) + 8, n - 8);
}

// Checks the size but not the tag, for the types that accept any tag. The record must not be null.
bool MtSizeAtLeast(const void* record, uint32_t minSize, const char* what) {
    const auto* h = static_cast<const PSModuleParamsHeader*>(record);
    if (h->uiSize >= minSize) return true;
    VK_LOG("physics", "%s parameters refused: size %u", what, h->uiSize);
    return false;
}

}  // namespace

// Finds the point whose normal is most opposed to dir: dots of 0.2, -0.9 and -0.3 give index 1.
// Ties keep the earlier point. An empty manifold also gives 0, so callers check the count first.
uint32_t PSBestContactPointFor(const PSManifold& m, const BUVector3& dir) {
    uint32_t best = 0;
    float bestDot = 0.0f;
    const uint32_t n = m.GetNbContactPoints() < PSManifold::kMaxPoints ? m.GetNbContactPoints() : PSManifold::kMaxPoints;
    for (uint32_t i = 0; i < n; ++i) {
        const float d = m.GetContactPoint(i).vNormal.Dot(dir);
        if (i == 0 || d < bestDot) {
            best = i;
            bestDot = d;
        }
    }
    return best;
}

// Wave.

PSWave::PSWave() : PSModule(kPSModule_Wave) { SetParams(nullptr); }

// Derives a speed profile that accelerates, cruises and brakes between the two points. It must run
// after every change of the settings, and it may itself change the acceleration time, top speed,
// time and direction.
void PSWave::Prepare() {
    mfDistance = (mP.vPointB - mP.vPointA).Length();
    // Coincident points or no acceleration time give no motion (the profile would divide by 0).
    mbMoves = mfDistance > 0.0f && mP.fAccelTime > 0.0f && mP.fTopSpeed > 0.0f;
    if (!mbMoves) {
        mfAccel = 0.0f;
        mfAccelDistance = 0.0f;
        mfLegTime = 0.0f;
        return;
    }
    mfAccelDistance = mP.fTopSpeed * mP.fAccelTime * 0.5f;
    mfAccel = mP.fTopSpeed / mP.fAccelTime;
    // When half the way is too short to reach top speed, the cruise is dropped. For distance 2,
    // top speed 4 and acceleration time 2, the acceleration is 2, the time becomes sqrt(2 / 2) =
    // 1, the top speed 2 and the leg 2.
    if (mfAccelDistance > mfDistance * 0.5f) {
        mP.fAccelTime = std::sqrt(mfDistance / mfAccel);
        mP.fTopSpeed = mfAccel * mP.fAccelTime;
        mfLegTime = 2.0f * mP.fAccelTime;
        mfAccelDistance = mfDistance * 0.5f;
    } else {
        // Distance 10, top speed 2 and acceleration time 1 cover 1 at each end, so the leg lasts 8
        // / 2 + 2 = 6.
        mfLegTime = (mfDistance - 2.0f * mfAccelDistance) / mP.fTopSpeed + 2.0f * mP.fAccelTime;
    }
    // A start time beyond the leg begins the opposite leg from its start.
    if (mP.fTime > mfLegTime) {
        mP.fTime = 0.0f;
        mP.uiDirection ^= 1u;
    }
}

bool PSWave::SetParams(const void* record) {
    if (!record) {
        mP = PSWaveParams{};
    } else {
        if (!CheckRecord(record, PSWaveParams::kTag, PSWaveParams::kSize, "wave")) return false;
        MtReadRecord(record, mP);
    }
    // The header is restored because the copy may have brought in a larger size from the caller.
    mP.uiTag = PSWaveParams::kTag;
    mP.uiSize = PSWaveParams::kSize;
    Prepare();
    return true;
}

void PSWave::GetParams(void* record) const {
    if (!record) return;
    PSWaveParams out = mP;
    // The time is not given back.
    const uint32_t size = static_cast<const PSModuleParamsHeader*>(record)->uiSize;
    // Taking the caller's own time first makes the write below leave that field unchanged.
    if (size >= PSWaveParams::kSize) out.fTime = static_cast<const PSWaveParams*>(record)->fTime;
    MtWriteRecord(record, out);
}

// Expects a time within the leg. With distance 10, top speed 2, acceleration time 1 and leg 6,
// time 0.5 gives 0.25, time 3 gives 1 + 2 * 2 = 5 and time 5.5 gives 10 - 0.25 = 9.75.
float PSWave::TravelledAt(float t) const {
    if (t < mP.fAccelTime) return mfAccel * t * t * 0.5f;
    if (t >= mfLegTime - mP.fAccelTime) {
        const float r = mfLegTime - t;
        return mfDistance - mfAccel * r * r * 0.5f;
    }
    return mfAccelDistance + (t - mP.fAccelTime) * mP.fTopSpeed;
}

void PSWave::PreUpdate(float dt) {
    if (!(mP.uiFlags & 1u) || !mbMoves) return;
    PSRigidBody* body = GetOwner();
    if (!body) return;
    const float scale = gpPhysicMgrPtr ? gpPhysicMgrPtr->GetEngineTimeScale() : 1.0f;
    // The same scaled step advances the time and divides the distance below, so the velocity
    // matches the profile under any positive time scale.
    const float step = dt * scale;
    if (!(step > 0.0f)) return;
    mP.fTime += step;
    if (mP.fTime > mfLegTime) {
        // The excess carries into the way back: time 6.1 on a leg of 6 continues at 0.1 in the
        // other direction.
        mP.fTime -= mfLegTime;
        mP.uiDirection ^= 1u;
    }
    const float s = TravelledAt(mP.fTime);
    const BUVector3& start = mP.uiDirection == 1 ? mP.vPointA : mP.vPointB;
    const BUVector3& end = mP.uiDirection == 1 ? mP.vPointB : mP.vPointA;
    const BUVector3 target = start + (end - start) * (s / mfDistance);
    // Aims from the body's real position, not the previous target, so a body pushed aside is
    // brought back onto its path.
    body->SetLinearVelocity((target - body->GetPosition()) / step);
    WakeOwner();
}

// Camera, air grip, ragdoll-to-base: stored records.

PSCamera::PSCamera() : PSModule(kPSModule_Camera, 0x50000000) { SetParams(nullptr); }

bool PSCamera::SetParams(const void* record) {
    if (!record) {
        mP = PSCameraParams{};
        return true;
    }
    if (!CheckRecord(record, PSCameraParams::kTag, PSCameraParams::kSize, "camera")) return false;
    MtReadRecord(record, mP);
    return true;
}

void PSCamera::GetParams(void* record) const { MtWriteRecord(record, mP); }

bool PSAirGrip::SetParams(const void* record) {
    if (!record) {
        mP = PSAirGripParams{};
        return true;
    }
    if (!MtSizeAtLeast(record, PSAirGripParams::kSize, "air grip")) return false;
    MtReadRecord(record, mP);
    return true;
}

void PSAirGrip::GetParams(void* record) const { MtWriteRecord(record, mP); }

PSRagdollToBasePosition::PSRagdollToBasePosition() : PSModule(kPSModule_RagdollToBasePosition) { SetParams(nullptr); }

bool PSRagdollToBasePosition::SetParams(const void* record) {
    if (!record) {
        mP = PSRagdollToBasePositionParams{};
        return true;
    }
    if (!CheckRecord(record, PSRagdollToBasePositionParams::kTag, PSRagdollToBasePositionParams::kSize,
                     "ragdoll-to-base"))
        return false;
    MtReadRecord(record, mP);
    return true;
}

void PSRagdollToBasePosition::GetParams(void* record) const { MtWriteRecord(record, mP); }

// Spline move.

bool PSBSplineMove::SetParams(const void* record) {
    if (!record) {
        mP = PSBSplineMoveParams{};
        return true;
    }
    if (!MtSizeAtLeast(record, PSBSplineMoveParams::kSize, "spline move")) return false;
    PSBSplineMoveParams in;
    MtReadRecord(record, in);
    // Only the four inputs are taken over. The stored position and tangent are results of
    // PreUpdate and survive new settings.
    mP.hSpline = in.hSpline;
    mP.fSpeed = in.fSpeed;
    mP.fProgress = in.fProgress;
    mP.uiFlags = in.uiFlags;
    return true;
}

void PSBSplineMove::GetParams(void* record) const { MtWriteRecord(record, mP); }

// Works in length units and returns a fraction. With L 10, progress 0.9, speed 4 and dt 0.5, the
// distance is 11: looping gives 0.1, otherwise it stops at 1. Negative speeds wrap or stop at 0
// the same way, and a length of 0 gives 0.
float PSBSplineMove::Advance(float progress, float speed, float dt, float L, bool loop) {
    float d = progress * L + speed * dt;
    if (d > L) {
        if (loop && L > 0.0f)
            while (d > L) d -= L;
        else
            d = L;
    } else if (d < 0.0f) {
        if (loop && L > 0.0f)
            while (d < 0.0f) d += L;
        else
            d = 0.0f;
    }
    return L > 0.0f ? d / L : 0.0f;
}

void PSBSplineMove::PreUpdate(float dt) {
    if (mP.hSpline == 0x80000006u || mP.hSpline == kInvalidGameObjHandle) return;
    GOGameObj* o = mP.hSpline == kGameObjHandle_Self
                       ? GOGameObjMgrBC::GetObj(mP.hSpline, nullptr, nullptr, kGOType_Spline)
                       : GOGameObjMgrBC::GetObjEx(mP.hSpline, nullptr, nullptr, kGOType_Spline);
    // The type is checked on the object itself before the cast below.
    if (!o || o->GetType() != kGOType_Spline) return;
    GOSpline* spline = static_cast<GOSpline*>(o);
    const float L = spline->GetTotalLength();
    mP.fProgress = Advance(mP.fProgress, mP.fSpeed, dt, L, (mP.uiFlags & 1u) != 0);
    float p = mP.fProgress < 0.0f ? 0.0f : (mP.fProgress > 1.0f ? 1.0f : mP.fProgress);
    // The result goes into the stored record, where GetParams can read it; the owner body is not
    // moved here.
    spline->GetPosAbsolute(L * p, &mP.vPosition, &mP.vTangent, nullptr);
}

// Ground grip.

bool PSGroundGrip::SetParams(const void* record) {
    if (!record) {
        mP = PSGroundGripParams{};
    } else {
        if (!MtSizeAtLeast(record, PSGroundGripParams::kSize, "ground grip")) return false;
        MtReadRecord(record, mP);
    }
    // Bit 0 of the settings forgets the ground object, after which action 1 reports zero ground
    // motion.
    if (mP.uiFlags & 1u) mhGround = kInvalidGameObjHandle;
    return true;
}

void PSGroundGrip::GetParams(void* record) const { MtWriteRecord(record, mP); }

uint32_t PSGroundGrip::Update(PSManifold* manifold, float dt, uint32_t& word) {
    (void)word;
    PSRigidBody* body = GetOwner();
    if (!manifold || !body || manifold->GetNbContactPoints() == 0) return 0;
    GOGameObj* owner = body->GetRigidBodyOwner();
    const BUVector3 axis = owner ? owner->GetWorldMatrix().GetRow(1) : body->GetTransform().GetRow(1);
    const PSManifoldPoint& p = manifold->GetContactPoint(PSBestContactPointFor(*manifold, axis));
    // For a unit normal, 0.6 means a slope of about 53 degrees. Anything steeper, such as a wall,
    // does not count as ground.
    if (p.vNormal.y < 0.6f) return 0;
    // The frame is noted before the test of bit 2, so ground contact is recorded even with braking
    // switched off.
    if (gpPhysicMgrPtr) muiGroundFrame = gpPhysicMgrPtr->GetPhysicFrameCount();
    if (mP.uiFlags & 2u) return 0;
    float limit = mP.fBrakingLimit * dt;
    // Slippery ground weakens the braking, but friction of 1 or more never strengthens it. A
    // braking limit of 10 with dt 0.02 allows a change of 0.2, and friction 0.5 halves that to
    // 0.1.
    if (p.pMaterial && p.pMaterial->fFriction < 1.0f) limit *= p.pMaterial->fFriction;
    // This change would stop the body completely. It is then cut to the limit, so a speed of 3
    // with a limit of 0.1 drops to 2.9 and slow bodies stop without reversing.
    BUVector3 change = -body->GetLinearVelocity();
    if (change.Length() > limit) {
        if (limit > 0.0f)
            change.SetLength(limit);
        else
            change = BUVector3(0.0f, 0.0f, 0.0f);
    }
    body->SetLinearVelocity(body->GetLinearVelocity() + change);
    // The turn angle min(0, turn rate x limit) is never below 0 for the module's non-negative
    // inputs: the object is never turned.
    if (owner) owner->UpdateFrame();
    return 0;
}

// Action 1 copies the ground motion out and answers 1; anything else answers 0.
uint32_t PSGroundGrip::DoAction(uint32_t action, void* data) {
    if (action != 1 || !data) return 0;
    // Without a ground object any earlier motion is cleared first, so the caller does not receive
    // a stale vector.
    if (mhGround == kInvalidGameObjHandle) mvGroundMotion = BUVector3(0.0f, 0.0f, 0.0f);
    *static_cast<BUVector3*>(data) = mvGroundMotion;
    return 1;
}
