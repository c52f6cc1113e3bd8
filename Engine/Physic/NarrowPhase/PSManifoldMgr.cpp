// Manifolds: empty ones, counted.
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"

#include <new>

#include "BaseUtils/BUScopedLock.h"

PSManifold* PSManifoldMgr::GetNewManifold(PSRigidBody* a, PSRigidBody* b) {
    PSManifold* m = new (std::nothrow) PSManifold;
    if (!m) return nullptr;
    m->pBodyA = a;
    m->pBodyB = b;
    BUScopedLock<BUCriticalSection> lock(mLock);
    ++muiManifolds;
    return m;
}

void PSManifoldMgr::ReleaseManifold(PSManifold* m) {
    if (!m) return;
    {
        BUScopedLock<BUCriticalSection> lock(mLock);
        --muiManifolds;
    }
    delete m;
}

void PSManifoldMgr::RemoveContactPointsEnvRef(uint32_t environment) {
    (void)environment;
    ++muiEnvRefRemovals;
}
