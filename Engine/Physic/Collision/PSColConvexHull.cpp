// The convex hull and plane shapes.
#include "Engine/Physic/Collision/PSColConvexHull.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "BaseUtils/Math/BUMatrix3.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/Collision/PSEnvColHullFaceTests.h"
#include "Engine/Physic/Collision/PSGJK.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSQueryRecords.h"

// Answers collision, ray and sphere queries for a convex point set placed in the world, and keeps
// an infinite plane's equation current. A hull borrows its vertices and bounding box from a
// definition, optionally held alive by a counted data object. PrecalcData turns frame, parent and
// local placement into the world matrix and its inverse, so it has to run after a move and before
// the tests that read them. Pair and sphere tests go through a GJK pair object, triangle tests
// through a separate face search, and the ray test runs its own GJK loop over the support
// functions.
BU_POOLED_CLASS_DEFINE(PSColConvexHull, 16);
BU_POOLED_CLASS_DEFINE(PSColPlane, 16);

namespace {

// Row-vector convention: rows 0 to 2 are the images of the hull's axes and row 3 is the
// translation.
BUVector3 HullToWorld(const BUMatrix& m, const BUVector3& p) {
    return m.GetRow(0) * p.x + m.GetRow(1) * p.y + m.GetRow(2) * p.z + m.GetRow(3);
}
// Multiplies by the transpose, which undoes the rotation without needing the inverse matrix.
// Translation is left out because a direction has no position.
BUVector3 HullDirToLocal(const BUMatrix& m, const BUVector3& d) {
    return BUVector3(d.Dot(m.GetRow(0)), d.Dot(m.GetRow(1)), d.Dot(m.GetRow(2)));
}

}  // namespace

bool PSColConvexHull::StaticInit() {
    static bool sDone = false;
    // The flag stores the pool's own result, so a failed creation is tried again on the next call.
    if (!sDone) sDone = sPool.StaticInit(24, 8);
    return sDone;
}

PSColConvexHull::PSColConvexHull() : PSConvexPrim(kCMColPrimType_ConvexHull) {
    mInvWorld.SetIdentity();
    mfInnerRadius = kInnerRadius;
}

PSColConvexHull::~PSColConvexHull() {
    // Only the counted data is released; a bare definition set through SetHullDef belongs to
    // someone else.
    if (mpDefData) mpDefData->Release();
}

void PSColConvexHull::SetHullDefData(PSConvexHullDefData* data) {
    // The new reference is taken before the old one is dropped, so setting the same data again
    // cannot bring its count to zero in between.
    if (data) data->AddRef();
    if (mpDefData) mpDefData->Release();
    mpDefData = data;
    SetHullDef(data ? &data->Def() : nullptr);
    muiDefDataSize = data ? data->GetArrayBytes() : 0;
}

void PSColConvexHull::SetHullDef(const CMConvexHullDef* def) {
    mpDef = def;
    mfBoundingRadius = def ? def->fRadius : 0.0f;
    mfInnerRadius = kInnerRadius;
}

void PSColConvexHull::InitVerticesData() {
    // Replaces the radius taken from the definition; half extents (1, 2, 2) give 3. A later
    // SetHullDef puts the definition's radius back.
    if (mpDef) mfBoundingRadius = mpDef->vBoxHalfExtents.Length();
}

void PSColConvexHull::CalculateAabb(const BUMatrix& m, BUVector3& min, BUVector3& max) const {
    const BUVector3 c0 = mpDef ? mpDef->vBoxCentre : BUVector3(0.0f, 0.0f, 0.0f);
    const BUVector3 h = mpDef ? mpDef->vBoxHalfExtents : BUVector3(0.0f, 0.0f, 0.0f);
    BUVector3 c;
    m.TransformPoint(c, c0);
    // Absolute matrix entries give the largest reach of the turned box along each world axis. Half
    // extents (1, 1, 1) turned 45 degrees about z reach 0.707 + 0.707 = 1.414 in x, and the margin
    // makes that 1.454. Without a definition, only a margin-sized box around the translation
    // remains.
    const BUVector3 e(std::fabs(m.m[0][0]) * h.x + std::fabs(m.m[1][0]) * h.y + std::fabs(m.m[2][0]) * h.z,
                      std::fabs(m.m[0][1]) * h.x + std::fabs(m.m[1][1]) * h.y + std::fabs(m.m[2][1]) * h.z,
                      std::fabs(m.m[0][2]) * h.x + std::fabs(m.m[1][2]) * h.y + std::fabs(m.m[2][2]) * h.z);
    const BUVector3 g(kMargin, kMargin, kMargin);
    min = c - e - g;
    max = c + e + g;
}

void PSColConvexHull::PrecalcData(const BUFrame* frame, const BUMatrix* parent, const BUMatrix& local,
                                  bool normalise) {
    BUMatrix id;
    id.SetIdentity();
    BUMatrix f;
    // Frame and parent are composed with an identity local first, so that Normalize touches them
    // alone. The local matrix is multiplied in afterwards and reaches mWorld as given.
    ComposeWorld(f, frame, parent, id);
    if (normalise) f.Normalize();
    local.Multiply(mWorld, f);
    mWorld.Invert(mInvWorld);
}

bool PSColConvexHull::CheckCollisionRB(PSShape* other, PSCheckColPrimVsPrim& info) {
    if (!other) return false;
    // The type tag decides the cast, so it must match the object's real class. Types not listed,
    // planes among them, report no contact and leave info untouched.
    switch (other->GetType()) {
        case kCMColPrimType_Sphere: {
            PSColSphere* s = static_cast<PSColSphere*>(other);
            return CheckCollisionRB(s, s->GetWorldTransform(), info);
        }
        case kCMColPrimType_SweptSphere:
        case kCMColPrimType_Box:
        case kCMColPrimType_ConvexHull: {
            PSConvexPrim* c = static_cast<PSConvexPrim*>(other);
            return CheckCollisionRB(c, c->GetTransform(), info);
        }
        default: return false;
    }
}

bool PSColConvexHull::CheckCollisionRB(PSConvexPrim* other, const BUMatrix& otherWorld, PSCheckColPrimVsPrim& info) {
    const float m = info.GetBreakingThreshold();
    PSGJKClosesPointInput in;
    // Shapes still count while their cores are no further apart than both margins plus the
    // breaking threshold. Against a box with margin 0.04 and a threshold of 0.02, the reach is 0.1
    // and the squared limit 0.01.
    const float reach = GetMargin() + other->GetMargin() + m;
    in.fMaximumDistanceSquared = reach * reach;
    in.mTransformA = mWorld;
    in.mTransformB = otherWorld;
    PSGJKPair pair(this, other);
    pair.muiCatchDegeneracies = 1;
    // The pair lives for this call only, so the search starts from a fixed axis rather than from
    // an earlier result.
    pair.mvCachedAxis = BUVector3(0.0f, 0.0f, 1.0f);
    pair.miLastUsedMethod = -1;
    return pair.GetClosestPoints(in, info, nullptr, info.ucResponse != 0);
}

uint32_t PSColConvexHull::CheckEnvColRB(PSEnvColTriangle* triangle, float margin, PSColTestContactInfo* contacts) {
    if (!mpDef) return 0;
    TestConvexHullStaticColWithEnvData in;
    in.mWorld = mWorld;
    in.mInvWorld = mInvWorld;
    in.pDef = mpDef;
    in.pTriangle = triangle;
    // This is the caller's margin, not kMargin.
    in.fMargin = margin;
    in.pHull = this;
    return TestConvexHullStaticColWithEnvSearch(in, contacts);
}

PSShape* PSColConvexHull::Copy(PSShape*, void* mem) const {
    if (!mem) mem = sPool.New(sizeof(PSColConvexHull));
    if (!mem) return nullptr;
    PSColConvexHull* h = new (mem) PSColConvexHull;
    // The copy takes its own reference, so either hull may be destroyed first. SetHullDef then
    // covers hulls with a bare definition, and the stored size is copied last because
    // SetHullDefData overwrites it. The inverse matrix stays identity until the copy's PrecalcData
    // runs.
    if (mpDefData) h->SetHullDefData(mpDefData);
    h->SetHullDef(mpDef);
    h->muiReserved = muiReserved;
    h->muiDefDataSize = muiDefDataSize;
    PSShape::Copy(h, nullptr);
    return h;
}

BUVector3 PSColConvexHull::GetSupportVertexWithoutMargin(const BUVector3& dir) const {
    if (!mpDef || mpDef->uiVertexCount == 0) return BUVector3(0.0f, 0.0f, 0.0f);
    BUVector3 d = dir;
    // Directions shorter than 0.01 are replaced by the x axis instead of being normalised.
    if (d.LengthSq() >= 0.0001f)
        d.Normalize();
    else
        d = BUVector3(1.0f, 0.0f, 0.0f);
    float best = -FLT_MAX;
    uint32_t bi = 0;
    for (uint32_t i = 0; i < mpDef->uiVertexCount; ++i) {
        const float v = d.Dot(mpDef->pSupportVertices[i]);
        // The strict comparison keeps the lowest index when several vertices are equally far along
        // the direction.
        if (v > best) {
            best = v;
            bi = i;
        }
    }
    return mpDef->pSupportVertices[bi];
}

BUVector3 PSColConvexHull::GetSupportVertexWithMargin(const BUVector3& dir, float margin) const {
    const BUVector3 v = GetSupportVertexWithoutMargin(dir);
    BUVector3 d = dir;
    // Keeps Normalize from dividing by zero.
    if (d.LengthSq() < FLT_EPSILON * FLT_EPSILON) d = BUVector3(-1.0f, -1.0f, -1.0f);
    d.Normalize();
    return v + d * margin;
}

void PSColConvexHull::CalculateInertiaTensor(BUMatrix3& out, float mass, const BUVector3& offset) const {
    const BUVector3 h = mpDef ? mpDef->vBoxHalfExtents : BUVector3(0.0f, 0.0f, 0.0f);
    const float a = 2.0f * h.x, b = 2.0f * h.y, c = 2.0f * h.z;
    // One twelfth of the mass, used with full side lengths. Mass 12 and half extents (0.5, 1, 1.5)
    // give sides 1, 2, 3 and a diagonal of about 13, 10, 5 before the offset is applied.
    const float k = mass * 0.083333336f;
    for (auto& row : out.m)
        for (float& v : row) v = 0.0f;
    out.m[0][0] = k * (b * b + c * c);
    out.m[1][1] = k * (a * a + c * c);
    out.m[2][2] = k * (a * a + b * b);
    PSAddParallelAxis(out, mass, offset);
}

// Tests a stationary sphere at the query centre; nothing is swept. When no contact is wanted, the
// ordinary pair test answers with no manifold. Otherwise the pair is run directly, since its
// normal and points are needed, and out is written only on a hit.
bool PSColConvexHull::TestColPrimSphereCast(const PSSphereCastIn& in, PSSphereCastOut* out) {
    PSColSphere sphere;
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, in.vCentre);
    sphere.SetTransform(m);
    sphere.SetRadius(in.fRadius);
    if (!(in.uiFlags & PSSphereCastIn::kFlag_WantContact) || !out) {
        PSCheckColPrimVsPrim rec;
        rec.pManifold = nullptr;
        rec.uiFirstPrim = rec.uiSecondPrim = 0;
        rec.ucResponse = 0;
        return CheckCollisionRB(static_cast<PSShape*>(&sphere), rec);
    }
    // The pair's own result (normal from the sphere toward the hull, point on the sphere).
    PSGJKClosesPointInput gin;
    const float reach = GetMargin() + sphere.GetMargin();
    gin.fMaximumDistanceSquared = reach * reach;
    gin.mTransformA = mWorld;
    gin.mTransformB = m;
    PSGJKPair pair(this, &sphere);
    PSCheckColPrimVsPrim rec;
    if (!pair.GetClosestPoints(gin, rec, nullptr, false)) return false;
    // From the hull toward the sphere; the hull's surface point pushed out by the query radius.
    const BUVector3 n = -pair.mvNormal;
    // With the sphere's point at x = 1.01, a pair normal of -x and a distance of 0.01, the hull
    // point is x = 1. A query radius of 0.5 then puts the reported point at x = 1.5.
    const BUVector3 onHull = pair.mvPointOnB + pair.mvNormal * pair.mfDistance;
    out->vNormal = n;
    out->vPoint = onHull + n * in.fRadius;
    return true;
}

// Moves a point x along the ray until it meets the hull grown by its margin and the ray radius. On
// entry t is the furthest fraction of vDelta allowed; it is overwritten only on a hit.
bool PSColConvexHull::TestColPrimRayIntersection(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t) {
    const BUVector3& o = in.vOrigin;
    const BUVector3& v = in.vDelta;
    const float rr = in.fRadius > 0.0f ? in.fRadius : 0.0f;
    const float g = kMargin + rr;
    float lambda = 0.0f;
    BUVector3 x = o;
    BUVector3 nrm(0.0f, 0.0f, 0.0f);
    BUVector3 p = HullToWorld(mWorld, GetSupportVertexWithMargin(HullDirToLocal(mWorld, v), g));
    BUVector3 vdir = x - p;
    PSVoronoiSimplexSolver solver;
    solver.Reset();
    float dist2 = vdir.LengthSq();
    for (int it = 0; it < 32 && dist2 > 0.0001f; ++it) {
        p = HullToWorld(mWorld, GetSupportVertexWithMargin(HullDirToLocal(mWorld, vdir), g));
        const BUVector3 w = x - p;
        if (t < lambda) return false;
        const float vw = vdir.Dot(w);
        // A positive value means x lies outside the supporting plane through p, so x can be
        // advanced to that plane. If the ray does not head toward the plane, it can never reach
        // the hull. From x = 5 with delta -10 and a surface at x = 1, vw is 16 and vr is -40, so
        // lambda becomes 0.4 and x lands on 1.
        if (vw > 0.0f) {
            const float vr = vdir.Dot(v);
            if (vr >= -FLT_EPSILON * FLT_EPSILON) return false;
            lambda -= vw / vr;
            x = o + v * lambda;
            nrm = vdir;
        }
        solver.AddVertex(w, x, p);
        // The simplex yields the next direction from the hull to x; if it cannot, the loop ends
        // with the fraction reached so far.
        if (!solver.Closest(vdir)) break;
        dist2 = vdir.LengthSq();
    }
    // The last advance may have passed the limit just before the loop ended.
    if (t < lambda) return false;
    BUVector3 n;
    if (nrm.LengthSq() < FLT_EPSILON * FLT_EPSILON) {
        // The ray starts inside the grown hull: a hit at its start, facing back along it.
        if (lambda != 0.0f || v.LengthSq() == 0.0f) return false;
        n = -(v / v.Length());
    } else {
        n = nrm / nrm.Length();
        if (n.Dot(v) > 0.0f) return false;
    }
    t = lambda;
    out.vPoint = o + v * lambda;
    // Moves the point from the swept sphere's centre back to its contact side. With a radius of
    // 0.25 the hull was grown by 0.29, so the point stays 0.04 outside the hull's vertices'
    // surface.
    if (rr > 0.0001f && (in.uiFlags & PSRayIntersectIn::kFlag_SurfacePoint)) out.vPoint -= n * rr;
    out.vNormal = n;
    return true;
}

// ---- plane -------------------------------------------------------------------------------

bool PSColPlane::StaticInit() {
    static bool sDone = false;
    if (!sDone) sDone = sPool.StaticInit(8, 4);
    return sDone;
}

PSColPlane::PSColPlane() : PSShape(kCMColPrimType_Plane) {}

void PSColPlane::CalculateAabb(const BUMatrix&, BUVector3& min, BUVector3& max) const {
    // Gives an empty box at the world origin whatever the matrix, so it says nothing about where
    // the plane lies.
    min = max = BUVector3(0.0f, 0.0f, 0.0f);
}

void PSColPlane::PrecalcData(const BUFrame* frame, const BUMatrix* parent, const BUMatrix& local, bool) {
    ComposeWorld(mWorld, frame, parent, local);
    // The plane's normal is the world y axis, and the constant makes n.p + d zero on the plane.
    // Moved up to y = 3 without rotation, it stores (0, 1, 0) and -3. A zero row is left as it is,
    // to avoid dividing by zero.
    BUVector3 n = mWorld.GetRow(1);
    if (n.LengthSq() > 0.0f) n.Normalize();
    mPlane = BUPlane(n, -n.Dot(mWorld.GetPosition()));
}

PSShape* PSColPlane::Copy(PSShape*, void* mem) const {
    if (!mem) mem = sPool.New(sizeof(PSColPlane));
    if (!mem) return nullptr;
    PSColPlane* p = new (mem) PSColPlane;
    // The plane equation is not carried over here; the copy holds the default y = 0 plane until
    // its own PrecalcData runs.
    PSShape::Copy(p, nullptr);
    return p;
}
