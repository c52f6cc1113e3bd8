// The fight camera.
#include "GameAssets/GameLogic/Common/Camera/Camera3rdCombat.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Zooms and turns a third-person camera to suit an opponent. Each UpdateActive refreshes the
// detected object and its horizontal distance, which ZoomFor maps to a camera distance and
// AdjustZoomDistance hands to mDistance, while mRestingDistance supplies the near end of that
// mapping. Stick input refills two timers that suspend zooming and turning separately. Detection
// has to run before both steps, since they use its results only while mucDetected is set. The pose
// is then built, passed through collision and given to the engine.
constexpr uint32_t kObj3dType = 258;
constexpr float kCombatHalfPi = 1.5707963f;

// An object's bounding sphere; its origin with no radius when it has no model.
void SphereOf(GameObjHandle h, BXVector3& centre, float& radius) {
    // Both outputs are cleared first, so an invalid handle yields the zero vector and no radius
    // rather than the caller's old values.
    centre = BXVector3();
    radius = 0.0f;
    if (h == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    if (gpAPI3dObj != nullptr && gpAPIGameObj->GetType(h, nullptr) == kObj3dType) {
        gpAPI3dObj->GetBSphere(h, nullptr, &centre, &radius);
        return;
    }
    gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &centre);
}

}  // namespace

Camera3rdCombat::Camera3rdCombat(void* paramData)
    : Camera3rd(paramData),
      muiDetectionMode(0),
      mfZoomSpeed(0.0f),
      mfCombatDistance(0.0f),
      mfTurnHoldTime(0.0f),
      mfZoomHoldTime(0.0f),
      mfRangeMin(0.0f),
      mfRangeMax(0.0f),
      mucZoomOnDetection(0),
      mucTurnTowardDetection(0),
      mucSkipViewTest(0),
      mfAnchorSphereRadius(0.0f),
      mfDetectedRadius(0.0f),
      mfDetectedDistance(0.0f),
      mfTurnHoldTimer(0.0f),
      mfZoomHoldTimer(0.0f),
      mucDetected(0) {}

Camera3rdCombat::~Camera3rdCombat() = default;

void Camera3rdCombat::UpdateInfo() {
    Camera3rd::UpdateInfo();
    const camparams::Reader params(GetParamData());
    // A NaN or infinite parameter is replaced by the fallback, as it would otherwise spread
    // through the distance and timer arithmetic.
    auto real = [&params](uint32_t offset, float fallback) {
        const float v = params.F32(offset, fallback);
        return std::isfinite(v) ? v : fallback;
    };
    muiDetectionMode = params.U32(216, 0);
    mfZoomSpeed = real(204, 0.0f);
    mfCombatDistance = real(208, 0.0f);
    mfTurnHoldTime = real(228, 0.0f);
    mfZoomHoldTime = real(232, 0.0f);
    // The two range ends may be stored in either order: 12 and 5 give a minimum of 5 and a maximum
    // of 12, which ZoomFor relies on.
    const float a = real(248, 0.0f), b = real(252, 0.0f);
    mfRangeMin = std::fmin(a, b);
    mfRangeMax = std::fmax(a, b);
    mucZoomOnDetection = params.U32(220, 0) != 0 ? 1 : 0;
    mucTurnTowardDetection = params.U32(224, 0) != 0 ? 1 : 0;
    mucSkipViewTest = params.U32(244, 0) != 0 ? 1 : 0;
    // The copy has to precede the speed change below, so that the resting distance keeps the speed
    // set by the base and only mDistance moves at the zoom speed.
    mRestingDistance = mDistance;
    mDistance.mfSpeed = mfZoomSpeed;
}

void Camera3rdCombat::EnterActive() {
    Camera3rd::EnterActive();
    mfTurnHoldTimer = mfZoomHoldTimer = 0.0f;
    mucDetected = 0;
    if (mucZoomOnDetection != 0) {
        RefreshDetectedObj(0.0f);
        // Snapping makes the camera start at its zoomed distance instead of gliding there after
        // entry.
        if (mucDetected != 0) AdjustZoomDistance(true);
    }
    mfUnknown = 1.0f;
}

void Camera3rdCombat::RefreshDetectedObj(float) {
    // Cleared up front so that every early return means "nothing detected"; the position and
    // distance fields then keep old values and must not be read.
    mucDetected = 0;
    if (muiDetectionMode != 0) return;  // the combat manager's slots: no combat manager in this game yet
    // The invalid handle is also the preset answer, so an anchor that does not reply counts as
    // having no target.
    const GameObjHandle target = AskAnchor(kMsg_GetCombatTarget, kInvalidGameObjHandle);
    if (target == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(target, nullptr)) return;
    mucDetected = 1;
    SphereOf(target, mvDetectedPos, mfDetectedRadius);
    // Height is left out: an opponent offset by 3 in x and 4 in z is at distance 5 however far
    // above or below it stands.
    const float dx = mvDetectedPos.x - mvAnchorSphereCentre.x, dz = mvDetectedPos.z - mvAnchorSphereCentre.z;
    mfDetectedDistance = std::sqrt(dx * dx + dz * dz);
}

float Camera3rdCombat::ZoomFor(float detected) const {
    const float rest = mRestingDistance.mfCurrent;
    // At or beyond the maximum first: a range of no width picks the combat distance.
    if (detected >= mfRangeMax) return mfCombatDistance;
    if (detected <= mfRangeMin) return rest;
    // With rest 4, combat distance 8 and a range of 5 to 15, a detected distance of 10 gives 4 + 4
    // * 5 / 10 = 6. The two tests above guarantee a divisor greater than zero.
    return rest + (mfCombatDistance - rest) * (detected - mfRangeMin) / (mfRangeMax - mfRangeMin);
}

void Camera3rdCombat::AdjustZoomDistance(bool snap) {
    // Any hold time other than FLT_MAX marks a distance set by request, which the automatic zoom
    // must not override.
    if (mDistance.mfHoldTime != FLT_MAX) return;
    float z = ZoomFor(mfDetectedDistance);
    // The manager may raise this minimum. The preset of -1 leaves any positive zoom unchanged when
    // there is no answer, and a non-finite answer is ignored.
    float floor = -1.0f;
    if (mpActivity != nullptr && gpAPILogic != nullptr && mpActivity->hManager != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(mpActivity->hManager, nullptr, kMsg_CameraGetMinDistance, &floor);
    }
    if (std::isfinite(floor)) z = std::fmax(z, floor);
    // Small changes are dropped so the camera does not retarget with every step of the opponent:
    // from a wanted 6.0, a zoom of 6.4 is ignored and 6.6 is taken.
    if (std::fabs(mDistance.mfWanted - z) > kZoomThreshold) {
        const float before = mDistance.mfWanted;
        mDistance = z;
        if (mDistance.mfWanted != before) {
            VK_LOG("cameraview", "F%u %s zoom %.2f", camlog::Frame(), camlog::Name(mhSelf).szText, double(z));
        }
    }
    if (snap) mDistance.mfCurrent = mDistance.mfWanted;
}

void Camera3rdCombat::AdjustLoosenessRatio(float ratio) {
    // Limits the ratio by how far the camera has zoomed out: at distance 4 of a combat distance of
    // 8, a ratio of 0.8 becomes 0.5. Without a positive combat distance the given ratio passes
    // through, which also avoids dividing by zero.
    const float combat = mfCombatDistance > 0.0f ? mDistance.mfCurrent / mfCombatDistance : ratio;
    Camera3rd::AdjustLoosenessRatio(std::fmin(ratio, combat));
}

void Camera3rdCombat::UpdateActive(float dt) {
    // Calls the base controller directly and runs the third-person steps itself, so a step added
    // to Camera3rd::UpdateActive does not reach this camera.
    BaseCameraControllerVK3380::UpdateActive(dt);
    UpdateCameraDistance(dt);
    mRestingDistance.Update(dt);
    GetAnchorPosOri(mvAnchorFramePos, mAnchorFrameOri);
    UpdatePOIOffset();
    SphereOf(mhAnchor, mvAnchorSphereCentre, mfAnchorSphereRadius);
    if (UpdateInput(dt)) {
        mfTurnHoldTimer = mfTurnHoldTime;
        mfZoomHoldTimer = mfZoomHoldTime;
    } else {
        UpdateAutomaticRotationX(dt);
        UpdateAutomaticRotationY(dt);
    }
    RefreshDetectedObj(dt);
    if (mucZoomOnDetection != 0 && mucDetected != 0 && mfZoomHoldTimer <= 0.0f) AdjustZoomDistance(false);
    if (mucTurnTowardDetection != 0 && mucDetected != 0 && mfTurnHoldTimer <= 0.0f && !IsZero(mReference)) {
        bool inView = false;
        // With the test skipped or no view pose available, inView stays false and the camera turns
        // to the opponent on each frame that gets here.
        if (mucSkipViewTest == 0 && mpActivity != nullptr && mpActivity->pViewOri != nullptr && mpActivity->pViewPos != nullptr) {
            inView = MathUtil::IsInFrustum(*mpActivity->pViewOri, *mpActivity->pViewPos, PlayerData::GetCameraLenseID(PlayerData::kControlledHero),
                                           mvDetectedPos);
        }
        if (!inView) {
            const BXVector3 d = mvDetectedPos - mvAnchorSphereCentre;
            if ((mucOptions & kOptAttachRestingPitch) == 0 && mucHandOverReceived == 0) {
                // Pitch is the elevation of the opponent after lowering it by twice the camera
                // height. With an upright reference, a level opponent 10 away and height 1, the
                // vector drops 2 over 10, giving about -0.2 radians. An attached resting pitch or
                // a received hand-over keeps its own pitch.
                mfPitch = kCombatHalfPi - MathUtil::Get3DVectorAngle(d - mReference.row[1] * (2.0f * mfHeight), mReference.row[1]);
            }
            mfYaw = GetXAngleToVectorFromRef(d) + mfAttachYawOffset;
        }
    }
    UpdateTransition(dt);
    UpdateTracking(dt);
    Update3rdPosOri(mfYaw, mfPitch, mfRoll, mvCameraPos, mCameraOri);
    HandlePhysicCollision(dt);
    // Placed after collision so the engine receives the pose as that step left it.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &mCameraOri.row[1], &mCameraOri.row[2], &mvCameraPos);
    // The timers run down after their tests. A hold of 1 second at 0.25 second steps is refilled
    // on the input frame, blocks the next three frames and lets the fourth act.
    if (mfTurnHoldTimer > 0.0f) mfTurnHoldTimer -= dt;
    if (mfZoomHoldTimer > 0.0f) mfZoomHoldTimer -= dt;
}

int32_t Camera3rdCombat::HandleMessage(uint32_t message, void* data) {
    if (message != kMsg_CameraSetDistance) return Camera3rd::HandleMessage(message, data);
    if (data == nullptr) return 1;
    // The payload is three floats after the routing header: distance, speed and hold time. They
    // are checked together before anything is stored, so a bad value drops the whole request, yet
    // the message still counts as handled.
    float f[3];
    std::memcpy(f, static_cast<const uint8_t*>(data) + kRoutingHeaderBytes, sizeof f);
    if (!std::isfinite(f[0]) || !std::isfinite(f[1]) || std::isnan(f[2])) return 1;
    mDistance = f[0];
    mDistance.mfSpeed = f[1];
    mDistance.mfHoldTime = f[2];
    return 1;
}

GL_LOGIC_FACTORY(Camera3rdCombat)
