// The GPU flush hook: host memory is coherent with the emulated GPU, so a flush only leaves a
// bounded record of the range for the checks of GPU data.
#include "Platform/Gpu/BufferUpdate.h"

#include "Platform/Os/Memory.h"
#include "Platform/Os/Mutex.h"

namespace platform {

namespace {

// A ring of the latest flushes under one lock.
struct FlushRecord {
    RecursiveMutex lock;
    GpuFlushedRange ring[kGpuFlushRecordCapacity] = {};
    size_t next = 0;     // slot of the next flush
    size_t stored = 0;   // valid slots, at most the capacity
    uint64_t total = 0;  // flushes since the last clear
};

FlushRecord& Record() {
    static FlushRecord record;
    return record;
}

}  // namespace

void GpuUpdateBuffer(const void* p, size_t length) {
    FlushRecord& r = Record();
    const GpuFlushedRange range{p, length, GetPhysicalAddress(p)};
    r.lock.Lock();
    r.ring[r.next] = range;
    r.next = (r.next + 1) % kGpuFlushRecordCapacity;
    if (r.stored < kGpuFlushRecordCapacity) ++r.stored;
    ++r.total;
    r.lock.Unlock();
}

size_t GpuGetFlushedRanges(GpuFlushedRange* out, size_t max) {
    FlushRecord& r = Record();
    r.lock.Lock();
    const size_t n = r.stored < max ? r.stored : max;
    // The oldest stored entry sits `stored` slots before the next one.
    const size_t first = (r.next + kGpuFlushRecordCapacity - r.stored) % kGpuFlushRecordCapacity;
    for (size_t i = 0; i < n && out; ++i) out[i] = r.ring[(first + i) % kGpuFlushRecordCapacity];
    r.lock.Unlock();
    return out ? n : 0;
}

uint64_t GpuGetFlushCount() {
    FlushRecord& r = Record();
    r.lock.Lock();
    const uint64_t total = r.total;
    r.lock.Unlock();
    return total;
}

void GpuClearFlushedRanges() {
    FlushRecord& r = Record();
    r.lock.Lock();
    r.next = 0;
    r.stored = 0;
    r.total = 0;
    r.lock.Unlock();
}

}  // namespace platform
