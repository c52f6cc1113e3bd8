// Heap identifiers of the memory manager.
#pragma once

// Which heap serves a request. Stored as a signed byte in the per-thread heap stack.
enum MemoryHeaps_e : int {
    kMemHeap_Current = -1,  // the calling thread's current heap (top of its heap stack)
    kMemHeap_Auto = 0,      // 256 bytes or less to the small heaps, larger to the default heap
    kMemHeap_Small = 1,     // the small-allocation heaps (1 MB, then chained 64 KB heaps)
    kMemHeap_Device = 2,    // device memory
    kMemHeap_Spare = 3,     // a heap record that is never given memory
    kMemHeap_None = 4,      // no heap: null at once
    kMemHeap_Count = 5
};
