// Primitive cache: filled from the world's sphere query on every update.
#include "Engine/Physic/Collision/PSColPrimCache.h"

#include "Engine/Physic/PSPhysicMgr.h"

void PSColPrimCache::Update(const BUSphere& sphere, const uint32_t* mask, int32_t unused) {
    (void)mask;
    (void)unused;
    ++muiUpdates;
    mbFilled = true;
    if (!gpPhysicMgrPtr) return;
    PSGetPrimInSphere query;
    query.sphere = sphere;
    gpPhysicMgrPtr->GetPrimitivesInSphere(query, 0, muiTriangles, muiPrimitives, muiInstances);
}
