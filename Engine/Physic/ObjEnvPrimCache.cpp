// The sphere-on-wall cache stand-in: registrations only.
#include "Engine/Physic/ObjEnvPrimCache.h"

namespace {
ObjEnvPrimCache sSphereOnWallObjs;
}  // namespace

ObjEnvPrimCache* gpSphereOnWallObjs = &sSphereOnWallObjs;

ObjEnvPrimCache::ObjEnvPrimCache() { mEntries.SetGrowth(16, 16, false); }

const ObjEnvPrimCache::Entry* ObjEnvPrimCache::Find(const GOGameObj* obj) const {
    for (uint32_t i = 0; i < mEntries.GetCount(); ++i)
        if (mEntries[i].pObject == obj) return &mEntries[i];
    return nullptr;
}

bool ObjEnvPrimCache::Register(GOGameObj* obj, uint32_t word0, uint32_t word1) {
    for (uint32_t i = 0; i < mEntries.GetCount(); ++i) {
        if (mEntries[i].pObject == obj) {
            mEntries[i].uiWord0 = word0;
            mEntries[i].uiWord1 = word1;
            return true;
        }
    }
    const uint32_t n = mEntries.GetCount();
    if (!mEntries.SetCount(n + 1)) return false;
    mEntries[n] = Entry{obj, word0, word1};
    return true;
}

void ObjEnvPrimCache::Unregister(GOGameObj* obj) {
    const uint32_t n = mEntries.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        if (mEntries[i].pObject != obj) continue;
        mEntries[i] = mEntries[n - 1];
        mEntries.SetCount(n - 1);
        return;
    }
}
