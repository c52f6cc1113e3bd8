// GOGameObjHandleTable: the table of 8,192 slots behind every GameObjHandle.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Containers/BUFreeBitmap.h"
#include "Engine/GameObj/GOGameObjHandle.h"

class GOGameObj;

// Slots of {serial, object}; a handle is (slot << 16) | serial. Allocation and release take
// the table's lock (package loading threads allocate while the main thread releases);
// resolution takes none: the slot words are atomics, and release moves the serial on before
// it clears the pointer, so a reader that sees a newer object in a slot also sees its serial.
class GOGameObjHandleTable {
public:
    static constexpr uint32_t kSlotCount = 8192;

    // Every serial 1, every slot empty, free count 8,192.
    GOGameObjHandleTable();
    GOGameObjHandleTable(const GOGameObjHandleTable&) = delete;
    GOGameObjHandleTable& operator=(const GOGameObjHandleTable&) = delete;

    // Stores the object in the lowest free slot and returns its handle; 0 when the table is
    // full or obj is null. Any thread.
    GameObjHandle Add(GOGameObj* obj);
    // Frees the slot of a current handle: serial + 1 (65,535 wraps to 1), slot emptied. A
    // stale, null or out-of-range handle changes nothing (false). Any thread.
    bool Remove(GameObjHandle h);
    // The object of a current handle; null for 0, -1, a reserved value, a slot of 8,192 or
    // more or a stale serial. Any thread, lock-free.
    GOGameObj* Get(GameObjHandle h) const {
        uint32_t slot = h >> 16;
        if (h == 0 || slot >= kSlotCount) return nullptr;
        const Slot& s = maSlots[slot];
        GOGameObj* obj = s.pObject.load(std::memory_order_acquire);
        return s.uiSerial.load(std::memory_order_acquire) == (h & 0xFFFFu) ? obj : nullptr;
    }

    uint32_t GetFreeCount() const;
    // The serial a slot holds now (tests).
    uint32_t GetSerial(uint32_t slot) const { return maSlots[slot].uiSerial.load(std::memory_order_acquire); }
    // Checks that the free count equals the empty slots, that the free-slot bitmap agrees with
    // the slots and that no serial is 0 or above 65,535. Not while other threads allocate.
    bool Validate() const;

private:
    struct Slot {
        std::atomic<uint32_t> uiSerial;
        std::atomic<GOGameObj*> pObject;
    };

    Slot maSlots[kSlotCount];
    uint32_t muiFree;
    // Which slots are empty (under the lock).
    BUFreeBitmap<kSlotCount> mFreeSlots;
    mutable BUCriticalSection mLock;
};
