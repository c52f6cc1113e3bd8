// Soft-body particles against rigid-body primitives: contacts are recorded once per step and
// re-tested in every solve iteration; the particles give way, the bodies are only woken.
#include <cmath>

#include "Engine/Physic/SoftBody/SBMath.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/Collision/PSShape.h"
#include "Engine/Physic/PSColModelBC.h"
#include "Engine/Physic/PSCollidable.h"
#include "Engine/Physic/SoftBody/PSSoftBody.h"

namespace {

// Squared distance below which two centres count as coincident, about 0.0032 units apart; under it
// the difference vector is too short to give a dependable direction, so the tests pick a fixed
// one.
constexpr float kTinySq = 0.00001f;
constexpr uint32_t kPrimFlag_MeshRule = 0x80;

using sbmath::TransformPoint;

float Comp(const BUVector3& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }
void SetComp(BUVector3& v, int k, float f) { (k == 0 ? v.x : (k == 1 ? v.y : v.z)) = f; }

// Rr is the sum of both radii, which lets the particle be tested as a point. Exact touching counts
// as a hit with depth 0, and the outputs are written only on true. With centres 0.9 apart and Rr
// 1.15, depth is -0.25.
bool SphereTest(const BUVector3& c, float Rr, const BUVector3& p, BUVector3& normal, float& depth) {
    const BUVector3 d = p - c;
    const float dd = d.LengthSq();
    if (dd > Rr * Rr) return false;
    if (dd > kTinySq) {
        const float l = std::sqrt(dd);
        normal = d * (1.0f / l);
        depth = l - Rr;
    } else {
        normal = BUVector3(0, 1, 0);
        depth = -Rr;
    }
    return true;
}

}  // namespace

// On a hit depth is zero or negative, so moving p by -normal * depth brings the particle just to
// the surface. On false, normal and depth keep their old values.
bool PSSoftBody::TestParticleShape(const SBContactShape& s, const BUVector3& p, float r, BUVector3& normal,
                                   float& depth) {
    switch (s.ucType) {
        case kCMColPrimType_Plane: {
            // The plane is one-sided: however far the particle lies behind it, it is still a
            // contact. With normal (0,1,0), fPlaneD -2, p.y 2.1 and r 0.15, d is 0.1 and depth is
            // -0.05.
            const float d = s.vPlaneNormal.Dot(p) + s.fPlaneD;
            if (d > r) return false;
            normal = s.vPlaneNormal;
            depth = d - r;
            return true;
        }
        case kCMColPrimType_Sphere:
            return SphereTest(s.vCentre, s.fRadius + r, p, normal, depth);
        case kCMColPrimType_SweptSphere: {
            const BUVector3& a = s.vAxis;
            const float aa = a.LengthSq();
            // t runs from -1 to 1 because vAxis is half the segment, measured from its middle. A
            // zero axis gives t = 0, which reduces the shape to a sphere.
            float t = aa > 0.0f ? (p - s.vCentre).Dot(a) / aa : 0.0f;
            t = t < -1.0f ? -1.0f : (t > 1.0f ? 1.0f : t);
            const BUVector3 q = s.vCentre + a * t;
            const float Rr = s.fRadius + r;
            const BUVector3 d = p - q;
            const float dd = d.LengthSq();
            if (dd > Rr * Rr) return false;
            if (dd > kTinySq) {
                const float l = std::sqrt(dd);
                normal = d * (1.0f / l);
                depth = l - Rr;
                return true;
            }
            // On the axis: the axis of a's smallest component (ties to the later axis), made
            // perpendicular to a.
            int k = 0;
            for (int i = 1; i < 3; ++i)
                if (std::fabs(Comp(a, i)) <= std::fabs(Comp(a, k))) k = i;
            BUVector3 e(0, 0, 0);
            SetComp(e, k, 1.0f);
            // Subtracting the part of e along a leaves a sideways direction. Starting from a's
            // smallest component keeps e from being parallel to a, so the result has length to
            // normalise. For a = (0,2,0) the loop ends on z and n is (0,0,1).
            BUVector3 n = aa > 0.0f ? e - a * (Comp(a, k) / aa) : e;
            n.Normalize();
            normal = n;
            depth = -Rr;
            return true;
        }
        case kCMColPrimType_Box: {
            // Distances are measured in box space yet compared with the world radius r, so the box
            // transform must carry no scale.
            const BUVector3 l = TransformPoint(s.mInvWorld, p);
            BUVector3 clamped = l;
            float sum = 0.0f;
            int best = 0;
            float bestX = -1e30f;
            for (int k = 0; k < 3; ++k) {
                const float lk = Comp(l, k), hk = Comp(s.vHalf, k);
                const float x = std::fabs(lk) - hk;
                // x is the signed distance to the nearer face on this axis, negative inside. The
                // largest x marks the face closest to the particle; ties keep the earlier axis.
                if (x > bestX) {
                    bestX = x;
                    best = k;
                }
                if (x > 0.0f) {
                    SetComp(clamped, k, lk < -hk ? -hk : (lk > hk ? hk : lk));
                    sum += x * x;
                    if (sum > r * r) return false;
                }
            }
            // The centre is inside the box or on its surface, so it leaves through the nearest
            // face. With half extents 1, l = (0.2,-0.9,0.1) and r 0.15, the x values are -0.8,
            // -0.1 and -0.9; the y face wins, the normal is flipped to -y and depth is -0.25.
            if (sum == 0.0f) {
                BUVector3 n = s.mWorld.GetRow(best);
                n.Normalize();
                if (Comp(l, best) < 0.0f) n = -n;
                normal = n;
                depth = std::fabs(Comp(l, best)) - Comp(s.vHalf, best) - r;
                return true;
            }
            const float root = std::sqrt(sum);
            // Clamped is the closest point of the box, and root is the particle's distance from
            // it, so the division yields a unit normal at faces, edges and corners alike.
            normal = (p - TransformPoint(s.mWorld, clamped)) * (1.0f / root);
            depth = root - r;
            return true;
        }
        default:
            return false;
    }
}

// The type and flags are written before the shape is known to be supported, so out must not be
// used after a false return.
bool PSSoftBody::ShapeFromPrim(const PSObjColPrim* prim, SBContactShape& out) {
    if (!prim || !prim->GetShape()) return false;
    const PSShape* sh = prim->GetShape();
    out.uiPrimFlags = prim->uiFlags;
    out.ucType = sh->GetType();
    switch (out.ucType) {
        case kCMColPrimType_Sphere: {
            const PSColSphere* s = static_cast<const PSColSphere*>(sh);
            out.vCentre = s->GetCentre();
            out.fRadius = s->GetRadius();
            return true;
        }
        case kCMColPrimType_Box: {
            const PSColBox* b = static_cast<const PSColBox*>(sh);
            out.mWorld = b->GetTransform();
            out.mInvWorld = b->GetInvTransform();
            out.vHalf = b->GetHalfExtents();
            return true;
        }
        default:
            // Swept spheres and planes take part once their shapes carry world data; hulls never.
            return false;
    }
}

void PSSoftBody::CreateNewCollision(PSRigidBody* body, uint32_t particle, const BUVector3& normal, float depth,
                                    PSObjColPrim* prim, float radius) {
    if (particle >= mParticles.GetCount()) return;
    float bodyInv = body ? body->GetInvMass() : 0.0f;
    // The owner's own body counts as immovable here. That alone does not reject the contact: a
    // particle with inverse mass still passes the next test.
    if (body && mpOwner && body->GetRigidBodyOwner() == mpOwner) bodyInv = 0.0f;
    if (bodyInv + mParticles[particle].fInvMass <= 0.0f) return;
    const uint32_t n = mCollisions.GetCount();
    if (!mCollisions.SetCount(n + 1)) return;
    SBRigidCollision& c = mCollisions[n];
    c.uiParticle = particle;
    c.pBody = body;
    c.pPrim = prim;
    c.fRadius = radius;
    c.vNormal = normal;
    c.fDepth = depth;
    if (body) body->WakeUp();
}

// Contacts are appended, so ResetCollisions has to run before a new step's checks or old records
// remain. Records hold raw body and primitive pointers, which must stay valid until solving ends.
void PSSoftBody::CheckRigidCollision(PSRigidBody* body) {
    if (!body) return;
    if (body->GetEntityFlagsCopy() & PSCollidable::kEntity_NotSimulated) return;
    PSColModelBC& model = body->GetColModel();
    for (uint32_t k = 0; k < model.GetNbPrim(); ++k) {
        PSObjColPrim* prim = model.GetPrim(k);
        if (!prim || !prim->IsActive() || !(prim->uiObjColFlags & muiObjColFlags)) continue;
        SBContactShape s;
        if (!ShapeFromPrim(prim, s)) continue;
        for (uint32_t i = 0; i < mParticles.GetCount(); ++i) {
            // ResolveContact moves a particle without looking at its mass, so pinned ones have to
            // be filtered out here.
            if (mParticles[i].fInvMass == 0.0f) continue;
            BUVector3 n;
            float d;
            if (TestParticleShape(s, mParticles[i].vPosition, mfParticleRadius, n, d))
                CreateNewCollision(body, i, n, d, prim, mfParticleRadius);
        }
    }
}

// Treats the particle centre as a ray along N, first against the infinite cylinder of radius R +
// r, then against an end sphere if the exit lies beyond the segment.
void PSSoftBody::TestParticleSweptSphereCollisionUsingNormal(const BUVector3& p, float r, const BUVector3& c,
                                                             const BUVector3& a, float R, float& result,
                                                             const BUVector3& N) const {
    const float Rr = R + r;
    const BUVector3 s0 = c - a;
    const BUVector3 ax = a * 2.0f;
    const BUVector3 nxa = N ^ ax;
    float t;
    const float axx = ax.LengthSq();
    if (nxa.LengthSq() < 1e-8f || axx <= 0.0f) {
        // N runs along the axis and never crosses the cylinder's side; the huge t throws the exit
        // point past an end, which hands the case to the end-sphere branch.
        t = 1e10f;
    } else {
        // |(p + tN - s0) x ax|² = Rr² |ax|²: larger root.
        const BUVector3 m = (p - s0) ^ ax;
        const float qa = nxa.LengthSq();
        const float qb = 2.0f * m.Dot(nxa);
        const float qc = m.LengthSq() - Rr * Rr * axx;
        float disc = qb * qb - 4.0f * qa * qc;
        disc = disc < 0.0f ? 0.0f : disc;
        // For p = (0,0.2,0), N = (0,-1,0), c at the origin, a = (1,0,0) and Rr 1, qa is 4, qb -1.6
        // and qc -3.84, giving t = 1.2 and a result of -1.2.
        t = (-qb + std::sqrt(disc)) / (2.0f * qa);
    }
    const BUVector3 e = p + N * t;
    float w = axx > 0.0f ? (e - s0).Dot(ax) / axx : 0.0f;
    const float wc = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
    if (wc != w || axx <= 0.0f) {
        const BUVector3 q = s0 + ax * wc;
        const float A = N.LengthSq();
        const float b = (p - q).Dot(N);
        const float g = (p - q).LengthSq() - Rr * Rr;
        float disc = b * b - A * g;
        // A ray that misses the end sphere gets a zero discriminant, and t becomes the point of
        // closest approach.
        disc = disc < 0.0f ? 0.0f : disc;
        t = A > 0.0f ? (std::sqrt(disc) - b) / A : 0.0f;
    }
    result = -t;
}

// The recorded normal and depth are not used: the test runs again at the current position, so a
// contact already cleared by earlier corrections does nothing.
void PSSoftBody::ResolveContact(const SBRigidCollision& c, const SBContactShape& s) {
    SBSpringParticle& part = mParticles[c.uiParticle];
    const BUVector3 p = part.vPosition;
    BUVector3 n;
    float depth;
    if (!TestParticleShape(s, p, c.fRadius, n, depth)) return;
    // The shape would push the particle against its own surface normal, so spheres and swept
    // spheres send it out along that normal instead, the long way through. A box matches neither
    // branch and keeps its own normal and depth.
    if (mucType == kSBSpringSystem_Mesh && (s.uiPrimFlags & kPrimFlag_MeshRule) && n.Dot(part.vNormal) < 0.0f &&
        s.ucType != kCMColPrimType_Plane) {
        const BUVector3& N = part.vNormal;
        const float Rr = s.fRadius + c.fRadius;
        if (s.ucType == kCMColPrimType_Sphere) {
            const float A = N.LengthSq();
            const float b = (p - s.vCentre).Dot(N);
            const float g = (p - s.vCentre).LengthSq() - Rr * Rr;
            float disc = b * b - A * g;
            disc = disc < 0.0f ? 0.0f : disc;
            if (A > 0.0f) depth = -((std::sqrt(disc) - b) / A);
            n = N;
        } else if (s.ucType == kCMColPrimType_SweptSphere) {
            TestParticleSweptSphereCollisionUsingNormal(p, c.fRadius, s.vCentre, s.vAxis, s.fRadius, depth, N);
            n = N;
        }
    }
    part.vPosition -= n * depth;
}

void PSSoftBody::SolveRigidBodiesCollision(float fraction) {
    (void)fraction;
    // Contacts are resolved in order, each seeing the positions left by those before it. The shape
    // is read afresh on every pass.
    for (uint32_t i = 0; i < mCollisions.GetCount(); ++i) {
        const SBRigidCollision& c = mCollisions[i];
        SBContactShape s;
        if (!ShapeFromPrim(c.pPrim, s)) continue;
        ResolveContact(c, s);
    }
}
