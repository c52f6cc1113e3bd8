// The sphere shape: its pair tests with spheres, boxes and capsules, its ray, sphere-overlap and
// arc tests.
#include "Engine/Physic/Collision/PSColSphere.h"

#include <cmath>
#include <new>

#include "BaseUtils/Math/BUMatrix3.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSEnvColSphereTests.h"
#include "Engine/Physic/PSQueryRecords.h"

// Answers contact, ray, overlap and arc queries for a sphere whose centre is the position of
// mWorld, so the sphere must be placed before any test. The pair tests find the other shape's
// point nearest the centre, compare squared distances against the radii plus the breaking
// threshold, and hand over a normal towards this sphere, a point on the other shape and a signed
// gap, negative when overlapping. The ray test grows the sphere by the ray's radius and solves for
// a point. The arc test reuses that ray test for the straight edges of its sector.
BU_POOLED_CLASS_DEFINE(PSColSphere, 16);

namespace {

const BUVector3 kUp(0.0f, 1.0f, 0.0f);

// v / |v|, or the fallback when v has no length.
BUVector3 SafeNormal(const BUVector3& v, const BUVector3& fallback) {
    const float l = v.Length();
    return l > 0.0f ? v / l : fallback;
}

}  // namespace

bool PSColSphere::StaticInit() {
    static bool sDone = false;
    // A failed pool setup leaves sDone false, so a later call tries again.
    if (!sDone) sDone = sPool.StaticInit(96, 32);
    return sDone;
}

PSColSphere::PSColSphere() : PSConvexPrim(kCMColPrimType_Sphere) {}

// Uses only the position of world: rotation does not matter to a sphere, and scale in the matrix
// does not change the radius.
void PSColSphere::CalculateAabb(const BUMatrix& world, BUVector3& min, BUVector3& max) const {
    const BUVector3 r(mfBoundingRadius, mfBoundingRadius, mfBoundingRadius);
    min = world.GetPosition() - r;
    max = world.GetPosition() + r;
}

void PSColSphere::PrecalcData(const BUFrame* frame, const BUMatrix* parent, const BUMatrix& local, bool) {
    ComposeWorld(mWorld, frame, parent, local);
}

uint32_t PSColSphere::CheckEnvColRB(PSEnvColTriangle* triangle, float margin, PSColTestContactInfo* contacts) {
    TestSphereStaticColWithEnvData in;
    in.vCentre = GetCentre();
    in.fRadius = mfBoundingRadius;
    in.pTriangle = triangle;
    in.fMargin = margin;
    return TestSphereStaticColWithEnv(in, contacts);
}

// The first argument is ignored. Memory passed in must be large enough and aligned for a sphere;
// with none given the pool supplies it, and null comes back when the pool has none.
PSShape* PSColSphere::Copy(PSShape*, void* mem) const {
    if (!mem) mem = sPool.New(sizeof(PSColSphere));
    if (!mem) return nullptr;
    PSColSphere* s = new (mem) PSColSphere;
    s->SetRadius(mfBoundingRadius);
    PSShape::Copy(s, nullptr);
    return s;
}

void PSColSphere::CalculateInertiaTensor(BUMatrix3& out, float mass, const BUVector3& offset) const {
    for (auto& row : out.m)
        for (float& v : row) v = 0.0f;
    const float k = 0.2f * mass * mfBoundingRadius * mfBoundingRadius;
    out.m[0][0] = out.m[1][1] = out.m[2][2] = k;
    PSAddParallelAxis(out, mass, offset);
}

bool PSColSphere::CheckCollisionRB(PSColSphere* other, PSCheckColPrimVsPrim& info) {
    const float m = info.GetBreakingThreshold();
    const BUVector3 c = GetCentre(), c2 = other->GetCentre();
    const BUVector3 d = c - c2;
    const float dd = d.LengthSq();
    const float r = mfBoundingRadius + other->mfBoundingRadius;
    // Nearly touching spheres count as well. With radii 1 and 0.5, a threshold of 0.02 and centres
    // 1.51 apart, 2.2801 is below 1.52 squared = 2.3104, so a contact with a gap of 0.01 is handed
    // over.
    if (dd >= (m + r) * (m + r)) return false;
    const float dist = std::sqrt(dd);
    // Coincident centres give no direction, and dividing by their distance would fail, so up is
    // used.
    const BUVector3 n = dist > 1e-7f ? d / dist : kUp;
    info.HandContact(n, c2 + n * other->mfBoundingRadius, dist - r);
    return true;
}

// Projects the point on each box axis and clamps it to the half extent: 3 along an axis with half
// extent 1 becomes 1. A point inside the box comes back as itself. The rows of the box matrix must
// have unit length.
void PSColSphere::ClosestPtPointOBB(const BUVector3& point, const PSColBox* box, BUVector3& out) {
    const BUMatrix& w = box->GetTransform();
    const BUVector3 c = w.GetPosition();
    const BUVector3 d = point - c;
    const BUVector3& h = box->GetWorldHalfExtents();
    const float hh[3] = {h.x, h.y, h.z};
    out = c;
    for (int i = 0; i < 3; ++i) {
        const BUVector3 axis = w.GetRow(i);
        float t = d.Dot(axis);
        if (t > hh[i]) t = hh[i];
        if (t < -hh[i]) t = -hh[i];
        out += axis * t;
    }
}

bool PSColSphere::CheckCollisionRB(PSColBox* box, PSCheckColPrimVsPrim& info) {
    const float m = info.GetBreakingThreshold();
    const BUVector3 c = GetCentre();
    BUVector3 q;
    ClosestPtPointOBB(c, box, q);
    const BUVector3 d = c - q;
    const float dd = d.LengthSq();
    const float r = mfBoundingRadius;
    if ((m + r) * (m + r) < dd) return false;
    const float dist = std::sqrt(dd);
    // A centre inside the box equals q, so the distance is 0, the normal is up and the gap is -r.
    const BUVector3 n = dist >= 1e-6f ? d / dist : kUp;
    info.HandContact(n, q, dist - r);
    return true;
}

bool PSColSphere::CheckCollisionSegment(const BUVector3& p0, const BUVector3& p1, float rc,
                                        PSCheckColPrimVsPrim& info) {
    const float m = info.GetBreakingThreshold();
    const BUVector3 c = GetCentre();
    float t = 0.0f;
    const float dd = PSShape::PointSegmentDistanceSq(&t, c, p0, p1);
    const float r = mfBoundingRadius + rc;
    if (dd > (m + r) * (m + r)) return false;
    const BUVector3 q = p0 + (p1 - p0) * t;
    const BUVector3 e = c - q;
    BUVector3 n, point;
    if (e.LengthSq() > 0.0f) {
        n = e / e.Length();
        point = q + n * rc;
    } else {
        // The centre lies on the capsule's axis, so no side is nearer. The contact goes to the
        // segment end closer to t, with an upward normal.
        n = kUp;
        point = t < 0.5f ? p0 : p1;
    }
    info.HandContact(n, point, std::sqrt(dd) - r);
    return true;
}

void PSColSphere::CalculateNormalFromIntersectionAndWorldPos(const BUVector3& point, const BUVector3& centre,
                                                             const BUVector3& ray, BUVector3& normal) {
    // The limit is on the squared length, so points within 0.01 of the centre use the reversed
    // ray. A ray without length then gives up.
    const BUVector3 d = point - centre;
    if (d.LengthSq() > 0.0001f)
        normal = d / d.Length();
    else
        normal = -SafeNormal(ray, -kUp);
}

bool PSColSphere::TestColPrimRayIntersection(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t) {
    const float rr = in.fRadius > 0.0f ? in.fRadius : 0.0f;
    const float r = mfBoundingRadius;
    const BUVector3 c = GetCentre();
    const BUVector3 w = in.vOrigin - c;
    const float R = rr + r;
    // A start inside the grown sphere is a hit at fraction 0, whatever the direction. When both
    // flags apply, the surface point below overwrites the nearest-face point.
    if (w.LengthSq() < R * R) {
        t = 0.0f;
        BUVector3 n;
        CalculateNormalFromIntersectionAndWorldPos(in.vOrigin, c, in.vDelta, n);
        out.vNormal = n;
        out.vPoint = in.vOrigin;
        if (in.uiFlags & PSRayIntersectIn::kFlag_NearestFace) out.vPoint = c + n * R;
        if (rr > 0.0001f && (in.uiFlags & PSRayIntersectIn::kFlag_SurfacePoint)) out.vPoint = c + n * r;
        return true;
    }
    const BUVector3& v = in.vDelta;
    const float h = v.LengthSq();
    if (h == 0.0f) return false;  // a ray of no length that starts outside meets nothing
    const float b = w.Dot(v);
    // A quarter of the usual discriminant, as b leaves out the factor 2. Starting 5 away with a
    // motion of 10 straight at the centre and R = 1: b = -50, h = 100, disc = -2400 + 2500 = 100,
    // and s = (50 - 10) / 100 = 0.4.
    const float disc = (R * R - w.LengthSq()) * h + b * b;
    if (disc < 0.0f) return false;
    const float s = (-b - std::sqrt(disc)) / h;
    // On entry t is the farthest fraction still wanted, so a hit beyond the best so far leaves t
    // and out untouched.
    if (s < 0.0f || s > t) return false;
    t = s;
    BUVector3 point = in.vOrigin + v * s;
    BUVector3 n = SafeNormal(point - c, kUp);
    if (rr > 0.0001f && (in.uiFlags & PSRayIntersectIn::kFlag_SurfacePoint)) {
        // point is where the thick ray's centre stops; this moves it on to the sphere's own
        // surface.
        CalculateNormalFromIntersectionAndWorldPos(point, c, v, n);
        point = c + n * r;
    }
    out.vPoint = point;
    out.vNormal = n;
    return true;
}

bool PSColSphere::TestColPrimSphereCast(const PSSphereCastIn& in, PSSphereCastOut* out) {
    const BUVector3 c = GetCentre();
    const BUVector3 d = in.vCentre - c;
    const float R = in.fRadius + mfBoundingRadius;
    if (d.LengthSq() >= R * R) return false;
    if ((in.uiFlags & PSSphereCastIn::kFlag_WantContact) && out) {
        // Coincident centres have no direction between them: push out upward.
        const BUVector3 n = SafeNormal(d, kUp);
        out->vNormal = n;
        // R is the sum of both radii, so this is where the cast sphere's centre would sit when
        // just touching.
        out->vPoint = c + n * R;
    }
    return true;
}

bool PSColSphere::TestArcIntersection(const TestArcCircleCollisionIn& in, float& distance, BUVector3& point) {
    const float r = mfBoundingRadius;
    const BUVector3 c = GetCentre();
    const BUVector3& n = in.arcPlane.normal;
    const float h = n.Dot(c) + in.arcPlane.d;
    if (std::fabs(h) > r) return false;
    // The inner side of each edge plane is negative, so a sphere wholly beyond either edge is
    // rejected.
    const float dA = in.startPlane.normal.Dot(c) + in.startPlane.d;
    if (dA > r) return false;
    const float dB = in.endPlane.normal.Dot(c) + in.endPlane.d;
    if (dB > r) return false;
    const BUVector3 p = c - n * h;
    const BUVector3 o = in.vCentre;
    if ((p - o).LengthSq() > (in.fRadius + r) * (in.fRadius + r)) return false;
    PSRayIntersectIn ray;
    ray.vOrigin = o;
    PSRayIntersectOut hitOut;
    bool hit = false;
    float best = 1.0f;
    const BUVector3 ends[2] = {in.vStart, in.vEnd};
    // An edge is cast only when the centre lies on or beyond its plane, where the sphere reaches
    // into the sector across that edge.
    const bool cast[2] = {dA >= 0.0f, dB >= 0.0f};
    for (int i = 0; i < 2; ++i) {
        if (!cast[i]) continue;
        BUVector3 delta = ends[i] - o;
        const float l = delta.Length();
        if (l <= 0.0f) continue;
        // Stretches the edge to the full arc radius. Both casts share best, so the second replaces
        // the first only if it is not farther.
        ray.vDelta = delta * (in.fRadius / l);
        if (TestColPrimRayIntersection(ray, hitOut, best)) hit = true;
    }
    if (hit) {
        const float e = (hitOut.vPoint - o).Length();
        // distance carries the caller's best result; a hit that does not beat it returns false and
        // changes nothing.
        if (distance > e) {
            distance = e;
            point = hitOut.vPoint;
            return true;
        }
        return false;
    }
    const float po = (p - o).Length();
    float e = po - r;
    if (e < 0.0f) e = 0.0f;
    if (distance > e) {
        distance = e;
        // The small-e case also covers po = 0, which would divide by zero. With po = 3 and r = 1,
        // e is 2 and the point lies two thirds of the way from o to p.
        point = e <= 1e-5f ? o : o + (p - o) * (e / po);
        return true;
    }
    return false;
}
