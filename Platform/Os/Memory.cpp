// Arenas are anonymous host mappings so that their addresses never move. They ask for huge
// pages: the memory manager writes its node headers across the heap as it works, and in the
// AddressSanitizer build marks the whole heap unaddressable at start-up, writing an eighth of its
// size as shadow. Page faults are dear on a virtual machine: with VRAM asking too
// (Platform/Gpu/GpuMemory.cpp), a 30-frame run of the game faulted 750 pages instead of 4,850
// (8,350 instead of 15,800 in the AddressSanitizer build) and took a third less processor time
// or more.
#include "Platform/Os/Memory.h"

#include <sys/mman.h>

#include <cstdint>

#if defined(VK_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace platform {
namespace {

struct Arena {
    uint8_t* base = nullptr;
    size_t size = 0;
};

size_t sAppMemory = 128u * 1024u * 1024u;
Arena sHeap;
Arena sDevice;

bool Resize(Arena& arena, size_t bytes) {
    if (arena.base) {
        munmap(arena.base, arena.size);
        arena.base = nullptr;
        arena.size = 0;
    }
    if (bytes == 0) return true;
    size_t rounded = (bytes + 4095) & ~size_t(4095);
    void* p = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    AdviseHugePages(p, rounded);
    arena.base = static_cast<uint8_t*>(p);
    arena.size = bytes;
    return true;
}

}  // namespace

void AdviseHugePages(void* p, size_t bytes) {
    if (p == nullptr || bytes == 0) return;
    madvise(p, bytes, MADV_HUGEPAGE);
#if defined(VK_ASAN)
    size_t scale = 0;
    size_t offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
    const uintptr_t page = 4096;
    const uintptr_t start = ((reinterpret_cast<uintptr_t>(p) >> scale) + offset) & ~(page - 1);
    const uintptr_t end = (((reinterpret_cast<uintptr_t>(p) + bytes) >> scale) + offset + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}

size_t GetAppMemorySize() { return sAppMemory; }
size_t GetUsedAppMemory() { return 0; }
void SetAppMemorySize(size_t bytes) { sAppMemory = bytes; }

bool SetHeapSize(size_t bytes) { return Resize(sHeap, bytes); }
uint8_t* GetHeapAddress() { return sHeap.base; }
size_t GetHeapSize() { return sHeap.size; }

bool SetDeviceMemorySize(size_t bytes) { return Resize(sDevice, bytes); }
uint8_t* GetDeviceMemoryAddress() { return sDevice.base; }
size_t GetDeviceMemorySize() { return sDevice.size; }

uint32_t GetPhysicalAddress(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    if (!sDevice.base || b < sDevice.base || b >= sDevice.base + sDevice.size) return 0;
    return kDeviceMemoryPhysicalBase + uint32_t(b - sDevice.base);
}

}  // namespace platform
