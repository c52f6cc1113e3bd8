// A published memory manager over the platform's device memory.
#include "Tools/Lib/ModelWriter/DeviceMemoryScope.h"

#include "Platform/Os/Memory.h"

namespace tools {

// Builds a private memory manager over a host buffer and the platform's device memory and swaps it
// in for gpMemoryMgr. The previous pointer, taken before the swap, is restored on destruction, so
// nested scopes must end in reverse order of creation.
DeviceMemoryScope::DeviceMemoryScope(uint32_t heapBytes, bool withDevice) : mHeap(heapBytes), mpPrevious(gpMemoryMgr) {
    if (!platform::GetDeviceMemoryAddress()) platform::SetDeviceMemorySize(8u << 20);
    mMgr.Init(mHeap.data(), heapBytes);
    uint8_t* start[2] = {mHeap.data(), platform::GetDeviceMemoryAddress()};
    uint32_t size[2] = {heapBytes, uint32_t(platform::GetDeviceMemorySize())};
    const uint32_t table[5] = {0, 0, withDevice ? 1u : 0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    mMgr.InitHeaps(start, size, table);
    gpMemoryMgr = &mMgr;
}

DeviceMemoryScope::~DeviceMemoryScope() { gpMemoryMgr = mpPrevious; }

}  // namespace tools
