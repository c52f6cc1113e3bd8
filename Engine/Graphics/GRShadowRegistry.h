// A locked registry of objects for the shadow managers: a growable array where removal swaps
// the last entry into the hole. Whether an object is registered is kept by the caller's mark
// (a flag bit of the object) or, without one, found in the array.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/BUScopedLock.h"
#include "BaseUtils/Containers/BUArray.h"

template <class T>
class GRShadowRegistry {
public:
    GRShadowRegistry(uint32_t capacity, uint32_t step) { mItems.SetGrowth(capacity, step, false); }

    // Appends p unless already marked (marked: the caller's registration bit, or null to look
    // the array up). False when nothing was added.
    template <class IsMarked, class SetMark>
    bool Add(T* p, IsMarked isMarked, SetMark setMark) {
        if (!p) return false;
        BUScopedLock<BUCriticalSection> lock(mLock);
        if (isMarked(p)) return false;
        const uint32_t n = mItems.GetCount();
        if (!mItems.SetCount(n + 1)) return false;
        mItems.GetData()[n] = p;
        setMark(p, true);
        return true;
    }
    // Clears the mark and takes p out by moving the last entry into its place.
    template <class IsMarked, class SetMark>
    bool Remove(T* p, IsMarked isMarked, SetMark setMark) {
        if (!p) return false;
        BUScopedLock<BUCriticalSection> lock(mLock);
        if (!isMarked(p)) return false;
        setMark(p, false);
        const uint32_t n = mItems.GetCount();
        T** items = mItems.GetData();
        for (uint32_t i = 0; i < n; ++i) {
            if (items[i] != p) continue;
            items[i] = items[n - 1];
            mItems.SetCount(n - 1);
            return true;
        }
        return false;
    }
    bool Contains(const T* p) {
        BUScopedLock<BUCriticalSection> lock(mLock);
        return ContainsLocked(p);
    }
    bool ContainsLocked(const T* p) const {
        for (uint32_t i = 0; i < mItems.GetCount(); ++i)
            if (mItems.GetData()[i] == p) return true;
        return false;
    }
    uint32_t GetCount() const { return mItems.GetCount(); }
    T* Get(uint32_t i) const { return i < mItems.GetCount() ? mItems.GetData()[i] : nullptr; }
    BUCriticalSection& GetLock() { return mLock; }

private:
    BUArray<T*> mItems;
    BUCriticalSection mLock;
};
