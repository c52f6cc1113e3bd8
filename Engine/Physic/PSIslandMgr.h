// PSIslandMgr: splits the substep's bodies into islands (bodies joined by overlapping pairs,
// joints or soft-body anchors) with disjoint sets, puts each island to sleep or wakes it as a
// whole, and hands the solver each awake island's contiguous run of manifolds.
//
// The sorts are the quicksort below (pivot at (lo + hi) / 2, not stable): the order inside an
// island is whatever it leaves, and later passes see that order.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUArray.h"

class PSCollisionWorldBC;
class PSManifold;
class PSRigidBody;

struct PSSortedManifold {
    PSManifold* pManifold;
    uint32_t uiTag;  // 0xFFFF when neither body has an island
};

// Owned by the physics manager. Main thread.
class PSIslandMgr {
public:
    // While uniting: size at roots and parent; after SortIslands: own index and root.
    struct Element {
        uint16_t usSize;
        uint16_t usId;
    };

    PSIslandMgr();
    PSIslandMgr(const PSIslandMgr&) = delete;
    PSIslandMgr& operator=(const PSIslandMgr&) = delete;

    // Starts the substep's islands over count elements, each its own set.
    void InitIslands(uint32_t count);
    // The whole island pass; writes the world's island flags (1 awake, 2 asleep). The body
    // argument is not read.
    void BuildIslands(PSCollisionWorldBC& world, PSRigidBody* unused);

    void FindUnionInPairs();
    void FindUnionInContraints(PSCollisionWorldBC& world);
    // Each in-step soft body with the bodies its two-way anchors hold.
    void FindUnionInSoftBodiesConstraints(PSCollisionWorldBC& world);
    void UpdatePhysicsObjects(PSCollisionWorldBC& world);
    void SortIslands();
    void UpdatePhysicsObjectActivationState(PSCollisionWorldBC& world, PSRigidBody* unused);
    void FetchSortedManifold();

    uint16_t Find(uint16_t x);
    void Unite(uint16_t a, uint16_t b);

    uint32_t GetSortedManifoldCount() const { return mSorted.GetCount(); }
    const PSSortedManifold* GetSortedManifolds() const { return mSorted.GetData(); }
    uint32_t GetElementCount() const { return muiElements; }
    const Element& GetElement(uint32_t i) const { return mElements[i]; }
    // Islands found by the last BuildIslands (awake and asleep).
    uint32_t GetIslandCount() const { return muiIslands; }
    // Fetches whose manifolds and tags were those of the one before, so that the sorted list
    // was kept without sorting again.
    uint32_t GetSortsSkipped() const { return muiSortsSkipped; }

private:
    uint32_t muiElements = 0;
    uint32_t muiIslands = 0;
    BUArray<Element> mElements;
    BUArray<PSSortedManifold> mSorted;
    // The last fetch in list order, and the one before whose sort mSorted holds.
    BUArray<PSSortedManifold> mFetched;
    BUArray<PSSortedManifold> mPrevious;
    bool mbSortedValid = false;
    uint32_t muiSortsSkipped = 0;
};
