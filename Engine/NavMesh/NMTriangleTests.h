// The line and segment tests of one triangle that the navigation mesh's queries use. They stand
// where the collision shapes' own tests will be called from (one place to point elsewhere).
#pragma once

#include "BaseUtils/Math/BUVector3.h"

// Whether the infinite line through p along dir passes through the triangle (a, b, c) from its
// front (the side (b - a) x (c - a) points to) to its back; a grazing line counts.
inline bool NMIntersectLineTriangle(const BUVector3& p, const BUVector3& dir, const BUVector3& a,
                                    const BUVector3& b, const BUVector3& c) {
    const BUVector3 pa = a - p, pb = b - p, pc = c - p;
    auto triple = [](const BUVector3& u, const BUVector3& v, const BUVector3& w) {
        const BUVector3 x = u ^ v;
        return x.x * w.x + x.y * w.y + x.z * w.z;
    };
    if (triple(dir, pc, pb) < 0.0f) return false;
    if (triple(dir, pa, pc) < 0.0f) return false;
    return triple(dir, pb, pa) >= 0.0f;
}

// Whether the segment p + s * dir, 0 <= s <= t, meets the triangle; on a hit t becomes s. A
// segment parallel to the triangle's plane (in it or not) meets nothing.
inline bool NMIntersectLineSegmentTriangle(const BUVector3& p, const BUVector3& dir, const BUVector3& a,
                                           const BUVector3& b, const BUVector3& c, float& t) {
    auto dot = [](const BUVector3& u, const BUVector3& v) { return u.x * v.x + u.y * v.y + u.z * v.z; };
    const BUVector3 u = b - a, v = c - a;
    const BUVector3 n = u ^ v;
    const float den = dot(n, dir);
    if (den > -1e-8f && den < 1e-8f) return false;
    const float s = -dot(n, p - a) / den;
    if (!(s >= 0.0f) || s > t) return false;
    const BUVector3 w = p + dir * s - a;
    const float uu = dot(u, u), vv = dot(v, v), uv = dot(u, v), wu = dot(w, u), wv = dot(w, v);
    const float d = uv * uv - uu * vv;
    if (d == 0.0f) return false;
    const float beta = (uv * wv - vv * wu) / d;
    if (beta < 0.0f || beta > 1.0f) return false;
    const float gamma = (uv * wu - uu * wv) / d;
    if (gamma < 0.0f || beta + gamma > 1.0f) return false;
    t = s;
    return true;
}
