// MovingObjectMove: the accelerate, cruise, decelerate distance law of a moving object's leg.
#include "GameAssets/GameLogic/BaseGameplay/Objects/MovingObjectMove.h"

namespace {
// Computes a speed profile once per leg and then evaluates it piecewise; length 10, travel 5 and
// ramp 1 give acceleration and speed 2.5, so 1.25 is covered after 1 s, 8.75 after 4.
constexpr float kMoveEpsilon = 1e-6f;
float NonNegative(float v) { return v > 0.0f ? v : 0.0f; }
}  // namespace

MovingObjectMove MovingObjectMove::Compute(float length, float travelTime, float accelTime) {
    MovingObjectMove m;
    m.fLength = NonNegative(length);
    m.fTravelTime = NonNegative(travelTime);
    m.fAccelTime = NonNegative(accelTime);
    if (!(m.fTravelTime > 0.0f)) return m;  // placed at the end at once
    // Travel 3 with ramps of 2 leaves no cruise, so travel becomes 5 and 1 s of cruise remains.
    if (m.fTravelTime - 2.0f * m.fAccelTime <= 0.0f) m.fTravelTime = 2.5f * m.fAccelTime;
    const float ta = m.fAccelTime, T = m.fTravelTime;
    m.fAccel = ta > kMoveEpsilon ? m.fLength / ((T - ta) * ta) : 0.0f;
    m.fSpeed = m.fAccel > kMoveEpsilon ? m.fAccel * ta : m.fLength / T;
    return m;
}

float MovingObjectMove::Distance(float t) const {
    const float T = fTravelTime, ta = fAccelTime;
    if (!(T > 0.0f) || t >= T) return fLength;
    if (t <= 0.0f) return 0.0f;
    if (t < ta) return 0.5f * fAccel * t * t;
    if (t < T - ta) return 0.5f * fAccel * ta * ta + fSpeed * (t - ta);
    const float left = T - t;
    // Measured back from the end, so the last ramp meets fLength exactly.
    return fLength - 0.5f * fAccel * left * left;
}
