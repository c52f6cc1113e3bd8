// The capsule shape: placement, bounds, inertia, support, its tests against capsules and boxes,
// its ray and sphere-overlap tests and its hand-over to the environment capsule test.
#include "Engine/Physic/Collision/PSColSweptSphere.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "BaseUtils/Math/BUMatrix3.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSEnvColSphereTests.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSQueryRecords.h"

// Treats a capsule as a segment along row 1 of its matrix, thickened by a radius.
// SetRadiusAndHalfLength defines the size and PrecalcData places it, deriving the world radius,
// half length and half axis that the tests read, so placement must come before testing. Against a
// capsule it compares two segments. Against a box, SqrDistance solves for the infinite line,
// branching on which direction components are zero, and CheckCollisionRB then brings the answer
// back to the segment. The ray test meets an endless cylinder first and an end sphere where the
// hit lies past the segment.
BU_POOLED_CLASS_DEFINE(PSColSweptSphere, 16);

namespace {

const BUVector3 kCapsuleUp(0.0f, 1.0f, 0.0f);

float CapsuleClamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

}  // namespace

bool PSColSweptSphere::StaticInit() {
    static bool sDone = false;
    // As long as the pool setup fails, sDone stays false and the next call tries again.
    if (!sDone) sDone = sPool.StaticInit(24, 8);
    return sDone;
}

PSColSweptSphere::PSColSweptSphere() : PSConvexPrim(kCMColPrimType_SweptSphere) {
    mfBoundingRadius = 0.1f;
    mfInnerRadius = 0.0f;
}

void PSColSweptSphere::SetRadiusAndHalfLength(float radius, float halfLength) {
    mfRadius = mfWorldRadius = radius;
    mfHalfLength = mfWorldHalfLength = halfLength;
    // Uses the current matrix as it is, so the half axis has the right length only if row 1 is a
    // unit vector. PrecalcData computes it anew.
    mvWorldHalfAxis = mWorld.GetRow(1) * halfLength;
    // The distance from the centre to the tip of a cap.
    mfBoundingRadius = radius + halfLength;
    mfInnerRadius = radius;
}

void PSColSweptSphere::CalculateAabb(const BUMatrix& m, BUVector3& min, BUVector3& max) const {
    const BUVector3 row = m.GetRow(1);
    const float len = row.Length();
    // Takes only the direction from m and the size from the world values. A row of length 2 with
    // half length 3 gives e = 1.5, and row * e is 3 long again. A zero row leaves a sphere's
    // bounds.
    const float e = len > 0.0f ? mfWorldHalfLength / len : 0.0f;
    const BUVector3 ext(std::fabs(row.x * e) + mfWorldRadius, std::fabs(row.y * e) + mfWorldRadius,
                        std::fabs(row.z * e) + mfWorldRadius);
    const BUVector3 g(kMargin, kMargin, kMargin);
    min = m.GetPosition() - ext - g;
    max = m.GetPosition() + ext + g;
}

void PSColSweptSphere::PrecalcData(const BUFrame* frame, const BUMatrix* parent, const BUMatrix& local,
                                   bool normalise) {
    ComposeWorld(mWorld, frame, parent, local);
    if (normalise) {
        // The cross-section must stay round, so the radius takes the geometric mean of the two
        // side scales: row lengths 4 and 1 scale it by 2.
        mfWorldRadius = std::sqrt(mWorld.GetRow(0).Length() * mWorld.GetRow(2).Length()) * mfRadius;
        const float sy = mWorld.GetRow(1).Length();
        mfWorldHalfLength = sy * mfHalfLength;
        mvWorldHalfAxis = sy > 0.0f ? mWorld.GetRow(1) * (mfWorldHalfLength / sy) : BUVector3(0.0f, 0.0f, 0.0f);
        // Must come last in this branch, because the row lengths read above are the scale and are
        // lost here.
        mWorld.Normalize();
    } else {
        // This branch ignores any scale for the radius and half length, so it expects a matrix
        // with unit rows.
        mfWorldRadius = mfRadius;
        mfWorldHalfLength = mfHalfLength;
        mvWorldHalfAxis = mWorld.GetRow(1) * mfWorldHalfLength;
    }
    mfBoundingRadius = mfWorldRadius + mfWorldHalfLength;
    mfInnerRadius = mfWorldRadius;
}

uint32_t PSColSweptSphere::CheckEnvColRB(PSEnvColTriangle* triangle, float margin, PSColTestContactInfo* contacts) {
    TestSweptSphereStaticColWithEnvData in;
    in.vCentre = GetCentre();
    in.vHalfAxis = mvWorldHalfAxis;
    in.fRadius = mfWorldRadius;
    in.pTriangle = triangle;
    in.fMargin = margin;
    return TestSweptSphereStaticColWithEnv(in, contacts);
}

PSShape* PSColSweptSphere::Copy(PSShape*, void* mem) const {
    if (!mem) mem = sPool.New(sizeof(PSColSweptSphere));
    if (!mem) return nullptr;
    PSColSweptSphere* s = new (mem) PSColSweptSphere;
    // The world size becomes the copy's defined size, so scale already applied is baked in. A
    // later normalising PrecalcData multiplies by the scale of the matrix it is given on top of
    // that.
    s->mfRadius = s->mfWorldRadius = mfWorldRadius;
    s->mfHalfLength = s->mfWorldHalfLength = mfWorldHalfLength;
    s->mvWorldHalfAxis = mvWorldHalfAxis;
    PSShape::Copy(s, nullptr);
    return s;
}

// Works in the capsule's local space, where the axis is y. A direction shorter than 0.01 is
// replaced by x, and a tie between the two ends goes to the upper one.
BUVector3 PSColSweptSphere::GetSupportVertexWithoutMargin(const BUVector3& dir) const {
    BUVector3 d = dir;
    if (d.LengthSq() >= 0.0001f)
        d.Normalize();
    else
        d = BUVector3(1.0f, 0.0f, 0.0f);
    // kMargin is taken off the radius because the result is meant to exclude the margin.
    const BUVector3 grow = d * (mfWorldRadius - kMargin);
    const BUVector3 up = BUVector3(0.0f, mfWorldHalfLength, 0.0f) + grow;
    const BUVector3 down = BUVector3(0.0f, -mfWorldHalfLength, 0.0f) + grow;
    return up.Dot(d) >= down.Dot(d) ? up : down;
}

void PSColSweptSphere::CalculateInertiaTensor(BUMatrix3& out, float mass, const BUVector3& offset) const {
    // The world half length (not the defined one) so a scaled capsule's inertia matches its size.
    const float x = 2.0f * (mfWorldRadius + kMargin);
    // The capsule is approximated by a solid box x wide, y tall and x deep, margin included. With
    // mass 12, x = 1 and y = 3, k is 1, so the side axes get 1 + 9 = 10 and the long axis gets 2.
    const float y = 2.0f * (mfWorldRadius + mfWorldHalfLength + kMargin);
    const float k = mass * 0.08333333f;
    for (auto& row : out.m)
        for (float& v : row) v = 0.0f;
    out.m[0][0] = out.m[2][2] = k * (x * x + y * y);
    out.m[1][1] = k * 2.0f * x * x;
    PSAddParallelAxis(out, mass, offset);
}

// Reduces both capsules to their segments. s and t are the fractions of the closest points along
// each, and the contact lies on the other capsule's surface with the normal towards this one.
bool PSColSweptSphere::CheckCollisionRB(PSColSweptSphere* other, PSCheckColPrimVsPrim& info) {
    const float m = info.GetBreakingThreshold();
    float s = 0.0f, t = 0.0f;
    const BUVector3 p0a = GetP0(), p1a = GetP1(), p0b = other->GetP0(), p1b = other->GetP1();
    const float dd = SegmentSegmentDistanceSq(&s, &t, p0a, p1a, p0b, p1b);
    const float r = mfWorldRadius + other->mfWorldRadius;
    if (dd >= (m + r) * (m + r)) return false;
    const BUVector3 qa = p0a + (p1a - p0a) * s;
    const BUVector3 qb = p0b + (p1b - p0b) * t;
    const BUVector3 e = qa - qb;
    const float el = e.Length();
    // Crossing axes leave no direction between the closest points, so up is used.
    const BUVector3 n = el > 1e-6f ? e / el : kCapsuleUp;
    info.HandContact(n, qb + n * other->mfWorldRadius, std::sqrt(dd) - r);
    return true;
}

// Returns the squared distance to the box, and in b0 to b2 the nearest box point along the box's
// axes. With half extent 1, a coordinate of 3 adds 4 and is clamped to 1. A point inside returns 0
// and its own coordinates.
float PSColSweptSphere::SqrDistancePt(const BUVector3& point, const PSColBox* box, float& b0, float& b1, float& b2) {
    const BUMatrix& w = box->GetTransform();
    const BUVector3 d = point - w.GetPosition();
    const BUVector3& h = box->GetWorldHalfExtents();
    const float hh[3] = {h.x, h.y, h.z};
    float b[3];
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float c = d.Dot(w.GetRow(i));
        if (c > hh[i]) {
            sum += (c - hh[i]) * (c - hh[i]);
            b[i] = hh[i];
        } else if (c < -hh[i]) {
            sum += (c + hh[i]) * (c + hh[i]);
            b[i] = -hh[i];
        } else {
            b[i] = c;
        }
    }
    b0 = b[0];
    b1 = b[1];
    b2 = b[2];
    return sum;
}

namespace {

// Clamps p[i] to [-e[i], e[i]], adding the squared excess to sqr.
void ClampAxis(float* p, const float* e, int i, float& sqr) {
    if (p[i] < -e[i]) {
        const float d = p[i] + e[i];
        sqr += d * d;
        p[i] = -e[i];
    } else if (p[i] > e[i]) {
        const float d = p[i] - e[i];
        sqr += d * d;
        p[i] = e[i];
    }
}

}  // namespace

// Expects all of v to be positive and i0 to be the upper face plane the line reaches first. At
// that crossing the other two coordinates cannot be above +e, so only the lower side needs checks.
// On return p is the nearest box point, t the line parameter, not limited to 0..1, and sqr has
// grown by the squared distance.
void PSColSweptSphere::Face(int i0, int i1, int i2, float* p, const float* v, const float* pmE, const float* e,
                            float& sqr, float& t) {
    float ppE[3] = {p[0] + e[0], p[1] + e[1], p[2] + e[2]};
    // The nearest point on the edge of face i0 running along axis k, from the other axis at -e
    // (oth) and its excess; the corner past the edge's far end when the foot lies beyond it.
    auto edge = [&](int k, int oth) {
        float lSqr = v[i0] * v[i0] + v[oth] * v[oth];
        // tmp / lSqr is the foot's position along the edge, measured from its -e end, so the valid
        // range is 0 to 2e. Only the far end is checked here: with one side below, the foot comes
        // after the face crossing, where this coordinate has only grown, and with both below the
        // caller checks first.
        float tmp = lSqr * ppE[k] - v[k] * (v[i0] * pmE[i0] + v[oth] * ppE[oth]);
        if (tmp <= 2.0f * lSqr * e[k]) {
            const float u = tmp / lSqr;
            lSqr += v[k] * v[k];
            tmp = ppE[k] - u;
            const float delta = v[i0] * pmE[i0] + v[k] * tmp + v[oth] * ppE[oth];
            const float param = -delta / lSqr;
            // The three squares are the squared offset from the edge point to the line's start.
            // delta * param is negative or zero and removes the part along the line, leaving the
            // squared distance.
            sqr += pmE[i0] * pmE[i0] + tmp * tmp + ppE[oth] * ppE[oth] + delta * param;
            t = param;
            p[i0] = e[i0];
            p[k] = u - e[k];
            p[oth] = -e[oth];
        } else {
            lSqr += v[k] * v[k];
            const float delta = v[i0] * pmE[i0] + v[k] * pmE[k] + v[oth] * ppE[oth];
            const float param = -delta / lSqr;
            sqr += pmE[i0] * pmE[i0] + pmE[k] * pmE[k] + ppE[oth] * ppE[oth] + delta * param;
            t = param;
            p[i0] = e[i0];
            p[k] = e[k];
            p[oth] = -e[oth];
        }
    };
    // Asks whether coordinate i1 is at least -e where the line crosses the face plane. Multiplying
    // by the positive v[i0] avoids a division and keeps the comparison's direction.
    const bool inside1 = v[i0] * ppE[i1] >= v[i1] * pmE[i0];
    const bool inside2 = v[i0] * ppE[i2] >= v[i2] * pmE[i0];
    if (inside1 && inside2) {
        // The line meets the face itself.
        const float inv = 1.0f / v[i0];
        // sqr stays as it is, since the line touches the box. With p = (-2, 0, 0), half extents 1
        // and v = (1, 0.25, 0.25), pmE[0] is -3, so t = 3 and the point is (1, 0.75, 0.75).
        p[i0] = e[i0];
        p[i1] -= v[i1] * pmE[i0] * inv;
        p[i2] -= v[i2] * pmE[i0] * inv;
        t = -pmE[i0] * inv;
        return;
    }
    if (inside1) {
        edge(i1, i2);  // below the face's range on axis i2: the edge along i1
        return;
    }
    if (inside2) {
        edge(i2, i1);  // below on axis i1: the edge along i2
        return;
    }
    // Below on both: the edge along i1, the edge along i2, else their shared corner.
    float lSqr = v[i0] * v[i0] + v[i2] * v[i2];
    float tmp = lSqr * ppE[i1] - v[i1] * (v[i0] * pmE[i0] + v[i2] * ppE[i2]);
    // A negative value puts the foot before the edge's lower end, so this edge cannot hold the
    // nearest point.
    if (tmp >= 0.0f) {
        edge(i1, i2);
        return;
    }
    lSqr = v[i0] * v[i0] + v[i1] * v[i1];
    tmp = lSqr * ppE[i2] - v[i2] * (v[i0] * pmE[i0] + v[i1] * ppE[i1]);
    if (tmp >= 0.0f) {
        edge(i2, i1);
        return;
    }
    // lSqr already holds the i0 and i1 terms, so this completes the line's full squared length for
    // the corner distance.
    lSqr += v[i2] * v[i2];
    const float delta = v[i0] * pmE[i0] + v[i1] * ppE[i1] + v[i2] * ppE[i2];
    const float param = -delta / lSqr;
    sqr += pmE[i0] * pmE[i0] + ppE[i1] * ppE[i1] + ppE[i2] * ppE[i2] + delta * param;
    t = param;
    p[i0] = e[i0];
    p[i1] = -e[i1];
    p[i2] = -e[i2];
}

// Finds the upper face plane the line reaches first by comparing -pmE[i] / v[i] in
// cross-multiplied form. For p = (-2, 0, 0), half extents 1 and v = (1, 0.25, 0.25) these are 3, 4
// and 4, so face 0 is chosen.
void PSColSweptSphere::CaseNoZeros(float* p, const float* v, const float* e, float& sqr, float& t) {
    const float pmE[3] = {p[0] - e[0], p[1] - e[1], p[2] - e[2]};
    if (v[1] * pmE[0] >= v[0] * pmE[1]) {
        if (v[2] * pmE[0] >= v[0] * pmE[2]) Face(0, 1, 2, p, v, pmE, e, sqr, t);
        else Face(2, 0, 1, p, v, pmE, e, sqr, t);
    } else {
        if (v[2] * pmE[1] >= v[1] * pmE[2]) Face(1, 2, 0, p, v, pmE, e, sqr, t);
        else Face(2, 0, 1, p, v, pmE, e, sqr, t);
    }
}

// v[i2] is zero, so the problem is solved in the plane of i0 and i1, where both components must be
// positive. Axis i2 is a fixed offset added at the end.
void PSColSweptSphere::Case0(int i0, int i1, int i2, float* p, const float* v, const float* e, float& sqr, float& t) {
    const float pmE0 = p[i0] - e[i0], pmE1 = p[i1] - e[i1];
    const float prod0 = v[i1] * pmE0, prod1 = v[i0] * pmE1;
    if (prod0 >= prod1) {
        // The line meets the plane p[i0] = e[i0].
        p[i0] = e[i0];
        const float ppE1 = p[i1] + e[i1];
        const float delta = prod0 - v[i0] * ppE1;
        // A delta of 0 or more means the line passes the rectangle's corner. In this plane, with p
        // = (0, -3), v = (1, 1) and half extents 1, delta is 1, so sqr grows by 0.5, the corner is
        // (1, -1) and t = 1.5.
        if (delta >= 0.0f) {
            const float invLSqr = 1.0f / (v[i0] * v[i0] + v[i1] * v[i1]);
            sqr += delta * delta * invLSqr;
            p[i1] = -e[i1];
            t = -(v[i0] * pmE0 + v[i1] * ppE1) * invLSqr;
        } else {
            const float inv = 1.0f / v[i0];
            p[i1] -= prod0 * inv;
            t = -pmE0 * inv;
        }
    } else {
        // The line meets the plane p[i1] = e[i1].
        p[i1] = e[i1];
        const float ppE0 = p[i0] + e[i0];
        const float delta = prod1 - v[i1] * ppE0;
        if (delta >= 0.0f) {
            const float invLSqr = 1.0f / (v[i0] * v[i0] + v[i1] * v[i1]);
            sqr += delta * delta * invLSqr;
            p[i0] = -e[i0];
            t = -(v[i0] * ppE0 + v[i1] * pmE1) * invLSqr;
        } else {
            const float inv = 1.0f / v[i1];
            p[i0] -= prod1 * inv;
            t = -pmE1 * inv;
        }
    }
    ClampAxis(p, e, i2, sqr);
}

// The line runs along i0 alone, so its distance is the same all through the box's span; the upper
// face is simply one such point. With p = -2, e = 1 and v = 4, t is 0.75. The other two axes only
// add their fixed excess.
void PSColSweptSphere::Case00(int i0, int i1, int i2, float* p, const float* v, const float* e, float& sqr, float& t) {
    t = (e[i0] - p[i0]) / v[i0];
    p[i0] = e[i0];
    ClampAxis(p, e, i1, sqr);
    ClampAxis(p, e, i2, sqr);
}

// Both ends coincide, so this is a point against the box, and t keeps the 0 set by SqrDistance.
void PSColSweptSphere::Case000(float* p, const float* e, float& sqr) {
    for (int i = 0; i < 3; ++i) ClampAxis(p, e, i, sqr);
}

// Measures the endless line through p0 and p1, not the segment: t is 0 at p0 and 1 at p1 but may
// fall outside, and the caller has to handle that. b0 to b2 are coordinates along the box's axes.
float PSColSweptSphere::SqrDistance(const BUVector3& p0, const BUVector3& p1, const PSColBox* box, float& t,
                                    float& b0, float& b1, float& b2) {
    const BUMatrix& w = box->GetTransform();
    const BUVector3& h = box->GetWorldHalfExtents();
    const float e[3] = {h.x, h.y, h.z};
    const BUVector3 o = p0 - w.GetPosition(), d = p1 - p0;
    float p[3], v[3];
    bool reflected[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = o.Dot(w.GetRow(i));
        v[i] = d.Dot(w.GetRow(i));
        // Mirrors the axes on which the line runs backwards. The box is symmetric, so distances
        // stay the same, and the case functions need to deal only with components of 0 or more.
        reflected[i] = v[i] < 0.0f;
        if (reflected[i]) {
            p[i] = -p[i];
            v[i] = -v[i];
        }
    }
    float sqr = 0.0f;
    t = 0.0f;
    // Each branch passes the moving axes first and the still ones last, as Case0 and Case00
    // expect. Sending a zero component to a case that divides by it would break the result.
    if (v[0] > 0.0f) {
        if (v[1] > 0.0f) {
            if (v[2] > 0.0f) CaseNoZeros(p, v, e, sqr, t);
            else Case0(0, 1, 2, p, v, e, sqr, t);
        } else {
            if (v[2] > 0.0f) Case0(0, 2, 1, p, v, e, sqr, t);
            else Case00(0, 1, 2, p, v, e, sqr, t);
        }
    } else {
        if (v[1] > 0.0f) {
            if (v[2] > 0.0f) Case0(1, 2, 0, p, v, e, sqr, t);
            else Case00(1, 0, 2, p, v, e, sqr, t);
        } else {
            if (v[2] > 0.0f) Case00(2, 0, 1, p, v, e, sqr, t);
            else Case000(p, e, sqr);
        }
    }
    // Undoes the mirroring so the point fits the real box; t and the distance are unaffected by
    // it.
    for (int i = 0; i < 3; ++i)
        if (reflected[i]) p[i] = -p[i];
    b0 = p[0];
    b1 = p[1];
    b2 = p[2];
    // Rounding in the subtraction can push a tiny distance below zero, which would spoil a later
    // square root.
    return std::max(0.0f, sqr);
}

bool PSColSweptSphere::CheckCollisionRB(PSColBox* box, PSCheckColPrimVsPrim& info) {
    const float m = info.GetBreakingThreshold();
    const BUVector3 p0 = GetP0(), p1 = GetP1();
    float t = 0.0f, b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float dd = SqrDistance(p0, p1, box, t, b0, b1, b2);
    // The segment's nearest point: the line's, or the end on its side.
    if (t < 0.0f) {
        // The box is convex, so distance along the line only grows away from its minimum, and the
        // end on that side is the segment's nearest point. Point and distance must both be
        // recomputed for it.
        dd = SqrDistancePt(p0, box, b0, b1, b2);
        t = 0.0f;
    } else if (t > 1.0f) {
        dd = SqrDistancePt(p1, box, b0, b1, b2);
        t = 1.0f;
    }
    dd = std::max(dd, 0.0f);
    // The world radius (not the defined one): a scaled capsule collides at its scaled size.
    const float r = mfWorldRadius;
    if (dd >= (m + r) * (m + r)) return false;
    const BUVector3 q = p0 + (p1 - p0) * t;
    const BUMatrix& w = box->GetTransform();
    const BUVector3 b = w.GetPosition() + w.GetRow(0) * b0 + w.GetRow(1) * b1 + w.GetRow(2) * b2;
    const float d = std::sqrt(dd);
    BUVector3 n = kCapsuleUp;
    // The axis touches or enters the box, so the nearest points coincide. The normal then runs
    // from the box's centre to the axis point, or up when those two are also within 0.001.
    if (d <= 1e-6f) {
        const BUVector3 e = q - w.GetPosition();
        if (e.LengthSq() >= 1e-6f) n = e / e.Length();
    } else {
        const BUVector3 e = q - b;
        const float el = e.Length();
        if (el > 0.0f) n = e / el;
    }
    info.HandContact(n, b, d - r);
    return true;
}

bool PSColSweptSphere::TestColPrimSphereCast(const PSSphereCastIn& in, PSSphereCastOut* out) {
    BUVector3 u = mvWorldHalfAxis;
    // A capsule without length keeps a zero axis, so both ends fall on the centre and it is tested
    // as a sphere.
    if (u.LengthSq() > 0.0f) u.Normalize();
    const BUVector3 s0 = GetCentre() + u * mfWorldHalfLength, s1 = GetCentre() - u * mfWorldHalfLength;
    float t = 0.0f;
    const float dd = PointSegmentDistanceSq(&t, in.vCentre, s0, s1);
    const float R = in.fRadius + mfWorldRadius;
    // Exact touching counts as an overlap here.
    if (dd > R * R) return false;
    if ((in.uiFlags & PSSphereCastIn::kFlag_WantContact) && out) {
        const BUVector3 q = s0 + (s1 - s0) * t;
        BUVector3 n = in.vCentre - q;
        n = n.LengthSq() > 0.0f ? n / n.Length() : kCapsuleUp;
        out->vNormal = n;
        // R holds both radii, so the point is where the cast sphere's centre would just touch the
        // capsule.
        out->vPoint = q + n * R;
    }
    return true;
}

bool PSColSweptSphere::TestColPrimRayIntersection(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t) {
    const BUVector3& o = in.vOrigin;
    const BUVector3& v = in.vDelta;
    const BUVector3& a = mvWorldHalfAxis;
    const BUVector3 c = GetCentre();
    const float rr = in.fRadius > 0.0f ? in.fRadius : 0.0f;
    // The world radius (not the defined one), as every other test of a scaled capsule.
    const float L = rr + mfWorldRadius;
    // Crossing with the axis drops the part along it. The squared distance from the axis at
    // fraction u is |wa + u * va|^2 / |a|^2, which makes the cylinder a quadratic in u without
    // normalising a.
    const BUVector3 va = v ^ a;
    const BUVector3 w = o - c;
    const BUVector3 wa = w ^ a;
    const float h = va.LengthSq();
    const float t0 = wa.LengthSq();
    const float e = a.LengthSq();
    float u = 0.0f;
    if (h >= 1e-8f) {
        const float b = wa.Dot(va);
        const float disc = b * b - h * (t0 - L * L * e);
        if (disc < 0.0f) return false;
        const float sq = std::sqrt(disc);
        u = (-b - sq) / h;
        // The entry lies behind the start. If the exit does too, the cylinder is behind the ray;
        // otherwise the ray starts inside it and u becomes 0.
        if (u < 0.0f) {
            if ((sq - b) / h < 0.0f) return false;
            u = 0.0f;
        }
        if (t < u) return false;
    } else {
        // The ray runs along the axis and never changes its distance from it, so it must already
        // start within L; t0 / e is that distance squared.
        if (e > 0.0f ? t0 / e > L * L : w.LengthSq() > L * L) return false;
        u = 0.0f;
    }
    const BUVector3 k0 = o + v * u;
    // Position along the axis in units of the half axis, so the segment spans -1 to 1. With a =
    // (0, 2, 0) and a point 3 above the centre it is 6 / 4 = 1.5, clamped to 1, which makes s the
    // upper end.
    const float n0 = e > 0.0f ? (k0 - c).Dot(a) / e : 0.0f;
    const float nc = CapsuleClamp(n0, -1.0f, 1.0f);
    const BUVector3 s = c + a * nc;
    float param = u;
    // The cylinder was met past a cap, so the hit has to be found again on the sphere around that
    // end.
    if (nc != n0 || e == 0.0f) {
        const BUVector3 os = o - s;
        const float cc = os.LengthSq() - L * L;
        if (cc >= 0.0f) {
            const float vv = v.LengthSq();
            if (vv == 0.0f) return false;
            const float wv = os.Dot(v);
            const float disc = wv * wv - vv * cc;
            if (disc < 0.0f) return false;
            const float u2 = (-wv - std::sqrt(disc)) / vv;
            // A sphere entry behind the start or beyond the caller's best fraction is a miss.
            if (u2 > t || u2 < 0.0f) return false;
            param = u2;
        } else {
            // The ray starts inside the end sphere, which is a hit at once.
            param = 0.0f;
        }
    }
    const BUVector3 k = o + v * param;
    BUVector3 n = k - s;
    if (n.LengthSq() > 0.0001f)
        n.Normalize();
    else
        n = v.LengthSq() > 0.0f ? -(v / v.Length()) : kCapsuleUp;
    // Written only once a hit is certain, so a miss leaves the caller's t and out as they were.
    t = param;
    out.vPoint = k;
    out.vNormal = n;
    // k is the centre of the thick ray at the hit; this gives the point on the capsule's own
    // surface instead.
    if (rr > 0.0001f && (in.uiFlags & PSRayIntersectIn::kFlag_SurfacePoint)) out.vPoint = s + n * mfWorldRadius;
    if (param == 0.0f && (in.uiFlags & PSRayIntersectIn::kFlag_NearestFace)) out.vPoint = c + n * L;
    return true;
}
