// Broad phase: handles with their boxes, no pairs yet.
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"

#include <new>

PSBroadPhaseHandle* PSBroadPhaseMgr::CreateHandle(const BUVector3& min, const BUVector3& max, PSCollidable* owner) {
    PSBroadPhaseHandle* h = new (std::nothrow) PSBroadPhaseHandle;
    if (!h) return nullptr;
    h->pOwner = owner;
    h->vMin = min;
    h->vMax = max;
    ++muiHandles;
    return h;
}

void PSBroadPhaseMgr::DestroyHandle(PSBroadPhaseHandle* handle) {
    if (!handle) return;
    --muiHandles;
    delete handle;
}

void PSBroadPhaseMgr::UpdateAabb(PSBroadPhaseHandle* handle, const BUVector3& min, const BUVector3& max) {
    if (!handle) return;
    handle->vMin = min;
    handle->vMax = max;
}
