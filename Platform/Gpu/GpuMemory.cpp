// VRAM is one 6 MB host block (bank A, then bank B), so the banks are adjacent in host memory as
// in the physical space. It is an anonymous mapping made at first use, not a static array: the
// leak checker scans every program's static data at exit, and 6 MB of it (faulted in page by
// page to be read) was half of what a sanitizer build's short run spent there. It holds pixels
// and vertices, never a pointer to a heap block.
#include "Platform/Gpu/GpuMemory.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/Os/Memory.h"

namespace platform {
namespace {

constexpr size_t kVramSize = 2 * size_t(kVramBankSize);

uint8_t* MapVram() {
    void* p = mmap(nullptr, kVramSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        // Nothing can be drawn or uploaded without it: the program cannot go on.
        std::fprintf(stderr, "gpu: cannot map the %zu bytes of VRAM\n", kVramSize);
        std::abort();
    }
    // The display buffers are cleared in it at start-up.
    AdviseHugePages(p, kVramSize);
    return static_cast<uint8_t*>(p);
}

uint8_t* Vram() {
    static uint8_t* const sVram = MapVram();
    return sVram;
}

}  // namespace

uint8_t* GpuGetVramStartAddr(uint32_t area) {
    if (area == kGpuArea_VramA) return Vram();
    if (area == kGpuArea_VramB) return Vram() + kVramBankSize;
    return nullptr;
}

uint8_t* GpuGetVramEndAddr(uint32_t area) {
    uint8_t* start = GpuGetVramStartAddr(area);
    return start ? start + kVramBankSize : nullptr;
}

uint32_t GpuGetPhysicalAddr(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    const uint8_t* vram = Vram();
    if (b >= vram && b < vram + kVramSize) return kVramAPhysicalBase + uint32_t(b - vram);
    return GetPhysicalAddress(p);
}

uint8_t* GpuGetHostAddr(uint32_t physical, uint32_t length) {
    const uint64_t end = uint64_t(physical) + length;
    const uint64_t vramEnd = uint64_t(kVramAPhysicalBase) + kVramSize;
    if (physical >= kVramAPhysicalBase && physical < vramEnd && end <= vramEnd) {
        return Vram() + (physical - kVramAPhysicalBase);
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
    const uint64_t vramEnd = uint64_t(kVramAPhysicalBase) + kVramSize;
    if (physical >= kVramAPhysicalBase && physical < vramEnd) {
        start = kVramAPhysicalBase, end = vramEnd;
        return Vram();
    }
    uint8_t* device = GetDeviceMemoryAddress();
    const uint64_t deviceEnd = kDeviceMemoryPhysicalBase + uint64_t(GetDeviceMemorySize());
    if (device && physical >= kDeviceMemoryPhysicalBase && physical < deviceEnd) {
        start = kDeviceMemoryPhysicalBase, end = deviceEnd;
        return device;
    }
    return nullptr;
}

void GpuClearVram() { std::memset(Vram(), 0, kVramSize); }

}  // namespace platform
