// The arc move of the focus cameras.
#include "GameAssets/GameLogic/Common/Helper/CameraMoveHelper.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIGameObj.h"

namespace {

// Steps a camera along an arc instead of a straight line. UpdateMove takes the camera's and the
// wanted position as offsets from the centre, converts both to yaw, angle from +Y and length,
// moves a fraction of the way in those three values and converts the result back to a position.
// The fraction comes from an estimate of the arc's length, which makes mfMoveSpeed a distance per
// second.
constexpr float kArcPi = 3.14159265f;

// (0, 0, 1) lifted by `elevation` above the horizontal, then turned by `yaw` about +Y.
BXVector3 ArcDirection(float yaw, float elevation) {
    const float c = std::cos(elevation);
    return BXVector3(std::sin(yaw) * c, std::sin(elevation), std::cos(yaw) * c);
}

}  // namespace

CameraMoveHelper::CameraMoveHelper()
    : mfMoveSpeed(kDefaultSpeed), mucCentreOnSelf(1) {}

void CameraMoveHelper::SetMoveCenter(const BXVector3& centre) {
    mvMoveCentre = centre;
    mucCentreOnSelf = 0;
}

BXVector3 CameraMoveHelper::GetCenter(GameObjHandle camera) const {
    if (mucCentreOnSelf == 0) return mvMoveCentre;
    BXVector3 p;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(camera, nullptr, nullptr, nullptr, nullptr, &p);
    return p;
}

void CameraMoveHelper::ConvertOffsetToAngle(BXVector3& v) {
    const float length = v.Length();
    const float yaw = (v.x == 0.0f && v.z == 0.0f) ? 0.0f : std::atan2(v.x, v.z);
    // Rounding can put the ratio just outside -1 to 1, where acos gives NaN.
    const float fromUp = length > 0.0f ? std::acos(std::fmax(-1.0f, std::fmin(1.0f, v.y / length))) : 0.0f;
    v = BXVector3(yaw, fromUp, length);
}

float CameraMoveHelper::GetAngleLength(float a, float r0, float r1) {
    a = std::fabs(a);
    const float dr = std::fabs(r1 - r0);
    if (dr < 0.001f) return r0 * a;
    if (a < 0.001f) return dr;
    // The arc is taken as the diagonal of a trapezoid whose parallel sides are the two arc
    // lengths: for an angle of 1 and radii of 2 and 3, m is 2, h is 0.5 and the result about 2.65.
    const float m = std::fmin(r0, r1) * a;
    const float h = (std::fmax(r0, r1) * a - m) / 2.0f;
    return std::sqrt((h + m) * (h + m) + std::fabs(dr * dr - h * h));
}

float CameraMoveHelper::GetMoveLength(const BXVector3& offset, const BXVector3& delta) {
    const float a1 = GetAngleLength(delta.x, offset.z, offset.z + delta.z);
    const float a2 = GetAngleLength(delta.y, offset.z, offset.z + delta.z);
    return std::sqrt(a1 * a1 + a2 * a2);
}

void CameraMoveHelper::UpdateMove(float dt, GameObjHandle camera) {
    if (gpAPIGameObj == nullptr) return;
    const BXVector3 c = GetCenter(camera);
    BXVector3 side, up, at, pos;
    gpAPIGameObj->GetPos(camera, nullptr, &side, &up, &at, &pos);
    BXVector3 w = mvWantedPos - c, p = pos - c;
    ConvertOffsetToAngle(w);
    ConvertOffsetToAngle(p);
    BXVector3 d = w - p;
    // The short way round: from 3 to -3 the difference of -6 becomes 0.28.
    if (d.x > kArcPi) d.x -= 2.0f * kArcPi;
    if (d.x < -kArcPi) d.x += 2.0f * kArcPi;
    const float length = GetMoveLength(p, d);
    BXVector3 next = mvWantedPos;
    // At or below this length the camera is put on the wanted position, which also avoids dividing
    // by zero.
    if (length > kSnapLength) {
        const float t = std::fmin(mfMoveSpeed * dt / length, 1.0f);
        const BXVector3 dir = ArcDirection(p.x + d.x * t, kArcPi / 2.0f - (p.y + d.y * t));
        next = c + dir * (p.z + d.z * t);
    }
    // A NaN or infinite result leaves the camera where it is.
    if (!std::isfinite(next.x) || !std::isfinite(next.y) || !std::isfinite(next.z)) return;
    gpAPIGameObj->SetPos(camera, nullptr, &up, &at, &next);
}

int32_t CameraMoveHelper::UpdateLook(float, GameObjHandle camera) {
    mLook.TeleportLook(camera, false);
    return 1;
}
