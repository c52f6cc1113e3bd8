// The third-person camera.
#include "GameAssets/GameLogic/Common/Camera/Camera3rd.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/Common/Camera/CamProperties.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/CamPropertiesManager.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr float k3rdPi = 3.14159265f;
constexpr float k3rdHalfPi = 1.5707963f;
constexpr float kDegToRad = 0.017453292f;
// The look-ahead in HandlePhysicCollision tests one arc per call. The arcs all start at the camera
// and end at one third, two thirds and the whole of the way to the probe, so three calls cover the
// full sweep.
constexpr uint32_t kLookAheadSegments = 3;
const BXVector3 kWorldUp(0.0f, 1.0f, 0.0f);

// Zero counts as negative. In the look-ahead this does no harm, because an axis with no steering
// also has a share of zero to multiply the sign by.
float SignOf(float v) { return v > 0.0f ? 1.0f : -1.0f; }

}  // namespace

// The zero matrices, the FLT_MAX tracking time and the None priority are "nothing yet" markers
// that later code tests. They stand for not attached, not tracking and no field-of-view request.
// The push timer starts at kPushRest, so distance recovery is not held back at first.
Camera3rd::Camera3rd(void* paramData)
    : BaseCameraControllerVK3380(paramData),
      mAnchorFrameOri(0, 0, 0, 0, 0, 0, 0, 0, 0),
      mCameraOri(0, 0, 0, 0, 0, 0, 0, 0, 0),
      mfRecoveryDistance(0.0f),
      mfRecoverySpeed(0.0f),
      mfHeight(0.0f),
      mfHeightCollisionFactor(0.0f),
      mfSideOffsetParam(0.0f),
      mfSideCollisionFactor(0.0f),
      mfDefaultPitch(0.0f),
      mfTilt(0.0f),
      mfMinPitch(0.0f),
      mfMaxPitch(0.0f),
      mfYawInputSpeed(0.0f),
      mfPitchInputSpeed(0.0f),
      mfYawInputAccel(0.0f),
      mfPitchInputAccel(0.0f),
      mfCollisionValue(0.0f),
      mfYawFollowRate(0.0f),
      mfPitchReturnRate(0.0f),
      mfAttachYawOffset(0.0f),
      mfInputHoldTime(0.0f),
      mfBankAngle(0.0f),
      mfBankRate(0.0f),
      mucOptions(0),
      muiCameraBone(255),
      mReference(0, 0, 0, 0, 0, 0, 0, 0, 0),
      mfStartYaw(0.0f), mfStartPitch(0.0f), mfStartRoll(0.0f),
      mfWantedYaw(0.0f), mfWantedPitch(0.0f), mfWantedRoll(0.0f),
      mfYaw(0.0f), mfPitch(0.0f), mfRoll(0.0f),
      mfYawRate(0.0f), mfPitchRate(0.0f),
      mfBlendProgress(-1.0f), mfBlendRate(0.0f),
      mfSideOffset(0.0f),
      mfBank(0.0f),
      mfInputHoldTimer(0.0f),
      muiFovPriority(Enums::kCameraPriority_None),
      mTracking{0.0f, 0.0f, 0.0f, FLT_MAX, kInvalidGameObjHandle, 1},
      mucBlending(0),
      mucHandOverReceived(0),
      mucBlendLocksInput(0),
      mucUseTargetBone(0),
      mucKinematicAnchor(0),
      mucCollidedPosValid(0),
      mfTimeSincePush(kPushRest),
      mfSteerYawRate(0.0f), mfSteerPitchRate(0.0f),
      mfLookAheadPullRatio(0.0f),
      muiLookAheadSegment(0) {
    muiDefaultTransitionType = Enums::kCameraTransition_Angular;
}

Camera3rd::~Camera3rd() = default;

void Camera3rd::Init() { BaseCameraControllerVK3380::Init(); }

// Exact comparison, because an all-zero mReference is the mark of a detached camera. The
// constructor and ExitActive set it, AttachToTarget replaces it, and code that measures angles
// against the reference tests it first.
bool Camera3rd::IsZero(const BXMatrix3& m) {
    for (const BXVector3& r : m.row) {
        if (r.x != 0.0f || r.y != 0.0f || r.z != 0.0f) return false;
    }
    return true;
}

// Synchronous question: the receiver writes its reply into `answer`. With no anchor, no logic
// interface or no reply written, the caller gets its own preset back, so the preset must be a
// value that means "none".
uint32_t Camera3rd::AskAnchor(uint32_t message, uint32_t preset) const {
    uint32_t answer = preset;
    if (mhAnchor != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhAnchor, nullptr, message, &answer);
    return answer;
}

// Copies the parameter block into fields by byte offset and turns degrees into radians. It can run
// again on a live camera: the distance and limits are seeded from their present values so that a
// short block leaves them alone. With an activity present, it also takes over the focus object and
// cancels tracking and blending.
void Camera3rd::UpdateInfo() {
    BaseCameraControllerVK3380::UpdateInfo();
    const camparams::Reader params(GetParamData());
    // A field the block lacks keeps its value; a non-finite number is refused with a line.
    auto real = [this, &params](uint32_t offset, float& field, float scale) {
        // The whole four-byte field must fit: the one at offset 200 needs a block of at least 204
        // bytes.
        if (params.Size() < offset + 4) return;
        const float v = params.F32Raw(offset, 0.0f);
        if (!std::isfinite(v)) {
            VK_LOG("camera", "F%u %s refuses a non-finite parameter at %u", camlog::Frame(), camlog::Name(mhSelf).szText, offset);
            return;
        }
        field = v * scale;
    };
    auto bit = [this, &params](uint32_t offset, uint8_t mask) {
        if (params.Size() < offset + 4) return;
        if (params.U32(offset, 0) != 0) {
            mucOptions = uint8_t(mucOptions | mask);
        } else {
            mucOptions = uint8_t(mucOptions & ~mask);
        }
    };
    float distance = mDistance.mfRest;
    real(80, distance, 1.0f);
    mDistance = DistanceHelper(distance, 0.0f);
    real(84, mfHeight, 1.0f);
    real(88, mfSideOffsetParam, 1.0f);
    real(92, mfDefaultPitch, kDegToRad);
    // The block holds the pitch limits with the opposite sign, so -60 at offset 96 becomes a
    // maximum of about +1.047 radians. Seeding with the negated field makes the second negation
    // restore the old limit when the value is absent or refused.
    float limit = -mfMaxPitch;
    real(96, limit, kDegToRad);
    mfMaxPitch = -limit;
    limit = -mfMinPitch;
    real(100, limit, kDegToRad);
    mfMinPitch = -limit;
    real(104, mfYawInputSpeed, kDegToRad);
    real(108, mfPitchInputSpeed, kDegToRad);
    real(112, mfCollisionValue, 1.0f);
    real(116, mfYawFollowRate, kDegToRad);
    mfYawFollowRate = std::fabs(mfYawFollowRate);
    bit(120, kOptAttachYaw);
    real(124, mfPitchReturnRate, kDegToRad);
    mfPitchReturnRate = std::fabs(mfPitchReturnRate);
    // Starts at zero instead of the previous time, so a block without this field turns the ramp
    // off.
    float accelTime = 0.0f;
    real(128, accelTime, 1.0f);
    // The time is how long the stick takes to reach full speed: 2 rad/s over 0.5 s gives 4 rad/s².
    // Zero means no ramp, and UpdateInput then applies the target rate at once.
    mfYawInputAccel = accelTime > 0.0f ? mfYawInputSpeed / accelTime : 0.0f;
    mfPitchInputAccel = accelTime > 0.0f ? mfPitchInputSpeed / accelTime : 0.0f;
    bit(132, kOptAttachRestingPitch);
    bit(144, kOptShoulderSide);
    real(148, mfTilt, kDegToRad);
    bit(152, kOptTransitionDistance);
    real(156, mfAttachYawOffset, kDegToRad);
    bit(160, kOptTransitionOffsets);
    bit(164, kOptWorldUp);
    bit(168, kOptNoYawFollowStill);
    bit(172, kOptNoPitchReturnStill);
    real(176, mfInputHoldTime, 1.0f);
    real(180, mfBankAngle, kDegToRad);
    real(184, mfBankRate, kDegToRad);
    real(188, mfRecoveryDistance, 1.0f);
    real(192, mfRecoverySpeed, 1.0f);
    real(196, mfSideCollisionFactor, 1.0f);
    real(200, mfHeightCollisionFactor, 1.0f);
    // A swapped pair of limits would make the clamp meaningless: keep them ordered.
    if (mfMinPitch > mfMaxPitch) {
        const float t = mfMinPitch;
        mfMinPitch = mfMaxPitch;
        mfMaxPitch = t;
    }
    // A provisional offset along world Y; UpdatePOIOffset replaces it with one along the anchor's
    // own up axis.
    mvPoiOffset = BXVector3(0.0f, mfHeight, 0.0f);
    mfSideOffset = mfSideOffsetParam;
    if (mpActivity != nullptr) {
        mhAnchor = mpActivity->hFocusObject;
        muiAnchorBone = 255;
        muiCameraBone = AskAnchor(kMsg_GetTargetBone, 255);
        mTracking = Camera3rdTracking{0.0f, 0.0f, 0.0f, FLT_MAX, kInvalidGameObjHandle, 1};
        // Wanted angles equal to the current ones leave a later blend nothing stale to move
        // toward.
        mfWantedYaw = mfYaw;
        mfWantedPitch = mfPitch;
        mfWantedRoll = mfRoll;
        mucBlending = 0;
        mucBlendLocksInput = 0;
    }
}

// Places the camera at once, without easing. The order matters: the anchor frame feeds the offset
// and the up axis, AttachToTarget turns them into angles, and only then can a position be computed
// and collided. The old collided position is invalidated first, or Update3rdPosOri would derive
// the distance from the previous activation.
void Camera3rd::EnterActive() {
    BaseCameraControllerVK3380::EnterActive();
    mucCollidedPosValid = 0;
    mfSteerYawRate = mfSteerPitchRate = 0.0f;
    mfLookAheadPullRatio = 0.0f;
    muiLookAheadSegment = 0;
    GetAnchorPosOri(mvAnchorFramePos, mAnchorFrameOri);
    UpdatePOIOffset();
    ManageUpReference();
    mfSideOffset = mfSideOffsetParam;
    if ((mucOptions & kOptShoulderSide) != 0 && mpActivity != nullptr && mpActivity->pViewPos != nullptr) {
        // Picks the shoulder the present view is already on. If the view lies at -0.4 along the
        // anchor's side axis, an offset of 0.5 becomes -0.5. Starting from the parameter each time
        // keeps the flips from accumulating.
        if (mAnchorFrameOri.row[0] * (*mpActivity->pViewPos - mvAnchorFramePos) < 0.0f) mfSideOffset = -mfSideOffsetParam;
    }
    AttachToTarget();
    Update3rdPosOri(mfYaw, mfPitch, mfRoll, mvCameraPos, mCameraOri);
    HandlePhysicCollision(0.0f);
    mfUnknown = 1.0f;
    mfYawRate = mfPitchRate = 0.0f;
    mfInputHoldTimer = 0.0f;
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &mCameraOri.row[1], &mCameraOri.row[2], &mvCameraPos);
    }
    const camparams::Reader params(GetParamData());
    const float fov = params.F32(136, 0.0f) * kDegToRad;
    if (std::isfinite(fov) && fov > 0.0f && mpActivity != nullptr && gpAPILogic != nullptr) {
        // Remembered so that OnUnregistered can withdraw the request at the same priority.
        muiFovPriority = mpActivity->uiPriority;
        float fade = params.F32(140, 0.0f);
        if (!std::isfinite(fade) || fade < 0.0f) fade = 0.0f;
        CamPropertiesManager::SetPropertyValue(mpActivity->hRenderCamera, kCamProperty_FOV, fov, muiFovPriority, fade, fade,
                                               FLT_MAX);
    }
}

// Fixes the reference frame and expresses the current view as yaw, pitch and roll in it, so the
// camera can start from where the picture already is. Options, or a hand-over message, replace
// parts of that with the configured resting angles.
void Camera3rd::AttachToTarget() {
    mReference = mAnchorFrameOri;
    // The tilt leans with the shoulder side; a side offset of exactly zero takes the negative
    // tilt.
    mfRoll = mfBank = mfSideOffset > 0.0f ? mfTilt : -mfTilt;
    mfWantedRoll = mfRoll;
    BXVector3 viewAt(0.0f, 0.0f, 1.0f), viewUp(0.0f, 1.0f, 0.0f);
    if (mpActivity != nullptr && mpActivity->pViewOri != nullptr) {
        viewAt = mpActivity->pViewOri->row[2];
        viewUp = mpActivity->pViewOri->row[1];
    }
    mfStartRoll = MathUtil::Get2DVectorAngle(viewUp, mReference.row[1], viewAt);
    if ((mucOptions & kOptWorldUp) != 0 && !(mReference.row[1] == kWorldUp)) {
        // A forward axis equal to the new up cannot define a heading, so the negated old up stands
        // in for it. ManageUpReference does the same.
        const BXVector3 wantedAt = mReference.row[2] == kWorldUp ? -mReference.row[1] : mReference.row[2];
        mReference.FromUpAndWantedAt(kWorldUp, wantedAt);
    }
    if ((mucOptions & kOptAttachRestingPitch) == 0 && mucHandOverReceived == 0) {
        // Pitch is the elevation above the plane across the reference up. A view 120 degrees from
        // up gives 90 - 120 = -30 degrees, looking down. This is why the resting pitch is the
        // negated parameter: positive values there look down.
        mfPitch = k3rdHalfPi - MathUtil::Get3DVectorAngle(viewAt, mReference.row[1]);
    } else {
        mfPitch = -mfDefaultPitch;
    }
    if ((mucOptions & kOptAttachYaw) == 0) {
        mfYaw = GetXAngleToVectorFromRef(viewAt);
    } else {
        mfYaw = mfSideOffset > 0.0f ? mfAttachYawOffset : -mfAttachYawOffset;
        // When the anchor reports an external controller, the yaw offset is taken relative to that
        // object's forward direction instead of the anchor's.
        const GameObjHandle external = AskAnchor(kMsg_GetExternalController, kInvalidGameObjHandle);
        if (external != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
            BXVector3 at;
            gpAPIGameObj->GetPos(external, nullptr, nullptr, nullptr, &at, nullptr);
            mfYaw += MathUtil::Get2DVectorAngle(at, mAnchorFrameOri.row[2], mReference.row[1]);
        }
    }
    ClampAngleX(mfYaw);
    mfWantedYaw = mfYaw;
    mfWantedPitch = mfPitch;
}

// Keeps yaw and pitch meaningful when the anchor tilts. With the world-up option the anchor frame
// is straightened to world Y; otherwise mReference is rebuilt around the anchor's new up while
// keeping its heading as near as it can. The stored angles are untouched because they are relative
// to the reference.
void Camera3rd::ManageUpReference() {
    if ((mucOptions & kOptWorldUp) != 0) {
        if (!(mAnchorFrameOri.row[1] == kWorldUp)) {
            const BXVector3 at = mAnchorFrameOri.row[2] == kWorldUp ? -mAnchorFrameOri.row[1] : mAnchorFrameOri.row[2];
            mAnchorFrameOri.FromUpAndWantedAt(kWorldUp, at);
        }
        return;
    }
    if (IsZero(mReference) || mReference.row[1] == mAnchorFrameOri.row[1]) return;
    const BXVector3 at = mReference.row[2] == mAnchorFrameOri.row[1] ? -mReference.row[1] : mReference.row[2];
    mReference.FromUpAndWantedAt(mAnchorFrameOri.row[1], at);
}

// Raises the point of interest by the configured height, then lowers it if something such as a
// ceiling is in the way. The cast starts from a lower test point, a quarter of the height or the
// camera bone, and covers the rest of the height. It is skipped until the camera is attached.
void Camera3rd::UpdatePOIOffset() {
    // The last collided position was built with this offset, so Update3rdPosOri needs it to
    // measure that position's distance after the new offset is in place.
    mvPrevPoiOffset = mvPoiOffset;
    mvPoiOffsetTarget = mvPoiOffset = mAnchorFrameOri.row[1] * mfHeight;
    if (mhAnchor == kInvalidGameObjHandle || gpAPIGameObj == nullptr || IsZero(mReference)) return;
    BXVector3 origin;
    gpAPIGameObj->GetPos(mhAnchor, nullptr, nullptr, nullptr, nullptr, &origin);
    BXVector3 test = origin + mvPoiOffset * 0.25f;
    if (muiCameraBone != 255 && gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(mhAnchor, nullptr, muiCameraBone, nullptr, nullptr, nullptr, &test);
    const BXVector3& up = mReference.row[1];
    const float h = (test - origin) * up;
    const float c = mvPoiOffset * up;
    // A test point already at or above the full height leaves nothing to sweep.
    if (h >= c || gpAPIPhysic == nullptr) return;
    const float r = GetCollisionRadius();
    // Starting one radius above the test point changes the swept length too. With height 1.6, test
    // point 0.4 and radius 0.2, the cast runs from 0.6 over 1.0; a hit at fraction 0.5 takes off
    // 0.5 and leaves an offset of 1.1.
    const BXVector3 from = origin + up * (r + h);
    const BXVector3 delta = mvPoiOffset - up * (r + h);
    if (delta.SquaredLength() <= 1e-6f) return;
    float fraction = 1.0f;
    if (!CastToward(from, delta, r, mhAnchor, fraction)) return;
    mvPoiOffset -= delta * (1.0f - fraction);
    mvPoiOffsetTarget = mvPoiOffset;
}

// Sweeps a sphere along `delta`. `fraction` is written only for a hit with a finite result, as a
// share of `delta`, so callers set it to 1 beforehand and must check the return value.
bool Camera3rd::CastToward(const BXVector3& from, const BXVector3& delta, float radius, GameObjHandle ignored, float& fraction) const {
    if (gpAPIPhysic == nullptr) return false;
    PSRayIntersectionIn in;
    in.vOrigin = from;
    in.vDelta = delta;
    in.fRadius = radius;
    in.uiObjMask = 4;
    in.uiEnvMask = 4;
    in.hIgnored = ignored;
    in.hRequester = kGameObjHandle_Self;
    PSRayIntersectionOut out{};
    if (gpAPIPhysic->RayIntersect(in, out) == 0 || !std::isfinite(out.fFraction)) return false;
    fraction = out.fFraction;
    return true;
}

// A kinematic anchor uses the velocity that UpdateActive derives from its movement; others ask
// physics. An unavailable or non-finite result becomes zero, which the automatic rotations read as
// standing still.
BXVector3 Camera3rd::AnchorVelocity() const {
    BXVector3 v = mvAnchorVelocity;
    if (mucKinematicAnchor == 0) {
        v = BXVector3();
        if (mhAnchor != kInvalidGameObjHandle && gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(mhAnchor, nullptr, v);
    }
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) v = BXVector3();
    return v;
}

// One frame in dependency order: distance, anchor frame, offset, angles, then position, collision
// and banking. Player input comes before the automatic rotations so it can suppress them. Tracking
// runs after the transition step, so the blend it starts first moves the camera on the next frame.
// Banking comes last because it changes orientation alone, not the collided position.
void Camera3rd::UpdateActive(float dt) {
    BaseCameraControllerVK3380::UpdateActive(dt);
    UpdateCameraDistance(dt);
    // Saved before GetAnchorPosOri overwrites it, since a kinematic anchor's velocity is the
    // difference: 0.1 units in 0.05 s gives 2 units/s. A zero dt gives zero velocity.
    const BXVector3 previous = mvAnchorFramePos;
    GetAnchorPosOri(mvAnchorFramePos, mAnchorFrameOri);
    ManageUpReference();
    if (mucKinematicAnchor != 0) mvAnchorVelocity = dt > 0.0f ? (mvAnchorFramePos - previous) * (1.0f / dt) : BXVector3();
    UpdatePOIOffset();
    if (!UpdateInput(dt)) {
        UpdateAutomaticRotationX(dt);
        UpdateAutomaticRotationY(dt);
    }
    UpdateTransition(dt);
    UpdateTracking(dt);
    Update3rdPosOri(mfYaw, mfPitch, mfRoll, mvCameraPos, mCameraOri);
    HandlePhysicCollision(dt);
    // HandlePhysicCollision may have pulled the camera in again after recording its position, and
    // that path clears the valid flag. Recording once more here gives the next frame the position
    // that is really shown.
    mvCollidedPos = mvCameraPos;
    mucCollidedPosValid = 1;
    AdjustForBanking(dt);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &mCameraOri.row[1], &mCameraOri.row[2], &mvCameraPos);
    }
}

// Returns true when the automatic rotations should stay out of this frame: the player is steering,
// or an unlocked blend is under way. The steering rates are cleared first, so the look-ahead sees
// none unless the player turned the camera this frame.
bool Camera3rd::UpdateInput(float dt) {
    mfSteerYawRate = mfSteerPitchRate = 0.0f;
    if (GetCameraResetInput()) SetWantedAt(mAnchorFrameOri.row[2], kWantBlend | kWantRestingPitch, 2.0f * k3rdPi, 1.0f);
    if (mucBlending != 0 && mucBlendLocksInput != 0) return false;
    float x = 0.0f, y = 0.0f;
    GetCameraAnalogInputVK(x, y);
    const float yawTarget = mfYawInputSpeed * -x;
    const float pitchTarget = mfPitchInputSpeed * -y;
    mfYawRate = mfYawInputAccel == 0.0f ? yawTarget : MathUtil::DoLinearInterpolation(mfYawInputAccel, mfYawRate, yawTarget, dt);
    mfPitchRate = mfPitchInputAccel == 0.0f ? pitchTarget : MathUtil::DoLinearInterpolation(mfPitchInputAccel, mfPitchRate, pitchTarget, dt);
    mfInputHoldTimer -= dt;
    // Tests the ramped rates, not the stick. With an acceleration set, the camera still counts as
    // steered after release until both rates have run down to zero.
    if (mfYawRate == 0.0f && mfPitchRate == 0.0f) return mucBlending != 0;
    // Steering cancels an unlocked blend and restarts the hold time, during which yaw follow and
    // pitch return both wait.
    mucBlending = 0;
    mfInputHoldTimer = mfInputHoldTime;
    mfSteerYawRate = mfYawRate;
    mfSteerPitchRate = mfPitchRate;
    mfYaw += mfYawRate * dt;
    mfPitch += mfPitchRate * dt;
    ClampAngleX(mfYaw);
    ClampAngleY(mfPitch);
    return true;
}

// Corrects by one turn at most: 3.5 becomes about -2.78. The input must therefore lie within three
// half-turns of zero to end up in the range from -pi to pi.
void Camera3rd::ClampAngleX(float& yaw) {
    if (yaw > k3rdPi) {
        yaw -= 2.0f * k3rdPi;
    } else if (yaw < -k3rdPi) {
        yaw += 2.0f * k3rdPi;
    }
}

void Camera3rd::ClampAngleY(float& pitch) const { pitch = MathUtil::Clamp(pitch, mfMinPitch, mfMaxPitch); }

// Turns the camera to look where the anchor moves. Motion along the up axis is removed first, so
// jumping or falling does not steer. Below a squared speed of 0.1, about 0.32 units/s, the
// anchor's facing is used instead, unless the option asks for no follow at rest.
void Camera3rd::UpdateAutomaticRotationX(float dt) {
    if (mfYawFollowRate == 0.0f || mfInputHoldTimer > 0.0f || IsZero(mReference)) return;
    const BXVector3& up = mReference.row[1];
    BXVector3 v = AnchorVelocity();
    v -= up * (v * up);
    if (v.SquaredLength() < 0.1f) {
        if ((mucOptions & kOptNoYawFollowStill) != 0) return;
        v = mAnchorFrameOri.row[2];
    }
    FollowYawToward(GetXAngleToVectorFromRef(v), mfYawFollowRate, dt);
}

void Camera3rd::FollowYawToward(float w, float rate, float dt) {
    // Shifts the target by a turn so the shorter way is taken: from yaw 170 degrees, a target of
    // -170 becomes 190, a turn of 20 instead of 340.
    if (mfYaw - k3rdPi > w) {
        w += 2.0f * k3rdPi;
    } else if (mfYaw + k3rdPi < w) {
        w -= 2.0f * k3rdPi;
    }
    // Running toward the camera does not spin it round.
    if (w > mfYaw + k3rdHalfPi) {
        // Folds targets beyond a quarter turn back toward the front. From yaw 0, a target at 150
        // degrees becomes 30 and one at 180 becomes 0; sideways movement at 90 gives the strongest
        // turn.
        w = k3rdPi + 2.0f * mfYaw - w;
    } else if (w < mfYaw - k3rdHalfPi) {
        w = 2.0f * mfYaw - k3rdPi - w;
    }
    mfYaw = MathUtil::DoProportionalInterpolation(rate, mfYaw, w, dt);
    ClampAngleX(mfYaw);
}

// Eases the pitch back to its resting value once the input hold time has run out. The result is
// clamped because the resting pitch itself may lie outside the limits.
void Camera3rd::UpdateAutomaticRotationY(float dt) {
    if (mfPitchReturnRate == 0.0f || mfInputHoldTimer > 0.0f) return;
    if ((mucOptions & kOptNoPitchReturnStill) != 0 && AnchorVelocity().SquaredLength() < 0.1f) return;
    mfPitch = MathUtil::DoProportionalInterpolation(std::fabs(mfPitchReturnRate), mfPitch, -mfDefaultPitch, dt);
    ClampAngleY(mfPitch);
}

float Camera3rd::GetXAngleToVectorFromRef(BXVector3 v) const {
    return MathUtil::Get2DVectorAngle(v, mReference.row[2], mReference.row[1]);
}

// Elevation of the direction above the reference plane, held to the pitch limits: a vector 60
// degrees from up gives 30 degrees. The yaw counterpart needs no limits.
float Camera3rd::GetYAngleToVectorFromRef(BXVector3 v) const {
    return MathUtil::Clamp(k3rdHalfPi - MathUtil::Get3DVectorAngle(v, mReference.row[1]), mfMinPitch, mfMaxPitch);
}

// Turns a direction into wanted angles, then either jumps there or starts a blend that
// UpdateTransition carries out. The flags can keep an axis or choose the resting pitch. Angles are
// measured in mReference, so the message and action paths check that the camera is attached before
// calling.
void Camera3rd::SetWantedAt(BXVector3 dir, uint32_t flags, float speed, float time) {
    mfWantedYaw = (flags & kWantKeepYaw) != 0 ? mfYaw : GetXAngleToVectorFromRef(dir);
    if ((flags & kWantRestingPitch) != 0) {
        mfWantedPitch = -mfDefaultPitch;
    } else if ((flags & kWantKeepPitch) != 0) {
        mfWantedPitch = mfPitch;
    } else {
        mfWantedPitch = GetYAngleToVectorFromRef(dir);
    }
    // After a jump the current and wanted angles are equal, so a blend that is still running
    // leaves yaw and pitch where they are.
    if ((flags & kWantBlend) == 0) {
        mfYaw = mfWantedYaw;
        mfPitch = mfWantedPitch;
        return;
    }
    // Lets the wanted yaw leave the usual range so the blend goes the short way: from 170 degrees,
    // a wanted -170 becomes 190. UpdateTransition wraps the result afterwards.
    if (mfYaw - mfWantedYaw > k3rdPi) {
        mfWantedYaw += 2.0f * k3rdPi;
    } else if (mfYaw - mfWantedYaw < -k3rdPi) {
        mfWantedYaw -= 2.0f * k3rdPi;
    }
    float m = 0.0f;
    if (mfYaw != mfWantedYaw) mfStartYaw = mfYaw, m = std::fabs(mfWantedYaw - mfYaw);
    if (mfPitch != mfWantedPitch) mfStartPitch = mfPitch, m = std::fmax(m, std::fabs(mfWantedPitch - mfPitch));
    // `m` is the larger angle still to travel. Returning here also keeps the divisions by `m`
    // below away from zero.
    if (m < 0.001f) return;
    mucBlending = 1;
    mucBlendLocksInput = (flags & kWantLockInput) != 0 ? 1 : 0;
    mfBlendProgress = 0.0f;
    if ((flags & kWantRateLarger) != 0) {
        mfBlendRate = std::fmax(speed / m, time > 0.0f ? m / time : 0.0f);
    } else if ((flags & kWantRateFromTime) != 0) {
        if (time > 0.0f) mfBlendRate = m / time;
    } else {
        // Progress runs from 0 to 1, so the rate is the speed divided by the angle. A quarter turn
        // at pi rad/s gives a rate of 2 and takes half a second.
        mfBlendRate = speed / m;
    }
}

void Camera3rd::UpdateTransition(float dt) {
    if (mucBlending != 0) {
        mfBlendProgress += dt * mfBlendRate;
        // Written as a negation so that a NaN progress also ends the blend. Landing on the wanted
        // values removes any remainder from the last step.
        if (!(mfBlendProgress <= 1.0f)) {
            mucBlending = 0;
            mucBlendLocksInput = 0;
            mfYaw = mfWantedYaw;
            mfPitch = mfWantedPitch;
            mfRoll = mfWantedRoll;
        } else {
            float t = mfBlendProgress;
            if (muiTransitionCurve != kInvalidResourceHandle && gpAPICurve != nullptr) t = gpAPICurve->GetYFromXPercent(muiTransitionCurve, t);
            // Computed from the start angle, not the current one, so wrapping mfYaw at the end of
            // each frame does not disturb the path.
            if (mfYaw != mfWantedYaw) mfYaw = mfStartYaw * (1.0f - t) + mfWantedYaw * t;
            if (mfPitch != mfWantedPitch) mfPitch = mfStartPitch * (1.0f - t) + mfWantedPitch * t;
            if (mfRoll != mfWantedRoll) mfRoll = mfStartRoll * (1.0f - t) + mfWantedRoll * t;
        }
    }
    ClampAngleX(mfYaw);
}

// Re-aims at the tracked object each frame by issuing a new wanted direction, so a moving target
// is followed. FLT_MAX as time left means idle, while exactly 0 means no time limit.
void Camera3rd::UpdateTracking(float dt) {
    if (mTracking.fTimeLeft == FLT_MAX || mTracking.hObject == kInvalidGameObjHandle || IsZero(mReference)) return;
    if (mTracking.fTimeLeft != 0.0f) {
        // With an exact match the subtraction would leave 0, which means endless tracking, so
        // equality has to end it here. The object is still aimed at once more in this frame.
        if (dt >= mTracking.fTimeLeft) {
            mTracking.fTimeLeft = FLT_MAX;
        } else {
            mTracking.fTimeLeft -= dt;
        }
    }
    if (mTracking.ucStopOnInput != 0 && mfYawRate != 0.0f && mfPitchRate != 0.0f) mTracking.fTimeLeft = FLT_MAX;
    if (gpAPIGameObj == nullptr) return;
    BXVector3 target;
    gpAPIGameObj->GetPos(mTracking.hObject, nullptr, nullptr, nullptr, nullptr, &target);
    BXVector3 d = target - mvAnchorPos;
    if (d.SquaredLength() <= 1e-12f) return;
    d *= 1.0f / d.Length();
    SetDirectionFromRefAndParamOffsets(d, mTracking.fPitchFromVertical, mTracking.fYawOffset, mTracking.fSpeed);
}

// Negative values mean "leave this axis alone": a negative yaw offset keeps the yaw and a negative
// angle from vertical keeps the pitch. An angle of half pi uses the reference direction's own
// elevation. A speed of zero or less jumps instead of blending.
void Camera3rd::SetDirectionFromRefAndParamOffsets(const BXVector3& refIn, float pitchFromVertical, float yawOffset, float speed) {
    if (refIn.SquaredLength() <= 1e-12f || IsZero(mReference)) return;
    BXVector3 ref = refIn;
    uint32_t flags = speed > 0.0f ? kWantBlend : 0u;
    if (yawOffset > 0.0f) ref.Rotate(kWorldUp, yawOffset);
    if (yawOffset < 0.0f) flags |= kWantKeepYaw;
    if (pitchFromVertical < 0.0f) {
        flags |= kWantKeepPitch;
    } else if (pitchFromVertical != k3rdHalfPi) {
        BXVector3 axis = kWorldUp.Cross(ref);
        // A direction parallel to world up has no sideways axis to pitch around, so its elevation
        // is left as it is.
        if (axis.SquaredLength() > 1e-12f) {
            axis *= 1.0f / axis.Length();
            ref.Rotate(axis, pitchFromVertical - k3rdHalfPi);
        }
    }
    SetWantedAt(ref, flags, speed, 1.0f);
}

// Lets the distance settle, but not until kPushRest has passed since the last push, so the camera
// does not move out and get pushed straight back. After that one rule applies per frame: recover
// to the minimum recovery distance, follow a requested speed, or close in when well beyond the
// wanted distance.
void Camera3rd::UpdateCameraDistance(float dt) {
    if (mfTimeSincePush < kPushRest) {
        mfTimeSincePush += dt;
        return;
    }
    if (mDistance.mfCurrent < mfRecoveryDistance) {
        mDistance.mfCurrent = std::fmin(mfRecoveryDistance, mDistance.mfCurrent + mfRecoverySpeed * dt);
    } else if (mDistance.mfSpeed > 0.0f) {
        mDistance.Update(dt);
    } else if (mDistance.mfCurrent > mDistance.mfWanted * 1.2f) {
        mDistance.mfCurrent = std::fmax(mDistance.mfWanted, mDistance.mfCurrent - 2.5f * dt);
    }
}

// The inverse of the placement in Update3rdPosOri. Projecting on the view direction drops the side
// offset, which is perpendicular to it. The offset passed must be the one the position was built
// with, and a position ahead of the point of interest gives a negative result.
float Camera3rd::CalculateCameraDistance(const BXVector3& pos, const BXMatrix3& ori, const BXVector3& offset) const {
    BXVector3 anchor;
    mAnchorHelper.GetPos(anchor);
    return (anchor - pos + offset) * ori.row[2];
}

void Camera3rd::AdjustLoosenessRatio(float ratio) { mAnchorHelper.AdjustMaxDistanceFactor(ratio); }

// Pitch is applied around the unturned side axis and yaw afterwards around up. Swapping them would
// pitch around an axis that no longer matches the turned view. Roll comes last, so it leaves the
// view direction unchanged.
void Camera3rd::ViewAxes(float yaw, float pitch, float roll, BXMatrix3& ori) const {
    const BXVector3& up = mReference.row[1];
    BXVector3 at = mReference.row[2];
    at.Rotate(mReference.row[0], pitch);
    at.Rotate(up, yaw);
    BXVector3 side = mReference.row[0];
    side.Rotate(up, yaw);
    ori = BXMatrix3(side, at.Cross(side), at);
    if (roll != 0.0f) ori.Rotate(at, roll);
}

// Besides its outputs, this writes the current distance, the point-of-interest offset and the
// anchor's looseness. A caller that only wants to try out a pose has to save and restore the
// distance and offset.
void Camera3rd::Update3rdPosOri(float yaw, float pitch, float roll, BXVector3& pos, BXMatrix3& ori) {
    ViewAxes(yaw, pitch, roll, ori);
    float d = mDistance.mfCurrent;
    const float wanted = mDistance.mfWanted;
    if (mucCollidedPosValid != 0) {
        const float c = CalculateCameraDistance(mvCollidedPos, mCameraOri, mvPrevPoiOffset);
        // The distance measured from the last collided position may move the current one toward
        // the wanted distance, never away or past it. With wanted 4 and current 2, a measured 2.5
        // gives 2.5, 1.5 gives 2 and 6 gives 4.
        if (wanted <= d) {
            d = std::fmax(wanted, std::fmin(d, c));
        } else {
            d = std::fmin(wanted, std::fmax(d, c));
        }
    }
    d = std::fmax(0.01f, d);
    mDistance.mfCurrent = d;
    const float ratio = wanted > 0.0f ? std::fmin(1.0f, d / wanted) : 1.0f;
    AdjustLoosenessRatio(ratio);
    // Scales the untouched target, not the previous result, or the offset would shrink further
    // every frame. At half the wanted distance with a factor of 0.6, the height falls to 1 - 0.5 *
    // 0.6 = 0.7 of its full value. The side offset below follows the same formula.
    mvPoiOffset = mvPoiOffsetTarget * (1.0f - (1.0f - ratio) * mfHeightCollisionFactor);
    BXVector3 anchor;
    mAnchorHelper.GetPos(anchor);
    pos = anchor + mvPoiOffset + ori.row[0] * (mfSideOffset * (1.0f - (1.0f - ratio) * mfSideCollisionFactor)) - ori.row[2] * d;
}

// Works in two stages. The first resolves the camera against the world as seen from the target
// bone or point of interest and reads the resulting distance back. The second, only while the
// player steers, tests the arc ahead and draws the camera in before it reaches an obstacle.
void Camera3rd::HandlePhysicCollision(float dt) {
    BXVector3 p;
    bool haveBone = false;
    if (mucUseTargetBone != 0) {
        const uint32_t bone = AskAnchor(kMsg_GetTargetBone, 255);
        if (bone != 255 && gpAPI3dObj != nullptr) {
            gpAPI3dObj->BoneGetWorldPos(mhAnchor, nullptr, bone, nullptr, nullptr, nullptr, &p);
            haveBone = true;
        }
    }
    if (!haveBone) GetPointOfInterestPos(p);
    const float before = mfTimeSincePush;
    if (HandlePhysicCollisionNEW(dt, mfCollisionValue, p, mvCameraPos, mfUnknown)) mfTimeSincePush = 0.0f;
    mvCollidedPos = mvCameraPos;
    mucCollidedPosValid = 1;
    mDistance.mfCurrent = std::fmax(0.01f, CalculateCameraDistance(mvCollidedPos, mCameraOri, mvPoiOffset));
    // Logs the first push after a rest, not every frame of a continued contact.
    if (mfTimeSincePush == 0.0f && before >= kPushRest) {
        VK_LOG("camera", "F%u %s pushed %.2f", camlog::Frame(), camlog::Name(mhSelf).szText, double(mDistance.mfCurrent));
    }
    // Look ahead where the player steers.
    if (mfSteerYawRate == 0.0f && mfSteerPitchRate == 0.0f) return;
    // Splits a quarter-turn probe by steering share. Rates of 3 in yaw and 1 in pitch give k =
    // 0.75, so the probe lies 67.5 degrees round and 22.5 degrees up or down before the limits.
    const float k = std::fabs(mfSteerYawRate) / (std::fabs(mfSteerYawRate) + std::fabs(mfSteerPitchRate));
    float probeYaw = mfYaw + k * k3rdHalfPi * SignOf(mfSteerYawRate);
    float probePitch = mfPitch + (1.0f - k) * k3rdHalfPi * SignOf(mfSteerPitchRate);
    ClampAngleX(probeYaw);
    ClampAngleY(probePitch);
    // Time until the view reaches the probe at the present rate; the signs cancel, so it comes out
    // positive. When steering in pitch alone at its limit, the clamped probe equals the current
    // pitch, the time is zero and the check below ends the look-ahead.
    const float T = mfSteerYawRate != 0.0f ? (k * k3rdHalfPi * SignOf(mfSteerYawRate)) / mfSteerYawRate
                                           : (probePitch - mfPitch) / mfSteerPitchRate;
    if (!(T >= 1e-6f)) return;
    const float savedDistance = mDistance.mfCurrent;
    const BXVector3 savedOffset = mvPoiOffset;
    BXVector3 probe;
    BXMatrix3 probeOri;
    const uint8_t savedValid = mucCollidedPosValid;
    // The trial pose must use the current distance as it is, not one measured from the collided
    // position, which belongs to the real view. The distance and offset it overwrites are put back
    // afterwards.
    mucCollidedPosValid = 0;
    Update3rdPosOri(probeYaw, probePitch, mfRoll, probe, probeOri);
    mucCollidedPosValid = savedValid;
    mDistance.mfCurrent = savedDistance;
    mvPoiOffset = savedOffset;
    const BXVector3 a = mvCameraPos - p, b = probe - p;
    const float A = MathUtil::Get3DVectorAngle(a, b);
    if (A < 0.01f || gpAPIPhysic == nullptr) return;
    TestArcCircleCollisionInputData in;
    in.vCentre = p;
    in.vStart = mvCameraPos;
    in.fRadius = a.Length();
    in.uiEnvMask = 4;
    in.uiObjMask = 4;
    const uint32_t s = muiLookAheadSegment;
    if (s + 1 == kLookAheadSegments) {
        in.vEnd = probe;
    } else {
        BXVector3 n = a.Cross(b);
        BXVector3 e = a;
        if (n.SquaredLength() > 1e-12f) {
            n *= 1.0f / n.Length();
            e.Rotate(n, A * float(s + 1) / float(kLookAheadSegments));
            // The rotation's sense is the engine's: keep the one that moves toward the probe.
            BXVector3 other = a;
            other.Rotate(n, -A * float(s + 1) / float(kLookAheadSegments));
            if ((other - b).SquaredLength() < (e - b).SquaredLength()) e = other;
        }
        in.vEnd = p + e;
    }
    // Advanced before the test, so a value of 0 further down means the arc just tested was the
    // full one.
    muiLookAheadSegment = (s + 1) % kLookAheadSegments;
    float fraction = 1.0f;
    BUVector3 hitPoint(0.0f, 0.0f, 0.0f);
    const bool hit = gpAPIPhysic->TestArcCircleCollision(in, fraction, hitPoint);
    const BXVector3 hp(hitPoint.x, hitPoint.y, hitPoint.z);
    const float hitDistance = (hp - p).Length();
    if (!hit || mDistance.mfCurrent <= hitDistance) {
        // A clear full arc means nothing lies ahead, so the remembered pull strength is dropped.
        // The shorter arcs prove too little to do that.
        if (muiLookAheadSegment == 0) mfLookAheadPullRatio = 0.0f;
        return;
    }
    mfTimeSincePush = 0.0f;
    const float excess = mDistance.mfCurrent - hitDistance;
    const float angle = MathUtil::Get3DVectorAngle(a, hp - p);
    float pull = excess;
    if (angle > 1e-6f) {
        // Holds the largest excess distance per radian found so far, so a weaker result from
        // another arc does not relax the pull.
        mfLookAheadPullRatio = std::fmax(mfLookAheadPullRatio, excess / angle);
        // Spreads the pull over the approach. An excess of 1 at 0.5 radians gives 2 per radian;
        // with A = 1.5, dt = 0.02 and T = 0.4, this frame takes 2 * 1.5 * 0.1 = 0.3. It never
        // exceeds the excess itself.
        pull = std::fmin(excess, mfLookAheadPullRatio * A * std::fmin(1.0f, 2.0f * dt / T));
    }
    mDistance.mfCurrent = std::fmax(0.01f, mDistance.mfCurrent - pull);
    // Without this, Update3rdPosOri would measure the distance from the position before the pull
    // and could undo it.
    mucCollidedPosValid = 0;
    Update3rdPosOri(mfYaw, mfPitch, mfRoll, mvCameraPos, mCameraOri);
}

void Camera3rd::AdjustForBanking(float dt) {
    if (!(mfBankRate > 0.0f)) return;
    const float k = mfYawInputSpeed != 0.0f ? std::fmin(1.0f, mfYawRate / mfYawInputSpeed) : 0.0f;
    float bank = mfBank;
    if (k * k > 0.0f) {
        // The square makes gentle turns lean little: half the full yaw speed gives a quarter of
        // the bank angle, signed by the turn direction. With no yaw rate, the branch below returns
        // to the tilt at twice the speed.
        bank = MathUtil::DoProportionalInterpolation(mfBankRate, mfBank, mfTilt + mfBankAngle * k * k * (mfYawRate > 0.0f ? 1.0f : -1.0f), dt);
    } else if (mfBank != mfTilt) {
        bank = MathUtil::DoProportionalInterpolation(mfBankRate * 2.0f, mfBank, mfTilt, dt);
    }
    if (bank == mfBank) return;
    mCameraOri.Rotate(mCameraOri.row[2], mfTilt - bank);
    mfBank = bank;
}

// Optionally inherits framing from the camera being left. The distance option treats the source
// position as the last collided one, so the distance starts there; a source ahead of the anchor
// gives no usable distance and falls back to the wanted one.
void Camera3rd::EnterTransition(CamTransition* t) {
    if (t != nullptr) {
        if ((mucOptions & kOptTransitionDistance) != 0) {
            mvCollidedPos = t->vSourcePos;
            mucCollidedPosValid = 1;
            const float d = CalculateCameraDistance(t->vSourcePos, mCameraOri, mvPoiOffset);
            mDistance.mfCurrent = d > 0.0f ? d : mDistance.mfWanted;
        }
        if ((mucOptions & kOptTransitionOffsets) != 0) {
            BXVector3 anchor;
            mAnchorHelper.GetPos(anchor);
            const BXVector3 v = anchor - t->vSourcePos;
            const float height = -(v * t->SourceOri.row[1]) - 1.0f;
            // Stored in the parameter field because EnterActive reloads mfSideOffset from it. The
            // value stays until UpdateInfo reads the block again.
            mfSideOffsetParam = -(v * t->SourceOri.row[0]);
            mvPoiOffset = BXVector3(0.0f, height, 0.0f);
        }
    }
    BaseCameraController::EnterTransition(t);
}

// Chooses the point the transition's collision test starts from: the target bone if the option is
// on and the anchor names one, else the anchor's position, else the caller's `from`.
void Camera3rd::HandleTransitionPhysicCollision(float dt, const BXVector3& from, BXVector3& pos, float& ratio) {
    BXVector3 p = from;
    if (mucUseTargetBone != 0) {
        const uint32_t bone = AskAnchor(kMsg_GetTargetBone, 255);
        if (bone != 255 && gpAPI3dObj != nullptr) {
            gpAPI3dObj->BoneGetWorldPos(mhAnchor, nullptr, bone, nullptr, nullptr, nullptr, &p);
        } else if (mhAnchor != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
            gpAPIGameObj->GetPos(mhAnchor, nullptr, nullptr, nullptr, nullptr, &p);
        }
    }
    mfUnknown = 1.0f;
    BaseCameraController::HandlePhysicCollision(dt, 1.0f, p, pos, ratio);
}

void Camera3rd::ExitActive() {
    StopTransitionSound();
    // A hand-over affects a single activation; left set, it would force the resting pitch on the
    // next one too.
    mucHandOverReceived = 0;
    BaseCameraControllerVK3380::ExitActive();
    // Back to the detached state: direction messages and the forward action leave the angles alone
    // until AttachToTarget builds a new reference.
    mReference = BXMatrix3(0, 0, 0, 0, 0, 0, 0, 0, 0);
}

void Camera3rd::OnUnregistered() {
    // Read before the base call so that withdrawing the field-of-view request does not depend on
    // mpActivity still being set afterwards.
    const GameObjHandle lens = mpActivity != nullptr ? mpActivity->hRenderCamera : kInvalidGameObjHandle;
    BaseCameraControllerVK3380::OnUnregistered();
    // A priority below None means EnterActive made a request. Resetting it afterwards makes a
    // second call harmless.
    if (muiFovPriority < Enums::kCameraPriority_None && gpAPILogic != nullptr) {
        CamPropertiesManager::ClearPropertyValue(lens, kCamProperty_FOV, muiFovPriority);
        muiFovPriority = Enums::kCameraPriority_None;
    }
}

int32_t Camera3rd::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    const uint8_t* action = static_cast<const uint8_t*>(data->pAction);
    uint32_t id = 0;
    std::memcpy(&id, action + 4, sizeof id);
    if (id != kAction_CameraForwardToCurrent) return BaseCameraControllerVK3380::HandleAction(data);
    const camparams::Reader block(data->pAction);
    const float speed = block.F32(12, 0.0f), time = block.F32(16, 0.0f);
    // Unusable numbers count as handled: the action is consumed without changing the view and is
    // not passed to the base class.
    if (!std::isfinite(speed) || !std::isfinite(time)) return 1;
    // Refreshed here because an action can arrive between updates, when the stored frame is from
    // the last one. Recentering does the same.
    GetAnchorPosOri(mvAnchorFramePos, mAnchorFrameOri);
    if (!IsZero(mReference)) SetWantedAt(mAnchorFrameOri.row[2], 0x5C, speed * (k3rdPi / 180.0f), time);
    return 1;
}

// The payload is raw bytes read at fixed offsets, with memcpy because the fields need not be
// aligned. Its length is not passed in, so a sender must supply every byte a case reads; tracking
// reads up to byte 28. Bad values are consumed with no effect.
int32_t Camera3rd::HandleMessage(uint32_t message, void* data) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    auto f32 = [bytes](uint32_t offset) {
        float v;
        std::memcpy(&v, bytes + offset, sizeof v);
        return v;
    };
    switch (message) {
        case kMsg_CameraTrackObject: {
            if (bytes == nullptr) return 1;
            Camera3rdTracking t;
            t.fPitchFromVertical = f32(8);
            t.fYawOffset = f32(12);
            t.fSpeed = f32(16);
            t.fTimeLeft = f32(20);
            std::memcpy(&t.hObject, bytes + 24, 4);
            t.ucStopOnInput = bytes[28];
            // The time is checked for NaN alone: an infinite time is accepted, and counting down
            // leaves it infinite, so tracking goes on until something else stops it.
            if (!std::isfinite(t.fPitchFromVertical) || !std::isfinite(t.fYawOffset) || !std::isfinite(t.fSpeed) || std::isnan(t.fTimeLeft)) return 1;
            mTracking = t;
            return 1;
        }
        case kMsg_CameraSetDirection: {
            if (bytes == nullptr || IsZero(mReference)) return 1;
            uint32_t mode = 0;
            std::memcpy(&mode, bytes + 20, 4);
            BXVector3 ref;
            if (mode == 0) {
                ref = BXVector3(0.0f, 0.0f, 1.0f);
            } else if (mode == 1) {
                ref = mAnchorFrameOri.row[2];
                // Flattened to a level heading. An anchor facing straight up or down leaves no
                // length, and the check below then ignores the message.
                ref.y = 0.0f;
            } else if (mode == 2) {
                ref = mCameraOri.row[2];
            }
            if (ref.SquaredLength() <= 1e-12f) return 1;
            ref *= 1.0f / ref.Length();
            if (!std::isfinite(f32(8)) || !std::isfinite(f32(12)) || !std::isfinite(f32(16))) return 1;
            SetDirectionFromRefAndParamOffsets(ref, f32(8), f32(12), f32(16));
            return 1;
        }
        case kMsg_CameraHandOver:
            // Remembered for the next AttachToTarget, which then takes the resting pitch instead
            // of the present view's. The base class still gets the message.
            mucHandOverReceived = 1;
            return BaseCameraControllerVK3380::HandleMessage(message, data);
        case kMsg_CameraLookAtPoint: {
            if (bytes == nullptr || IsZero(mReference)) return 1;
            BXVector3 d = BXVector3(f32(0), f32(4), f32(8)) - mvAnchorFramePos;
            // The negated comparison rejects a NaN as well as a point that coincides with the
            // anchor.
            if (!(d.SquaredLength() > 1e-12f) || !std::isfinite(d.SquaredLength())) return 1;
            d *= 1.0f / d.Length();
            SetWantedAt(d, kWantBlend, k3rdPi, 1.0f);
            return 1;
        }
        case kMsg_CameraRecenter: {
            // Without a payload, or with a non-finite speed, the camera turns at half a turn per
            // second. A speed of zero or less snaps at once.
            float speed = bytes != nullptr ? f32(0) : k3rdPi;
            if (!std::isfinite(speed)) speed = k3rdPi;
            GetAnchorPosOri(mvAnchorFramePos, mAnchorFrameOri);
            if (IsZero(mReference)) return 1;
            SetWantedAt(mAnchorFrameOri.row[2], speed > 0.0f ? 0x1Cu : 0x18u, speed, 1.0f);
            VK_LOG("camera", "F%u %s recenter %s", camlog::Frame(), camlog::Name(mhSelf).szText, speed > 0.0f ? "blend" : "snap");
            return 1;
        }
        case kMsg_CameraStopBlend: {
            if (bytes == nullptr) return 1;
            if (bytes[0] != 0) mfWantedYaw = mfYaw;
            if (bytes[1] != 0) mfWantedPitch = mfPitch;
            if (bytes[2] != 0) mfWantedRoll = mfRoll;
            // Freezing some axes ends the blend only if no other axis still has a way to go. The
            // input lock is masked with the result, so it cannot outlive the blend.
            mucBlending = (mfWantedYaw != mfYaw || mfWantedPitch != mfPitch || mfWantedRoll != mfRoll) ? 1 : 0;
            mucBlendLocksInput = uint8_t(mucBlendLocksInput & mucBlending);
            return 1;
        }
        case kMsg_CameraUseTargetBone:
            if (bytes != nullptr) mucUseTargetBone = bytes[0];
            return 1;
        case kMsg_CameraKinematicAnchor:
            if (bytes != nullptr) mucKinematicAnchor = bytes[0];
            return 1;
        case kMsg_CameraSetDistance: {
            if (bytes == nullptr) return 1;
            const float distance = f32(8), speed = f32(12), hold = f32(16);
            if (!std::isfinite(distance) || !std::isfinite(speed) || std::isnan(hold)) return 1;
            mDistance.mfSpeed = speed;
            mDistance.mfHoldTime = hold;
            mDistance = distance;
            return 1;
        }
        default:
            return BaseCameraControllerVK3380::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(Camera3rd)
