// The wall-crawl camera.
#include "GameAssets/GameLogic/Common/Camera/Camera3rdCrawl.h"

#include <cmath>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

// Keeps a third-person camera oriented to the surface its anchor crawls on. The anchor's up axis
// is eased into mvSmoothedUp, which then steers the point of interest, the distance behind it and
// the choice of yaw target. EnterActive seeds that vector, and each Update3rdPosOri advances it
// before using it. The two automatic rotations aim yaw and pitch from the anchor's forward axis,
// with rates that grow with the remaining angle.
constexpr float kCrawlPi = 3.14159265f;
constexpr float kCrawlHalfPi = 1.5707963f;
constexpr float kCrawlThirdPi = 1.0471976f;
constexpr float kCrawlSixthPi = 0.5235988f;

}  // namespace

Camera3rdCrawl::Camera3rdCrawl(void* paramData)
    : Camera3rd(paramData), mvSmoothedUp(0.0f, 1.0f, 0.0f), mfNearLimit(kNearLimit), mfLookIntoWallFactor(kLookIntoWallFactor) {}

Camera3rdCrawl::~Camera3rdCrawl() = default;

int32_t Camera3rdCrawl::HandleMessage(uint32_t message, void* data) { return Camera3rd::HandleMessage(message, data); }

void Camera3rdCrawl::UpdateInfo() {
    Camera3rd::UpdateInfo();
    // Cleared after the base call, so that whatever options the base loads cannot bring world up
    // back.
    mucOptions = uint8_t(mucOptions & ~kOptWorldUp);
    mucKinematicAnchor = 1;
}

// Rows are 0 side, 1 up and 2 forward, and row must be one of these. Without an anchor the
// matching world axis is returned.
BXVector3 Camera3rdCrawl::AnchorAxis(int row) const {
    BXVector3 axes[3] = {BXVector3(1, 0, 0), BXVector3(0, 1, 0), BXVector3(0, 0, 1)};
    if (mhAnchor != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(mhAnchor, nullptr, &axes[0], &axes[1], &axes[2], nullptr);
    return axes[row];
}

void Camera3rdCrawl::EnterActive() {
    // Seeded before the base call so that overrides reached from it see the current surface, not
    // the up axis left from an earlier activation.
    mvSmoothedUp = NormalOrForward(AnchorAxis(1));
    Camera3rd::EnterActive();
}

void Camera3rdCrawl::UpdateActive(float dt) { Camera3rd::UpdateActive(dt); }

void Camera3rdCrawl::GetAnchorPosOri(BXVector3& pos, BXMatrix3& ori) const {
    ori = BXMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1);
    if (mhAnchor != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(mhAnchor, nullptr, &ori.row[0], &ori.row[1], &ori.row[2], nullptr);
    }
    mAnchorHelper.GetPos(pos);
}

BXVector3 Camera3rdCrawl::NormalOrForward(BXVector3 v) {
    const float l = v.Length();
    // The negated comparison also catches a NaN length, which would pass a plain "less than" test.
    if (!(l > 1e-6f) || !std::isfinite(l)) return BXVector3(0.0f, 0.0f, 1.0f);
    return v * (1.0f / l);
}

float Camera3rdCrawl::SafeAcos(float c) {
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos returns
    // NaN.
    if (c > 0.999999f) return 0.0f;
    if (c < -0.999999f) return kCrawlPi;
    return std::acos(c);
}

void Camera3rdCrawl::SmoothHeroUpReferenceVector() {
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    // Closes a share of the gap per call, about 1/15 at 60 frames a second. The step comes from
    // the engine, not from a caller, so calling this twice in a frame smooths twice.
    mvSmoothedUp += (AnchorAxis(1) - mvSmoothedUp) * (4.0f * dt);
    // Blending two unit vectors shortens the result, and the distance and offset formulas need
    // unit length.
    mvSmoothedUp = NormalOrForward(mvSmoothedUp);
}

void Camera3rdCrawl::UpdatePOIOffset() {
    mvPrevPoiOffset = mvPoiOffset;
    mvPoiOffset = mvSmoothedUp * mfHeight + AnchorAxis(2) * 0.25f;
    mvPoiOffsetTarget = mvPoiOffset;
    if (gpAPIPhysic == nullptr) return;
    // Start height of the cast along the smoothed up. A camera bone replaces it with its own
    // height above the anchor; index 255 means no bone.
    float h = 0.25f;
    if (muiCameraBone != 255 && gpAPI3dObj != nullptr && mhAnchor != kInvalidGameObjHandle) {
        BXVector3 bone;
        gpAPI3dObj->BoneGetWorldPos(mhAnchor, nullptr, muiCameraBone, nullptr, nullptr, nullptr, &bone);
        h = (bone - mvAnchorPos) * mvSmoothedUp;
    }
    const BXVector3 from = mvAnchorPos + mvSmoothedUp * h;
    const BXVector3 delta = mvAnchorPos + mvPoiOffset - from;
    // A start practically at the wanted point leaves no direction to cast along.
    if (delta.SquaredLength() <= 1e-6f) return;
    float fraction = 1.0f;
    if (!CastToward(from, delta, GetCollisionRadius(), PlayerData::GetObjControlled(), fraction)) return;
    // Pulls the point back to the hit: with a delta of length 2 and a fraction of 0.25, it ends
    // 0.5 from the start of the cast.
    mvPoiOffset -= delta * (1.0f - fraction);
    mvPoiOffsetTarget = mvPoiOffset;
}

float Camera3rdCrawl::ViewAxisDistance(float distance, float atDotUp, float nearLimit, float factor) {
    // The distance shrinks as the view axis turns toward the up axis, where backing away would
    // sink the camera toward the surface. With distance 4, limit 0.5 and factor 1.5, a dot of 0.5
    // gives 4 - 6.5 * 0.5 = 0.75; a dot of 1 gives -2.5, held at -0.5, just ahead of the point of
    // interest. Negative dots stay at 4.
    const float e = distance - (nearLimit + distance * factor) * atDotUp;
    return MathUtil::Clamp(e, -nearLimit, distance);
}

void Camera3rdCrawl::Update3rdPosOri(float yaw, float pitch, float roll, BXVector3& pos, BXMatrix3& ori) {
    // Comes first so the distance below uses this call's up axis.
    SmoothHeroUpReferenceVector();
    ViewAxes(yaw, pitch, roll, ori);
    const float e = ViewAxisDistance(mDistance.mfCurrent, ori.row[2] * mvSmoothedUp, mfNearLimit, mfLookIntoWallFactor);
    BXVector3 poi;
    GetPointOfInterestPos(poi);
    pos = poi - ori.row[2] * e;
}

void Camera3rdCrawl::UpdateAutomaticRotationX(float dt) {
    if (mfYawFollowRate == 0.0f || mfInputHoldTimer > 0.0f || IsZero(mReference)) return;
    if ((mucOptions & kOptNoYawFollowStill) != 0) {
        const BXVector3 v = AnchorVelocity();
        // The value is a squared speed, so the threshold is about 0.32. Only x and z count here,
        // while the pitch version uses the full velocity.
        if (v.x * v.x + v.z * v.z < 0.1f) return;
    }
    const BXVector3 anchorAt = AnchorAxis(2), anchorUp = AnchorAxis(1), anchorSide = AnchorAxis(0);
    BXVector3 v = anchorAt;
    // Below 0.5 the smoothed up leans more than 60 degrees from vertical. The forward axis is then
    // rotated by that lean about the horizontal axis between the two ups, and reversed if the
    // anchor faces level or down. Exactly upside down, the cross product vanishes and
    // NormalOrForward supplies the axis.
    if (mvSmoothedUp.y < 0.5f) {
        const BXVector3 axis = NormalOrForward(BXVector3(0.0f, 1.0f, 0.0f).Cross(mvSmoothedUp));
        v.Rotate(axis, SafeAcos(mvSmoothedUp.y));
        if (anchorAt.y <= 0.0f) v = -v;
    }
    float target;
    if (std::fabs(MathUtil::Get2DVectorAngle(mCameraOri.row[2], anchorUp, anchorSide)) <= kCrawlThirdPi) {
        target = MathUtil::Get2DVectorAngle(v, mReference.row[2], mReference.row[1]);
    } else {
        BXVector3 tilted = anchorAt;
        tilted.Rotate(anchorSide, -kCrawlSixthPi);
        target = GetXAngleToVectorFromRef(tilted);
    }
    // The rate is five times the remaining angle, capped at a full turn per second but never under
    // the configured rate: 0.5 radians left asks for 2.5 radians per second.
    FollowYawToward(target, std::fmax(mfYawFollowRate, std::fmin(2.0f * kCrawlPi, 5.0f * std::fabs(mfYaw - target))), dt);
}

void Camera3rdCrawl::UpdateAutomaticRotationY(float dt) {
    if (mfPitchReturnRate == 0.0f || mfInputHoldTimer > 0.0f) return;
    if ((mucOptions & kOptNoPitchReturnStill) != 0 && AnchorVelocity().SquaredLength() < 0.1f) return;
    const BXVector3 anchorAt = AnchorAxis(2);
    const float y = anchorAt.y;
    // Both branches give the signed elevation of the forward axis: y of 0.5 gives about 0.52
    // radians and -0.5 gives -0.52.
    const float elevation = y >= 0.0f ? kCrawlHalfPi - SafeAcos(y) : SafeAcos(-y) - kCrawlHalfPi;
    float target = elevation;
    // Steeper than 60 degrees, the pitch aims at the forward axis tilted by 30 degrees about the
    // side axis instead.
    if (std::fabs(elevation) > kCrawlThirdPi) {
        BXVector3 tilted = anchorAt;
        tilted.Rotate(AnchorAxis(0), -kCrawlSixthPi);
        target = GetYAngleToVectorFromRef(tilted);
    }
    const float rate = std::fmax(mfPitchReturnRate, std::fmin(3.0f * kCrawlPi, 6.0f * std::fabs(mfPitch - target)));
    mfPitch = MathUtil::DoProportionalInterpolation(rate, mfPitch, target, dt);
    // The target itself is not limited, so the pitch range has to be applied after the step.
    ClampAngleY(mfPitch);
}

GL_LOGIC_FACTORY(Camera3rdCrawl)
