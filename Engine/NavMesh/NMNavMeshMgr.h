// NMNavMeshMgr: every registered navigation mesh map, in a list (newest first) and in a box tree
// over the maps' octree roots, searched by the facade's walks with the two callbacks below.
// Maps register on a package loading thread while the main thread may walk the tree: one lock
// guards the list, the tree and every walk. A map without an octree stays in the list but out
// of the tree (it has no box).
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Containers/BUDynBoundingVolumeTree.h"
#include "BaseUtils/Containers/BUDynCollideCallback.h"
#include "Engine/NavMesh/NMNavMeshMap.h"

class NMNavMeshMgr {
public:
    constexpr NMNavMeshMgr() = default;

    // Pushes the map at the head of the list and gives it a leaf (its octree root's box).
    // Loading threads and the main thread.
    void Register(NMNavMeshMap* map);
    // Unlinks the map and frees its leaf; nothing for a map not registered.
    void Unregister(NMNavMeshMap* map);

    // Calls callback.Process for every map leaf whose box overlaps box, under the lock; the
    // walk's stack grows as deep as the tree needs.
    void Collide(const BUAABB& box, BUDynCollideCallback<NMNavMeshMap>& callback);

    // Calls fn(map) for every registered map, newest first, under the lock, until it returns false.
    template <class Fn>
    void ForEachMap(Fn fn) {
        mLock.Enter();
        for (NMNavMeshMap* m = mpHead; m; m = m->mpNextMap) {
            if (!fn(m)) break;
        }
        mLock.Leave();
    }

    uint32_t GetMapCount() const;
    uint32_t GetLeafCount() const;
    // The tree's structure and leaf count agree. For tests.
    bool Validate() const;

private:
    NMNavMeshMap* mpHead = nullptr;
    BUDynBoundingVolumeTree<NMNavMeshMap> mTree;
    uint32_t muiLeafCount = 0;
    uint32_t muiMapCount = 0;
    mutable BUCriticalSection mLock;
};

// The one manager: constant-initialised static storage, ready before any package loads.
extern NMNavMeshMgr guiNavMeshMgrBuf;

// Tree callback of a ray: the first map with a hit answers.
class NMFindNearestTriIdxFromRayCallback : public BUDynCollideCallback<NMNavMeshMap> {
public:
    NMFindNearestTriIdxFromRayCallback(const BUVector3* start, const BUVector3* end) : mpStart(start), mpEnd(end) {}
    int Process(const BUDbvtNode<NMNavMeshMap>* leaf) override;

    const BUVector3* mpStart;
    const BUVector3* mpEnd;
    uint32_t muiUnused = 0;
    float mfFraction = 1.0f;
    EnvironmentHandle mhEnvironment = 0xFFFFFFFFu;
    uint32_t muiMesh = 0xFFFFFFFFu;
    uint32_t muiTriangle = 0xFFFFFFFFu;
};

// Tree callback of a point: the first map with a triangle within the radius answers.
class NMFindNearestTriIdxFromPointCallback : public BUDynCollideCallback<NMNavMeshMap> {
public:
    NMFindNearestTriIdxFromPointCallback(const BUVector3* point, float radius) : mpPoint(point), mfRadius(radius) {}
    int Process(const BUDbvtNode<NMNavMeshMap>* leaf) override;

    const BUVector3* mpPoint;
    float mfRadius;
    EnvironmentHandle mhEnvironment = 0xFFFFFFFFu;
    uint32_t muiMesh = 0xFFFFFFFFu;
    uint32_t muiTriangle = 0xFFFFFFFFu;
};
