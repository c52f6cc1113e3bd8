// The record that describes one block (used or free) of a defragmentable heap.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"

class MMDefrag;
class MMDefragHeap;

// Blocks of a defragmentable heap carry no inline header: each is described by one of these
// pooled records, so a block moves by copying its bytes and updating its record. Records of
// one heap are linked in address order (physical links) and free ones also in their size-class
// list. All fields are changed under the owning heap's lock.
class MMDefragNode {
    BU_POOLED_CLASS(MMDefragNode, 16)

public:
    static constexpr uint32_t kUsedFlag = 1u << 28;
    static constexpr uint32_t kAlignMask = 0x1FFFFu;

    MMDefragNode() = default;
    virtual ~MMDefragNode() = default;
    MMDefragNode(const MMDefragNode&) = delete;
    MMDefragNode& operator=(const MMDefragNode&) = delete;

    // Makes the pool's first chunk (256 records, then 64 at a time) when it has none. Any
    // thread before the first defragmentable heap is set up.
    static void StaticInit();

    bool IsUsed() const { return (muiFlags & kUsedFlag) != 0; }
    uint32_t GetAlign() const { return muiFlags & kAlignMask; }
    uint8_t* End() const { return mpData + muiSize; }

    // Merges a block that sits in a temporary with the reserved placeholder `hole` right before
    // it and the free space after it, and reallocates the block at the lowest address of the
    // merged region that meets `align`; the rest becomes free. The placeholder's record is
    // deleted. Heap lock held.
    static void MergeForDefrag(MMDefragNode* block, MMDefragNode* hole, uint32_t align, MMDefragHeap* heap);

    MMDefragNode* mpNextPhys = nullptr;
    MMDefragNode* mpPrevPhys = nullptr;
    MMDefragNode* mpNextFree = nullptr;
    MMDefragNode* mpPrevFree = nullptr;  // the list's sentinel for the first record
    uint8_t* mpData = nullptr;
    uint32_t muiSize = 0;   // used: request rounded to 16 plus slack; free: the exact gap
    uint32_t muiFlags = 0;  // bit 28 used; bits 0 to 16 the alignment asked for
    MMDefragHeap* mpHeap = nullptr;
    MMDefrag* mpOwner = nullptr;
};
