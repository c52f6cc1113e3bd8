// The turrets' pure pieces: the aimed-shot cone, a step along a stand's rail with its mirror at
// both ends, a facing's heading, the speed scale that makes an animation last a given time, a
// bone's turn step and the sentry stands' blindness growth.
#pragma once

#include <cmath>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"

namespace turret {

// Half angle of the cone a cannon's aimed shots need (45 degrees).
constexpr float kConeAngle = 0.785398f;

// True when `toTarget` lies within the cone about `facing`.
inline bool InCone(const BUVector3& facing, const BUVector3& toTarget) {
    return std::fabs(MathUtil::Get3DVectorAngle(BXVector3(facing), BXVector3(toTarget))) <= kConeAngle;
}

struct RailStep {
    float fDistance;
    float fDirection;
    bool bTurned;  // the step met an end: the direction is reversed
};

// A step of `step` along a rail of `length` from `distance` in `direction` (+1 or -1): a step past
// an end comes back mirrored and reverses the direction; a step longer than the rail is held
// inside it (never outside 0 ... length).
inline RailStep StepAlongRail(float distance, float direction, float length, float step) {
    const float d = distance + step * direction;
    RailStep r{d, direction, false};
    if (d < 0.0f) {
        r = {-d, -direction, true};
    } else if (d > length) {
        r = {2.0f * length - d, -direction, true};
    }
    const float top = length > 0.0f ? length : 0.0f;
    if (!(r.fDistance >= 0.0f)) r.fDistance = 0.0f;
    if (r.fDistance > top) r.fDistance = top;
    return r;
}

// The heading of a facing in degrees: atan2(x, z).
inline float HeadingDegrees(const BUVector3& facing) { return std::atan2(facing.x, facing.z) * 57.2957795f; }

// The speed scale that makes an animation of `duration` end after `seconds`; 0 (play its end at
// once) for seconds at or below 0.001, or either value not finite.
inline float SpeedScaleToLast(float duration, float seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.001f || !std::isfinite(duration)) return 0.0f;
    return duration / seconds;
}

// A turn of at most speed x dt (degrees per second, seconds) towards an angular error in
// radians, never beyond it; 0 for an error of exactly 0.
inline float TurnStep(float error, float speedDegrees, float dt) {
    if (error == 0.0f || !std::isfinite(error)) return 0.0f;
    const float most = std::fabs(speedDegrees * dt * 0.017453292f);
    const float size = std::fabs(error) < most ? std::fabs(error) : most;
    return error > 0.0f ? size : -size;
}

// The blindness after a web shot: `grow` more, another `grow` for a strong shot, held at `most`.
inline float GrowBlindness(float blind, float grow, bool strong, float most) {
    float b = blind + grow + (strong ? grow : 0.0f);
    if (b > most) b = most;
    return b;
}

}  // namespace turret
