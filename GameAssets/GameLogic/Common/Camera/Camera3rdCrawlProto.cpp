// The earlier wall-crawl camera.
#include "GameAssets/GameLogic/Common/Camera/Camera3rdCrawlProto.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

// Turns wall messages from the hero into camera limits. HandleMessage stores the wall's kind and
// normal, rebuilds the reference frame and lets UpdateCamClamps choose targets for height,
// distance, side offset, pitch and yaw. UpdateActive casts rays for a turn ahead, and
// OnWallPosChange may then override one limit target. The live values are eased toward their
// targets last, so a target changed by a turn already counts in the same frame. The bits in
// mucProtoFlags decide which of these steps run and whose pitch limits win.
constexpr float kProtoPi = 3.14159265f;
constexpr float kProtoDegToRad = 0.017453292f;

}  // namespace

Camera3rdCrawlProto::Camera3rdCrawlProto(void* paramData)
    : Camera3rd(paramData),
      mfYawMin(0.0f),
      mfYawMax(0.0f),
      mfHeightTarget(0.0f),
      mfSideOffsetTarget(0.0f),
      mfDistanceTarget(0.0f),
      mucInwardPos(kWallPosNone),
      mucOutwardPos(kWallPosNone),
      mvWallNormal(0.0f, 0.0f, 0.0f),
      mfPitchMinTarget(0.0f),
      mfPitchMaxTarget(0.0f),
      mfYawMinTarget(0.0f),
      mfYawMaxTarget(0.0f),
      mfYawLimitRate(0.0f),
      mfPitchLimitRate(0.0f),
      muiWallKind(0),
      mucProtoFlags(0) {
    muiDefaultTransitionType = Enums::kCameraTransition_Linear;
    muiTransitionTypeOut = Enums::kCameraTransition_Linear;
}

Camera3rdCrawlProto::~Camera3rdCrawlProto() = default;

void Camera3rdCrawlProto::UpdateInfo() {
    Camera3rd::UpdateInfo();
    const camparams::Reader params(GetParamData());
    // The block holds degrees with the opposite sign, so a stored 60 becomes -1.047 radians. A
    // value that is not finite gives way to the fallback.
    auto degrees = [&params](uint32_t offset, float fallback) {
        const float v = params.F32(offset, fallback);
        return std::isfinite(v) ? -v * kProtoDegToRad : -fallback * kProtoDegToRad;
    };
    mfYawMin = degrees(208, 0.0f);
    mfYawMax = degrees(212, 0.0f);
    // Targets start equal to the live limits, so nothing eases until a message or a turn moves a
    // target.
    mfPitchMinTarget = mfMinPitch;
    mfPitchMaxTarget = mfMaxPitch;
    mfYawMinTarget = mfYawMin;
    mfYawMaxTarget = mfYawMax;
    mucProtoFlags = uint8_t((mucProtoFlags | kFlagYawLimits) & ~kFlagWallTurn);
    mucInwardPos = mucOutwardPos = kWallPosNone;
}

// Seeds the targets from the base camera's values, so the easing in UpdateActive starts with no
// gap to close.
void Camera3rdCrawlProto::EnterActive() {
    Camera3rd::EnterActive();
    mfDistanceTarget = mDistance.mfCurrent;
    mfHeightTarget = mfHeight;
    mfSideOffsetTarget = mfSideOffset;
    mfYawLimitRate = 1.9198622f;  // 110 degrees a second
    mfPitchLimitRate = kProtoPi * 0.5f;
    // A realignment or idle state left from an earlier activation must not carry over.
    mucProtoFlags = uint8_t(mucProtoFlags & ~(kFlagRealign | kFlagTurnChecksOff));
}

// Rows are side, up and at. Without an anchor or the object interface the result is the identity,
// so callers need no check.
BXMatrix3 Camera3rdCrawlProto::AnchorAxes() const {
    BXMatrix3 m(1, 0, 0, 0, 1, 0, 0, 0, 1);
    if (mhAnchor != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(mhAnchor, nullptr, &m.row[0], &m.row[1], &m.row[2], nullptr);
    }
    return m;
}

// Classifies the anchor's at axis against the reference frame on wall kind 0, else against the
// camera's own axes. An up part beyond 0.5 (over 30 degrees out of the level) gives 0 or 1;
// otherwise the sign of the side part decides. For example up 0.3 and side -0.9 give 2. It never
// returns kWallPosNone; the callers choose that.
uint8_t Camera3rdCrawlProto::GetWallPos() const {
    const BXVector3 at = AnchorAxes().row[2];
    const BXVector3& up = muiWallKind == 0 ? mReference.row[1] : mCameraOri.row[1];
    const BXVector3& side = muiWallKind == 0 ? mReference.row[0] : mCameraOri.row[0];
    const float u = at * up, s = at * side;
    if (std::fabs(u) > 0.5f) return u > 0.0f ? 0 : 1;
    return s > 0.0f ? 3 : 2;
}

// Sets the targets for the current wall kind. It does nothing while kFlagWallTurn is set, or it
// would wipe out the limit that OnWallPosChange has moved for the turn.
void Camera3rdCrawlProto::UpdateCamClamps(BXVector3&) {
    if ((mucProtoFlags & kFlagWallTurn) != 0) return;
    // Pitch limits sent by kMsg_CrawlPitchLimits win over the presets.
    const bool presetPitch = (mucProtoFlags & kFlagPitchLimitsSet) == 0;
    const camparams::Reader params(GetParamData());
    // Yaw is free on kinds 1 and 2, so ClampAngleX wraps it instead of limiting it. Here the pitch
    // runs from -18 to 30 degrees.
    if (muiWallKind == 1) {
        mucProtoFlags = uint8_t(mucProtoFlags & ~kFlagYawLimits);
        mfHeightTarget = 2.0f;
        mfDistanceTarget = 6.0f;
        mDistance.mfWanted = 6.0f;
        mDistance.mfSpeed = 1.5f;
        mDistance.mfHoldTime = 0.0f;
        mfSideOffsetTarget = 0.0f;
        if (presetPitch) {
            mfPitchMaxTarget = 0.5235988f;
            mfPitchMinTarget = -0.31415927f;
        }
        return;
    }
    // Pitch from -60 to -20 degrees; the distance and side offset targets stay as they were.
    if (muiWallKind == 2) {
        mucProtoFlags = uint8_t(mucProtoFlags & ~kFlagYawLimits);
        mfHeightTarget = 1.0f;
        if (presetPitch) {
            mfPitchMaxTarget = -0.34906584f;
            mfPitchMinTarget = -1.0471976f;
        }
        return;
    }
    // The other kinds take their targets from the block, with the present target as the fallback.
    mfHeightTarget = params.F32(84, mfHeightTarget);
    mfDistanceTarget = params.F32(80, mfDistanceTarget);
    mDistance.mfWanted = mfDistanceTarget;
    mDistance.mfSpeed = 1.5f;
    mDistance.mfHoldTime = 0.0f;
    mfSideOffsetTarget = params.F32(88, mfSideOffsetTarget);
    if (presetPitch) {
        mfPitchMaxTarget = -params.F32(96, 0.0f) * kProtoDegToRad;
        mfPitchMinTarget = -params.F32(100, 0.0f) * kProtoDegToRad;
    }
    mfYawMinTarget = -params.F32(208, 0.0f) * kProtoDegToRad;
    mfYawMaxTarget = -params.F32(212, 0.0f) * kProtoDegToRad;
    mucProtoFlags = uint8_t(mucProtoFlags | kFlagYawLimits);
    const bool noWalls = mucInwardPos == kWallPosNone && mucOutwardPos == kWallPosNone;
    // Widens the live limit out to the present yaw, so that the clamp does not snap the view; the
    // easing then draws it back in. With a turn stored the widening stops at 1.5 times the target:
    // yaw -2.0 with target -1.0 gives -1.5.
    if (mfYaw < mfYawMin) mfYawMin = noWalls ? mfYaw : std::fmax(mfYaw, mfYawMinTarget * 1.5f);
    if (mfYaw > mfYawMax) mfYawMax = noWalls ? mfYaw : std::fmin(mfYaw, mfYawMaxTarget * 1.5f);
    mfYawLimitRate = kProtoPi;
}

// Ignores the anchor, so the hero's own body cannot count as a wall. The normal is written only on
// a hit and may be null.
bool Camera3rdCrawlProto::WallRay(const BXVector3& from, const BXVector3& delta, BXVector3* normal) const {
    if (gpAPIPhysic == nullptr) return false;
    PSRayIntersectionIn in;
    in.vOrigin = from;
    in.vDelta = delta;
    in.fRadius = 0.0f;
    in.uiObjMask = 4;
    in.uiEnvMask = 4;
    in.hIgnored = mhAnchor;
    in.hRequester = kGameObjHandle_Self;
    PSRayIntersectionOut out{};
    if (gpAPIPhysic->RayIntersect(in, out) == 0) return false;
    if (normal != nullptr) *normal = BXVector3(out.vNormal.x, out.vNormal.y, out.vNormal.z);
    return true;
}

// Acts only when the position changes, so the targets are not reset every frame. The flag is
// cleared first to let UpdateCamClamps restore the wall kind's targets, and set afterwards to
// protect the limit moved below.
void Camera3rdCrawlProto::OnWallPosChange(uint8_t pos, bool inward) {
    uint8_t& stored = inward ? mucInwardPos : mucOutwardPos;
    if (pos == stored) return;
    stored = pos;
    mucProtoFlags = uint8_t(mucProtoFlags & ~kFlagWallTurn);
    UpdateCamClamps(mvWallNormal);
    if (pos != kWallPosNone) mucProtoFlags = uint8_t(mucProtoFlags | kFlagWallTurn);
    // Only wall kind 0 has a limit moved for a turn.
    if (muiWallKind != 0) return;
    // Toward the coming wall: one limit eased a little that way.
    switch (pos) {
        // Inward position 0 raises the lowest pitch to 5 degrees, while outward lowers the highest
        // to -20. The side cases do the same to yaw with 10 degrees.
        case 0: (inward ? mfPitchMinTarget : mfPitchMaxTarget) = inward ? 0.08726646f : -0.34906584f; break;
        case 1: (inward ? mfPitchMaxTarget : mfPitchMinTarget) = inward ? -0.08726646f : 0.17453292f; break;
        case 2: (inward ? mfYawMinTarget : mfYawMaxTarget) = inward ? 0.17453292f : -0.17453292f; break;
        case 3: (inward ? mfYawMaxTarget : mfYawMinTarget) = inward ? -0.17453292f : 0.17453292f; break;
        default: break;
    }
}

// Looks 5 units ahead from just above the anchor. A hit counts as another wall when its normal is
// more than about 45 degrees off the current one: a perpendicular wall gives 0, below 0.7. The
// result is true for a hit on the same wall too.
bool Camera3rdCrawlProto::CheckForInwardTurn(float) {
    const BXMatrix3 a = AnchorAxes();
    BXVector3 anchor;
    mAnchorHelper.GetPos(anchor);
    BXVector3 normal;
    const bool hit = WallRay(anchor + a.row[1] * 0.2f, a.row[2] * 5.0f, &normal);
    uint8_t pos = kWallPosNone;
    if (hit && normal * mvWallNormal < 0.7f) pos = GetWallPos();
    OnWallPosChange(pos, true);
    return hit;
}

// Probes one axis length downward from a point 4 units ahead. Finding a surface means the wall
// goes on; a miss means it ends there, and so a turn round its edge. The result is therefore true
// on a miss.
bool Camera3rdCrawlProto::CheckForOutwardTurn(float) {
    const BXMatrix3 a = AnchorAxes();
    BXVector3 anchor;
    mAnchorHelper.GetPos(anchor);
    const bool hit = WallRay(anchor + a.row[1] * 0.2f + a.row[2] * 4.0f, -a.row[1], nullptr);
    OnWallPosChange(hit ? kWallPosNone : GetWallPos(), false);
    return !hit;
}

void Camera3rdCrawlProto::UpdateActive(float dt) {
    Camera3rd::UpdateActive(dt);
    float x = 0.0f, y = 0.0f;
    const bool stick = GetCameraAnalogInputVK(x, y);
    // Stick input cancels a realignment.
    if (stick) {
        mucProtoFlags = uint8_t(mucProtoFlags & ~kFlagRealign);
    } else if ((mucProtoFlags & kFlagRealign) != 0) {
        // The target is brought within half a turn of the yaw, so the camera goes the short way:
        // yaw 3.0 and target -3.0 become 3.0 and 3.283.
        float target = GetXAngleToVectorFromRef(AnchorAxes().row[2]);
        while (target - mfYaw > kProtoPi) target -= 2.0f * kProtoPi;
        while (target - mfYaw < -kProtoPi) target += 2.0f * kProtoPi;
        // The speed is 2.5 times the angle left, so the turn slows as it closes in. That is why it
        // counts as done within sfLimitAngle instead of on arrival.
        mfYaw = MathUtil::DoLinearInterpolation(2.5f * std::fabs(target - mfYaw), mfYaw, target, dt);
        if (std::fabs(target - mfYaw) < sfLimitAngle) {
            if (gpAPILogic != nullptr && mhAnchor != kInvalidGameObjHandle) {
                gpAPILogic->SendMessage(mhAnchor, nullptr, kMsg_ReleaseCrawlInput, nullptr);
            }
            mucProtoFlags = uint8_t(mucProtoFlags & ~kFlagRealign);
        }
    }
    if ((mucProtoFlags & (kFlagTurnChecksOff | kFlagPitchLimitsSet)) == 0) {
        // Both checks must run, as each updates its own stored position; joining them in one
        // condition could skip the second.
        const bool inward = CheckForInwardTurn(dt);
        const bool outward = CheckForOutwardTurn(dt);
        if (!inward && !outward) mucProtoFlags = uint8_t(mucProtoFlags & ~kFlagWallTurn);
    }
    // Height, side offset and distance follow their targets only with the presets on, while the
    // limits below ease regardless.
    if ((mucProtoFlags & kFlagWallPresets) != 0) {
        mfHeight = MathUtil::DoLinearInterpolation(1.0f, mfHeight, mfHeightTarget, dt);
        mfSideOffset = MathUtil::DoLinearInterpolation(1.0f, mfSideOffset, mfSideOffsetTarget, dt);
        mDistance.mfWanted = mfDistanceTarget;
        mDistance.mfHoldTime = 0.0f;
    }
    mfMinPitch = MathUtil::DoLinearInterpolation(mfPitchLimitRate, mfMinPitch, mfPitchMinTarget, dt);
    mfMaxPitch = MathUtil::DoLinearInterpolation(mfPitchLimitRate, mfMaxPitch, mfPitchMaxTarget, dt);
    mfYawMin = MathUtil::DoLinearInterpolation(mfYawLimitRate, mfYawMin, mfYawMinTarget, dt);
    mfYawMax = MathUtil::DoLinearInterpolation(mfYawLimitRate, mfYawMax, mfYawMaxTarget, dt);
    // Applied after the easing, so the pitch obeys this frame's limits.
    ClampAngleY(mfPitch);
}

void Camera3rdCrawlProto::UpdateActiveOut(float) {}

// Empty, so the base class does not manage the reference that kMsg_CrawlWallInfo has set.
void Camera3rdCrawlProto::ManageUpReference() {}

void Camera3rdCrawlProto::ClampAngleX(float& yaw) {
    if ((mucProtoFlags & kFlagYawLimits) != 0) {
        const float lo = std::fmin(mfYawMin, mfYawMax), hi = std::fmax(mfYawMin, mfYawMax);
        if (yaw < lo || yaw > hi) {
            yaw = yaw < lo ? lo : hi;
            mfYawRate = 0.0f;
        }
        return;
    }
    if (std::fabs(yaw) > kProtoPi) yaw -= yaw > 0.0f ? 2.0f * kProtoPi : -2.0f * kProtoPi;
}

// The reference's at axis points into the wall, so this moves the point 0.1 back out of it.
void Camera3rdCrawlProto::GetPointOfInterestPos(BXVector3& out) const {
    Camera3rd::GetPointOfInterestPos(out);
    out -= mReference.row[2] * 0.1f;
}

// Payloads are copied field by field, so they need no particular alignment. Handled messages still
// go on to the base class.
int32_t Camera3rdCrawlProto::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_CrawlWallInfo && data != nullptr) {
        WallInfo w{};
        std::memcpy(&w.vNormal, data, sizeof(BXVector3));
        std::memcpy(&w.ucKind, static_cast<const uint8_t*>(data) + sizeof(BXVector3), 1);
        std::memcpy(&w.ucFlags, static_cast<const uint8_t*>(data) + sizeof(BXVector3) + 1, 1);
        // Clears the turn flag before UpdateCamClamps runs at the end, which would otherwise
        // return at once.
        if ((w.ucFlags & 1) != 0) {
            mucProtoFlags = uint8_t(mucProtoFlags & ~(kFlagPitchLimitsSet | kFlagWallTurn));
            mucInwardPos = mucOutwardPos = kWallPosNone;
        }
        mucProtoFlags = (w.ucFlags & 2) != 0 ? uint8_t(mucProtoFlags | kFlagWallPresets) : uint8_t(mucProtoFlags & ~kFlagWallPresets);
        mvWallNormal = w.vNormal;
        mAnchorFrameOri.FromUpAndWantedAt(BXVector3(0.0f, 1.0f, 0.0f), -w.vNormal);
        mReference = mAnchorFrameOri;
        BXVector3 at(0.0f, 0.0f, 1.0f);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at, nullptr);
        // Yaw is measured from the reference that has just changed, so it is worked out again from
        // the camera's present at axis to keep the view where it was.
        mfYaw = GetXAngleToVectorFromRef(at);
        if ((mucProtoFlags & kFlagWallPresets) != 0) {
            // Must come before muiWallKind is overwritten, as it compares the old kind with the
            // new one. The realignment starts only for a hero whose at axis points downward.
            if (muiWallKind == 0 && w.ucKind == 1 && mucOutwardPos != 1 && AnchorAxes().row[2].y < -0.2f) {
                mucProtoFlags = uint8_t(mucProtoFlags | kFlagRealign);
            }
        } else {
            mucProtoFlags = uint8_t(mucProtoFlags & ~kFlagRealign);
        }
        muiWallKind = w.ucKind;
        UpdateCamClamps(mvWallNormal);
    } else if (message == kMsg_CrawlPitchLimits && data != nullptr) {
        // The maximum comes first, then the minimum, both in radians, then a presence byte for
        // each. A limit not present falls back to the block's value.
        const uint8_t* p = static_cast<const uint8_t*>(data);
        float maximum = 0.0f, minimum = 0.0f;
        std::memcpy(&maximum, p, 4);
        std::memcpy(&minimum, p + 4, 4);
        const bool hasMax = p[8] != 0, hasMin = p[9] != 0;
        const camparams::Reader params(GetParamData());
        mfPitchMinTarget = hasMin ? minimum : -params.F32(100, 0.0f) * kProtoDegToRad;
        mfPitchMaxTarget = hasMax ? maximum : -params.F32(96, 0.0f) * kProtoDegToRad;
        // One limit is enough to set the flag, which also suspends the turn checks in
        // UpdateActive.
        if (hasMax || hasMin) {
            mucProtoFlags = uint8_t(mucProtoFlags | kFlagPitchLimitsSet);
        } else {
            mucProtoFlags = uint8_t(mucProtoFlags & ~kFlagPitchLimitsSet);
        }
    } else if (message == kMsg_CrawlCamIdle && data != nullptr) {
        const bool idle = (*static_cast<const uint8_t*>(data) & 1) != 0;
        mucProtoFlags = idle ? uint8_t(mucProtoFlags | kFlagTurnChecksOff) : uint8_t(mucProtoFlags & ~kFlagTurnChecksOff);
    }
    return Camera3rd::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(Camera3rdCrawlProto)
