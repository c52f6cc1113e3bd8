// The debug layer of the memory manager: heap access, statistics and the full heap walk.
#pragma once

#include <cstdint>

#include "Engine/Memory/3ds/MMMemoryMgrImp.h"

// Used and peak bytes of one heap, or of the chained small heaps together.
struct MMHeapStats {
    uint32_t uiUsed = 0;
    uint32_t uiPeak = 0;
    uint32_t uiSize = 0;
};

class MMMemoryMgrDebug : public MMMemoryMgrImp {
public:
    // Table entry id (null when not configured). Any thread.
    MMHeap<MMNode>* GetHeap(int id) const { return (id >= 0 && id < kMemHeap_Count) ? mapHeaps[id] : nullptr; }
    // Does nothing on this platform.
    void AddMemoryWatch(const void*, uint32_t, const char*) {}

    // Statistics of a table heap (id 0 to 4).
    MMHeapStats GetHeapStats(int id) const;
    // The chained small heaps: how many exist and their summed statistics. Any thread.
    uint32_t GetChainedHeapCount(MMHeapStats* sum = nullptr) const;
    // True when the current small heap is a chained one.
    bool IsChainedHeapCurrent() const;
    // The chained small heap at a position of the chain (0: first after the 1 MB heap), or
    // null. Chain lock taken; the heap may go at the next Update.
    const MMHeapSmall* GetChainedHeap(uint32_t position) const;

    // Walks every heap (the chained ones and the registered defragmentable ones too) and the
    // chain; on failure the first problem is written to *problem. Any thread; heaps are locked
    // one at a time.
    bool Validate(const char** problem = nullptr) const;
};
