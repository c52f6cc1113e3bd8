// The debug layer of the node heaps: the heap walk that checks every invariant.
#pragma once

#include <cstdint>

#include "Engine/Memory/MMHeap.h"

// Result of a heap walk.
struct MMHeapWalk {
    bool bValid = false;
    const char* szProblem = "";  // the first broken invariant
    uint32_t uiUsedBlocks = 0;
    uint32_t uiFreeBlocks = 0;
    uint32_t uiFreeBytes = 0;
    uint32_t uiLargestFree = 0;
    uint32_t uiRecomputedUsed = 0;
};

template <class NodeT>
class MMHeapDebug : public MMHeap<NodeT> {
public:
    explicit MMHeapDebug(int8_t id) : MMHeap<NodeT>(id) {}

    // Walks the arena and the free lists under the heap lock: physical links agree both ways,
    // no two free nodes are adjacent, every free node is in the list of its size class (the
    // first free node may sit in list 11 whatever its size), free-list links agree, and the
    // used and peak counters equal the recomputed sums. Any thread.
    MMHeapWalk Validate() const;
};

extern template class MMHeapDebug<MMNode>;
