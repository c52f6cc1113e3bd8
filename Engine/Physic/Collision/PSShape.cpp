// The shared part of the collision shapes: placement, dispatch table, contact hand-over and the
// static geometric functions.
#include "Engine/Physic/Collision/PSShape.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "BaseUtils/Math/BUFrame.h"
#include "BaseUtils/Math/BUMatrix3.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSColConvexHull.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/Collision/PSColSweptSphere.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"

namespace {

// Runs the collision test between two shapes that was written for their two kinds, and holds the
// shared geometric functions. DispatchCollision looks up gRoutes by both kinds, calls the entry's
// function with the shapes as given or exchanged, and marks an exchange in the info record.
// HandContact later passes that mark on to the manifold. The table is shared by the whole program;
// SetPairTest changes its functions at run time while the exchange flags stay as written. The
// line, segment and distance functions are static and keep no state.
struct PairRoute {
    PSPairTestFn fn;
    bool swapped;
};

// The casts in these routes are unchecked. They rely on mucType matching the shape's real class,
// since the two kinds select the table entry.
bool SphereSphere(PSShape* a, PSShape* b, PSCheckColPrimVsPrim& info) {
    return static_cast<PSColSphere*>(a)->CheckCollisionRB(static_cast<PSColSphere*>(b), info);
}
bool SphereBox(PSShape* a, PSShape* b, PSCheckColPrimVsPrim& info) {
    return static_cast<PSColSphere*>(a)->CheckCollisionRB(static_cast<PSColBox*>(b), info);
}
bool BoxBox(PSShape* a, PSShape* b, PSCheckColPrimVsPrim& info) {
    return static_cast<PSColBox*>(a)->CheckCollisionRB(static_cast<PSColBox*>(b), info);
}
// Every pair with a hull runs the hull's convex pair test, the hull first.
bool HullAny(PSShape* a, PSShape* b, PSCheckColPrimVsPrim& info) {
    return static_cast<PSColConvexHull*>(a)->CheckCollisionRB(b, info);
}
bool SphereCapsule(PSShape* a, PSShape* b, PSCheckColPrimVsPrim& info) {
    const PSColSweptSphere* c = static_cast<PSColSweptSphere*>(b);
    return static_cast<PSColSphere*>(a)->CheckCollisionSegment(c->GetP0(), c->GetP1(), c->GetWorldRadius(), info);
}
bool CapsuleCapsule(PSShape* a, PSShape* b, PSCheckColPrimVsPrim& info) {
    return static_cast<PSColSweptSphere*>(a)->CheckCollisionRB(static_cast<PSColSweptSphere*>(b), info);
}
bool CapsuleBox(PSShape* a, PSShape* b, PSCheckColPrimVsPrim& info) {
    return static_cast<PSColSweptSphere*>(a)->CheckCollisionRB(static_cast<PSColBox*>(b), info);
}

// [this kind][other kind]. When swapped, the test runs as other->test(this). Swept-sphere and
// hull entries hold their role exchange now and get their functions with those shapes; every
// pair involving a hull runs the hull's test with the hull first.
PairRoute gRoutes[4][4] = {
    // sphere: sphere, swept sphere, box, hull (the hull's test, swapped)
    {{SphereSphere, false}, {SphereCapsule, false}, {SphereBox, false}, {HullAny, true}},
    // swept sphere: the sphere's test (swapped), swept-swept, swept-box, hull (swapped)
    {{SphereCapsule, true}, {CapsuleCapsule, false}, {CapsuleBox, false}, {HullAny, true}},
    // box: the sphere's test (swapped), the swept sphere's (swapped), box-box, hull (swapped)
    {{SphereBox, true}, {CapsuleBox, true}, {BoxBox, false}, {HullAny, true}},
    // hull: never swaps
    {{HullAny, false}, {HullAny, false}, {HullAny, false}, {HullAny, false}},
};

}  // namespace

float PSCheckColPrimVsPrim::GetBreakingThreshold() const {
    return pManifold ? pManifold->GetContactBreakingThreshold() : 0.0f;
}

void PSCheckColPrimVsPrim::HandContact(const BUVector3& normal, const BUVector3& point, float distance) const {
    if (!pManifold) return;
    if (ucResponse)
        pManifold->AddContactPoint(normal, point, distance, cSwapped != 0, uiFirstPrim, uiSecondPrim, nullptr, true);
    else
        pManifold->SendNoContactResponseNotification(normal, point, distance, cSwapped != 0, uiFirstPrim,
                                                     uiSecondPrim, nullptr);
}

PSShape::PSShape(CMColPrimTypes_e type) : mucType(uint8_t(type)) { mWorld.SetIdentity(); }

bool PSShape::TestArcIntersection(const TestArcCircleCollisionIn&, float&, BUVector3&) { return false; }

// This fills a shape that already exists and overwrites its kind too, so dst must be of the same
// class or the dispatch would later cast it wrongly.
PSShape* PSShape::Copy(PSShape* dst, void*) const {
    if (!dst) return nullptr;
    dst->mucType = mucType;
    dst->mWorld = mWorld;
    dst->mfBoundingRadius = mfBoundingRadius;
    dst->mfInnerRadius = mfInnerRadius;
    return dst;
}

void PSShape::ComposeWorld(BUMatrix& out, const BUFrame* frame, const BUMatrix* parent, const BUMatrix& local) {
    if (!frame) {
        // No frame: the local transform placed under the parent alone.
        if (parent)
            local.Multiply(out, *parent);
        else
            out = local;
        return;
    }
    BUMatrix f = frame->mMatrix;
    if (parent) frame->mMatrix.Multiply(f, *parent);
    local.Multiply(out, f);
}

bool PSShape::DispatchCollision(PSShape* other, PSCheckColPrimVsPrim& info) {
    if (!other || mucType >= 4 || other->mucType >= 4) return false;
    // A box (2) against a sphere (0) reads gRoutes[2][0], SphereBox with the swap, so the sphere
    // runs the test first and cSwapped becomes 1. Unswapped pairs leave the flag alone, so a
    // reused info record must come in with it at 0.
    const PairRoute& r = gRoutes[mucType][other->mucType];
    if (!r.fn) return false;
    if (!r.swapped) return r.fn(this, other, info);
    info.cSwapped = 1;
    return r.fn(other, this, info);
}

// The exchange flag stays, so fn receives the shapes in the table's order: one set for (box,
// sphere) is called with the sphere first. The mirrored entry needs its own call.
void PSShape::SetPairTest(CMColPrimTypes_e first, CMColPrimTypes_e second, PSPairTestFn fn) {
    if (first >= 4 || second >= 4) return;
    gRoutes[first][second].fn = fn;
}

bool PSShape::IsPairSwapped(uint32_t a, uint32_t b) { return a < 4 && b < 4 && gRoutes[a][b].swapped; }

PSPairTestFn PSShape::GetPairTest(uint32_t a, uint32_t b) { return a < 4 && b < 4 ? gRoutes[a][b].fn : nullptr; }

// Each triple product tells on which side of one edge the line passes, and zero is accepted, so a
// line through an edge or corner counts. No parameter is computed, so the crossing may also lie
// behind p.
bool PSShape::IntersectLineTriangle(const BUVector3& p, const BUVector3& dir, const BUVector3& a, const BUVector3& b,
                                    const BUVector3& c) {
    const BUVector3 pa = a - p, pb = b - p, pc = c - p;
    if ((dir ^ pc).Dot(pb) < 0.0f) return false;
    if ((dir ^ pa).Dot(pc) < 0.0f) return false;
    return (dir ^ pb).Dot(pa) >= 0.0f;
}

bool PSShape::IntersectLineSegmentTriangle(const BUVector3& p, const BUVector3& dir, const BUVector3& a,
                                           const BUVector3& b, const BUVector3& c, float& t) {
    const BUVector3 u = b - a, v = c - a;
    const BUVector3 n = u ^ v;
    const float den = n.Dot(dir);
    const float num = -n.Dot(p - a);
    // Here the direction is parallel to the plane or the triangle has no area, and num / den would
    // be useless. A nonzero num means the line runs beside the plane.
    if (std::fabs(den) < 1e-8f) {
        if (num != 0.0f || n.LengthSq() == 0.0f) return false;
        // The segment lies in the triangle's plane: keep the part of [0, t] inside all three
        // edges' half-planes and hit where it begins.
        float lo = 0.0f, hi = t;
        const BUVector3* corner[3] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i) {
            const BUVector3& e0 = *corner[i];
            const BUVector3 e = *corner[(i + 1) % 3] - e0;
            // The side of the point at s is f0 + s * f1, so the edge is crossed at -f0 / f1. For
            // the triangle (0,0,0), (1,0,0), (0,1,0), p = (-1,0.25,0), dir = (1,0,0) and t = 3,
            // the second edge lowers hi to 1.75, the third raises lo to 1, and t becomes 1.
            const float f0 = (e ^ (p - e0)).Dot(n);  // >= 0 inside
            const float f1 = (e ^ dir).Dot(n);
            if (f1 > 0.0f)
                lo = std::max(lo, -f0 / f1);
            else if (f1 < 0.0f)
                hi = std::min(hi, -f0 / f1);
            else if (f0 < 0.0f)
                return false;
        }
        if (lo > hi) return false;
        t = lo;
        return true;
    }
    const float s = num / den;
    // The incoming t is the upper limit and changes on a hit alone, so a caller can carry its best
    // parameter from triangle to triangle.
    if (s < 0.0f || s > t) return false;
    const BUVector3 w = p + dir * s - a;
    const float uu = u.Dot(u), vv = v.Dot(v), uv = u.Dot(v), wu = w.Dot(u), wv = w.Dot(v);
    // Solves w = beta * u + gamma * v. d is minus the squared length of n, and n is not zero once
    // den has passed its threshold.
    const float d = uv * uv - uu * vv;
    const float beta = (uv * wv - vv * wu) / d;
    if (beta < 0.0f || beta > 1.0f) return false;
    const float gamma = (uv * wu - uu * wv) / d;
    if (gamma < 0.0f || beta + gamma > 1.0f) return false;
    t = s;
    return true;
}

float PSShape::PointSegmentDistanceSq(float* t, const BUVector3& p, const BUVector3& a, const BUVector3& b) {
    const BUVector3 ab = b - a;
    const float c = (p - a).Dot(ab);
    // A segment of no length also ends here, because c is then 0, and the division by l is not
    // reached. For a = (0,0,0), b = (4,0,0) and p = (1,3,0), c is 4 and l is 16, giving the
    // parameter 0.25 and the result 9.
    if (c <= 0.0f) {
        if (t) *t = 0.0f;
        return (p - a).LengthSq();
    }
    const float l = ab.LengthSq();
    if (c >= l) {
        if (t) *t = 1.0f;
        return (p - b).LengthSq();
    }
    const float s = c / l;
    if (t) *t = s;
    return (p - a - ab * s).LengthSq();
}

namespace {

float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }
// x / y, or 0 when y is 0 (degenerate short segments reach the parallel branch).
float SafeDiv(float x, float y) { return y != 0.0f ? x / y : 0.0f; }

}  // namespace

float PSShape::SegmentSegmentDistanceSq(float* sOut, float* tOut, const BUVector3& p0, const BUVector3& p1,
                                        const BUVector3& q0, const BUVector3& q1) {
    const BUVector3 d0 = p1 - p0, d1 = q1 - q0, diff = p0 - q0;
    const float a00 = d0.Dot(d0), a01 = -d0.Dot(d1), a11 = d1.Dot(d1);
    const float b0 = diff.Dot(d0), b1 = -diff.Dot(d1), c = diff.Dot(diff);
    // A segment of no length is a point: its distance to the other segment.
    if (a00 == 0.0f || a11 == 0.0f) {
        float t = 0.0f;
        float d;
        if (a00 == 0.0f) {
            d = PointSegmentDistanceSq(&t, p0, q0, q1);
            if (sOut) *sOut = 0.0f;
            if (tOut) *tOut = t;
        } else {
            d = PointSegmentDistanceSq(&t, q0, p0, p1);
            if (sOut) *sOut = t;
            if (tOut) *tOut = 0.0f;
        }
        return d;
    }
    const float det = std::fabs(a00 * a11 - a01 * a01);
    float s, t;
    // Below this threshold the segments count as parallel and b0, the offset of p0 from q0 along
    // d0, decides how they overlap. With p from (0,0,0) to (2,0,0) and q from (1,1,0) to (3,1,0),
    // a00 is 4 and b0 is -2, so s is 0.5, t is 0 and the squared distance is 1.
    if (det >= 1e-6f) {
        // These are the unconstrained minimum's parameters times det, so the range checks need no
        // division. Outside the unit square the minimum lies on its border; past a corner two
        // sides qualify, and the best s on the t = 0 or t = 1 side decides between them.
        const float sp = a01 * b1 - a11 * b0;
        const float tp = a01 * b0 - a00 * b1;
        enum { kInterior, kT1, kT0, kS1, kS0 } edge;
        if (sp >= 0.0f && sp <= det && tp >= 0.0f && tp <= det)
            edge = kInterior;
        else if (sp > det) {
            if (tp > det)
                edge = -(a01 + b0) <= a00 ? kT1 : kS1;
            else if (tp < 0.0f)
                edge = -b0 < a00 ? kT0 : kS1;
            else
                edge = kS1;
        } else if (sp < 0.0f) {
            if (tp > det)
                edge = a01 + b0 < 0.0f ? kT1 : kS0;
            else if (tp < 0.0f)
                edge = b0 < 0.0f ? kT0 : kS0;
            else
                edge = kS0;
        } else {
            edge = tp > det ? kT1 : kT0;
        }
        switch (edge) {
            case kInterior: s = sp / det; t = tp / det; break;
            case kT1: t = 1.0f; s = Clamp01(-(a01 + b0) / a00); break;
            case kT0: t = 0.0f; s = Clamp01(-b0 / a00); break;
            case kS1: s = 1.0f; t = Clamp01(-(a01 + b1) / a11); break;
            default: s = 0.0f; t = Clamp01(-b1 / a11); break;
        }
    } else if (a01 > 0.0f) {
        // Parallel, opposed directions.
        if (b0 >= 0.0f) {
            s = 0.0f;
            t = 0.0f;
        } else if (-b0 <= a00) {
            s = -b0 / a00;
            t = 0.0f;
        } else {
            s = 1.0f;
            t = -(a00 + b0) >= a01 ? 1.0f : SafeDiv(-(a00 + b0), a01);
        }
    } else {
        // Parallel, alike directions.
        if (-b0 >= a00) {
            s = 1.0f;
            t = 0.0f;
        } else if (b0 <= 0.0f) {
            s = -b0 / a00;
            t = 0.0f;
        } else {
            s = 0.0f;
            t = b0 >= -a01 ? 1.0f : SafeDiv(-b0, a01);
        }
    }
    if (sOut) *sOut = s;
    if (tOut) *tOut = t;
    // Rounding can push this quadratic slightly below zero for touching segments, so the absolute
    // value keeps the squared distance from going negative.
    return std::fabs(s * (a00 * s + a01 * t + 2.0f * b0) + t * (a01 * s + a11 * t + 2.0f * b1) + c);
}

BUVector3 PSConvexPrim::GetSupportVertexNonVirtual(const BUVector3& dir) const {
    BUVector3 d = dir;
    // A direction this short cannot be normalised reliably. Unit length matters because the
    // direction is scaled by the margin below.
    if (d.LengthSq() < FLT_EPSILON * FLT_EPSILON) d = BUVector3(-1.0f, -1.0f, -1.0f);
    d.Normalize();
    return GetSupportVertexWithoutMargin(d) + d * GetMargin();
}

void PSAddParallelAxis(BUMatrix3& out, float mass, const BUVector3& o) {
    out.m[0][0] += mass * (o.y * o.y + o.z * o.z);
    out.m[1][1] += mass * (o.z * o.z + o.x * o.x);
    out.m[2][2] += mass * (o.x * o.x + o.y * o.y);
    out.m[0][1] = out.m[1][0] = -mass * o.x * o.y;
    out.m[1][2] = out.m[2][1] = -mass * o.y * o.z;
    out.m[2][0] = out.m[0][2] = -mass * o.z * o.x;
}
