// The platform part of the memory manager: start-up placement, work buffers, ForceActive.
#pragma once

#include "Engine/Memory/MMMemoryMgrBC.h"

class MMMemoryMgr;
class MMWorkBuffer;

class MMMemoryMgrImp : public MMMemoryMgrBC {
public:
    static constexpr uint32_t kDeviceMemorySize = 0x2000000;  // 32 MB

    // The start-up hook's memory steps: reserves the arenas when not yet done (application
    // memory less 32 MB for the heap, 32 MB of device memory), constructs the manager at the
    // start of the heap, publishes gpMemoryMgr, runs Init over the rest of the heap and
    // InitHeaps with the table {0, 0, 1, none, 0}; from then on the global operator new and
    // delete forward to it. Null (with a report) on failure. Main thread, before anything
    // allocates through the engine.
    static MMMemoryMgr* StartUp();

    // Nothing on this platform.
    void PostInitHeap() override {}

    // Runs the allocation entry points once (plain, array and placement forms) and leaves no
    // state behind. Main thread, once before the engine starts.
    void ForceActive();

    // The calling thread's work buffer (in its per-thread record); null for a foreign thread
    // that was refused a record. Any thread (for itself).
    static MMWorkBuffer* GetWorkBuffer();
};
