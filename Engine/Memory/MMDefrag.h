// The owner's handle of a movable block, and the records passed to its listener.
#pragma once

#include <cstdint>

#include "Engine/Memory/MMMemoryHeaps.h"

class MMDefragHeap;
class MMDefragNode;
class MMMemoryMgrBC;

// Asked of the owner when a defragmentable heap is full: retry in `heap`, or give up.
struct MMDefragAllocFailed {
    uint32_t uiSize = 0;
    uint8_t uiRetry = 0;
    int8_t iHeap = 5;
};

// Told to the owner when its block moved. The listener may change the frames to wait: the
// old memory then stays untouched for that many updates.
struct MMDefragDataMoved {
    void* pNew = nullptr;
    void* pOld = nullptr;
    uint32_t uiSize = 0;
    uint32_t uiFramesToWait = 0;
};

// What an owner is told about its block. Called under the heap's lock, on the thread that
// runs the memory manager's update (moves) or the allocating thread (failures).
class MMDefragListener {
public:
    virtual ~MMDefragListener() = default;
    virtual void AllocFailed(MMDefragAllocFailed& info) { (void)info; }
    virtual void DataMoved(MMDefragDataMoved& info) { (void)info; }
};

// A block that may live in a defragmentable heap: its record (null when the block came from an
// ordinary heap), its current address, its listener and its fallback heaps. The owning thread
// allocates and frees; the memory manager's update changes the address under the heap lock.
class MMDefrag {
public:
    static constexpr uint32_t kFramesMask = 0xFFu;
    static constexpr uint32_t kFallback1Shift = 8;
    static constexpr uint32_t kFallback2Shift = 12;
    static constexpr uint32_t kFallback1Offered = 1u << 28;
    static constexpr uint32_t kFallback2Offered = 1u << 29;
    static constexpr int kNoHeap = 5;

    // No block, no listener, no frames to wait, both fallbacks "none".
    MMDefrag();
    // Frees the block when one is held.
    ~MMDefrag();
    MMDefrag(const MMDefrag&) = delete;
    MMDefrag& operator=(const MMDefrag&) = delete;

    // Allocates len bytes aligned to align from `heap`: a defragmentable heap registered under
    // that number serves it with a record (asking for fallbacks when full), any other heap
    // through the memory manager without one. mgr null: the engine's manager. Returns the data
    // address (also kept), null on failure.
    void* Alloc(uint32_t len, MemoryHeaps_e heap, uint32_t align, MMMemoryMgrBC* mgr = nullptr);
    // Frees the block (through its heap's record, or as an ordinary block) and clears the
    // address. Nothing when no block is held.
    void Free();

    // Fills the frames to wait from the flags and tells the listener. Heap lock held.
    void DataMoved(MMDefragDataMoved& info);
    // Offers the first, then the second fallback heap once each, then lets the listener change
    // the answer. Heap lock held.
    void AllocFailed(MMDefragAllocFailed& info);

    void SetListener(MMDefragListener* l) { mpListener = l; }
    // Frames the old memory must stay untouched after a move (0 to 255).
    void SetFramesToWait(uint32_t frames) { muiFlags = (muiFlags & ~kFramesMask) | (frames & kFramesMask); }
    // Fallback heaps (0 to 4; 5 or more means none).
    void SetFallbacks(int first, int second);
    int GetFallback1() const { return int((muiFlags >> kFallback1Shift) & 0xF); }
    int GetFallback2() const { return int((muiFlags >> kFallback2Shift) & 0xF); }

    void* GetData() const { return mpData; }
    MMDefragNode* GetNode() const { return mpNode; }
    uint32_t GetFlags() const { return muiFlags; }
    void SetFlags(uint32_t f) { muiFlags = f; }

    // Record and address as the heap sets them. Heap lock held.
    void Set(MMDefragNode* node, void* data) {
        mpNode = node;
        mpData = data;
    }
    MMMemoryMgrBC* GetMgr() const { return mpMgr; }
    void SetMgr(MMMemoryMgrBC* mgr) { mpMgr = mgr; }
    // The heap whose move currently concerns this block (null when none). Heap lock held.
    MMDefragHeap* mpMovingHeap = nullptr;

private:
    MMDefragNode* mpNode = nullptr;
    void* mpData = nullptr;
    MMDefragListener* mpListener = nullptr;
    uint32_t muiFlags;
    MMMemoryMgrBC* mpMgr = nullptr;
};
