// A growable array of plain elements with a growth step and optional shrinking.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "BaseUtils/Containers/CallConstructor.h"

// Elements are moved bytewise when the storage is reallocated (the element types are plain or
// relocatable). No lock: the owner serialises access.
template <class T>
class BUArray {
public:
    // Empty: no storage, fixed capacity 0.
    BUArray() = default;
    ~BUArray() {
        if (mbOwnsStorage) delete[] reinterpret_cast<uint8_t*>(mpStorage);
        mpStorage = nullptr;
        muiCapacity = muiCount = 0;
    }
    BUArray(const BUArray&) = delete;
    BUArray& operator=(const BUArray&) = delete;

    // Sets how the capacity follows SetCount: base + a multiple of step (step 0: the capacity
    // never changes), shrinking only when mayShrink is set.
    void SetGrowth(uint32_t base, uint32_t step, bool mayShrink) {
        muiBaseCapacity = base;
        muiGrowStep = step;
        mbMayShrink = mayShrink;
    }

    // Resizes to n elements, growing (or shrinking) the storage by the growth rule. A count
    // beyond a capacity that cannot be reached (step 0, or no memory) leaves the count as it
    // was and returns false.
    bool SetCount(uint32_t n) {
        if (muiGrowStep > 0) {
            uint32_t want = n > muiBaseCapacity ? n : muiBaseCapacity;
            uint64_t target = uint64_t(muiBaseCapacity) +
                              uint64_t(muiGrowStep) * ((uint64_t(want - muiBaseCapacity) + muiGrowStep - 1) / muiGrowStep);
            if (target > 0xFFFFFFFFu / sizeof(T)) return false;
            if (target > muiCapacity || (target < muiCapacity && mbMayShrink)) {
                if (!Reallocate(uint32_t(target))) return false;
            }
        }
        if (muiCapacity < n) return false;
        muiCount = n;
        return true;
    }

    // Sorts [lo, hi] with Hoare partitioning around the middle element: pred(a, b) is true when
    // a belongs before b (the particle sort passes "key greater", giving descending keys). An
    // empty range (hi < lo, as count - 1 gives for no element) or a range outside the count
    // does nothing.
    template <class Pred>
    void QuickSort(Pred pred, int lo, int hi) {
        if (lo < 0 || hi <= lo || uint32_t(hi) >= muiCount) return;
        T* a = mpStorage;
        T pivot = a[(lo + hi) / 2];
        int i = lo, j = hi;
        while (i <= j) {
            while (pred(a[i], pivot)) ++i;
            while (pred(pivot, a[j])) --j;
            if (i <= j) {
                T t = a[i];
                a[i] = a[j];
                a[j] = t;
                ++i;
                --j;
            }
        }
        if (lo < j) QuickSort(pred, lo, j);
        if (i < hi) QuickSort(pred, i, hi);
    }

    uint32_t GetCount() const { return muiCount; }
    uint32_t GetCapacity() const { return muiCapacity; }
    T* GetData() { return mpStorage; }
    const T* GetData() const { return mpStorage; }
    T& operator[](uint32_t i) { return mpStorage[i]; }
    const T& operator[](uint32_t i) const { return mpStorage[i]; }

private:
    bool Reallocate(uint32_t target) {
        T* fresh = nullptr;
        if (target > 0) {
            uint8_t* raw = new (std::nothrow) uint8_t[size_t(target) * sizeof(T)];
            if (!raw) return false;
            fresh = reinterpret_cast<T*>(raw);
            if constexpr (!std::is_trivially_default_constructible_v<T>) CallConstructor(fresh, target);
        }
        if (mpStorage) {
            uint32_t keep = muiCapacity < target ? muiCapacity : target;
            std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(mpStorage), size_t(keep) * sizeof(T));
            if (mbOwnsStorage) delete[] reinterpret_cast<uint8_t*>(mpStorage);
        }
        mpStorage = fresh;
        mbOwnsStorage = true;
        muiCapacity = target;
        if (muiCount > target) muiCount = target;
        return true;
    }

    uint32_t muiCapacity = 0;
    uint32_t muiCount = 0;
    uint32_t muiGrowStep = 0;
    uint32_t muiBaseCapacity = 0;
    bool mbMayShrink = false;
    bool mbOwnsStorage = false;
    T* mpStorage = nullptr;
};
