// The memory manager: every engine allocation goes through it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/Memory/MMMemoryMgrDebug.h"

// The public class. The engine's one instance lives at the start of the application heap
// (MMMemoryMgrImp::StartUp) and is reached through gpMemoryMgr; tests may build others over
// memory of their own.
class MMMemoryMgr : public MMMemoryMgrDebug {
public:
    // Heap records 0, 1, 3 and 2, the chain lock, an empty table and an empty chain.
    MMMemoryMgr() = default;
};

// The engine's memory manager (null until start-up placed it).
extern MMMemoryMgr* gpMemoryMgr;

// Makes the global operator new and delete forward to mgr (heaps initialised); before that,
// and for pointers outside its memory, they use the C library. Once, at start-up.
void MMSetGlobalAllocator(MMMemoryMgr* mgr);
// The manager the global operators forward to (null before start-up). Any thread.
MMMemoryMgr* MMGetGlobalAllocator();
// Registers a manager that lives until the process ends (its heap too): the global operator
// delete hands it the blocks it owns even after it stopped being the global allocator (blocks
// that host libraries took while it was installed and free at exit). Up to four; false when
// full. Main thread.
bool MMKeepTakingFrees(MMMemoryMgr* mgr);

// The allocation behind the global operators: through the global manager with the given heap
// and alignment once it is set, else the C library. Null on exhaustion. Any thread.
void* MMGlobalAlloc(size_t len, size_t align, int heap);
// Frees what MMGlobalAlloc gave (null ignored). Any thread.
void MMGlobalFree(void* p);
