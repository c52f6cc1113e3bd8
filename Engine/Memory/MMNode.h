// The 16-byte header in front of every heap block, used or free.
#pragma once

#include <cstdint>

#include "Engine/Memory/MMPoison.h"

template <class NodeT>
class MMHeap;

// Four 32-bit words. Links are byte offsets from the owning heap's arena start (kNull: none),
// and the owner is the heap's registry index, so the header stays 16 bytes on a 64-bit host.
//
// | word | used block                      | free block                            |
// | 0    | physically next node            | next node in its free list            |
// | 1    | physically previous node        | physically previous node              |
// | 2    | owning heap (registry index)    | previous node in its free list        |
// | 3    | size << 2, bit 0 set            | size << 2, bit 0 clear                |
//
// A used block's data starts 16 bytes after its header and may be followed by slack up to its
// physical successor; a free block's successor is its header + 16 + size.
struct MMNode {
    static constexpr uint32_t kNull = 0xFFFFFFFFu;
    static constexpr uint32_t kUsedBit = 1u;
    static constexpr uint32_t kHeaderSize = 16;
    // Largest block size the size word can hold.
    static constexpr uint32_t kMaxSize = 0x3FFFFFFFu;

    uint32_t muiWord0;
    uint32_t muiWord1;
    uint32_t muiWord2;
    uint32_t muiSizeFlags;

    // Header accessors: the only code that touches headers, which are poisoned in the asan
    // build.
    MM_NO_ASAN uint32_t Word0() const { return muiWord0; }
    MM_NO_ASAN uint32_t Word1() const { return muiWord1; }
    MM_NO_ASAN uint32_t Word2() const { return muiWord2; }
    MM_NO_ASAN uint32_t Size() const { return muiSizeFlags >> 2; }
    MM_NO_ASAN bool IsUsed() const { return (muiSizeFlags & kUsedBit) != 0; }
    MM_NO_ASAN void SetWord0(uint32_t v) { muiWord0 = v; }
    MM_NO_ASAN void SetWord1(uint32_t v) { muiWord1 = v; }
    MM_NO_ASAN void SetWord2(uint32_t v) { muiWord2 = v; }
    // Sets the size, keeping the two flag bits.
    MM_NO_ASAN void SetSize(uint32_t size) { muiSizeFlags = (size << 2) | (muiSizeFlags & 3u); }
    MM_NO_ASAN void SetSizeFlags(uint32_t size, bool used) { muiSizeFlags = (size << 2) | (used ? kUsedBit : 0u); }
    MM_NO_ASAN void Write(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t sizeFlags) {
        muiWord0 = w0;
        muiWord1 = w1;
        muiWord2 = w2;
        muiSizeFlags = sizeFlags;
    }

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this) + kHeaderSize; }
    static MMNode* FromData(void* data) { return reinterpret_cast<MMNode*>(static_cast<uint8_t*>(data) - kHeaderSize); }

    // Stamps a zero-flag header of `size` at cursor and advances the cursor by 16 + size.
    static MMNode* GetNew(uint8_t*& cursor, uint32_t size);
    // Turns (part of) a free node into the used block whose data starts at `data`; the gap in
    // front (alignment) and the room behind become free nodes when large enough. Heap lock held.
    static void SetUsed(MMNode* freeNode, uint8_t* data, uint32_t len, uint32_t align, MMHeap<MMNode>* heap);
    // Frees a used node, merging free neighbours; returns the merged node (unfiled) and the
    // merged neighbours' sizes. Heap lock held.
    static MMNode* Free(MMNode* node, uint32_t* mergedSizes, uint32_t& mergedCount, MMHeap<MMNode>* heap);
    // Resizes a used node in place (see MMHeap::Resize); returns a new free node to file, or
    // null. Heap lock held.
    static MMNode* Realloc(MMNode* node, uint32_t newLen, uint32_t* mergedSizes, uint32_t& mergedCount, int& usedDelta,
                           MMHeap<MMNode>* heap);
};
static_assert(sizeof(MMNode) == 16, "heap node header must stay 16 bytes");
