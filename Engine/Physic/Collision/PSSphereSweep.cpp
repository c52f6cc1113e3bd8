// Sphere sweeps: against a fixed sphere, a line, a segment and an environment triangle.
#include "Engine/Physic/Collision/PSSphereSweep.h"

#include <cmath>

#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/PSCollisionMap.h"

namespace {

// The unit normal perpendicular to dir built from dir's smallest axis.
BUVector3 SweepAxisNormal(const BUVector3& dir) {
    // The smallest axis is the one furthest from parallel to dir, so taking away its part along
    // dir leaves a usable length. On a tie between x and y the Y axis wins, as for dir (0, 0, 5).
    // A zero dir gives the Z axis unchanged.
    const float ax = std::fabs(dir.x), ay = std::fabs(dir.y), az = std::fabs(dir.z);
    BUVector3 axis(0.0f, 0.0f, 1.0f);
    if (ax < ay && ax < az)
        axis = BUVector3(1.0f, 0.0f, 0.0f);
    else if (ay <= ax && ay < az)
        axis = BUVector3(0.0f, 1.0f, 0.0f);
    const float dd = dir.LengthSq();
    BUVector3 n = axis - (dd > 0.0f ? dir * (axis.Dot(dir) / dd) : BUVector3(0.0f, 0.0f, 0.0f));
    if (n.LengthSq() > 0.0f) n.Normalize();
    return n;
}

}  // namespace

// Solves |s + v * t| = R for the earlier root. With s (-5, 0, 0), v (10, 0, 0) and R 1, vv is 100,
// b is -50 and disc is 100, so t = (50 - 10) / 100 = 0.4. A kPSSweep_Never result leaves t
// unwritten.
uint32_t PSShape::CheckSphereSphereCol(PSSphereSphereColIn& in, float& t) {
    const BUVector3& s = in.vStart;
    const BUVector3& v = in.vMotion;
    const float R = in.fRadius;
    if (s.LengthSq() < R * R) {
        t = 0.0f;
        return kPSSweep_StartInside;
    }
    const float vv = v.LengthSq();
    if (vv == 0.0f) return kPSSweep_Never;
    const float b = s.Dot(v);
    const float disc = (R * R - s.LengthSq()) * vv + b * b;
    if (disc < 0.0f) return kPSSweep_Never;
    t = (-b - std::sqrt(disc)) / vv;
    if (t < 0.0f) return kPSSweep_Behind;
    if (t > in.fRange) return kPSSweep_Beyond;
    return kPSSweep_Touch;
}

// Crossing with dir gives the distance from the line times |dir|, and g scales the radius alike,
// so dir need not be unit length. With start (0, 3, 0), motion (0, -4, 0), dir (2, 0, 0) and
// radius 1: h 36, g 4, k 64, a -48, q 16, hence t = (48 - 16) / 64 = 0.5.
uint32_t PSShape::CheckSphereVectorCol(PSSphereVectorColIn& in, float& t) {
    const BUVector3& dir = in.vDirection;
    const BUVector3 c0 = in.vStart ^ dir;
    const float h = c0.LengthSq();
    const float g = in.fRadius * in.fRadius * dir.LengthSq();
    if (g > h) {
        t = 0.0f;
        return kPSSweep_StartInside;
    }
    const BUVector3 c1 = in.vMotion ^ dir;
    const float k = c1.LengthSq();
    // Motion along the line, or none, never changes the distance; leaving here also keeps k out of
    // the divisions below.
    if (k == 0.0f) return kPSSweep_Never;
    const float a = c0.Dot(c1);
    const float disc = a * a - k * (h - g);
    if (disc < 0.0f) return kPSSweep_Never;
    const float q = std::sqrt(disc);
    t = (-a - q) / k;
    if (t < 0.0f) {
        // The start is not inside the radius here, so roots on both sides of zero come from
        // rounding at the surface and count as a touch at 0.
        if (q - a > 0.0f) {
            t = 0.0f;
            return kPSSweep_Touch;
        }
        return kPSSweep_Behind;
    }
    if (t > in.fRange) return kPSSweep_Beyond;
    return kPSSweep_Touch;
}

// A nonzero lineResult must be a hit already found for this same input, with its time in lineT;
// zero makes the method run the line test itself.
uint32_t PSShape::CheckSphereSegmentCol(PSSphereVectorColIn& in, PSSphereVectorColOut& out, unsigned int lineResult,
                                        float lineT) {
    float t = lineT;
    uint32_t line = lineResult;
    if (line == 0) {
        line = CheckSphereVectorCol(in, t);
        if (line & kPSSweep_NoHitMask) return line;
    }
    const BUVector3& dir = in.vDirection;
    const float dd = dir.LengthSq();
    const BUVector3 c = line == kPSSweep_Touch ? in.vStart + in.vMotion * t : in.vStart;
    out.vNormal = c;
    const float k = c.Dot(dir);
    // k / dd is the position along the segment. Between the ends the line's answer holds; outside
    // them only an end point can be hit.
    if (k > 0.0f && k <= dd) {
        BUVector3 n = c - dir * (k / dd);
        const float l2 = n.LengthSq();
        // With the centre practically on the line there is no direction to push along, so a
        // perpendicular is made up and the depth is the full radius.
        if (l2 >= 1e-7f) {
            const float l = std::sqrt(l2);
            out.fDepth = in.fRadius - l;
            n = n / l;
        } else {
            n = SweepAxisNormal(dir);
            out.fDepth = in.fRadius;
        }
        out.vNormal = n;
        out.fT = t;
        return line == kPSSweep_StartInside ? kPSSweep_Overlap : kPSSweep_Touch;
    }
    // The end is swept from the original start, not from the line touch, so its time t2 can be
    // later than t.
    const BUVector3 e = k <= 0.0f ? in.vStart : in.vStart - dir;
    PSSphereSphereColIn s;
    s.vStart = e;
    s.vMotion = in.vMotion;
    s.fRadius = in.fRadius;
    s.fRange = in.fRange;
    float t2 = 0.0f;
    const uint32_t r = CheckSphereSphereCol(s, t2);
    if (r & kPSSweep_NoHitMask) return r;
    if (r == kPSSweep_StartInside) {
        const float l2 = e.LengthSq();
        if (l2 >= 1e-7f) {
            const float l = std::sqrt(l2);
            out.fDepth = in.fRadius - l;
            out.vNormal = e / l;
        } else {
            out.vNormal = SweepAxisNormal(dir);
            out.fDepth = in.fRadius;
        }
        out.fT = 0.0f;
        return kPSSweep_Overlap;
    }
    out.vDisplacement = in.vMotion * t2;
    // At the touch the centre is exactly one radius from the end, so dividing by the radius gives
    // unit length. fDepth is not written on this path.
    out.vNormal = (e + out.vDisplacement) / in.fRadius;
    out.fT = t2;
    return kPSSweep_Touch;
}

// Tries an overlap or face contact first and falls back to the edges the centre lies outside of.
// Returns 0, kPSSweep_Touch or kPSSweep_Overlap; fDepth is written only for an overlap.
uint32_t PSColSphere::CheckEnvCol(const PSEnvColTriangle* triangle, const PSCheckColIn& in, PSCheckColOut& out) const {
    const PSEnvColTriangle& tri = *triangle;
    const float r = mfBoundingRadius;
    const BUVector3 world = GetCentre();
    const BUVector3 C = world + in.vOffset;
    const BUVector3& v = in.vMotion;
    const BUVector3& n = tri.vNormal;
    const float m = n.Dot(C) + tri.fD;
    const float vn = v.Dot(n);
    const float half = 0.5f * in.fRange * vn;
    // The plane distance runs from m to m + 2 * half, and the sweep is dropped if that whole span
    // stays beyond r. With m 5, r 1, range 1 and vn -2, half is -1 and 4 - 1 - 1 = 2, so it
    // misses.
    if (std::fabs(m + half) - std::fabs(half) - r > 1e-5f) return 0;
    bool flagged[3] = {false, false, false};
    if (std::fabs(m) - 1e-5f < r) {
        float best = 0.0f;
        uint32_t nearest = 0;
        bool any = false;
        for (uint32_t i = 0; i < 3; ++i) {
            const float e = tri.aEdgePlanes[i].normal.Dot(C) + tri.aEdgePlanes[i].d;
            if (e > 0.0f) {
                flagged[i] = true;
                if (!any || e > best) {
                    best = e;
                    nearest = i;
                }
                any = true;
            }
        }
        if (!any) {
            if (m >= 0.0f) {
                out.vNormal = n;
                out.fDepth = r - m;
            } else {
                out.vNormal = -n;
                out.fDepth = r + m;
            }
            out.fT = 0.0f;
            return 2;
        }
        // This cheap test uses the edge's infinite line; the segment distance below settles the
        // cases where a corner is nearest.
        if (m * m + best * best < r * r) {
            float s = 0.0f;
            PointSegmentDistanceSq(&s, C, tri.av[nearest], tri.av[(nearest + 1) % 3]);
            const BUVector3 q = tri.av[nearest] + (tri.av[(nearest + 1) % 3] - tri.av[nearest]) * s;
            const BUVector3 w = C - q;
            const float ww = w.LengthSq();
            if (ww < r * r) {
                if (ww < 1e-7f) {
                    out.vNormal = n;
                    out.fDepth = r;
                } else {
                    const float l = std::sqrt(ww);
                    out.vNormal = w / l;
                    out.fDepth = r - l;
                }
                out.fT = 0.0f;
                return 2;
            }
        }
    } else {
        // Only motion towards the plane passes, which also keeps vn nonzero for the division.
        if ((vn == 0.0f && !std::signbit(vn)) || vn * m >= -1e-5f) return 0;
        // Time at which the centre is r from the plane on its own side: m 5, r 1 and vn -8 give -4
        // / -8 = 0.5.
        const float tp = m > 0.0f ? -(m - r) / vn : -(m + r) / vn;
        if (tp - 1e-5f > in.fRange) return 0;
        // The tolerance above admits a tp slightly past the range, so t is clamped back into it.
        const float t = tp < 0.0f ? 0.0f : (tp > in.fRange ? in.fRange : tp);
        const BUVector3 P = C + v * t;
        bool any = false;
        for (uint32_t i = 0; i < 3; ++i)
            if (tri.aEdgePlanes[i].normal.Dot(P) + tri.aEdgePlanes[i].d > 0.0f) {
                flagged[i] = true;
                any = true;
            }
        if (!any) {
            out.fT = t;
            out.vNormal = m >= 0.0f ? n : -n;
            if (in.ucWantPoint) {
                // The point is on the sphere's surface facing the triangle, measured from the
                // centre before vOffset and motion.
                out.uiPointReported = 1;
                out.vPoint = world - out.vNormal * r;
            }
            return 1;
        }
    }
    // Edge sweep over the flagged edges: the latest touch of an edge line decides.
    PSSphereVectorColIn best;
    uint32_t bestCode = 0;
    float bestT = -1.0f;
    for (uint32_t i = 0; i < 3; ++i) {
        if (!flagged[i]) continue;
        PSSphereVectorColIn e;
        e.vStart = C - tri.av[i];
        e.vMotion = v;
        e.fRadius = r;
        e.fRange = in.fRange;
        e.vDirection = tri.av[(i + 1) % 3] - tri.av[i];
        float t = 0.0f;
        const uint32_t code = CheckSphereVectorCol(e, t);
        // A sphere that misses the line of an edge it starts or arrives outside of is taken to
        // miss the triangle.
        if (code & kPSSweep_NoHitMask) return 0;
        if (t > bestT) {
            bestT = t;
            best = e;
            bestCode = code;
        }
    }
    if (bestCode == 0) return 0;
    PSSphereVectorColOut so;
    // Passing the winning code and time spares a second line test.
    const uint32_t code = CheckSphereSegmentCol(best, so, bestCode, bestT);
    if (code & kPSSweep_NoHitMask) return 0;
    out.vNormal = so.vNormal;
    if (code == kPSSweep_Overlap) out.fDepth = so.fDepth;
    out.fT = so.fT;
    if (in.ucWantPoint && code == kPSSweep_Touch) {
        out.uiPointReported = 1;
        out.vPoint = world - out.vNormal * r;
    }
    return code;
}
