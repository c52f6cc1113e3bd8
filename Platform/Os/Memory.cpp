// Arenas are anonymous host mappings so that their addresses never move.
#include "Platform/Os/Memory.h"

#include <sys/mman.h>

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
    arena.base = static_cast<uint8_t*>(p);
    arena.size = bytes;
    return true;
}

}  // namespace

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
