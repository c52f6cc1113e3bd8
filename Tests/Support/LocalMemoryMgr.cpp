// Test-owned memory managers.
#include "Support/LocalMemoryMgr.h"

LocalMemoryMgr::LocalMemoryMgr(uint32_t heapBytes, uint32_t deviceBytes) : mHeap(heapBytes), mDevice(deviceBytes) {
    mMgr.Init(mHeap.data(), heapBytes);
    uint8_t* start[2] = {mHeap.data(), mDevice.data()};
    uint32_t size[2] = {heapBytes, deviceBytes};
    const uint32_t table[5] = {0, 0, deviceBytes ? 1u : 0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    mMgr.InitHeaps(start, size, table);
    // Heap accounting tests expect a freed block back in its heap at once; the quarantine's
    // own tests switch it on.
    mMgr.GetQuarantine().SetEnabled(false);
}

int LocalMemoryMgr::HeapOf(const void* p) {
    if (!p) return -1;
    MMHeap<MMNode>* heap = nullptr;
    MMHeap<MMNode>::GetNodeAnHeapFromData(const_cast<void*>(p), &heap);
    for (int id = 0; id < 3; ++id) {
        if (heap && heap == mMgr.GetHeap(id)) return id;
    }
    return heap ? 5 : -1;
}
