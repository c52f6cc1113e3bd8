// The navigation mesh manager: registration under its lock, and the tree callbacks.
#include "Engine/NavMesh/NMNavMeshMgr.h"

#include "Platform/Os/Log.h"

// Keeps registered maps in a linked list and, for those that get a leaf, in a box tree; one lock
// covers both, so they change together. Walks enter through Collide, which holds that lock while
// the Process methods query the map of each leaf they are handed. A hit is copied into the
// callback's result members and answered with 0, a miss with 1.
constinit NMNavMeshMgr guiNavMeshMgrBuf;

void NMNavMeshMgr::Register(NMNavMeshMap* map) {
    if (!map) return;
    mLock.Enter();
    // Relinking a map that is already listed would point a later link back at the head and close
    // the list into a loop.
    for (NMNavMeshMap* m = mpHead; m; m = m->mpNextMap) {
        if (m == map) {
            mLock.Leave();
            return;
        }
    }
    map->mpNextMap = mpHead;
    mpHead = map;
    ++muiMapCount;
    const NMNavOctreeNode* root = map->GetOctree();
    bool inTree = false;
    if (root) {
        const BUAABB box(root->vCentre - root->vHalfExtents, root->vCentre + root->vHalfExtents);
        BUDbvtNode<NMNavMeshMap>* leaf = mTree.Insert(map, box);
        map->SetNode(leaf);
        if (leaf) ++muiLeafCount;
        inTree = leaf != nullptr;
    }
    // Copied under the lock, so the log line can be written after release and still show this
    // registration's count.
    const uint32_t count = muiMapCount;
    mLock.Leave();
    VK_LOG("navmesh", "map %08X registered (%s; maps %u)", map->GetEnvironment(),
           inTree ? "in the tree" : (root ? "no tree node: list only" : "no octree: list only"), count);
}

void NMNavMeshMgr::Unregister(NMNavMeshMap* map) {
    if (!map) return;
    mLock.Enter();
    NMNavMeshMap** link = &mpHead;
    while (*link && *link != map) link = &(*link)->mpNextMap;
    if (!*link) {
        mLock.Leave();
        return;
    }
    *link = map->mpNextMap;
    map->mpNextMap = nullptr;
    --muiMapCount;
    // Null for a map that was list only, so the leaf count changes only together with the tree.
    BUDbvtNode<NMNavMeshMap>* leaf = map->GetNode();
    if (leaf) {
        mTree.Remove(leaf);
        --muiLeafCount;
        map->SetNode(nullptr);
    }
    const uint32_t count = muiMapCount;
    mLock.Leave();
    VK_LOG("navmesh", "map %08X unregistered (maps %u)", map->GetEnvironment(), count);
}

void NMNavMeshMgr::Collide(const BUAABB& box, BUDynCollideCallback<NMNavMeshMap>& callback) {
    mLock.Enter();
    mTree.Collide(box, callback);
    mLock.Leave();
}

uint32_t NMNavMeshMgr::GetMapCount() const {
    mLock.Enter();
    const uint32_t n = muiMapCount;
    mLock.Leave();
    return n;
}

uint32_t NMNavMeshMgr::GetLeafCount() const {
    mLock.Enter();
    const uint32_t n = muiLeafCount;
    mLock.Leave();
    return n;
}

bool NMNavMeshMgr::Validate() const {
    mLock.Enter();
    unsigned leaves = 0;
    // Compared with leaves, not maps: three maps of which one has no octree must give two.
    const bool ok = mTree.Validate(&leaves) && leaves == muiLeafCount;
    mLock.Leave();
    return ok;
}

uint32_t NMNavMeshMap::GetRegisteredCount() { return guiNavMeshMgrBuf.GetMapCount(); }

int NMFindNearestTriIdxFromRayCallback::Process(const BUDbvtNode<NMNavMeshMap>* leaf) {
    const NMNavMeshMap* map = leaf->mpUserObject;
    if (!map) return 1;
    NMNavOctreeInfo info;
    // The delta runs from start to end, so a fraction of 0.25 on a segment from x = 0 to x = 8 is
    // a hit at x = 2.
    map->FindTriIdxFromRay(0xFFFFFFFFu, *mpStart, *mpEnd - *mpStart, 0xFFFFFFFFu, false, mfFraction, info);
    muiTriangle = info.uiTriangle;
    if (muiTriangle == 0xFFFFFFFFu) return 1;
    mhEnvironment = map->GetEnvironment();
    muiMesh = info.uiMesh;
    return 0;
}

int NMFindNearestTriIdxFromPointCallback::Process(const BUDbvtNode<NMNavMeshMap>* leaf) {
    const NMNavMeshMap* map = leaf->mpUserObject;
    if (!map) return 1;
    NMNavOctreeInfo info;
    // The search writes mfRadius back, so a further map is searched with the value this one left.
    map->FindNearestTriIdxFromPoint(0xFFFFFFFFu, *mpPoint, mfRadius, info);
    muiTriangle = info.uiTriangle;
    if (muiTriangle == 0xFFFFFFFFu) return 1;
    mhEnvironment = map->GetEnvironment();
    muiMesh = info.uiMesh;
    return 0;
}
