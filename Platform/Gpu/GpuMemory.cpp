// VRAM is one static 6 MB host block (bank A, then bank B), so the banks are adjacent in host
// memory as in the physical space.
#include "Platform/Gpu/GpuMemory.h"

#include <cstring>

#include "Platform/Os/Memory.h"

namespace platform {
namespace {

alignas(4096) uint8_t sVram[2 * kVramBankSize];

}  // namespace

uint8_t* GpuGetVramStartAddr(uint32_t area) {
    if (area == kGpuArea_VramA) return sVram;
    if (area == kGpuArea_VramB) return sVram + kVramBankSize;
    return nullptr;
}

uint8_t* GpuGetVramEndAddr(uint32_t area) {
    uint8_t* start = GpuGetVramStartAddr(area);
    return start ? start + kVramBankSize : nullptr;
}

uint32_t GpuGetPhysicalAddr(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    if (b >= sVram && b < sVram + sizeof(sVram)) return kVramAPhysicalBase + uint32_t(b - sVram);
    return GetPhysicalAddress(p);
}

uint8_t* GpuGetHostAddr(uint32_t physical, uint32_t length) {
    const uint64_t end = uint64_t(physical) + length;
    const uint64_t vramEnd = uint64_t(kVramAPhysicalBase) + sizeof(sVram);
    if (physical >= kVramAPhysicalBase && physical < vramEnd && end <= vramEnd) {
        return sVram + (physical - kVramAPhysicalBase);
    }
    uint8_t* device = GetDeviceMemoryAddress();
    const uint64_t deviceSize = GetDeviceMemorySize();
    const uint64_t deviceEnd = kDeviceMemoryPhysicalBase + deviceSize;
    if (device && physical >= kDeviceMemoryPhysicalBase && physical < deviceEnd && end <= deviceEnd) {
        return device + (physical - kDeviceMemoryPhysicalBase);
    }
    return nullptr;
}

uint8_t* GpuGetHostArea(uint32_t physical, uint64_t& start, uint64_t& end) {
    const uint64_t vramEnd = uint64_t(kVramAPhysicalBase) + sizeof(sVram);
    if (physical >= kVramAPhysicalBase && physical < vramEnd) {
        start = kVramAPhysicalBase, end = vramEnd;
        return sVram;
    }
    uint8_t* device = GetDeviceMemoryAddress();
    const uint64_t deviceEnd = kDeviceMemoryPhysicalBase + uint64_t(GetDeviceMemorySize());
    if (device && physical >= kDeviceMemoryPhysicalBase && physical < deviceEnd) {
        start = kDeviceMemoryPhysicalBase, end = deviceEnd;
        return device;
    }
    return nullptr;
}

void GpuClearVram() { std::memset(sVram, 0, sizeof(sVram)); }

}  // namespace platform
