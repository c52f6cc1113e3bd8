// A boundary-tagged heap over one contiguous arena, with 12 size-class free lists.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/Memory/MMHeapBC.h"
#include "Engine/Memory/MMNode.h"

// Layout after Init: a leading guard, the 12 free-list sentinels, a start guard, one free node
// and an end guard in the last 16 bytes. Free list k holds free blocks of up to 64 * 2^k bytes
// (list 0: up to 64, list 11: everything larger); new free blocks go to the head of their list.
// Two free nodes are never physically adjacent.
//
// Used bytes count every node header plus each used block's length rounded up to 16.
// Every operation takes the heap's recursive lock; counters may be read from any thread.
template <class NodeT>
class MMHeap : public MMHeapBC {
public:
    static constexpr uint32_t kListCount = 12;
    static constexpr uint32_t kInitialUsed = 256;
    static constexpr uint32_t kFlagChained = 2;
    static constexpr uint32_t kNeverFailed = 0x7FFFFFFFu;

    explicit MMHeap(int8_t id) : miId(id) {}
    // Unregisters the heap and gives its arena back to the sanitizer unpoisoned.
    ~MMHeap() override;
    MMHeap(const MMHeap&) = delete;
    MMHeap& operator=(const MMHeap&) = delete;

    // Lays the heap out over [start, start + size) (start aligned up to 16, size cut to a
    // multiple of 16 and to the largest block the header can describe). False when the heap is
    // already set up, the arena is smaller than 512 bytes or no registry index is left.
    bool Init(uint8_t* start, uint32_t size);
    // The header of a new used block of len bytes whose data + alignOffset is a multiple of
    // align (a power of two, at least 4; alignOffset a multiple of 4). Null when nothing fits:
    // the used bytes at that moment are kept as the used-at-last-failure mark.
    NodeT* Alloc(uint32_t len, uint32_t align, uint32_t alignOffset);
    // Frees a used block of this heap, merging free neighbours. A block that is not marked
    // used is refused with a report.
    void Free(NodeT* node);
    // Resizes a used block in place to newLen bytes: a shrink always succeeds, a growth only
    // into slack or a free successor. False (block unchanged) when it cannot grow in place.
    bool Resize(NodeT* node, uint32_t newLen);

    // The node and heap of a block's data (data - 16; the heap from the owner word); null
    // heap when the owner word names no heap.
    static NodeT* GetNodeAnHeapFromData(void* data, MMHeap** heap);

    uint32_t GetUsed() const { return muiUsed.load(std::memory_order_relaxed); }
    uint32_t GetPeak() const { return muiPeak.load(std::memory_order_relaxed); }
    // The peak becomes the current used size.
    void ResetPeak() { muiPeak.store(GetUsed(), std::memory_order_relaxed); }
    uint32_t GetUsedAtLastFailure() const { return muiUsedAtLastFailure.load(std::memory_order_relaxed); }
    void SetUsedAtLastFailure(uint32_t v) { muiUsedAtLastFailure.store(v, std::memory_order_relaxed); }
    uint32_t GetSize() const { return muiSize; }
    uint8_t* GetStart() const { return mpStart; }
    bool Contains(const void* p) const {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        return mpStart && b >= mpStart && b < mpStart + muiSize;
    }
    uint32_t GetFlags() const { return muiFlags; }
    void SetFlags(uint32_t flags) { muiFlags = flags; }
    int8_t GetId() const { return miId; }
    uint8_t GetKind() const { return muiKind; }
    uint32_t GetRegistryIndex() const { return muiRegistryIndex; }
    void Enter() const { mLock.Enter(); }
    void Leave() const { mLock.Leave(); }

    // Node helpers for the node operations; heap lock held.
    NodeT* At(uint32_t offset) const { return offset == NodeT::kNull ? nullptr : reinterpret_cast<NodeT*>(mpStart + offset); }
    uint32_t OffsetOf(const NodeT* n) const {
        return n ? uint32_t(reinterpret_cast<const uint8_t*>(n) - mpStart) : NodeT::kNull;
    }
    // The node physically after n.
    NodeT* PhysicalNext(const NodeT* n) const {
        return n->IsUsed() ? At(n->Word0()) : At(OffsetOf(n) + NodeT::kHeaderSize + n->Size());
    }
    // Files a free node at the head of its size list / takes it out of its list.
    void LinkFree(NodeT* n);
    void UnlinkFree(NodeT* n);
    // Turns the room between the end of node's data (rounded up to 4) and next into a free
    // node when it holds at least 16 data bytes; returns 1 when it did.
    int TryAddFreeNode(NodeT* node, NodeT* next);
    // Adds to the used bytes and raises the peak.
    void AddUsed(int64_t delta);

    // Size class of a free block / first list searched for a request.
    static uint32_t FreeListFor(uint32_t size);
    static uint32_t FirstListFor(uint32_t len);

protected:
    uint32_t muiSize = 0;
    uint8_t* mpStart = nullptr;
    mutable BUCriticalSection mLock;
    std::atomic<uint32_t> muiUsed{0};
    std::atomic<uint32_t> muiPeak{0};
    std::atomic<uint32_t> muiUsedAtLastFailure{0};
    uint32_t muiFlags = 0;
    uint8_t muiKind = 0;
    int8_t miId;
    NodeT* mpFirstNode = nullptr;
    NodeT* mapSentinels[kListCount] = {};
    uint32_t muiRegistryIndex = 0;
};

extern template class MMHeap<MMNode>;
