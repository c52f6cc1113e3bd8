// The GPU library's life cycle: initialised with the engine's allocator pair, finalised at the
// end. Display buffers and command lists exist only in between.
#pragma once

#include "Platform/Gpu/GpuMemory.h"

namespace platform {

// Initialises the library with the allocator pair (both required). Picks up the PNG output of
// the options (--png, --png-every); when the options show the displays (PNG or a window) and
// no executor is installed, the software GPU executor draws the recorded lists. False when
// already initialised or an allocator is missing.
// Main thread.
bool GpuInitialize(GpuAllocateFn allocate, GpuDeallocateFn deallocate);
// Deletes every display buffer and command list still present, stops the vertical syncs and
// forgets the allocator. Nothing when not initialised. Main thread.
void GpuFinalize();
bool GpuIsInitialized();

// The allocator pair given to GpuInitialize (null when not initialised). Library code only.
void* GpuAllocate(uint32_t area, uint32_t purpose, uint32_t name, uint32_t size);
void GpuDeallocate(uint32_t area, uint32_t purpose, uint32_t name, void* address);

}  // namespace platform
