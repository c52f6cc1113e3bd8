// The graphics manager's environment octrees: list, tree of boxes and clipping registration.
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRGraphicsMgrBase.h"
#include "Engine/Graphics/GROctree.h"

bool GRGraphicsMgrBase::RegisterOctree(GROctree* octree) {
    if (!octree) return false;
    for (GROctree* o = mpOctreeList; o; o = o->pNextOctree) {
        if (o == octree) return true;
    }
    BUVector3 c, h;
    // Without a leaf (no node could be had) the octree is still drawn; only volume queries
    // over the tree miss it.
    if (octree->GetBBox(c, h)) octree->pTreeLeaf = mOctreeTree.Insert(octree, BUAABB(c - h, c + h));
    if (gpClippingMgrPtr && !gpClippingMgrPtr->RegisterEnvOctree(octree)) {
        if (octree->pTreeLeaf) mOctreeTree.Remove(octree->pTreeLeaf);
        return false;
    }
    octree->pNextOctree = mpOctreeList;
    mpOctreeList = octree;
    return true;
}

void GRGraphicsMgrBase::UnregisterOctree(GROctree* octree) {
    for (GROctree** link = &mpOctreeList; *link; link = &(*link)->pNextOctree) {
        if (*link != octree) continue;
        *link = octree->pNextOctree;
        octree->pNextOctree = nullptr;
        if (octree->pTreeLeaf) mOctreeTree.Remove(octree->pTreeLeaf);
        if (gpClippingMgrPtr) gpClippingMgrPtr->UnregisterEnvMap(octree);
        return;
    }
}
