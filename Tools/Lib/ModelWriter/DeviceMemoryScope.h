// A memory manager of its own whose device heap is the platform's device memory (the emulated
// GPU address space), published as gpMemoryMgr while the scope lives: for tests and tools that
// load streamed geometry without starting the engine's memory manager.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Memory/MMMemoryMgr.h"

namespace tools {

class DeviceMemoryScope {
public:
    // heapBytes for heaps 0 and 1; device memory is reserved (8 MB) when the platform has none.
    // withDevice false leaves the device heap unconfigured (its allocations fail).
    explicit DeviceMemoryScope(uint32_t heapBytes = 4u << 20, bool withDevice = true);
    // Puts the previous manager back.
    ~DeviceMemoryScope();
    DeviceMemoryScope(const DeviceMemoryScope&) = delete;
    DeviceMemoryScope& operator=(const DeviceMemoryScope&) = delete;

private:
    std::vector<uint8_t> mHeap;
    MMMemoryMgr mMgr;
    MMMemoryMgr* mpPrevious;
};

}  // namespace tools
