// A memory manager over test-owned arenas, laid out like the engine's (heap 1 = first 1 MB of
// region 0, heap 0 the rest, heap 2 region 1), without touching the global operators.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Memory/MMMemoryMgr.h"

class LocalMemoryMgr {
public:
    // heapBytes for heaps 0 and 1 together; deviceBytes 0 leaves heap 2 unconfigured.
    LocalMemoryMgr(uint32_t heapBytes, uint32_t deviceBytes);

    MMMemoryMgr& operator*() { return mMgr; }
    MMMemoryMgr* operator->() { return &mMgr; }
    MMMemoryMgr* get() { return &mMgr; }

    // Which heap a block came from: 0 default, 1 the 1 MB small heap, 2 device, 5 a chained
    // small heap (inside the default heap but owned by another heap), -1 none.
    int HeapOf(const void* p);

private:
    std::vector<uint8_t> mHeap;
    std::vector<uint8_t> mDevice;
    MMMemoryMgr mMgr;
};
