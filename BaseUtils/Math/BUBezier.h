// Cubic Bezier curve through control points p0..p3 and its derivative.
#pragma once

#include "BaseUtils/Math/BUVector3.h"

// out = (1-t)^3 p0 + 3(1-t)^2 t p1 + 3t^2 (1-t) p2 + t^3 p3: p0 at t = 0, p3 at t = 1.
inline void BUBezierInterpolate(BUVector3& out, const BUVector3& p0, const BUVector3& p1, const BUVector3& p2,
                                const BUVector3& p3, float t) {
    const float u = 1.0f - t;
    const float b0 = u * u * u, b1 = 3.0f * u * u * t, b2 = 3.0f * t * t * u, b3 = t * t * t;
    out = p0 * b0 + p1 * b1 + p2 * b2 + p3 * b3;
}

// The curve's derivative at t: -3(1-t)^2 p0 + (9t^2 - 12t + 3) p1 + (6t - 9t^2) p2 + 3t^2 p3.
inline void BUBezierInterpolateDerivate(BUVector3& out, const BUVector3& p0, const BUVector3& p1,
                                        const BUVector3& p2, const BUVector3& p3, float t) {
    const float u = 1.0f - t;
    const float b0 = -3.0f * u * u, b1 = 9.0f * t * t - 12.0f * t + 3.0f, b2 = 6.0f * t - 9.0f * t * t,
                b3 = 3.0f * t * t;
    out = p0 * b0 + p1 * b1 + p2 * b2 + p3 * b3;
}
