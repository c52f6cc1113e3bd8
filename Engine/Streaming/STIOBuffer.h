// A reference-counted 128 KB block of streamed data with a ready event, shared by streams,
// files and IO tasks.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/BUWaitableEvent.h"

// One block of file data. Its owner (a stream or a file) holds the first reference and each
// task that fills it one more; whoever drops the last one deletes a heap buffer. The ready
// event is clear while IO into the buffer is in flight: a thread reads the data only after
// waiting on it. Offset and data size are atomic because streams look at them without waiting
// (to find the buffer that holds an offset).
class STIOBuffer {
public:
    // Reference count 1, signalled, offset 0xFFFFFFFF, no data area.
    STIOBuffer();
    // Frees the data area and the deferred release block.
    ~STIOBuffer();

    STIOBuffer(const STIOBuffer&) = delete;
    STIOBuffer& operator=(const STIOBuffer&) = delete;

    // Takes one more reference. Any thread.
    void AddRef() { miRefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference and deletes the buffer when it was the last; true when deleted.
    // Only for buffers made with new. Any thread.
    bool Release();
    // Drops one reference of a buffer that its owner embeds (never deleted here). Any thread.
    void DropRef() { miRefCount.fetch_sub(1, std::memory_order_acq_rel); }
    int32_t GetRefCount() const { return miRefCount.load(std::memory_order_acquire); }

    // The ready event: Wait blocks until the data is final.
    void Wait() { mReady.Wait(); }
    void Signal() { mReady.Signal(); }
    void Clear() { mReady.Clear(); }

    // Gives the buffer a data area of its capacity when it has none (default heap, 32-byte
    // aligned). False when memory is exhausted.
    bool AllocData();
    // Frees the data area and clears data pointer, data size, offset and use stamp.
    void FreeData();

    // A data area of the given size from the default heap, aligned to 32 bytes (null when
    // memory is exhausted), and its release. Any thread.
    static uint8_t* AllocDataArea(uint32_t size);
    static void FreeDataArea(uint8_t* data);

    uint64_t GetOffset() const { return muiOffset.load(std::memory_order_acquire); }
    void SetOffset(uint64_t offset) { muiOffset.store(offset, std::memory_order_release); }
    uint32_t GetDataSize() const { return muiDataSize.load(std::memory_order_acquire); }
    void SetDataSize(uint32_t size) { muiDataSize.store(size, std::memory_order_release); }
    // True when the data holds the offset.
    bool Holds(uint64_t offset) const {
        uint64_t start = GetOffset();
        return offset >= start && offset - start < GetDataSize();
    }

    uint32_t muiUseStamp = 0;    // least-recently-used order among the buffers of one owner
    uint32_t muiCapacity = 0;    // size of the data area to allocate
    uint8_t* mpData = nullptr;   // the data area
    void* mpDeferredRelease = nullptr;  // freed with the buffer (memory manager block)

private:
    std::atomic<int32_t> miRefCount{1};
    BUWaitableEvent mReady;
    std::atomic<uint64_t> muiOffset{0xFFFFFFFFull};
    std::atomic<uint32_t> muiDataSize{0};
};
