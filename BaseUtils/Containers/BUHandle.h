// Handle tables: 32-bit handles ((index << 16) | serial) over a fixed table of object pointers.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUFreeBitmap.h"

// N entries of {serial, object}. A handle names an entry and the serial it had when the object
// was added; removing the object moves the serial on (1 to 0xFFFF, never 0), so a stale handle
// resolves to null. No lock: the owner serialises access.
template <class T, unsigned N>
class BUHandle {
    static_assert(N > 0 && N <= 0x10000u, "entry index must fit 16 bits");

public:
    // Every serial 1, every object null, all entries free.
    BUHandle() {
        for (Entry& e : mEntries) {
            e.uiSerial = 1;
            e.pObject = nullptr;
        }
    }

    // Stores the object in the lowest free entry and returns its handle; 0 when full.
    uint32_t Add(T* object) {
        if (muiFree == 0 || !object) return 0;
        const unsigned i = mFree.FindLowestFree();
        mEntries[i].pObject = object;
        mFree.SetUsed(i);
        --muiFree;
        return (uint32_t(i) << 16) | mEntries[i].uiSerial;
    }

    // Frees the handle's entry when the handle is current; a stale or foreign handle changes
    // nothing. Returns whether an entry was freed.
    bool Remove(uint32_t handle) {
        uint32_t i = handle >> 16;
        if (i >= N) return false;
        Entry& e = mEntries[i];
        if (e.uiSerial != (handle & 0xFFFFu) || !e.pObject) return false;
        e.uiSerial = e.uiSerial == 0xFFFFu ? 1 : e.uiSerial + 1;
        e.pObject = nullptr;
        mFree.SetFree(i);
        ++muiFree;
        return true;
    }

    // The object of a current handle; null for 0, an index of N or more, or a stale serial.
    T* Get(uint32_t handle) const {
        if (handle == 0) return nullptr;
        uint32_t i = handle >> 16;
        if (i >= N) return nullptr;
        const Entry& e = mEntries[i];
        return e.uiSerial == (handle & 0xFFFFu) ? e.pObject : nullptr;
    }

    unsigned GetFreeCount() const { return muiFree; }

private:
    struct Entry {
        uint32_t uiSerial;
        T* pObject;
    };
    Entry mEntries[N];
    unsigned muiFree = N;
    // Which entries hold no object.
    BUFreeBitmap<N> mFree;
};
