// Soft bodies: particles, links, anchors, prediction and constraint projection.
#include "Engine/Physic/SoftBody/SBMath.h"
#include "Engine/Physic/SoftBody/PSSoftBody.h"

#include <cmath>
#include <cstring>

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"
#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Physic/Wind/PSWindMgr.h"

// Simulates a soft body as particles joined by links and tied to game objects by anchors.
// PredictMotion must run first in a step: it stores the step length, remembers the old positions
// and moves the particles freely. SolveConstraints then corrects the positions in repeated passes
// over anchors, rigid-body contacts and links, and derives the velocities from the distance
// covered. Particles with zero inverse mass are left in place by gravity, forces and links. The
// activation methods read the resulting speeds to decide when the body may go to sleep.
BU_POOLED_CLASS_DEFINE(PSSoftBody, 8);

namespace {

// Square of a speed of 0.8, compared with squared lengths to avoid a square root.
constexpr float kWakeSpeedSq = 0.64f;

using sbmath::Finite;

// v . M (rows of three).
BUVector3 Mul(const BUMatrix3& m, const BUVector3& v) {
    return BUVector3(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                     v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                     v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

using sbmath::TransformPoint;

// Leaves out row 3, so offsets and directions are turned but not moved.
BUVector3 TransformVector(const BUMatrix& m, const BUVector3& v) {
    return m.GetRow(0) * v.x + m.GetRow(1) * v.y + m.GetRow(2) * v.z;
}

// Cross-product matrix of r, so that v . [r] = r x v in the row convention used by Mul.
void CrossMatrix(BUMatrix3& out, const BUVector3& r) {
    out.m[0][0] = 0;
    out.m[0][1] = r.z;
    out.m[0][2] = -r.y;
    out.m[1][0] = -r.z;
    out.m[1][1] = 0;
    out.m[1][2] = r.x;
    out.m[2][0] = r.y;
    out.m[2][1] = -r.x;
    out.m[2][2] = 0;
}

void ZeroMatrix(BUMatrix3& m) { std::memset(&m, 0, sizeof(m)); }

// Grows a BUArray to hold one more entry with a fixed step.
template <class T>
T* AppendEntry(BUArray<T>& a) {
    const uint32_t n = a.GetCount();
    if (!a.SetCount(n + 1)) return nullptr;
    return &a[n];
}

}  // namespace

bool PSSoftBody::StaticInit() {
    static bool sDone = false;
    // The result is stored, so a failed build is tried again on the next call.
    if (!sDone) sDone = sPool.StaticInit(8, 4);
    return sDone;
}

PSSoftBody::PSSoftBody(uint32_t flags, SBSpringSystemTypes_e type)
    : PSCollidable(kKind_SoftBody), muiFlags(flags), mucType(uint8_t(type)) {
    mParticles.SetGrowth(16, 8, false);
    mLinks.SetGrowth(16, 8, false);
    mCollisions.SetGrowth(16, 8, false);
    mAnchors.SetGrowth(2, 1, false);
    mucActivationState = kPSActivationState_Active;
    mTransform.SetIdentity();
    mInvTransform.SetIdentity();
}

PSSoftBody::~PSSoftBody() {
    // The dynamic mesh buffer belongs to the body. The broad-phase entry can only be returned
    // while the physics manager exists.
    delete[] mMesh.pDynamic;
    mMesh.pDynamic = nullptr;
    if (mpBroadPhaseHandle && gpPhysicMgrPtr) {
        gpPhysicMgrPtr->GetBroadPhase().DestroyHandle(mpBroadPhaseHandle);
        mpBroadPhaseHandle = nullptr;
    }
}

bool PSSoftBody::AllocSpringParticles(uint32_t n) {
    if (n > kMaxParticles) return false;
    const uint32_t old = mParticles.GetCount();
    if (!mParticles.SetCount(n)) return false;
    // Only the added particles are cleared; growing from 4 to 6 clears indices 4 and 5. A cleared
    // particle has zero inverse mass and stays fixed until SetParticle gives it a mass.
    if (n > old) std::memset(static_cast<void*>(&mParticles[old]), 0, sizeof(SBSpringParticle) * (n - old));
    return true;
}

bool PSSoftBody::SetParticle(uint32_t i, const BUVector3& pos, float mass) {
    if (i >= mParticles.GetCount() || !Finite(pos) || !std::isfinite(mass)) return false;
    SBSpringParticle& p = mParticles[i];
    p.vPosition = p.vPrevPosition = pos;
    p.vNormal = BUVector3(0, 1, 0);
    p.vVelocity = p.vForce = BUVector3(0, 0, 0);
    // A mass of zero or less makes the particle fixed, stored as inverse mass 0. A mass of 2 gives
    // 0.5.
    p.fMass = mass > 0.0f ? mass : 0.0f;
    p.fInvMass = mass > 0.0f ? 1.0f / mass : 0.0f;
    return true;
}

bool PSSoftBody::GetParticleInfo(uint32_t i, SBSpringParticleInfo& out) const {
    if (i >= mParticles.GetCount()) return false;
    out.vPosition = mParticles[i].vPosition;
    out.vPrevPosition = mParticles[i].vPrevPosition;
    out.vVelocity = mParticles[i].vVelocity;
    return true;
}

bool PSSoftBody::SetParticleInfo(uint32_t i, const SBSpringParticleInfo& in) {
    // All three vectors are checked before one is written, so a refused call leaves the particle
    // as it was. Mass and pending force are not touched.
    if (i >= mParticles.GetCount() || !Finite(in.vPosition) || !Finite(in.vPrevPosition) || !Finite(in.vVelocity))
        return false;
    mParticles[i].vPosition = in.vPosition;
    mParticles[i].vPrevPosition = in.vPrevPosition;
    mParticles[i].vVelocity = in.vVelocity;
    return true;
}

bool PSSoftBody::ApplyImpulse(uint32_t i, const BUVector3& impulse) {
    if (i >= mParticles.GetCount() || !Finite(impulse)) return false;
    // An impulse of 3 on a mass of 2 adds a speed of 1.5; a fixed particle does not react.
    mParticles[i].vVelocity += impulse * mParticles[i].fInvMass;
    return true;
}

bool PSSoftBody::CreateNewLink(uint32_t a, uint32_t b) {
    if (a >= mParticles.GetCount() || b >= mParticles.GetCount()) return false;
    SBLink* l = AppendEntry(mLinks);
    if (!l) return false;
    l->uiFirst = a;
    l->uiSecond = b;
    // Until the next refresh the link keeps its particles' present distance.
    l->fRestLengthSq = (mParticles[b].vPosition - mParticles[a].vPosition).LengthSq();
    // The weight is the combined inverse mass over the stiffness, so a stiffer link gets a smaller
    // divisor in SolveLinks and a stronger correction. Two particles of mass 1 at stiffness 1 give
    // 2.
    l->fWeight = (mParticles[a].fInvMass + mParticles[b].fInvMass) / mfLinkStiffness;
    return true;
}

void PSSoftBody::SetLinkDistance(const float* lengths, uint32_t count) {
    if (!lengths) return;
    const uint32_t n = count < mLinks.GetCount() ? count : mLinks.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        const float L = lengths[i];
        // A length of -1 keeps the link's present rest length. A refresh pending in PredictMotion
        // replaces these lengths with measured distances, so they last only while
        // mucLinksNeedRefresh is clear.
        if (L == -1.0f || !std::isfinite(L)) continue;
        mLinks[i].fRestLengthSq = L * L;
    }
}

// Computes the box around the particle positions, widened by the particle radius on each side; no
// tree is involved. A body without particles gets an empty box at the origin.
void PSSoftBody::AddNodesToDynBoundingVolumeTree() {
    const uint32_t n = mParticles.GetCount();
    if (n == 0) {
        mvAabbMin = mvAabbMax = BUVector3(0, 0, 0);
        return;
    }
    BUVector3 lo = mParticles[0].vPosition, hi = lo;
    for (uint32_t i = 1; i < n; ++i) {
        const BUVector3& p = mParticles[i].vPosition;
        lo.x = p.x < lo.x ? p.x : lo.x;
        lo.y = p.y < lo.y ? p.y : lo.y;
        lo.z = p.z < lo.z ? p.z : lo.z;
        hi.x = p.x > hi.x ? p.x : hi.x;
        hi.y = p.y > hi.y ? p.y : hi.y;
        hi.z = p.z > hi.z ? p.z : hi.z;
    }
    const BUVector3 r(mfParticleRadius, mfParticleRadius, mfParticleRadius);
    mvAabbMin = lo - r;
    mvAabbMax = hi + r;
}

void PSSoftBody::UpdateAabbAndEnvCache() {
    AddNodesToDynBoundingVolumeTree();
    const BUVector3 c = (mvAabbMin + mvAabbMax) * 0.5f;
    // The sphere passes through the box corners: a box with sides of 2 gives a radius of about
    // 1.73.
    mBoundingSphere = BUSphere(c, (mvAabbMax - c).Length());
    if (!(muiFlags & kFlag_Quick) && mpBroadPhaseHandle && gpPhysicMgrPtr)
        gpPhysicMgrPtr->GetBroadPhase().UpdateAabb(mpBroadPhaseHandle, mvAabbMin, mvAabbMax);
}

void PSSoftBody::FinalizeInit() {
    mColPrimCache.Reset();
    UpdateAabbAndEnvCache();
    mTransform.SetIdentity();
    mInvTransform.SetIdentity();
}

// Returns the new anchor count, which is the anchor's index plus one, so that 0 can mean refusal.
// RemoveAnchorPoint takes the plain index, and removals can move an anchor to another one.
uint32_t PSSoftBody::AddAnchor(uint32_t particle, GOGameObj* object, const BUVector3& offset, uint32_t bone,
                               uint32_t flags) {
    if (!object || particle >= mParticles.GetCount() || !Finite(offset)) return 0;
    SBAnchor* a = AppendEntry(mAnchors);
    if (!a) return 0;
    // Clears the lever, impulse matrix and particle factor, which SolveConstraints fills before
    // SolveAnchors uses them.
    std::memset(static_cast<void*>(a), 0, sizeof(*a));
    a->uiParticle = particle;
    a->vOffset = offset;
    a->pObject = object;
    a->uiBone = bone;
    a->uiFlags = flags;
    ++mParticles[particle].usAnchorCount;
    return mAnchors.GetCount();
}

namespace {
GOGameObj* FindChildObject(SBParticleChildParams* p) {
    // These two ids stand for pSelf and skip the object lookup.
    if (p->uiObject == 0x80000001u || p->uiObject == 0x80000006u) return p->pSelf;
    return GOGameObjMgrBC::GetObjEx(p->uiObject, p->pQuery, nullptr, GameObjectTypes_e(0));
}
}  // namespace

uint32_t PSSoftBody::ParticleAddChild(SBParticleChildParams* p) {
    if (!p) return 0;
    // An object that cannot be found arrives as null, which AddAnchor answers with 0.
    return AddAnchor(p->uiParticle, FindChildObject(p), p->vOffset, p->uiBone, p->uiFlags);
}

void PSSoftBody::ParticleRemoveChild(SBParticleChildParams* p) {
    if (!p) return;
    GOGameObj* o = FindChildObject(p);
    if (!o) return;
    // Removes just the first anchor to the object, whichever particle it holds; RemoveAnchorsOf
    // removes them all.
    for (uint32_t i = 0; i < mAnchors.GetCount(); ++i) {
        if (mAnchors[i].pObject == o) {
            RemoveAnchorPoint(i);
            return;
        }
    }
}

void PSSoftBody::RemoveAnchorPoint(uint32_t index) {
    const uint32_t n = mAnchors.GetCount();
    if (index >= n) return;
    SBSpringParticle& part = mParticles[mAnchors[index].uiParticle];
    if (part.usAnchorCount > 0) --part.usAnchorCount;
    // The last anchor fills the gap, so its index changes. The particle's count was lowered
    // beforehand, while the entry still named the right particle.
    mAnchors[index] = mAnchors[n - 1];
    mAnchors.SetCount(n - 1);
}

void PSSoftBody::RemoveAnchorsOf(GOGameObj* object) {
    for (uint32_t i = 0; i < mAnchors.GetCount();) {
        // After a removal the same index holds another anchor, so it is tested again before moving
        // on.
        if (mAnchors[i].pObject == object)
            RemoveAnchorPoint(i);
        else
            ++i;
    }
}

void PSSoftBody::PredictMotion(float dt, float timeScale) {
    mfTimeScale = timeScale;
    const uint32_t n = mParticles.GetCount();
    // The links are measured before the particles move, so the present shape becomes the rest
    // shape and the weights take up the current masses and stiffness.
    if (mucLinksNeedRefresh) {
        for (uint32_t i = 0; i < mLinks.GetCount(); ++i) {
            SBLink& l = mLinks[i];
            const SBSpringParticle& a = mParticles[l.uiFirst];
            const SBSpringParticle& b = mParticles[l.uiSecond];
            l.fRestLengthSq = (b.vPosition - a.vPosition).LengthSq();
            l.fWeight = (a.fInvMass + b.fInvMass) / mfLinkStiffness;
        }
        mucLinksNeedRefresh = 0;
    }
    mfStep = dt;
    // A zero step gives a zero inverse, so SolveConstraints produces zero velocities instead of
    // dividing by zero.
    mfInvStep = dt > 0.0f ? 1.0f / dt : 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        if (mParticles[i].fInvMass > 0.0f) mParticles[i].vVelocity += mvGravity * dt;
    // Wind is added as a force and later scaled by inverse mass, so heavy particles react less,
    // whereas gravity above is an acceleration that is the same for all movable particles.
    if (miWind >= 0 && gpPhysicMgrPtr) {
        if (const PSWind* w = gpPhysicMgrPtr->GetWinds().GetWind(uint32_t(miWind))) {
            const BUVector3 f = w->GetWindVector();
            for (uint32_t i = 0; i < n; ++i) mParticles[i].vForce += f;
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        SBSpringParticle& p = mParticles[i];
        // The starting position is what SolveConstraints later measures the velocity from.
        // Velocity is updated before position: from rest, with gravity -10 and a step of 0.1, the
        // speed becomes -1 and the particle moves by -0.1.
        p.vPrevPosition = p.vPosition;
        p.vVelocity += p.vForce * (p.fInvMass * dt);
        p.vPosition += p.vVelocity * dt;
        p.vForce = BUVector3(0, 0, 0);
    }
    // The bounds now cover the predicted positions, before the constraints correct them.
    UpdateAabbAndEnvCache();
}

BUVector3 PSSoftBody::AnchorTarget(const SBAnchor& a) const {
    return TransformPoint(a.pObject->GetWorldMatrix(), a.vOffset);
}

void PSSoftBody::SolveAnchors() {
    const float dt = mfStep;
    // Quick bodies snap their anchored particles onto the target, with no impulse on the object.
    if (muiFlags & kFlag_Quick) {
        for (uint32_t i = 0; i < mAnchors.GetCount(); ++i)
            mParticles[mAnchors[i].uiParticle].vPosition = AnchorTarget(mAnchors[i]);
        return;
    }
    for (uint32_t i = 0; i < mAnchors.GetCount(); ++i) {
        SBAnchor& a = mAnchors[i];
        SBSpringParticle& p = mParticles[a.uiParticle];
        PSRigidBodyGO* B = a.pObject->GetPhysic();
        // A disabled body is treated as absent and the anchor follows the object's world matrix.
        // SolveConstraints makes the same test when it builds the impulse matrix, so the two must
        // agree.
        if (B && B->GetBodyActivationState() == kPSActivationState_Disabled) B = nullptr;
        BUVector3 target, motion(0, 0, 0);
        if (B) {
            BUVector3 com;
            B->FetchCenterOfMassLocal(com);
            const BUMatrix& t = B->PSBody::GetTransform();
            // The body's transform sits at its centre of mass, while the anchor offset is measured
            // from the model origin, so the turned centre is taken off first.
            const BUVector3 origin = t.GetRow(3) - TransformVector(t, com);
            target = origin + TransformVector(t, a.vOffset);
            const float s = (B->GetFlags() & 0x40) ? 1.0f : mfTimeScale;
            // How far the anchor point travels with the body during this step, slowed by the time
            // scale unless flag 0x40 is set.
            motion = B->GetVelocityInLocalPoint(a.vLever) * (dt * s);
        } else {
            target = AnchorTarget(a);
        }
        // The error is the body's movement less the particle's own, plus 70 percent of the
        // remaining gap. With no body, a movable particle that went from 0 to 1 towards a target
        // at 2 gets -1 + 0.7 = -0.3 and ends at 0.7.
        const BUVector3 e = motion - (p.vPosition - p.vPrevPosition) + (target - p.vPosition) * 0.7f;
        const BUVector3 j = Mul(a.mImpulse, e);
        p.vPosition += j * a.fParticleFactor;
        // The body receives the opposite impulse. Anchor flag bit 0 makes the tie one-sided: the
        // particle follows and the body feels nothing.
        if (B && !(a.uiFlags & 1)) B->ApplyBodyWorldImpulse(-j, a.vLever);
    }
}

void PSSoftBody::MassMatrix(BUMatrix3& out, const BUMatrix3& invInertia, const BUVector3& r) {
    BUMatrix3 R, t;
    CrossMatrix(R, r);
    invInertia.Multiply(t, R);  // [r] then Ib
    R.Multiply(out, t);         // then [r]
}

void PSSoftBody::ImpulseMatrix(BUMatrix3& out, float particleInvMass, float bodyInvMass, const BUMatrix3& invInertia,
                               const BUVector3& r, float dt) {
    BUMatrix3 K;
    MassMatrix(K, invInertia, r);
    // The cross matrix is antisymmetric, so subtracting its product with the inverse inertia adds
    // the body's willingness to turn. A zero inverse inertia leaves only the mass terms.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) K.m[i][j] = (i == j ? particleInvMass + bodyInvMass : 0.0f) - K.m[i][j];
    BUMatrix3 inv;
    K.Invert(inv);
    // For a particle inverse mass of 0.5, no body and a step of 0.1, the diagonal becomes 2 / 0.1
    // = 20. Multiplied by the particle factor 0.1 * 0.5 this is 1, so the particle takes up the
    // whole error.
    inv.Multiply(out, dt > 0.0f ? 1.0f / dt : 0.0f);
}

void PSSoftBody::SolveLinks() {
    for (uint32_t i = 0; i < mLinks.GetCount(); ++i) {
        const SBLink& l = mLinks[i];
        SBSpringParticle& a = mParticles[l.uiFirst];
        SBSpringParticle& b = mParticles[l.uiSecond];
        const BUVector3 d = b.vPosition - a.vPosition;
        const float dd = d.LengthSq();
        // Works on squared lengths, without a square root, and the small constant keeps the
        // divisor above zero when both ends are fixed. For rest length 1, distance 2 and weight 2,
        // g is (1 - 4) / 10 = -0.3; with inverse masses of 1 each end moves 0.6 inwards and the
        // distance becomes 0.8. Later links and passes work from these new positions.
        const float g = (l.fRestLengthSq - dd) / (0.0001f + l.fWeight * (l.fRestLengthSq + dd));
        a.vPosition -= d * (a.fInvMass * g);
        b.vPosition += d * (b.fInvMass * g);
    }
}

void PSSoftBody::SolveConstraints() {
    const float dt = mfStep;
    // Anchor preparation.
    for (uint32_t i = 0; i < mAnchors.GetCount(); ++i) {
        SBAnchor& a = mAnchors[i];
        const SBSpringParticle& p = mParticles[a.uiParticle];
        PSRigidBodyGO* B = a.pObject->GetPhysic();
        if (B && B->GetBodyActivationState() == kPSActivationState_Disabled) B = nullptr;
        float bodyInv = 0.0f;
        BUMatrix3 Ib;
        ZeroMatrix(Ib);
        if (B) {
            BUVector3 com;
            B->FetchCenterOfMassLocal(com);
            // The lever runs from the body's centre of mass to the anchor in world directions, and
            // stays fixed for all passes of this call.
            a.vLever = TransformVector(B->PSBody::GetTransform(), a.vOffset - com);
            // With bit 0 set the body's mass and inertia stay out of the matrix, so it acts as
            // immovable, matching the impulse that SolveAnchors withholds.
            if (!(a.uiFlags & 1)) {
                bodyInv = B->GetInvMass();
                Ib = B->GetWorldInvInertia();
            }
            // An attached body is woken on every call, so it cannot stay asleep while this soft
            // body is being solved.
            B->WakeUp();
        } else {
            a.vLever = TransformVector(a.pObject->GetWorldMatrix(), a.vOffset);
        }
        ImpulseMatrix(a.mImpulse, p.fInvMass, bodyInv, Ib, a.vLever, dt);
        a.fParticleFactor = dt * p.fInvMass;
    }
    // Links come last in a pass, so stretching caused by anchors and contacts is corrected before
    // the next one. The contact solver is told how far along the passes are: with 4 iterations it
    // gets 0, 0.25, 0.5 and 0.75.
    for (uint32_t it = 0; it < muiIterations; ++it) {
        SolveAnchors();
        SolveRigidBodiesCollision(muiIterations ? float(it) / float(muiIterations) : 0.0f);
        SolveLinks();
    }
    const float keep = 1.0f - mfDamping;
    const float inv = mfInvStep;
    for (uint32_t i = 0; i < mParticles.GetCount(); ++i) {
        SBSpringParticle& p = mParticles[i];
        const BUVector3 d = p.vPosition - p.vPrevPosition;
        // Velocity comes from the corrected movement, so the constraints change speed as well as
        // position. A move of 0.1 in a step of 0.1 with damping 0.1 gives 0.9.
        p.vVelocity = d * (inv * keep);
        // With this flag a falling particle keeps its full vertical speed; sideways and upward
        // motion is still damped.
        if ((muiFlags & kFlag_NoFallDamping) && d.y <= 0.0f) p.vVelocity.y = d.y * inv;
        p.vForce = BUVector3(0, 0, 0);
    }
}

void PSSoftBody::GetParams(SBSpringSystemParams& out) const {
    out.vGravity = mvGravity;
    out.fDamping = mfDamping;
    out.uiIterations = muiIterations;
    out.fLinkStiffness = mfLinkStiffness;
    out.fExtra0 = mfExtra0;
    out.fExtra1 = mfExtra1;
}

bool PSSoftBody::SetParams(const SBSpringSystemParams& in) {
    // Everything is checked before the first write, so a refused set changes nothing. Stiffness
    // must be above zero because the link weights divide by it.
    if (!Finite(in.vGravity) || !std::isfinite(in.fDamping) || in.fDamping < 0.0f || in.fDamping > 1.0f ||
        in.uiIterations > kMaxIterations || !std::isfinite(in.fLinkStiffness) || in.fLinkStiffness <= 0.0f ||
        !std::isfinite(in.fExtra0) || !std::isfinite(in.fExtra1))
        return false;
    mvGravity = in.vGravity;
    mfDamping = in.fDamping;
    muiIterations = in.uiIterations;
    mfLinkStiffness = in.fLinkStiffness;
    mfExtra0 = in.fExtra0;
    mfExtra1 = in.fExtra1;
    // The weights depend on the stiffness, so the next PredictMotion recomputes them; it also
    // measures the rest lengths anew from the positions at that time.
    mucLinksNeedRefresh = 1;
    return true;
}

void PSSoftBody::UpdateDeactivation(float dt, float scale) {
    if ((muiFlags & kFlag_Quick) || mucActivationState == kPSActivationState_Sleeping ||
        mucActivationState == kPSActivationState_AlwaysActive)
        return;
    for (uint32_t i = 0; i < mParticles.GetCount(); ++i) {
        // One fast particle is enough to keep the whole body awake, and the return leaves the
        // timer unadvanced. The limit shrinks with the time scale: at 0.5 the squared speed limit
        // is 0.32.
        if (mParticles[i].vVelocity.LengthSq() > kWakeSpeedSq * scale) {
            if (mucActivationState != kPSActivationState_AlwaysActive &&
                mucActivationState != kPSActivationState_Disabled)
                WakeUp();
            return;
        }
    }
    mfDeactivationTimer += dt * scale;
}

bool PSSoftBody::IsActive() const {
    // A body that merely wants to sleep still counts as active.
    return mucActivationState != kPSActivationState_Sleeping && mucActivationState != kPSActivationState_Disabled;
}

void PSSoftBody::UpdateActivationState(float dt, float scale) {
    // A body with an owner keeps its state here.
    if (mpOwner) return;
    UpdateDeactivation(dt, scale);
    // Read after UpdateDeactivation, which may just have woken the body.
    const uint8_t s = mucActivationState;
    if (s == kPSActivationState_AlwaysActive) return;
    if (s == kPSActivationState_Sleeping || s == kPSActivationState_WantsSleep || mfDeactivationTimer > mfTimeToSleep) {
        // An active body whose timer has run out is only marked as wanting to sleep; the change to
        // sleeping is not made here. Once asleep, its particle velocities are held at zero.
        if (s == kPSActivationState_Active) {
            muiBodyFlags &= ~kBodyFlag_Moved;
            StoreState(kPSActivationState_WantsSleep);
        } else if (s == kPSActivationState_Sleeping) {
            for (uint32_t i = 0; i < mParticles.GetCount(); ++i) mParticles[i].vVelocity = BUVector3(0, 0, 0);
        }
    } else if (s != kPSActivationState_Disabled) {
        if (s != kPSActivationState_Active) muiBodyFlags &= ~kBodyFlag_Moved;
        StoreState(kPSActivationState_Active);
    }
}

void PSSoftBody::SetActivationState(PSActivationState_e state, bool reset) { SetBodyActivationState(state, reset); }
