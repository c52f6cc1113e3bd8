// The two memory arenas of the process: the application heap and device memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Size of the application's memory (--app-memory, 128 MB by default) and the part of it
// already used by the program itself (nothing on the host).
size_t GetAppMemorySize();
size_t GetUsedAppMemory();
void SetAppMemorySize(size_t bytes);

// Reserves (or, with 0, releases) the host memory behind the application heap. The region is
// zeroed, 4 KB aligned and stays at one address until released. Main thread, at start-up.
bool SetHeapSize(size_t bytes);
uint8_t* GetHeapAddress();
size_t GetHeapSize();

// The same for device memory (32 MB on this system).
bool SetDeviceMemorySize(size_t bytes);
uint8_t* GetDeviceMemoryAddress();
size_t GetDeviceMemorySize();

// Asks the host to back [p, p + bytes) with huge pages where it gives them on request (and, in
// the AddressSanitizer build, the shadow that describes the range): a program that touches much
// of a large block then takes one fault per 2 MB instead of one per 4 KB. Only advice: nothing
// changes where the host declines. Any thread.
void AdviseHugePages(void* p, size_t bytes);

// Device memory lies at this address of the emulated 32-bit GPU address space.
constexpr uint32_t kDeviceMemoryPhysicalBase = 0x20000000u;
// The emulated physical address of a pointer into device memory; 0 for any other pointer.
uint32_t GetPhysicalAddress(const void* p);

}  // namespace platform
