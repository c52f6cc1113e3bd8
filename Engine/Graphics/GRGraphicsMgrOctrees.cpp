// The graphics manager's environment octrees: list, tree of boxes, clipping registration,
// frame update and decal projection; the screen zoom rectangle of a projection.
#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRGraphicsMgrBase.h"
#include "Engine/Graphics/GROctree.h"
#include "Engine/Graphics/GROctreeProjection.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Platform/Os/Log.h"

bool GRGraphicsMgrBase::RegisterOctree(GROctree* octree) {
    if (!octree) return false;
    for (GROctree* o = mpOctreeList; o; o = o->pNextOctree) {
        if (o == octree) return true;
    }
    BUVector3 c, h;
    // The engine sets the node pool up at start; this makes sure of it (later calls do nothing).
    // Without a leaf (no node could be had) the octree is still drawn; only volume queries
    // over the tree miss it.
    BUDbvtNodePool::StaticInit();
    if (octree->GetBBox(c, h)) octree->pTreeLeaf = mOctreeTree.Insert(octree, BUAABB(c - h, c + h));
    if (gpClippingMgrPtr && !gpClippingMgrPtr->RegisterEnvOctree(octree)) {
        if (octree->pTreeLeaf) mOctreeTree.Remove(octree->pTreeLeaf);
        return false;
    }
    octree->pNextOctree = mpOctreeList;
    mpOctreeList = octree;
    VK_LOG("octree", "package %u: octree registered, %u nodes, %zu prims, %zu instances", octree->uiPackage,
           octree->GetNodeCount(), octree->GetPrims().size(), octree->GetInstances().size());
    return true;
}

void GRGraphicsMgrBase::UnregisterOctree(GROctree* octree) {
    for (GROctree** link = &mpOctreeList; *link; link = &(*link)->pNextOctree) {
        if (*link != octree) continue;
        *link = octree->pNextOctree;
        octree->pNextOctree = nullptr;
        if (octree->pTreeLeaf) mOctreeTree.Remove(octree->pTreeLeaf);
        if (gpClippingMgrPtr) gpClippingMgrPtr->UnregisterEnvMap(octree);
        VK_LOG("octree", "package %u: octree unregistered", octree->uiPackage);
        return;
    }
}

void GRGraphicsMgrBase::UpdateOctrees(float dt) {
    // An octree's material animations run while its package exists and is not paused.
    for (GROctree* o = mpOctreeList; o; o = o->pNextOctree) {
        const PKPackage* p = gpPackageMgrPtr ? gpPackageMgrPtr->GetPackage(o->uiPackage) : nullptr;
        o->Update(dt, p && p->GetPausedMask() == 0);
    }
}

bool GRGraphicsMgrBase::ProjectInOctrees(const BUVector3& position, const BUVector3& target, const BUVector3& up,
                                         float halfSize, uint16_t& count, GRVertex*& vertices, uint16_t maxTriangles,
                                         uint32_t materialMask, bool keep) {
    GRProjectionVolume vol;
    if (!GRComputeProjectionVolume(position, target, up, halfSize, vol)) return false;
    BUVector3 lo, hi;
    GRProjectionVolumeBox(vol, lo, hi);
    GRProjectInOctreeCallback walk;
    mOctreeTree.Collide(BUAABB(lo, hi), walk);
    return GRProjectInOctrees(walk.mOctrees.data(), uint32_t(walk.mOctrees.size()), position, target, up, halfSize,
                              count, vertices, maxTriangles, materialMask, keep);
}

