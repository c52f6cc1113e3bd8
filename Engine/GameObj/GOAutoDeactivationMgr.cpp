// GOAutoDeactivationMgr: list upkeep.
#include "Engine/GameObj/GOAutoDeactivationMgr.h"

#include "Platform/Os/Log.h"

GOAutoDeactivationMgr::GOAutoDeactivationMgr() {
    mEntries.SetGrowth(kMinCapacity, kGrowthStep, true);
    mEntries.SetCount(0);
}

int32_t GOAutoDeactivationMgr::Find(const GOGameObj* obj) const {
    for (uint32_t i = 0; i < mEntries.GetCount(); ++i)
        if (mEntries[i].pObject == obj) return int32_t(i);
    return -1;
}

bool GOAutoDeactivationMgr::AddDeactivableGameObject(GOGameObj* obj) {
    if (!obj) return false;
    int32_t i = Find(obj);
    if (i >= 0) {
        mEntries[uint32_t(i)].fRemaining = 0.0f;
        return true;
    }
    uint32_t n = mEntries.GetCount();
    if (!mEntries.SetCount(n + 1)) {
        VK_LOG("gameobj", "auto-deactivation: no room for another object");
        return false;
    }
    mEntries[n] = Entry{obj, 0.0f};
    return true;
}

void GOAutoDeactivationMgr::ResetDeactivableGameObject(GOGameObj* obj) {
    int32_t i = Find(obj);
    if (i >= 0) mEntries[uint32_t(i)].fRemaining = 0.0f;
}

void GOAutoDeactivationMgr::RemoveDeactivableGameObject(GOGameObj* obj) {
    int32_t i = Find(obj);
    if (i >= 0) mEntries[uint32_t(i)].pObject = nullptr;
}

void GOAutoDeactivationMgr::Update(float dt) {
    (void)dt;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < mEntries.GetCount(); ++i)
        if (mEntries[i].pObject) mEntries[kept++] = mEntries[i];
    mEntries.SetCount(kept);
}

bool GOAutoDeactivationMgr::Contains(const GOGameObj* obj) const { return obj && Find(obj) >= 0; }
