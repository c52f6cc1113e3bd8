// Statistics and the heap walk over every heap of the manager.
#include "Engine/Memory/MMMemoryMgrDebug.h"

#include "BaseUtils/BUScopedLock.h"
#include "Engine/Memory/MMDefragHeap.h"

// Reads usage figures and checks the consistency of the manager's heaps without changing them.
// Table heaps are reached by number, while chained heaps are found by walking the links from
// mpSmallHead under the chain lock, which keeps Update from destroying them meanwhile. Validate
// checks the fixed heaps first, then the defragmentable ones, then the chain, and stops at the
// first problem. A heap number without a heap gives all zeros.
MMHeapStats MMMemoryMgrDebug::GetHeapStats(int id) const {
    MMHeapStats s;
    if (MMHeap<MMNode>* h = GetHeap(id)) {
        s.uiUsed = h->GetUsed();
        s.uiPeak = h->GetPeak();
        s.uiSize = h->GetSize();
    }
    return s;
}

uint32_t MMMemoryMgrDebug::GetChainedHeapCount(MMHeapStats* sum) const {
    BUScopedLock<BUCriticalSection> lock(mChainLock);
    uint32_t n = 0;
    MMHeapStats s;
    for (MMHeapSmall* h = mpSmallHead; h; h = h->mpNext) {
        if (!h->IsChained()) continue;
        ++n;
        s.uiUsed += h->GetUsed();
        // Peaks are added even if reached at different times: 60000 and 30000 give 90000, though
        // the heaps may never have held that much together.
        s.uiPeak += h->GetPeak();
        s.uiSize += h->GetSize();
    }
    if (sum) *sum = s;
    return n;
}

bool MMMemoryMgrDebug::IsChainedHeapCurrent() const {
    BUScopedLock<BUCriticalSection> lock(mChainLock);
    return mpSmallCurrent && mpSmallCurrent->IsChained();
}

const MMHeapSmall* MMMemoryMgrDebug::GetChainedHeap(uint32_t position) const {
    BUScopedLock<BUCriticalSection> lock(mChainLock);
    uint32_t i = 0;
    for (const MMHeapSmall* h = mpSmallHead; h; h = h->mpNext) {
        if (!h->IsChained()) continue;
        // Only chained heaps advance the count, so position 0 skips the 1 MB heap.
        if (i++ == position) return h;
    }
    return nullptr;
}

bool MMMemoryMgrDebug::Validate(const char** problem) const {
    const char* dummy;
    if (!problem) problem = &dummy;
    const MMHeapDebug<MMNode>* heaps[] = {&mDefaultHeap, &mSmallHeap, &mDeviceHeap};
    for (const MMHeapDebug<MMNode>* h : heaps) {
        // A heap that was given no memory has nothing to walk.
        if (!h->GetStart()) continue;
        MMHeapWalk w = h->Validate();
        if (!w.bValid) {
            *problem = w.szProblem;
            return false;
        }
    }
    for (const MMDefragHeap* d : mapDefragHeaps) {
        if (!d) continue;
        MMDefragWalk w = d->Validate();
        if (!w.bValid) {
            *problem = w.szProblem;
            return false;
        }
    }
    BUScopedLock<BUCriticalSection> lock(mChainLock);
    // An empty chain has no current heap to find, so it counts as correct.
    bool currentFound = mpSmallHead == nullptr;
    uint32_t guard = 0;
    for (MMHeapSmall* h = mpSmallHead; h; h = h->mpNext) {
        if (h == mpSmallCurrent) currentFound = true;
        if (h->IsChained()) {
            // Checked before the walk, since a chained heap's record must lie in a block of heap
            // 0. The unchained small heap was already walked above.
            if (!mDefaultHeap.Contains(h)) {
                *problem = "chained heap outside the default heap";
                return false;
            }
            MMHeapWalk w = h->Validate();
            if (!w.bValid) {
                *problem = w.szProblem;
                return false;
            }
        }
        // Bounds the walk at 1,048,576 links, so a chain damaged into a loop is reported instead
        // of hanging.
        if (++guard > 0x100000) {
            *problem = "small-heap chain does not end";
            return false;
        }
    }
    if (!currentFound) {
        *problem = "current small heap is not in the chain";
        return false;
    }
    return true;
}
