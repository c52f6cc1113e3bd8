// The emulated 32-bit GPU address space: device memory and the two VRAM banks, the mapping
// between host pointers and GPU physical addresses, and the allocator the GPU library uses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Memory areas of the GPU library's allocator.
enum GpuMemoryArea : uint32_t {
    kGpuArea_Main = 0x10000,   // device memory (the memory manager's heap 2)
    kGpuArea_VramA = 0x20000,
    kGpuArea_VramB = 0x30000,
};

// Purpose codes the library passes to the allocator (the allocator picks an alignment per code).
enum GpuMemoryPurpose : uint32_t {
    kGpuPurpose_System = 0,
    kGpuPurpose_Texture = 1,
    kGpuPurpose_Vertex = 2,
    kGpuPurpose_RenderBuffer = 3,
    kGpuPurpose_DisplayBuffer = 4,
    kGpuPurpose_CommandBuffer = 5,
};

// The two VRAM banks: 3 MB each, adjacent in the physical space and in host memory.
constexpr uint32_t kVramAPhysicalBase = 0x18000000u;
constexpr uint32_t kVramBPhysicalBase = 0x18300000u;
constexpr uint32_t kVramBankSize = 3u * 1024u * 1024u;

// First byte and one past the last byte of a VRAM bank, as host pointers; null for any other
// area. The banks exist for the whole process (zero at start). Any thread.
uint8_t* GpuGetVramStartAddr(uint32_t area);
uint8_t* GpuGetVramEndAddr(uint32_t area);

// The GPU physical address of a host pointer inside device memory or a VRAM bank; 0 for any
// other pointer (the GPU cannot see it). Any thread.
uint32_t GpuGetPhysicalAddr(const void* p);

// The host pointer of [physical, physical + length) when the whole range lies inside device
// memory or the VRAM banks; null otherwise. Any thread.
uint8_t* GpuGetHostAddr(uint32_t physical, uint32_t length);
// The area (device memory or the VRAM banks) holding physical: its physical range [start, end)
// and the host pointer of start; null when no area holds it. Any thread.
uint8_t* GpuGetHostArea(uint32_t physical, uint64_t& start, uint64_t& end);

// The allocator pair the engine hands to the library: memory of an area for a purpose (name is
// the library's object name, 0 when none); null on failure. The library calls them on the
// thread that calls into it.
using GpuAllocateFn = void* (*)(uint32_t area, uint32_t purpose, uint32_t name, uint32_t size);
using GpuDeallocateFn = void (*)(uint32_t area, uint32_t purpose, uint32_t name, void* address);

// Zeroes both VRAM banks (tests start from a known state). Main thread, library not initialised.
void GpuClearVram();

}  // namespace platform
