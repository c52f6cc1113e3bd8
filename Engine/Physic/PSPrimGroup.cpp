// Primitive groups: members, self-collision, ragdoll deformation, the group sphere.
#include "Engine/Physic/PSPrimGroup.h"

#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/Constraints/PSConstraintJoints.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"
#include "Engine/Physic/PSCollidable.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRigidBodyPrim.h"

namespace {

// World centre of a member's first primitive (its body when it has none).
BUVector3 PgCentre(const PSRigidBodyPrim* m) {
    const PSObjColPrim* p = m->GetColModel().GetPrim(0);
    if (!p) return m->GetPosition();
    BUVector3 c;
    m->GetTransform().TransformPoint(c, p->GetBodyOffset());
    return c;
}

// A member without a primitive gives mask 0, so in RayBlocked it adds nothing to the combined
// mask.
uint32_t PgEnvFlags(const PSRigidBodyPrim* m) {
    const PSObjColPrim* p = m->GetColModel().GetPrim(0);
    return p ? p->uiEnvColFlags : 0u;
}

void PgBox(const PSRigidBodyPrim* m, BUVector3& mn, BUVector3& mx) {
    m->GetColModel().GetAabb(mn, mx, m->GetPosition());
}

// The comparisons are inclusive, so boxes that only touch count as overlapping: x ranges 0 to 1
// and 1 to 2 pass, since 0 <= 2 and 1 <= 1. All three axes must pass.
bool PgOverlap(const PSRigidBodyPrim* a, const PSRigidBodyPrim* b) {
    BUVector3 a0, a1, b0, b1;
    PgBox(a, a0, a1);
    PgBox(b, b0, b1);
    return a0.x <= b1.x && b0.x <= a1.x && a0.y <= b1.y && b0.y <= a1.y && a0.z <= b1.z && b0.z <= a1.z;
}

// The two pivots of a joint in world space; false for a joint that never stretches.
bool PgPivots(const PSConstraint* k, BUVector3& pa, BUVector3& pb) {
    const PSRigidBody* A = k->GetBodyA();
    const PSRigidBody* B = k->GetBodyB();
    BUVector3 la, lb;
    switch (k->GetType()) {
        case kPSConstraintType_Hinge: {
            auto* h = static_cast<const PSConstraintHinge*>(k);
            // Row 3 of a joint frame is its translation, the pivot in that body's own space. The
            // body transforms below bring both pivots to world space, where they can be compared.
            la = h->GetFrameA().GetRow(3);
            lb = h->GetFrameB().GetRow(3);
            break;
        }
        case kPSConstraintType_Cone: {
            auto* c = static_cast<const PSConstraintCone*>(k);
            la = c->GetFrameA().GetRow(3);
            lb = c->GetFrameB().GetRow(3);
            break;
        }
        default:
            return false;
    }
    A->GetTransform().TransformPoint(pa, la);
    B->GetTransform().TransformPoint(pb, lb);
    return true;
}

}  // namespace

PSPrimGroup::PSPrimGroup() {
    maMembers.SetGrowth(0, 8, false);
    maManifolds.SetGrowth(8, 8, false);
}

PSPrimGroup::~PSPrimGroup() { DeletePrims(); }

// Appends only. DoPrimPrimCollision looks pairs up both by array place and by the member's
// GetIndex, so the two must agree, and the index is not set here. When this returns false nothing
// was stored and the member is still the caller's.
bool PSPrimGroup::AddMember(PSRigidBodyPrim* member) {
    const uint32_t n = maMembers.GetCount();
    if (!maMembers.SetCount(n + 1)) return false;
    maMembers[n] = member;
    return true;
}

void PSPrimGroup::AddGroupFlags(uint32_t f) {
    mLock.Enter();
    muiFlags |= f;
    mLock.Leave();
}

// Test and clear happen under one hold of the lock, so a bit set by AddGroupFlags is either
// reported now or left for the next call, never lost in between.
bool PSPrimGroup::TakeSphereDirty() {
    mLock.Enter();
    const bool dirty = (muiFlags & kGroup_SphereDirty) != 0;
    muiFlags &= ~kGroup_SphereDirty;
    mLock.Leave();
    return dirty;
}

// On false, whether for null or a full array, the caller still holds the manifold and has to
// release it, as DoPrimPrimCollision does.
bool PSPrimGroup::AdoptManifold(PSManifold* m) {
    const uint32_t n = maManifolds.GetCount();
    if (!m || !maManifolds.SetCount(n + 1)) return false;
    maManifolds[n] = m;
    return true;
}

void PSPrimGroup::DeletePrims() {
    for (uint32_t i = 0; i < maMembers.GetCount(); ++i) delete maMembers[i];
    // The storage stays for a group built again (shrinking an array to no storage at all would
    // copy from a null block).
    maMembers.SetCount(0);
    if (maManifolds.GetCount() > 0 && gpPhysicMgrPtr) {
        PSManifoldMgr& mgr = gpPhysicMgrPtr->GetManifoldMgr();
        // One hold of the manager's lock covers the whole batch, hence the NoCS release inside the
        // loop.
        mgr.GetLock().Enter();
        for (uint32_t i = 0; i < maManifolds.GetCount(); ++i) mgr.ReleaseManifoldNoCS(maManifolds[i]);
        mgr.GetLock().Leave();
    }
    maManifolds.SetGrowth(8, 8, true);
    maManifolds.SetCount(0);
    maManifolds.SetGrowth(8, 8, false);
    mLock.Enter();
    // With the rays-launched bit gone, the next HandleRagdollDeformation starts again with a full
    // ray pass. The dirty-sphere bit is left as it was.
    muiFlags &= ~(kGroup_CutOff | kGroup_RaysLaunched);
    mLock.Leave();
}

// Recurses through the whole subtree, independent members included. The child links must form a
// tree, because a cycle would never end.
void PSPrimGroup::AddFlagsPrimAndChildren(PSRigidBodyPrim* p, uint16_t flags) {
    if (!p) return;
    p->AddPrimFlags(flags);
    for (uint32_t i = 0; i < p->GetChildCount(); ++i) AddFlagsPrimAndChildren(p->GetChild(i), flags);
}

void PSPrimGroup::RemoveFlagsPrimAndChildren(PSRigidBodyPrim* p, uint16_t flags) {
    if (!p) return;
    p->RemovePrimFlags(flags);
    for (uint32_t i = 0; i < p->GetChildCount(); ++i) RemoveFlagsPrimAndChildren(p->GetChild(i), flags);
}

bool PSPrimGroup::RayBlocked(PSRigidBodyPrim* p, PSRigidBodyPrim* c) {
    const BUVector3 a = PgCentre(p), b = PgCentre(c);
    // The segment is tested against whatever either of the two primitives collides with.
    const uint32_t mask = PgEnvFlags(p) | PgEnvFlags(c);
    // An installed test replaces both world tests below, and its answer is final.
    if (mpfnRay) return mpfnRay(mpRayUser, *this, a, b, mask);
    if (!gpRaycastMgrPtr) return false;
    // The object mask is 0 and only the environment mask is filled. First contact is enough
    // because only blocked or not matters, not where.
    PSRayIntersectIn in(0, 0, mask, PSRayIntersectIn::kFlag_FirstContact, 0, 0);
    in.vOrigin = a;
    in.vDelta = b - a;
    in.hIgnored = 0xFFFFFFFFu;
    PSRayIntersectOut out;
    out.fFraction = 1.0f;
    if (gpRaycastMgrPtr->TestRayIntersection(in, out, nullptr) == kRayResult_Env) return true;
    if (!gpPhysicMgrPtr) return false;
    BUArray<PSRigidBodyGO*>& env = gpPhysicMgrPtr->GetEnvPhysicsBodies();
    if (env.GetCount() == 0) return false;
    // The first test shares this record and may have changed the fraction, so the full segment is
    // restored before the second test.
    out.fFraction = 1.0f;
    return gpRaycastMgrPtr->TestRayIntersectionVsEnvPhysics(in, out, env.GetData(), env.GetCount()) == 2;
}

// Full pass: casts a ray from each member to each child and descends only through children that
// are visible. In a chain root, A, B, C with the ray from A to B blocked, A is cleared, B and C
// are flagged without a ray from B to C, and the result is 1.
int PSPrimGroup::LaunchRaycastsWithChildren(PSRigidBodyPrim* p) {
    if (!p) return 0;
    if (p->GetPrimFlags() & PSRigidBodyPrim::kPrimFlag_Independent) {
        // An independent member is not tied to its parent's line of sight, so its whole subtree is
        // freed and no rays are cast below it.
        RemoveFlagsPrimAndChildren(p, PSRigidBodyPrim::kPrimFlag_CutOff);
        return 0;
    }
    int hit = 0;
    for (uint32_t i = 0; i < p->GetChildCount(); ++i) {
        PSRigidBodyPrim* c = p->GetChild(i);
        if (RayBlocked(p, c)) {
            AddFlagsPrimAndChildren(c, PSRigidBodyPrim::kPrimFlag_CutOff);
            hit = 1;
        } else {
            // Clears this child alone; the recursion decides for each of its own children.
            c->RemovePrimFlags(PSRigidBodyPrim::kPrimFlag_CutOff);
            hit |= LaunchRaycastsWithChildren(c);
        }
    }
    return hit;
}

// Cheaper pass for later frames: rays are cast only to children already cut off, while the others
// are just walked through. A result of 0 means the walk found no child still blocked.
int PSPrimGroup::UpdatePrimEnvRaycast(PSRigidBodyPrim* p) {
    if (!p) return 0;
    if (p->GetPrimFlags() & PSRigidBodyPrim::kPrimFlag_Independent) {
        RemoveFlagsPrimAndChildren(p, PSRigidBodyPrim::kPrimFlag_CutOff);
        return 0;
    }
    int hit = 0;
    for (uint32_t i = 0; i < p->GetChildCount(); ++i) {
        PSRigidBodyPrim* c = p->GetChild(i);
        if (!(c->GetPrimFlags() & PSRigidBodyPrim::kPrimFlag_CutOff)) {
            hit |= UpdatePrimEnvRaycast(c);
            continue;
        }
        if (RayBlocked(p, c)) {
            AddFlagsPrimAndChildren(c, PSRigidBodyPrim::kPrimFlag_CutOff);
            hit = 1;
        } else {
            c->RemovePrimFlags(PSRigidBodyPrim::kPrimFlag_CutOff);
            // The descendants were flagged along with this child without rays of their own, so now
            // that it is visible they need the full pass.
            hit |= LaunchRaycastsWithChildren(c);
        }
    }
    return hit;
}

// Centres the collidable's environment cache on the sphere last computed by UpdateColModelBSphere,
// so that sphere should be current before rays are cast.
void PSPrimGroup::RefreshCache() {
    if (mpCollidable) mpCollidable->GetColPrimCache(false).Update(mSphere, nullptr, 0xFFFFFFFFu);
}

// The first call after construction or DeletePrims does the full ray pass and returns; joints are
// examined from the next call on.
void PSPrimGroup::HandleRagdollDeformation() {
    if (!(muiFlags & kGroup_RaysLaunched)) {
        RefreshCache();
        if (maMembers.GetCount() > 0 && LaunchRaycastsWithChildren(GetRoot())) AddGroupFlags(kGroup_CutOff);
        AddGroupFlags(kGroup_RaysLaunched);
        return;
    }
    for (uint32_t i = 0; i < maMembers.GetCount(); ++i) {
        PSRigidBodyPrim* m = maMembers[i];
        if (!m) continue;
        for (uint32_t j = 0; j < m->GetConstraintCount(); ++j) {
            const PSConstraint* k = m->GetConstraint(j);
            if (!k || k->GetEnabled() == 0) continue;
            PSRigidBody* A = k->GetBodyA();
            PSRigidBody* B = k->GetBodyB();
            // The kind check must come before the downcasts below, since a joint may also link a
            // body that is not a primitive.
            if (!A || !B || !A->IsPrimitiveBody() || !B->IsPrimitiveBody()) continue;
            auto* pa = static_cast<PSRigidBodyPrim*>(A);
            auto* pb = static_cast<PSRigidBodyPrim*>(B);
            if (pa->GetGroup() != this || pb->GetGroup() != this) continue;
            BUVector3 wa, wb;
            if (!PgPivots(k, wa, wb)) continue;
            // Compares squared lengths: the limit 0.0016 is a distance of 0.04. Pivots 0.05 apart
            // give 0.0025 and count as stretched; 0.03 apart give 0.0009 and do not.
            if ((wa - wb).LengthSq() <= kStretchSq) continue;
            // The child side of the joint is cut, whichever body it is. The cut is provisional:
            // the ray walk below runs in the same call and lifts it if the child is visible from
            // its parent.
            if (pb->GetParent() == pa)
                AddFlagsPrimAndChildren(pb, PSRigidBodyPrim::kPrimFlag_CutOff);
            else if (pa->GetParent() == pb)
                AddFlagsPrimAndChildren(pa, PSRigidBodyPrim::kPrimFlag_CutOff);
            AddGroupFlags(kGroup_CutOff);
        }
    }
    // While nothing is cut off, the cache refresh and the rays are skipped altogether.
    if (!(muiFlags & kGroup_CutOff)) return;
    RefreshCache();
    // Once no child is blocked the group flag is dropped, so later calls cast no rays until a
    // joint stretches again.
    if (UpdatePrimEnvRaycast(GetRoot()) == 0) {
        mLock.Enter();
        muiFlags &= ~kGroup_CutOff;
        mLock.Leave();
    }
}

void PSPrimGroup::ResetEnvDeepestCollision() {
    for (uint32_t i = 0; i < maMembers.GetCount(); ++i)
        if (maMembers[i]) maMembers[i]->SetDeepestCollision(0.0f);
}

// Works in three steps: drop manifolds whose boxes have parted and mark the pairs kept, create
// manifolds for unmarked overlapping pairs, then refresh the contacts of all of them.
void PSPrimGroup::DoPrimPrimCollision() {
    const uint32_t n = maMembers.GetCount();
    if (n == 0 || !gpPhysicMgrPtr) return;
    // The n x n mark table of the pairs that keep their manifold.
    BUArray<uint8_t> marks;
    marks.SetGrowth(0, 64, false);
    if (!marks.SetCount(n * n)) return;
    for (uint32_t i = 0; i < n * n; ++i) marks[i] = 0;
    PSManifoldMgr& mgr = gpPhysicMgrPtr->GetManifoldMgr();
    for (uint32_t i = 0; i < maManifolds.GetCount();) {
        PSManifold* m = maManifolds[i];
        auto* a = static_cast<PSRigidBodyPrim*>(m->pBodyA);
        auto* b = static_cast<PSRigidBodyPrim*>(m->pBodyB);
        if (a && b && PgOverlap(a, b)) {
            // The smaller index goes first because the pair loop below visits only i < j. With n =
            // 4, members 3 and 1 mark cell 1 * 4 + 3 = 7, the cell read at i = 1, j = 3.
            uint32_t x = a->GetIndex(), y = b->GetIndex();
            if (x > y) {
                const uint32_t t = x;
                x = y;
                y = t;
            }
            if (x < n && y < n) marks[x * n + y] = 1;
            ++i;
            continue;
        }
        // The last manifold fills the gap and i is not advanced, so the moved one is examined
        // next.
        maManifolds[i] = maManifolds[maManifolds.GetCount() - 1];
        maManifolds.SetCount(maManifolds.GetCount() - 1);
        mgr.ReleaseManifold(m);
    }
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = i + 1; j < n; ++j) {
            if (marks[i * n + j]) continue;
            PSRigidBodyPrim* a = maMembers[i];
            PSRigidBodyPrim* b = maMembers[j];
            if (!a || !b || !PgOverlap(a, b) || !a->ShouldCollideWithOverride(b)) continue;
            mgr.GetLock().Enter();
            PSManifold* m = mgr.GetNewManifold(a, b);
            mgr.GetLock().Leave();
            // A manifold that cannot be stored goes straight back to the manager; the pair is
            // tried again on the next call.
            if (m && !AdoptManifold(m)) mgr.ReleaseManifold(m);
        }
    }
    for (uint32_t i = 0; i < maManifolds.GetCount(); ++i) {
        PSManifold* m = maManifolds[i];
        // Old contact points are refreshed before the collision test runs on the manifold, and the
        // environment priority depth is refreshed last, after both.
        m->RefreshContactPoints();
        m->pBodyA->GetColModel().CheckRBObjCol(m->pBodyB->GetColModel(), m);
        m->RefreshEnvPriorityDepth();
    }
}

void PSPrimGroup::UpdateColModelBSphere() {
    mSphere = BUSphere(BUVector3(0.0f, 0.0f, 0.0f), 0.0f);
    uint32_t objFlags = 0, envFlags = 0;
    bool any = false;
    for (uint32_t i = 0; i < maMembers.GetCount(); ++i) {
        PSRigidBodyPrim* m = maMembers[i];
        if (!m) continue;
        const BUSphere& s = m->GetColModel().GetSphere();
        // Independent members stay out of the group's sphere and flags, and update their own cache
        // directly from the environment.
        if (m->GetPrimFlags() & PSRigidBodyPrim::kPrimFlag_Independent) {
            m->GetEnvPrimCache().Update(s, nullptr, 0xFFFFFFFFu);
            continue;
        }
        if (!any) {
            mSphere = s;
            any = true;
        } else {
            const float d = (s.center - mSphere.center).Length();
            // Concentric spheres are handled apart because d is the divisor in the other branch;
            // here the larger radius wins.
            if (d == 0.0f) {
                if (s.radius > mSphere.radius) mSphere.radius = s.radius;
            } else {
                const float t = (d + s.radius - mSphere.radius) * 0.5f;
                if (t > 0.0f) {
                    mSphere.center += (s.center - mSphere.center) * (t / d);
                    mSphere.radius += t;
                }
            }
        }
        for (uint32_t p = 0; p < m->GetColModel().GetNbPrim(); ++p) {
            const PSObjColPrim* prim = m->GetColModel().GetPrim(p);
            if (!prim || !prim->IsActive()) continue;
            objFlags |= prim->uiObjColFlags;
            envFlags |= prim->uiEnvColFlags;
        }
    }
    if (!mpCollidable) return;
    mpCollidable->SetCollisionFlags(objFlags, envFlags);
    mpCollidable->SetBoundingSphere(mSphere);
    // With no member following the group the sphere is just a zero placeholder, so the cache is
    // emptied rather than filled around the origin.
    if (!any) {
        mpCollidable->ResetColPrimCache();
        return;
    }
    // Only a collidable with this entity flag has its cache filtered by the environment flags
    // gathered from the active primitives.
    const bool filtered = (mpCollidable->GetEntityFlags() & PSCollidable::kEntity_FilterCache) != 0;
    PSColPrimCache& groupCache = mpCollidable->GetColPrimCache(false);
    groupCache.Update(mSphere, filtered ? &envFlags : nullptr, 0xFFFFFFFFu);
    // Each member that follows the group takes the part of the group's cache around its own sphere.
    for (uint32_t i = 0; i < maMembers.GetCount(); ++i) {
        PSRigidBodyPrim* m = maMembers[i];
        if (!m || (m->GetPrimFlags() & PSRigidBodyPrim::kPrimFlag_Independent)) continue;
        // The group cache must already be updated, because the sub-cache is drawn from it, and the
        // member's sphere is set first to say which part to take.
        m->GetEnvPrimCache().SetSphere(m->GetColModel().GetSphere());
        m->GetEnvPrimCache().UpdateSubCache(groupCache);
    }
}
