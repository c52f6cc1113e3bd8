// Islands: disjoint sets over the substep's elements.
#include "Engine/Physic/PSIslandMgr.h"

#include <cstring>

#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"
#include "Engine/Physic/Constraints/PSConstraint.h"
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"
#include "Engine/Physic/PSCollidable.h"
#include "Engine/Physic/PSCollisionWorld.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"

namespace {

// Groups the frame's collidables into islands with a disjoint-set forest, gives each island one
// sleep or wake decision and gathers the manifolds sorted by island. An element's index is the
// collidable's position in the world's frame array, and tag 0xFFFF marks a body outside the
// islands. InitIslands must run first; BuildIslands then unites sets, writes the roots out as
// tags, sorts the elements by root, settles activation states and fetches manifolds. That order
// matters, because sorting destroys the forest and the fetch filters on the settled states.
constexpr uint32_t kIslandEntity_NoIsland = 0x20000000;

// The owner flag rule: both bits of 0x81 and none of paused, package-paused, physics idle.
bool OwnerRuns(const GOGameObj* o) {
    if (!o) return true;
    const uint32_t f = o->GetFlags();
    // 0x81 alone passes; 0x80 fails for a missing bit, and 0x85 fails because bit 0x04 lies in the
    // 0xE mask.
    return (f & 0x81) == 0x81 && !(f & 0xE);
}

// An excluded collidable unites nothing, so two boxes that both touch it are not joined through
// it.
bool Excluded(PSCollidable* c) {
    if (c->GetEntityFlags() & kIslandEntity_NoIsland) return true;
    if (c->GetActivationState() == kPSActivationState_Disabled) return true;
    return !OwnerRuns(c->GetOwner());
}

// The world's static environment body stands for "no owner"; bodies built in code without a
// game object take part as owned ones.
bool IslandOwned(const PSRigidBody* b) {
    if (!b) return false;
    if (b->GetRigidBodyOwner()) return true;
    // With no manager there is no static body to compare against, so an ownerless body then counts
    // as owned.
    return !gpPhysicMgrPtr || b != static_cast<const PSRigidBody*>(&gpPhysicMgrPtr->GetStaticEnvBody());
}

PSActivationState_e StateOf(const PSRigidBody* b) { return b->GetBodyActivationState(); }
bool Infinite(const PSRigidBody* b) { return (b->GetFlags() & PSRigidBody::kPhys_InfiniteMass) != 0; }

void WakeBody(PSRigidBody* b) {
    const PSActivationState_e s = StateOf(b);
    if (s == kPSActivationState_AlwaysActive || s == kPSActivationState_Disabled) return;
    static_cast<PSRigidBodyGO*>(b)->SetActivationState(kPSActivationState_Active, false);
}

// The specified quicksort: pivot at (lo + hi) / 2, unstable.
template <class T, class Key>
void QuickSort(T* a, int32_t lo, int32_t hi, Key key) {
    // The bounds are signed because j can step below lo: keys 1, 2 over 0..1 end with i = 1 and j
    // = -1. The range must not be empty, hence the callers' test for two or more entries.
    int32_t i = lo, j = hi;
    // The key is copied out, since the swaps may move the pivot element itself.
    const uint32_t pivot = key(a[(lo + hi) / 2]);
    do {
        while (key(a[i]) < pivot) ++i;
        while (pivot < key(a[j])) --j;
        // Equal keys are swapped too, which is what makes the sort unstable. Taking i == j as well
        // moves both indices past each other, so the loop ends.
        if (i <= j) {
            const T t = a[i];
            a[i] = a[j];
            a[j] = t;
            ++i;
            --j;
        }
    } while (i <= j);
    // Here j < i, and an element left between the two parts has the pivot's key and is already in
    // place.
    if (lo < j) QuickSort(a, lo, j, key);
    if (i < hi) QuickSort(a, i, hi, key);
}

}  // namespace

PSIslandMgr::PSIslandMgr() {
    mElements.SetGrowth(64, 32, false);
    mSorted.SetGrowth(1024, 256, true);
    mFetched.SetGrowth(1024, 256, true);
    mPrevious.SetGrowth(1024, 256, true);
}

// Walks to the root and points visited elements at their grandparent to shorten later walks. With
// the chain 3, 2, 1, 0 and root 0, Find(3) links 3 to 1, steps to 1, then reaches 0. It is valid
// only until the elements are sorted.
uint16_t PSIslandMgr::Find(uint16_t x) {
    while (mElements[x].usId != x) {
        mElements[x].usId = mElements[mElements[x].usId].usId;
        x = mElements[x].usId;
    }
    return x;
}

void PSIslandMgr::Unite(uint16_t a, uint16_t b) {
    const uint16_t ra = Find(a), rb = Find(b);
    // Without this exit a root would become its own child and have its size added to itself.
    if (ra == rb) return;
    if (mElements[ra].usSize <= mElements[rb].usSize) {
        mElements[rb].usId = ra;
        mElements[ra].usSize = uint16_t(mElements[ra].usSize + mElements[rb].usSize);
    } else {
        mElements[ra].usId = rb;
        mElements[rb].usSize = uint16_t(mElements[rb].usSize + mElements[ra].usSize);
    }
}

void PSIslandMgr::InitIslands(uint32_t n) {
    // When the array cannot grow, the element count becomes 0; the passes here bound themselves by
    // it and then unite and tag nothing.
    if (!mElements.SetCount(n)) n = 0;
    muiElements = n;
    for (uint16_t i = 0; i < uint16_t(n); ++i) mElements[i] = Element{1, i};
}

void PSIslandMgr::FindUnionInPairs() {
    if (!gpPhysicMgrPtr) return;
    PSOverlappingPairCache& cache = gpPhysicMgrPtr->GetBroadPhase().GetPairCache();
    for (uint32_t i = 0; i < cache.GetCount(); ++i) {
        PSPair& p = cache.GetPair(i);
        PSCollidable* A = p.pHandle0->pCollidable;
        PSCollidable* B = p.pHandle1->pCollidable;
        if (!A || !B) continue;
        if (Excluded(A)) {
            A->SetIslandTag(0xFFFF);
            A->SetSolverBodyId(-2);
            continue;
        }
        if (Excluded(B)) {
            B->SetIslandTag(0xFFFF);
            B->SetSolverBodyId(-2);
            continue;
        }
        // An untagged collidable has no element to unite, and the wake rule below is skipped for
        // it as well.
        if (A->GetIslandTag() == 0xFFFF || B->GetIslandTag() == 0xFFFF) continue;
        const bool sA = A->IsStatic(), sB = B->IsStatic();
        if (!sA && !sB) {
            if (A->GetIslandTag() < muiElements && B->GetIslandTag() < muiElements)
                Unite(A->GetIslandTag(), B->GetIslandTag());
        } else if (sA != sB) {
            // A static body is never united with what touches it, otherwise one floor would merge
            // everything standing on it into a single island. An active static one wakes its
            // partner instead.
            PSCollidable* st = sA ? A : B;
            PSCollidable* dyn = sA ? B : A;
            if (st->IsActive()) dyn->SetActivationState(kPSActivationState_Active, true);
        }
    }
}

void PSIslandMgr::FindUnionInContraints(PSCollisionWorldBC& world) {
    BUArray<PSConstraint*>& cs = world.GetWorldConstraints();
    for (uint32_t i = 0; i < cs.GetCount(); ++i) {
        PSRigidBody* A = cs[i]->GetBodyA();
        PSRigidBody* B = cs[i]->GetBodyB();
        // The active word: both bodies registered, and one of them with an active primitive.
        // (the world's static environment body, never registered itself, counts as registered).
        const bool registered = (!A || A->IsRigidBodyRegistered() || !IslandOwned(A)) &&
                                (!B || B->IsRigidBodyRegistered() || !IslandOwned(B));
        // Set for each joint before the filters below, so a joint to an infinite-mass body can be
        // active although it unites nothing.
        cs[i]->SetActive(registered ? 1 : 0);
        if (!A || !B || Infinite(A) || Infinite(B)) continue;
        if (!registered || cs[i]->GetEnabled() == 0) continue;
        if (!A->GetColModel().HasActivePrim() && !B->GetColModel().HasActivePrim()) {
            cs[i]->SetActive(0);
            continue;
        }
        if (!OwnerRuns(A->GetRigidBodyOwner()) || !OwnerRuns(B->GetRigidBodyOwner())) continue;
        const PSActivationState_e sa = StateOf(A), sb = StateOf(B);
        const bool restA = sa == kPSActivationState_Sleeping || sa == kPSActivationState_Disabled;
        const bool restB = sb == kPSActivationState_Sleeping || sb == kPSActivationState_Disabled;
        // One side that is not at rest is enough to unite. A sleeping body jointed to an active
        // one thus lands in an awake island and is roused with it.
        if (restA && restB) continue;
        const uint16_t ta = A->GetIslandTagCopy(), tb = B->GetIslandTagCopy();
        if (ta == tb || ta >= muiElements || tb >= muiElements) continue;
        Unite(ta, tb);
    }
}

// Must run while the forest is intact, since the tag is the root found for the collidable's index.
// Infinite-mass bodies get no tag, so a manifold with one takes its tag from the other body.
void PSIslandMgr::UpdatePhysicsObjects(PSCollisionWorldBC& world) {
    BUArray<PSCollidable*>& fc = world.GetFrameCollidables();
    for (uint32_t i = 0; i < fc.GetCount() && i < muiElements; ++i) {
        PSCollidable* c = fc[i];
        if (c->HasInfiniteMass()) {
            c->SetIslandTag(0xFFFF);
            c->SetSolverBodyId(-2);
        } else {
            c->SetIslandTag(Find(uint16_t(i)));
            c->SetSolverBodyId(-1);
        }
    }
}

// Turns the forest into records of root (usId) and own index (usSize), then sorts by root so that
// each island is one run. With sets {0, 2} and {1} under roots 0 and 1, the indices come out as 2,
// 0, 1. No Unite may follow, as the sizes are gone.
void PSIslandMgr::SortIslands() {
    for (uint16_t i = 0; i < uint16_t(muiElements); ++i) {
        const uint16_t r = Find(i);
        mElements[i].usId = r;
        mElements[i].usSize = i;
    }
    if (muiElements >= 2)
        QuickSort(mElements.GetData(), 0, int32_t(muiElements) - 1, [](const Element& e) { return uint32_t(e.usId); });
}

void PSIslandMgr::UpdatePhysicsObjectActivationState(PSCollisionWorldBC& world, PSRigidBody*) {
    BUArray<PSCollidable*>& fc = world.GetFrameCollidables();
    const uint32_t F = fc.GetCount();
    uint8_t* flags = world.GetIslandFlags();
    muiIslands = 0;
    uint32_t i = 0;
    while (i < muiElements) {
        const uint16_t t = mElements[i].usId;
        uint32_t end = i;
        bool awake = false;
        // First walk over the run: one Active or AlwaysActive member keeps the whole island awake.
        // WantsSleep does not count, so an island falls asleep once its last active member has
        // settled.
        while (end < muiElements && mElements[end].usId == t) {
            const uint32_t idx = mElements[end].usSize;
            // An element may lie past the collidables; it belongs to its run but has no activation
            // state to read or set.
            if (idx < F) {
                const PSActivationState_e s = fc[idx]->GetActivationState();
                if (s == kPSActivationState_Active || s == kPSActivationState_AlwaysActive) awake = true;
            }
            ++end;
        }
        ++muiIslands;
        if (flags && t < world.GetIslandElementCount()) flags[t] = awake ? 1 : 2;
        for (uint32_t k = i; k < end; ++k) {
            const uint32_t idx = mElements[k].usSize;
            if (idx >= F) continue;
            PSCollidable* c = fc[idx];
            const PSActivationState_e s = c->GetActivationState();
            if (!awake && s != kPSActivationState_Sleeping) c->SetActivationState(kPSActivationState_Sleeping, false);
            // A sleeper is raised to WantsSleep rather than Active, so it does not by itself hold
            // the island awake in the next pass.
            if (awake && s == kPSActivationState_Sleeping) c->SetActivationState(kPSActivationState_WantsSleep, true);
        }
        i = end;
    }
    FetchSortedManifold();
}

void PSIslandMgr::FetchSortedManifold() {
    // The list is gathered into mFetched; when it equals the previous substep's entry for entry,
    // the sort would give the same order again, so the sorted list is kept as it is.
    mFetched.SetCount(0);
    if (!gpPhysicMgrPtr) {
        mSorted.SetCount(0);
        return;
    }
    // The manager's list order, newest first, read from its slot array.
    const PSManifoldMgr& mgr = gpPhysicMgrPtr->GetManifoldMgr();
    for (uint32_t slot = mgr.GetSlotCount(); slot-- > 0;) {
        // The test for 8 keeps the unsigned index from wrapping in the last eight slots.
        if (slot >= 8 && mgr.GetSlot(slot - 8)) __builtin_prefetch(mgr.GetSlot(slot - 8));
        PSManifold* m = mgr.GetSlot(slot);
        if (!m) continue;
        PSRigidBody* A = m->pBodyA;
        PSRigidBody* B = m->pBodyB;
        if (!A || !B) continue;
        const bool ownB = IslandOwned(B);
        // The flag on A drops the manifold unless B is owned and free of the flag.
        if ((A->GetEntityFlagsCopy() & kIslandEntity_NoIsland) && !(ownB && !(B->GetEntityFlagsCopy() & kIslandEntity_NoIsland)))
            continue;
        if (!OwnerRuns(A->GetRigidBodyOwner()) || StateOf(A) == kPSActivationState_Disabled) continue;
        // The static environment body is disabled from construction, so an unowned B skips this
        // test; otherwise contacts with the environment would be dropped here.
        if (ownB && (!OwnerRuns(B->GetRigidBodyOwner()) || StateOf(B) == kPSActivationState_Disabled)) continue;
        const bool keep = (IslandOwned(A) && StateOf(A) != kPSActivationState_Sleeping) ||
                          (ownB && StateOf(B) != kPSActivationState_Sleeping);
        if (!keep) continue;
        // Read before B may be woken, so a B roused by the next test does not wake A in turn.
        const PSActivationState_e sb0 = StateOf(B);
        // Infinite-mass bodies are in no island and cannot wake others through one, so their
        // contacts do it here.
        if (Infinite(A) && StateOf(A) != kPSActivationState_Sleeping && sb0 != kPSActivationState_AlwaysActive &&
            sb0 != kPSActivationState_Disabled)
            WakeBody(B);
        // The ownership test stops the environment from waking whatever rests on it.
        if (Infinite(B) && sb0 != kPSActivationState_Sleeping && ownB) WakeBody(A);
        if (Infinite(A) && Infinite(B)) continue;
        // When neither body has a tag the entry keeps 0xFFFF and sorts behind the islands.
        const uint16_t tag = A->GetIslandTagCopy() != 0xFFFF ? A->GetIslandTagCopy() : B->GetIslandTagCopy();
        const uint32_t n = mFetched.GetCount();
        if (!mFetched.SetCount(n + 1)) break;
        mFetched[n] = PSSortedManifold{m, tag};
    }
    const uint32_t n = mFetched.GetCount();
    if (mbSortedValid && n == mPrevious.GetCount()) {
        uint32_t same = 0;
        while (same < n && mFetched[same].pManifold == mPrevious[same].pManifold &&
               mFetched[same].uiTag == mPrevious[same].uiTag)
            ++same;
        if (same == n) {
            ++muiSortsSkipped;
            return;
        }
    }
    // After a failed allocation the flag stays false, so the next fetch sorts again instead of
    // trusting a partial copy.
    mbSortedValid = mPrevious.SetCount(n) && mSorted.SetCount(n);
    if (!mbSortedValid) {
        mSorted.SetCount(0);
        return;
    }
    if (n > 0) {
        std::memcpy(mPrevious.GetData(), mFetched.GetData(), n * sizeof(PSSortedManifold));
        std::memcpy(mSorted.GetData(), mFetched.GetData(), n * sizeof(PSSortedManifold));
    }
    // Only mSorted is reordered; mPrevious must stay in gathering order, because the next fetch is
    // compared with it entry by entry.
    if (n >= 2)
        QuickSort(mSorted.GetData(), 0, int32_t(n) - 1, [](const PSSortedManifold& s) { return s.uiTag; });
}

void PSIslandMgr::BuildIslands(PSCollisionWorldBC& world, PSRigidBody* body) {
    FindUnionInPairs();
    FindUnionInContraints(world);
    FindUnionInSoftBodiesConstraints(world);
    UpdatePhysicsObjects(world);
    SortIslands();
    UpdatePhysicsObjectActivationState(world, body);
    BUArray<PSConstraint*>& cs = world.GetWorldConstraints();
    // Groups the joints of an island into one run. The world's own array is reordered, so a
    // joint's index does not last beyond this call.
    if (cs.GetCount() >= 2)
        QuickSort(cs.GetData(), 0, int32_t(cs.GetCount()) - 1,
                  [](PSConstraint* c) { return uint32_t(c->GetIslandTag()); });
}
