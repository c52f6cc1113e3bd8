// Narrow phase: pair filters, pair manifolds and the environment pass.
#include "Engine/Physic/NarrowPhase/PSNarrowPhaseMgr.h"

#include <cmath>
#include <vector>

#include "BaseUtils/BUScopedLock.h"
#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"
#include "Engine/Physic/Collision/PSColPrimCache.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSColModelBC.h"
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"
#include "Engine/Physic/PSCollidable.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSPrimGroup.h"
#include "Engine/Physic/PSRigidBodyPrim.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Physic/SoftBody/PSSoftBody.h"
#include "Platform/Os/Log.h"

namespace {

// When both sides of a pair carry this bit the pair is not tested; one carrier against a body
// without it still is.
constexpr uint32_t kEntity_NoIsland = 0x20000000;

}  // namespace

void PSCollisionSolverBC::CheckBodyPair(PSRigidBody* a, PSRigidBody* b, PSManifold* m) {
    a->GetColModel().CheckRBObjCol(b->GetColModel(), m);
}

// Works only on the pair's first manifold, the one CreateAndUpdateSingleManifold puts there; a
// null pair or an empty list is left alone. The refresh runs before the contact test and the
// environment depth step after it, the same order as in FillPairManifolds.
void PSCollisionSolverBC::ComputeObjCollision(PSRigidBody* first, PSRigidBody* second, PSPair* pair) const {
    if (!pair || pair->mManifolds.GetCount() == 0) return;
    PSManifold* m = pair->mManifolds[0];
    m->RefreshContactPoints();
    CheckBodyPair(first, second, m);
    m->RefreshEnvPriorityDepth();
}

// Walks the octree depth first with a fixed stack instead of recursion. Results are added behind
// what out already holds, and the return value counts only the new ones. The walk writes its stamp
// into the map's own triangles, so two walks over one map must not interleave.
uint32_t PSCollisionSolverBC::GatherEnvTriangles(PSCollisionMap* map, const BUVector3& lo, const BUVector3& hi,
                                                 std::vector<PSEnvColTriangle*>& out) {
    const PSOctreeNode* root = map ? map->GetOctree() : nullptr;
    if (!root) return 0;
    // Triangles sit in every leaf they cross: the query's stamp keeps each one once.
    const uint32_t stamp = map->NextQueryStamp() & PSEnvColTriangle::kStampMask;
    const size_t first = out.size();
    const PSOctreeNode* stack[kOctreeStack];
    uint32_t top = 0;
    stack[top++] = root;
    bool overflow = false;
    while (top) {
        const PSOctreeNode* n = stack[--top];
        // One separated axis is enough to drop a node with its whole branch, while touching still
        // counts as meeting. A centre x of 10 with half extent 2 spans 8 to 12: hi.x = 7 drops it,
        // hi.x = 8 keeps it.
        if (n->vCentre.x + n->vHalfExtents.x < lo.x || n->vCentre.x - n->vHalfExtents.x > hi.x ||
            n->vCentre.y + n->vHalfExtents.y < lo.y || n->vCentre.y - n->vHalfExtents.y > hi.y ||
            n->vCentre.z + n->vHalfExtents.z < lo.z || n->vCentre.z - n->vHalfExtents.z > hi.z)
            continue;
        if (!n->IsLeaf()) {
            for (const PSOctreeNode* c : n->apChildren) {
                if (!c) continue;
                // A full stack loses this node's remaining children, but nodes already stacked are
                // still visited. The result may then lack triangles, yet holds none outside the
                // query. The flag keeps the log to one line per query.
                if (top == kOctreeStack) {
                    overflow = true;
                    break;
                }
                stack[top++] = c;
            }
            continue;
        }
        for (uint32_t t = 0; t < n->uiTriangleCount; ++t) {
            PSEnvColTriangle* tri = n->ppTriangles[t];
            if (!tri || (tri->uiFlags & PSEnvColTriangle::kStampMask) == stamp) continue;
            // Stamped before the box test, so a triangle that fails the test is not tried again
            // from another leaf. The flag bits outside kStampMask are kept.
            tri->uiFlags = (tri->uiFlags & ~PSEnvColTriangle::kStampMask) | stamp;
            const BUVector3& a = tri->av[0];
            const BUVector3& b = tri->av[1];
            const BUVector3& c = tri->av[2];
            // This compares the box around the three corners, not the triangle itself, so a
            // slanted triangle can be returned although its surface misses [lo, hi].
            if (std::fmax(a.x, std::fmax(b.x, c.x)) < lo.x || std::fmin(a.x, std::fmin(b.x, c.x)) > hi.x) continue;
            if (std::fmax(a.y, std::fmax(b.y, c.y)) < lo.y || std::fmin(a.y, std::fmin(b.y, c.y)) > hi.y) continue;
            if (std::fmax(a.z, std::fmax(b.z, c.z)) < lo.z || std::fmin(a.z, std::fmin(b.z, c.z)) > hi.z) continue;
            out.push_back(tri);
        }
    }
    if (overflow) VK_LOG("physics", "collision map %08X: octree walk deeper than its stack, branches skipped",
                         map->hEnvironment);
    return uint32_t(out.size() - first);
}

// The early exits return true, so false comes only from the model's pass. The cast below needs the
// body to be a PSRigidBodyGO although the parameter takes the base type; group members go through
// ComputeGroupEnvCollision instead.
bool PSCollisionSolverBC::CheckBodyEnv(PSRigidBody* body) {
    if (!gpPhysicMgrPtr || !body->GetEnvManifold(0)) return true;
    const float margin = body->GetEnvManifold(0)->GetContactBreakingThreshold();
    PSRigidBodyGO* go = static_cast<PSRigidBodyGO*>(body);
    // The primitives are placed by the body's transform less its centre of mass (the owner's
    // placement): the transform itself sits at the centre of mass, above a body's feet.
    BUVector3 com, local;
    body->FetchCenterOfMass(com, local);
    BUMatrix placement = body->GetTransform();
    BUVector3 r;
    // The local offset is turned into world directions before it is subtracted. Without rotation,
    // a transform at (0, 5, 0) and a local centre of (0, 1, 0) place the primitives at (0, 4, 0).
    placement.TransformVector(r, local);
    placement.SetRow(3, placement.GetPosition() - r);
    BUVector3 lo, hi;
    go->GetAabb(placement, lo, hi);
    // Widened by the contact breaking threshold, so that surfaces within that distance of the body
    // are still among the candidates.
    lo -= BUVector3(margin, margin, margin);
    hi += BUVector3(margin, margin, margin);
    // The body's environment primitive cache, made to cover the widened box of the body where
    // it is now (usually inside its last fill: no new query).
    PSColPrimCache& cache = static_cast<PSCollidable*>(go)->GetColPrimCache(false);
    // The sphere encloses the whole box because its radius is half the diagonal: a widened box of
    // 2 by 4 by 4 has a diagonal of 6 and gives radius 3.
    cache.Update(BUSphere((lo + hi) * 0.5f, (hi - lo).Length() * 0.5f), nullptr, 0xFFFFFFFFu);
    if (cache.GetTriangleCount() == 0 && cache.GetStaticPrimCount() + cache.GetInstancePrimCount() == 0) return true;
    PSManifold* manifolds[PSRigidBody::kEnvManifolds];
    for (uint32_t k = 0; k < PSRigidBody::kEnvManifolds; ++k) manifolds[k] = body->GetEnvManifold(k);
    return body->GetColModel().CheckRBEnvCol(cache.GetTriangles(), cache.GetTriangleCount(), cache.GetPrims(),
                                             cache.GetStaticPrimCount(), cache.GetInstancePrimCount(),
                                             cache.GetPrecalcBits(), manifolds);
}

// Refresh and depth update also run for a body whose environment flags are 0, so its existing
// manifolds are still maintained while no new test is made. The result of CheckBodyEnv is not
// used: the depth step follows either way.
void PSCollisionSolverBC::ComputeEnvCollision(PSCollidable** list, uint32_t count) const {
    for (uint32_t i = 0; i < count; ++i) {
        PSCollidable* c = list[i];
        // A group is dealt with completely by this call; the kind test on the next line then
        // passes over it.
        if (c->GetKind() == PSCollidable::kKind_PrimGroup) ComputeGroupEnvCollision(c);
        if (c->GetKind() != PSCollidable::kKind_RigidBodyGO) continue;
        PSRigidBodyGO* b = static_cast<PSRigidBodyGO*>(c);
        b->RefreshEnvManifolds();
        if (b->GetCollisionFlagsEnv() != 0) CheckBodyEnv(b);
        for (uint32_t k = 0; k < PSRigidBody::kEnvManifolds; ++k)
            if (PSManifold* m = b->GetEnvManifold(k)) m->RefreshEnvDepth();
    }
}

void PSCollisionSolverBC::ComputeSBEnvCollision(PSSoftBody** list, uint32_t count) const {
    for (uint32_t i = 0; i < count; ++i) list[i]->CheckEnvCollision();
}

// On failure the pair's list stays as it was and the caller may go on. The group cases call this
// once per pair of members, so one broad-phase pair can raise muiSkippedPairs several times in a
// pass.
bool PSNarrowPhaseMgr::AppendNewManifold(PSPair* pair, PSRigidBody* a, PSRigidBody* b, PSManifoldMgr* mgr) {
    PSManifold* m;
    {
        // The lock covers only the taking of the manifold and is gone before the ReleaseManifold
        // call below, which is the variant for callers not holding it.
        BUScopedLock<BUCriticalSection> lock(mgr->GetLock());
        m = mgr->GetNewManifold(a, b);
    }
    if (!m) {
        ++muiSkippedPairs;
        VK_LOG("physics", "no contact manifold left: a pair is skipped this substep");
        return false;
    }
    if (!pair->mManifolds.Append(m)) {
        // No pair refers to the manifold yet, so it must go back here; otherwise it would stay in
        // the manager's list with no pair to release it.
        mgr->ReleaseManifold(m);
        ++muiSkippedPairs;
        VK_LOG("physics", "pair manifold list cannot grow: a pair is skipped this substep");
        return false;
    }
    return true;
}

// The bodies come from each manifold and not from the pair, so one loop serves kept and newly made
// manifolds alike. A manifold lacking a body is refreshed but gets no contact test.
void PSNarrowPhaseMgr::FillPairManifolds(PSPair* pair) const {
    for (uint32_t i = 0; i < pair->mManifolds.GetCount(); ++i) {
        PSManifold* m = pair->mManifolds[i];
        m->RefreshContactPoints();
        if (m->pBodyA && m->pBodyB) m->pBodyA->GetColModel().CheckRBObjCol(m->pBodyB->GetColModel(), m);
        m->RefreshEnvPriorityDepth();
    }
}

// The filter runs first, so a refused pair takes no manifold from the pool. One manifold is made
// when the list is empty and reused on later calls; if none can be had, the list stays empty and
// the next call tries again.
void PSNarrowPhaseMgr::CreateAndUpdateSingleManifold(PSPair* pair, PSRigidBodyGO* A, PSRigidBodyGO* B,
                                                     PSManifoldMgr* mgr) {
    if (!A->ShouldCollideWithOverride(B)) return;
    if (pair->mManifolds.GetCount() == 0) {
        if (!AppendNewManifold(pair, A, B, mgr)) return;
    } else if (A->GetFlags() & PSRigidBody::kPhys_PrimsMoved) {
        pair->mManifolds[0]->RefreshCacheFromMovedPrimitives();
    }
    ComputeObjCollision(A, B, pair);
}

namespace {

// A body's box of the last precalculation (its position when no primitive is active).
void BodyBox(const PSRigidBody* b, BUVector3& lo, BUVector3& hi) {
    b->GetColModel().GetAabb(lo, hi, b->GetTransform().GetPosition());
}

// Touching boxes overlap.
bool BoxesMeet(const BUVector3& alo, const BUVector3& ahi, const BUVector3& blo, const BUVector3& bhi) {
    // All three axes must overlap. The comparisons are inclusive, so a box ending at x = 2 meets
    // one starting at x = 2.
    return alo.x <= bhi.x && ahi.x >= blo.x && alo.y <= bhi.y && ahi.y >= blo.y && alo.z <= bhi.z && ahi.z >= blo.z;
}

bool BodiesMeet(const PSRigidBody* a, const PSRigidBody* b) {
    BUVector3 alo, ahi, blo, bhi;
    BodyBox(a, alo, ahi);
    BodyBox(b, blo, bhi);
    return BoxesMeet(alo, ahi, blo, bhi);
}

}  // namespace

// The first loop drops manifolds whose boxes have parted and marks the members that keep theirs;
// the second makes manifolds for unmarked members, so no marked member gets a second one. Filling
// comes last, so new manifolds receive contacts in the same pass.
void PSNarrowPhaseMgr::CreateAndUpdateGOGroupManifold(PSPair* pair, PSRigidBodyGO* G, PSPrimGroup* group,
                                                      PSManifoldMgr* mgr) {
    const uint32_t n = group->GetNbMembers();
    mMarks.assign(n, 0);
    for (uint32_t i = 0; i < pair->mManifolds.GetCount();) {
        PSManifold* m = pair->mManifolds[i];
        // The cast relies on the order given to AppendNewManifold below: G first, the member
        // second.
        const PSRigidBodyPrim* member = static_cast<const PSRigidBodyPrim*>(m->pBodyB);
        if (member && BodiesMeet(G, member)) {
            // The second loop reads the marks by slot, so a member's index has to equal its slot
            // in the group. The bound guards the array against an index beyond the current member
            // count.
            if (member->GetIndex() < n) mMarks[member->GetIndex()] = 1;
            ++i;
            continue;
        }
        // The last entry moves into i and is looked at next.
        pair->mManifolds.RemoveAtSwap(i);
        // Released only after it has left the pair's list, so the list never holds a manifold
        // already given back.
        mgr->ReleaseManifold(m);
    }
    for (uint32_t j = 0; j < n; ++j) {
        PSRigidBodyPrim* member = group->GetMember(j);
        if (!member || mMarks[j]) continue;
        if ((G->GetFlags() & PSRigidBody::kPhys_EnvPhysics) && (member->GetPrimFlags() & PSRigidBodyPrim::kPrimFlag_CutOff))
            continue;
        if (BodiesMeet(G, member)) AppendNewManifold(pair, G, member, mgr);
    }
    FillPairManifolds(pair);
}

void PSNarrowPhaseMgr::CreateAndUpdateGroupGroupManifold(PSPair* pair, PSPrimGroup* P, PSPrimGroup* Q,
                                                         PSManifoldMgr* mgr) {
    const uint32_t p = P->GetNbMembers(), q = Q->GetNbMembers();
    // One mark per pair of members, row by row: with q = 4, members 2 and 1 share mark 2 * 4 + 1 =
    // 9. The product is taken in size_t so that it does not wrap at 32 bits.
    mMarks.assign(size_t(p) * q, 0);
    for (uint32_t i = 0; i < pair->mManifolds.GetCount();) {
        PSManifold* m = pair->mManifolds[i];
        const PSRigidBodyPrim* a = static_cast<const PSRigidBodyPrim*>(m->pBodyA);
        const PSRigidBodyPrim* b = static_cast<const PSRigidBodyPrim*>(m->pBodyB);
        if (a && b && BodiesMeet(a, b)) {
            if (a->GetIndex() < p && b->GetIndex() < q) mMarks[size_t(a->GetIndex()) * q + b->GetIndex()] = 1;
            ++i;
            continue;
        }
        pair->mManifolds.RemoveAtSwap(i);
        mgr->ReleaseManifold(m);
    }
    // The members' boxes, P's then Q's, each pair of boxes [lo, hi].
    mBoxes.resize(2 * (size_t(p) + q));
    // Each box is worked out once per member here instead of again for every pair in the double
    // loop below.
    for (uint32_t i = 0; i < p + q; ++i) {
        const PSRigidBodyPrim* b = i < p ? P->GetMember(i) : Q->GetMember(i - p);
        if (b) {
            BodyBox(b, mBoxes[2 * i], mBoxes[2 * i + 1]);
        } else {
            // An empty slot: a box no other meets.
            mBoxes[2 * i] = BUVector3(1e30f, 1e30f, 1e30f);
            mBoxes[2 * i + 1] = BUVector3(-1e30f, -1e30f, -1e30f);
        }
    }
    for (uint32_t i = 0; i < p; ++i) {
        for (uint32_t j = 0; j < q; ++j) {
            if (mMarks[size_t(i) * q + j]) continue;
            // Each member takes two vectors and Q's follow P's: with p = 3, Q's member 1 starts at
            // 2 * (3 + 1) = 8.
            const size_t bi = 2 * size_t(i), bj = 2 * (size_t(p) + j);
            if (!BoxesMeet(mBoxes[bi], mBoxes[bi + 1], mBoxes[bj], mBoxes[bj + 1])) continue;
            // Both members are non-null here, since the inverted box of an empty slot fails the
            // test above. A failed append does not stop the loop.
            AppendNewManifold(pair, P->GetMember(i), Q->GetMember(j), mgr);
        }
    }
    FillPairManifolds(pair);
}

namespace {
constexpr uint32_t kPrefetchAhead = 4;
}  // namespace

// Runs each overlapping pair through the filters, then hands it on by the kinds of its two sides.
// A pair turned away by a filter keeps its manifolds as they are: they are neither refreshed nor
// released here. The pass is counted even without a physics manager.
void PSNarrowPhaseMgr::DoObjCollisionDetection() {
    ++muiObjPasses;
    if (!gpPhysicMgrPtr) return;
    PSOverlappingPairCache& cache = gpPhysicMgrPtr->GetBroadPhase().GetPairCache();
    PSManifoldMgr& mgr = gpPhysicMgrPtr->GetManifoldMgr();
    const uint32_t n = cache.GetCount();
    // Pairs added during the pass wait for the next one, and the second test ends the loop early
    // if the list shrinks.
    for (uint32_t i = 0; i < n && i < cache.GetCount(); ++i) {
        // The pairs lie side by side, their manifolds do not: the manifold a few pairs ahead is
        // asked for early so that its load overlaps this pair's work.
        if (i + kPrefetchAhead < cache.GetCount()) {
            const PSPair& ahead = cache.GetPair(i + kPrefetchAhead);
            if (ahead.mManifolds.GetCount() > 0) __builtin_prefetch(ahead.mManifolds[0]);
        }
        PSPair& p = cache.GetPair(i);
        PSCollidable* c0 = p.pHandle0->pCollidable;
        PSCollidable* c1 = p.pHandle1->pCollidable;
        if (!c0 || !c1) continue;
        // One active side is enough to keep the pair going; one disabled side, tested next, is
        // enough to stop it.
        if (!c0->IsActive() && !c1->IsActive()) continue;
        if (c0->GetActivationState() == kPSActivationState_Disabled ||
            c1->GetActivationState() == kPSActivationState_Disabled)
            continue;
        if (c0->IsStatic() && c1->IsStatic()) continue;
        // The two sides must share at least one bit: 0x1 against 0x6 is skipped, 0x3 against 0x6
        // is tested.
        if (!(c0->GetCollisionFlagsObj() & c1->GetCollisionFlagsObj())) continue;
        // Only equal non-zero values exclude each other: 5 and 5 are skipped, while 5 and 6 or 0
        // and 0 go on.
        if (c0->GetDisableCollisionFlags() != 0 && c0->GetDisableCollisionFlags() == c1->GetDisableCollisionFlags())
            continue;
        if ((c0->GetEntityFlags() & kEntity_NoIsland) && (c1->GetEntityFlags() & kEntity_NoIsland)) continue;
        const uint32_t k0 = c0->GetKind(), k1 = c1->GetKind();
        // A soft body is tested only against a game-object body; against another soft body or a
        // group the pair ends here.
        if (k0 == PSCollidable::kKind_SoftBody || k1 == PSCollidable::kKind_SoftBody) {
            if (k0 == PSCollidable::kKind_RigidBodyGO || k1 == PSCollidable::kKind_RigidBodyGO)
                ComputeRigidSoftCollision(&p);
            continue;
        }
        // A group collidable without a group leaves its pointer null, and then none of the
        // branches below takes the pair.
        PSPrimGroup* g0 = k0 == PSCollidable::kKind_PrimGroup ? c0->GetPrimGroup() : nullptr;
        PSPrimGroup* g1 = k1 == PSCollidable::kKind_PrimGroup ? c1->GetPrimGroup() : nullptr;
        // For a mixed pair the game-object body is passed first whichever handle holds it, which
        // keeps the group member as body B of each manifold.
        if (k0 == PSCollidable::kKind_RigidBodyGO && k1 == PSCollidable::kKind_RigidBodyGO)
            CreateAndUpdateSingleManifold(&p, static_cast<PSRigidBodyGO*>(c0), static_cast<PSRigidBodyGO*>(c1), &mgr);
        else if (g0 && g1)
            CreateAndUpdateGroupGroupManifold(&p, g0, g1, &mgr);
        else if (g0 && k1 == PSCollidable::kKind_RigidBodyGO)
            CreateAndUpdateGOGroupManifold(&p, static_cast<PSRigidBodyGO*>(c1), g0, &mgr);
        else if (g1 && k0 == PSCollidable::kKind_RigidBodyGO)
            CreateAndUpdateGOGroupManifold(&p, static_cast<PSRigidBodyGO*>(c0), g1, &mgr);
    }
}
