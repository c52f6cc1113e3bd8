// GOGameObjHandleTable: locked allocation and release of object handles.
#include "Engine/GameObj/GOGameObjHandleTable.h"

#include "BaseUtils/BUScopedLock.h"

// Issues and retires object handles under one lock, keeping three records in step: the slot
// pointers, the free-slot bitmap and the free count. Add fills a slot and builds the handle from
// its serial, Remove moves that serial on so that old handles stop matching, and Validate
// cross-checks the three records.
GOGameObjHandleTable::GOGameObjHandleTable() : muiFree(kSlotCount) {
    for (Slot& s : maSlots) {
        s.uiSerial.store(1, std::memory_order_relaxed);
        s.pObject.store(nullptr, std::memory_order_relaxed);
    }
}

GameObjHandle GOGameObjHandleTable::Add(GOGameObj* obj) {
    if (!obj) return 0;
    BUScopedLock<BUCriticalSection> lock(mLock);
    if (muiFree == 0) return 0;
    // The count test above means a free bit exists here. Slot 5 at serial 3 gives handle
    // 0x00050003.
    const uint32_t i = mFreeSlots.FindLowestFree();
    Slot& s = maSlots[i];
    s.pObject.store(obj, std::memory_order_release);
    mFreeSlots.SetUsed(i);
    --muiFree;
    return (i << 16) | s.uiSerial.load(std::memory_order_relaxed);
}

bool GOGameObjHandleTable::Remove(GameObjHandle h) {
    uint32_t slot = h >> 16;
    if (h == 0 || slot >= kSlotCount) return false;
    BUScopedLock<BUCriticalSection> lock(mLock);
    Slot& s = maSlots[slot];
    uint32_t serial = s.uiSerial.load(std::memory_order_relaxed);
    // An empty slot already carries the serial of its next handle, so without the pointer test a
    // handle not yet issued could free it twice.
    if (serial != (h & 0xFFFFu) || s.pObject.load(std::memory_order_relaxed) == nullptr) return false;
    // Wrapping to 1 keeps slot 0 from producing handle 0, Add's failure value.
    s.uiSerial.store(serial == 0xFFFFu ? 1 : serial + 1, std::memory_order_release);
    s.pObject.store(nullptr, std::memory_order_release);
    mFreeSlots.SetFree(slot);
    ++muiFree;
    return true;
}

uint32_t GOGameObjHandleTable::GetFreeCount() const {
    BUScopedLock<BUCriticalSection> lock(mLock);
    return muiFree;
}

bool GOGameObjHandleTable::Validate() const {
    BUScopedLock<BUCriticalSection> lock(mLock);
    uint32_t empty = 0;
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        const Slot& s = maSlots[i];
        uint32_t serial = s.uiSerial.load(std::memory_order_relaxed);
        if (serial == 0 || serial > 0xFFFFu) return false;
        const bool isEmpty = s.pObject.load(std::memory_order_relaxed) == nullptr;
        if (isEmpty != mFreeSlots.IsFree(i)) return false;
        if (isEmpty) ++empty;
    }
    return empty == muiFree;
}
