// The portable part of the memory manager: the heap table, heap choice, the small-heap chain.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/Memory/MMHeapDefault.h"
#include "Engine/Memory/MMHeapSmall.h"
#include "Engine/Memory/MMMemoryHeaps.h"
#include "Engine/Memory/MMQuarantine.h"

class MMDefragHeap;

// Heap 0 is the default heap, heap 1 the 1 MB small heap followed by chained 64 KB heaps made
// from heap 0 when it is full, heap 2 device memory; heap 3 is a record without memory and
// heap 4 means "no heap". Any thread may allocate and free. Lock order: the chain lock, then a
// heap lock.
class MMMemoryMgrBC {
public:
    static constexpr uint32_t kSmallHeapSize = 0x100000;      // the first small heap
    static constexpr uint32_t kChainedHeapSize = 0x10000;     // each chained small heap
    static constexpr uint32_t kSmallRequestLimit = 256;       // automatic requests to the small heaps
    static constexpr uint32_t kReturnMargin = 4096;           // freed bytes before a full heap is tried again

    MMMemoryMgrBC();
    // Destroys the chained small heaps (the engine never does; tests do).
    virtual ~MMMemoryMgrBC();
    MMMemoryMgrBC(const MMMemoryMgrBC&) = delete;
    MMMemoryMgrBC& operator=(const MMMemoryMgrBC&) = delete;

    // Records the memory range and installs MTThreadMgr::ThreadDataThreadStart as the start
    // function of every engine thread, and the heap-stack hooks of the pools. Returns 1.
    // Main thread, at start-up.
    int Init(void* start, uint32_t size);
    // Gives memory to the heaps: heapRegion[k] is the region index heap k takes its memory
    // from (0xFFFFFFFF: none). Heap 1 takes the first 1 MB of its region, heap 2 all of its
    // region, heap 0 what remains of its region. Returns 1, or 0 when a heap's Init fails.
    // Main thread, at start-up.
    int InitHeaps(uint8_t** regionStart, uint32_t* regionSize, const uint32_t* heapRegion);

    // A block of len bytes whose data + alignOffset is a multiple of align (a power of two).
    // heap -1 is the calling thread's current heap. Null when the heap is exhausted or is 3 or
    // 4; nothing is reported. Any thread.
    void* Alloc(uint32_t len, uint32_t align, int heap, uint32_t alignOffset = 0);
    // Frees a block of any heap of this manager; null is ignored. In the sanitizer build the
    // block first waits poisoned in the quarantine (see MMQuarantine). Any thread.
    void Free(void* data);
    // The sanitizer build's quarantine of freed blocks (inactive elsewhere).
    MMQuarantine& GetQuarantine() { return mQuarantine; }
    // Resizes a block in place: shrinking always works, growing only into free space right
    // behind it. False (block unchanged) otherwise. Any thread.
    bool Realloc(void* data, uint32_t newLen);
    // Once per frame (main loop, after rendering): points the small-heap chain back at the
    // 1 MB heap once enough of it is free, moves fuller chained heaps to the front and destroys
    // empty chained heaps that are not current. Main thread.
    void Update();
    // Update steps 1 and 2: the small-heap chain. Main thread.
    void UpdateSmallHeaps();
    // Update step 3: each registered defragmentable heap's per-frame step. Main thread.
    void UpdateDefragHeaps();
    // Makes a set-up defragmentable heap (kind 3) serve MMDefrag::Alloc requests for heap
    // number `heap` (0 to 4), or removes it (null). Main thread, at start-up or in tests.
    void SetDefragHeap(int heap, MMDefragHeap* defrag);
    // The defragmentable heap registered under a heap number, or null. Any thread.
    MMDefragHeap* GetDefragHeap(int heap) const;
    // Kind of a heap number: 3 for a defragmentable heap, else the node heap's kind (0 when the
    // number names no heap). Any thread.
    int GetHeapKind(int heap) const;
    // Makes a 64 KB small heap from the default heap and appends it to the chain; null when the
    // default heap cannot give the memory. Chain lock held.
    MMHeapSmall* GetSmallAllocsHeap();

    // Pushes heap 0 on the calling thread's heap stack (when its per-thread record is set up).
    void InitMemThreadData();
    // The calling thread's heap stack: push (dropped beyond 8), pop, current heap (0 for a
    // thread without a record).
    static void PushHeap(int heap);
    static void PopHeap();
    static int GetCurrentHeap();

    // True when p lies in memory given to this manager (Init's range or device memory).
    bool Owns(const void* p) const;
    // True once InitHeaps has run.
    bool HeapsReady() const { return mbHeapsReady.load(std::memory_order_acquire); }

    // Called once after start-up; nothing on this platform.
    virtual void PostInitHeap() = 0;

protected:
    MMHeap<MMNode>* HeapFor(int heap, uint32_t len, bool* small);
    void* AllocSmall(uint32_t len, uint32_t align, uint32_t alignOffset);
    void DestroyChainedHeap(MMHeapSmall* heap);
    // Gives a block back to its heap (the quarantine's release function).
    static void ReleaseBlock(void* data, void* self);
    void* AllocOnce(uint32_t len, uint32_t align, int heap, uint32_t alignOffset);

    MMHeap<MMNode>* mapHeaps[kMemHeap_Count] = {};
    MMHeapDefault mDefaultHeap{0};
    MMHeapSmall mSmallHeap{1};
    MMHeapSmall* mpSmallHead = nullptr;
    MMHeapSmall* mpSmallCurrent = nullptr;
    mutable BUCriticalSection mChainLock;
    MMHeapDefault mSpareHeap{3};
    MMHeapDefault mDeviceHeap{2};
    uint8_t* mpStart = nullptr;
    uint32_t muiSize = 0;
    std::atomic<bool> mbHeapsReady{false};
    MMDefragHeap* mapDefragHeaps[kMemHeap_Count] = {};
    MMQuarantine mQuarantine{&MMMemoryMgrBC::ReleaseBlock, this};
};
