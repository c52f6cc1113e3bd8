// IO buffers: reference counting, the ready event and the data area.
#include "Engine/Streaming/STIOBuffer.h"

#include "Engine/Memory/MMMemoryMgr.h"

// Starts each buffer signalled, so a wait before its first IO does not block, and with data size
// 0, so Holds is false for any offset until a size is set.
STIOBuffer::STIOBuffer() { mReady.Signal(); }

STIOBuffer::~STIOBuffer() {
    FreeDataArea(mpData);
    mpData = nullptr;
    MMGlobalFree(mpDeferredRelease);
    mpDeferredRelease = nullptr;
}

bool STIOBuffer::Release() {
    // fetch_sub returns the count before the drop, so 1 marks the last reference.
    if (miRefCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
    delete this;
    return true;
}

bool STIOBuffer::AllocData() {
    if (mpData) return true;
    mpData = AllocDataArea(muiCapacity);
    return mpData != nullptr;
}

void STIOBuffer::FreeData() {
    FreeDataArea(mpData);
    mpData = nullptr;
    SetDataSize(0);
    SetOffset(0);
    muiUseStamp = 0;
}

uint8_t* STIOBuffer::AllocDataArea(uint32_t size) {
    return static_cast<uint8_t*>(MMGlobalAlloc(size ? size : 1, 32, kMemHeap_Auto));
}

void STIOBuffer::FreeDataArea(uint8_t* data) { MMGlobalFree(data); }
