// Process start-up hooks: the memory set-up that precedes everything, and the entry function
// that prepares the main thread and the platform services and runs the engine.
#pragma once

#include <cstdint>

// Sizes the two arenas (device memory 32 MB, the heap the rest of the application memory) and
// places the memory manager at the start of the heap. Call once, first, on the main thread;
// a platform failure is fatal.
void KNStartUp();

// The entry function: prepares the main thread and the platform services, closes at once when
// the platform already ordered it, runs the engine (KNEngineMgr::Run) and shuts the services
// down. Returns the process exit status: 0, or 1 when the start-up failed (the --rom directory
// cannot be mounted, the engine's Init failed, the main package could not be loaded). Main thread.
int KNMain();

// Why the last KNMain returned 1 (a sentence without the program name; "" after success).
const char* KNStartUpError();

// Device memory start, end (start + size) and emulated physical start, recorded by KNStartUp.
extern uintptr_t guiDeviceMemoryBaseAddress;
extern uintptr_t guiDeviceMemoryEndAddress;
extern uint32_t guiDeviceMemoryPhysicalAddress;
// Working memory of the mounted "ROM:" archive (null while not mounted).
extern void* spROMMem;
