// IO buffers: reference counting, the ready event and the data area.
#include "Engine/Streaming/STIOBuffer.h"

#include <new>

#include "BaseUtils/BUHeapHooks.h"

STIOBuffer::STIOBuffer() { mReady.Signal(); }

STIOBuffer::~STIOBuffer() {
    FreeDataArea(mpData);
    mpData = nullptr;
    if (mpDeferredRelease) ::operator delete(mpDeferredRelease);
    mpDeferredRelease = nullptr;
}

bool STIOBuffer::Release() {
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
    BUPushHeap(0);
    void* data = ::operator new(size ? size : 1, std::align_val_t(32), std::nothrow);
    BUPopHeap();
    return static_cast<uint8_t*>(data);
}

void STIOBuffer::FreeDataArea(uint8_t* data) {
    if (data) ::operator delete(data, std::align_val_t(32));
}
