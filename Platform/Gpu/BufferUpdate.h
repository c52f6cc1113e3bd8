// Making CPU-written memory visible to the GPU (the console flushes the data cache), and the
// record of the flushed ranges that tests of GPU data read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Makes [p, p + length) visible to the GPU. The host's emulated GPU reads the same memory, so
// the call only records the range (see below). Any thread.
void GpuUpdateBuffer(const void* p, size_t length);

// One recorded flush: the host range and its emulated physical address (0 when the range does
// not start inside the emulated GPU address space).
struct GpuFlushedRange {
    const void* pData;
    size_t uiLength;
    uint32_t uiPhysicalAddress;
};

// The record keeps the most recent kGpuFlushRecordCapacity flushes; older ones are dropped
// (and counted). All three calls are thread-safe.
constexpr size_t kGpuFlushRecordCapacity = 256;
// Copies up to `max` recorded flushes, oldest first, into out; returns how many were copied.
size_t GpuGetFlushedRanges(GpuFlushedRange* out, size_t max);
// Flushes since the last clear (including dropped ones).
uint64_t GpuGetFlushCount();
// Forgets every recorded flush and resets the count.
void GpuClearFlushedRanges();

}  // namespace platform
