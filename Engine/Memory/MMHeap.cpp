// Node heaps: layout, best/first-fit allocation over size classes, merging free, in-place
// resize, and the heap walk.
#include "Engine/Memory/MMHeap.h"

#include "BaseUtils/BUScopedLock.h"
#include "Engine/Memory/MMHeapDebug.h"
#include "Engine/Memory/MMHeapRegistry.h"
#include "Engine/Memory/MMRound.h"
#include "Platform/Os/Log.h"

namespace {

// Manages one contiguous arena as a chain of nodes, each a 16-byte header of four words followed
// by its data. Word1 links to the physical predecessor. Word0 is the physical successor of a used
// block but the next list entry of a free one, and Word2 likewise switches between owner index and
// list back link, so code that changes a node's state must read the old words first. MMHeap picks,
// links and counts nodes under its lock, while MMNode rewrites the headers on split, merge and
// resize. Validate recomputes links and counters from the arena itself.
constexpr uint64_t Round4(uint64_t v) { return (v + 3) & ~uint64_t(3); }

uint32_t FloorLog2(uint32_t v) { return 31u - uint32_t(__builtin_clz(v)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Node operations

MMNode* MMNode::GetNew(uint8_t*& cursor, uint32_t size) {
    MMNode* n = reinterpret_cast<MMNode*>(cursor);
    n->Write(kNull, kNull, kNull, size << 2);
    cursor += kHeaderSize + size;
    return n;
}

void MMNode::SetUsed(MMNode* freeNode, uint8_t* data, uint32_t len, uint32_t, MMHeap<MMNode>* heap) {
    MMNode* header = FromData(data);
    // The successor comes from the free node's size, since its Word0 was a list link, and must be
    // found before the header is overwritten.
    MMNode* succ = heap->At(heap->OffsetOf(freeNode) + kHeaderSize + freeNode->Size());
    uint32_t owner = heap->GetRegistryIndex();
    if (header == freeNode) {
        header->Write(heap->OffsetOf(succ), freeNode->Word1(), owner, (len << 2) | kUsedBit);
    } else {
        // Alignment moved the data: the header moves with it and the skipped gap becomes a
        // free node, or slack of the predecessor when it is too small.
        MMNode* pred = heap->At(freeNode->Word1());
        // With a gap under 16 bytes the new header overlaps the old one, so the predecessor and
        // successor are read before this write. A gap of 48 leaves a 32-byte free node behind; a
        // gap of 24 leaves only 8 bytes, which stay slack if the predecessor had none.
        header->Write(heap->OffsetOf(succ), heap->OffsetOf(pred), owner, (len << 2) | kUsedBit);
        pred->SetWord0(heap->OffsetOf(header));
        succ->SetWord1(heap->OffsetOf(header));
        heap->TryAddFreeNode(pred, header);
    }
    // Splits off the tail: 100 bytes taken from the front of a 1024-byte node leave 1024 - 100 -
    // 16 = 908 free.
    heap->TryAddFreeNode(header, succ);
}

// Merges a used node with its free neighbours and returns the result unlinked; the caller files it
// and takes one header off the used bytes per merge. One step each way is enough because free
// nodes are never adjacent, and the used guards stop merging at both ends of the arena.
MMNode* MMNode::Free(MMNode* node, uint32_t* mergedSizes, uint32_t& mergedCount, MMHeap<MMNode>* heap) {
    mergedCount = 0;
    MMNode* after = heap->At(node->Word0());
    if (!after->IsUsed()) {
        heap->UnlinkFree(after);
        mergedSizes[mergedCount++] = after->Size();
        MMNode* absorbed = after;
        // PhysicalNext needs the absorbed node's size, so this comes before that size is cleared.
        after = heap->PhysicalNext(after);
        absorbed->SetSizeFlags(0, false);
    }
    MMNode* merged = node;
    MMNode* pred = heap->At(node->Word1());
    if (!pred->IsUsed()) {
        heap->UnlinkFree(pred);
        mergedSizes[mergedCount++] = pred->Size();
        merged = pred;
        // The absorbed header no longer reads as a used block (a second free is refused).
        node->SetSizeFlags(0, false);
    }
    // Measured between headers, so slack is recovered too: a 100-byte block at offset 1000 whose
    // successor is at 1128 becomes 112 free bytes.
    uint32_t size = heap->OffsetOf(after) - heap->OffsetOf(merged) - kHeaderSize;
    merged->SetSizeFlags(size, false);
    merged->SetWord0(kNull);
    after->SetWord1(heap->OffsetOf(merged));
    return merged;
}

// Sets the new size and rebuilds the space behind the block. The caller has already checked that
// the size fits. A returned node is not yet in a free list; null means that the rest is slack or
// that TryAddFreeNode has filed it.
MMNode* MMNode::Realloc(MMNode* node, uint32_t newLen, uint32_t* mergedSizes, uint32_t& mergedCount, int& usedDelta,
                        MMHeap<MMNode>* heap) {
    uint32_t oldSize = node->Size();
    uint32_t newSize = uint32_t(Round4(newLen));
    node->SetSize(newSize);
    // Used bytes count lengths rounded to 16, so going from 100 to 120 adds 128 - 112 = 16.
    usedDelta = int(MMRound16(newSize)) - int(MMRound16(oldSize));
    mergedCount = 0;
    MMNode* succ = heap->At(node->Word0());
    if (succ->IsUsed()) {
        heap->TryAddFreeNode(node, succ);
        return nullptr;
    }
    MMNode* after = heap->PhysicalNext(succ);
    heap->UnlinkFree(succ);
    mergedSizes[mergedCount++] = succ->Size();
    // Cleared before the new free header is written, because after a small size change the two
    // headers overlap and a later clear would damage the new one.
    succ->SetSizeFlags(0, false);
    uint64_t cand = Round4(uint64_t(heap->OffsetOf(node)) + kHeaderSize + newSize);
    int64_t room = int64_t(heap->OffsetOf(after)) - int64_t(cand) - int64_t(kHeaderSize);
    if (room < 16) {
        // Too little left for a free node: the rest becomes slack of the resized block.
        node->SetWord0(heap->OffsetOf(after));
        after->SetWord1(heap->OffsetOf(node));
        return nullptr;
    }
    MMNode* fresh = heap->At(uint32_t(cand));
    fresh->Write(kNull, heap->OffsetOf(node), kNull, uint32_t(room) << 2);
    node->SetWord0(uint32_t(cand));
    after->SetWord1(uint32_t(cand));
    return fresh;
}

// ---------------------------------------------------------------------------------------------
// Heap

template <class NodeT>
MMHeap<NodeT>::~MMHeap() {
    // The index is still 0 if Init never succeeded, and Unregister ignores 0.
    MMHeapRegistry::Unregister(muiRegistryIndex);
    if (mpStart) MMUnpoison(mpStart, muiSize);
}

template <class NodeT>
uint32_t MMHeap<NodeT>::FreeListFor(uint32_t size) {
    if (size <= 64) return 0;
    // Sizes 65 to 128 give 1 and 129 gives 2; subtracting 1 first keeps exact powers of two in the
    // lower class.
    uint32_t k = FloorLog2(size - 1) + 1 - 6;  // smallest k with 64 * 2^k >= size
    return k > kListCount - 1 ? kListCount - 1 : k;
}

template <class NodeT>
uint32_t MMHeap<NodeT>::FirstListFor(uint32_t len) {
    if (len < 64) return 0;
    // A request for 100 bytes starts at list 1, which holds 65 to 128 bytes, so Alloc still has to
    // compare each node's size.
    uint32_t k = FloorLog2(len) - 5;
    return k > kListCount - 1 ? kListCount - 1 : k;
}

template <class NodeT>
void MMHeap<NodeT>::AddUsed(int64_t delta) {
    // Callers hold the heap lock, so a separate load and store lose no update; the atomics serve
    // readers without the lock.
    uint32_t used = uint32_t(int64_t(muiUsed.load(std::memory_order_relaxed)) + delta);
    muiUsed.store(used, std::memory_order_relaxed);
    if (used > muiPeak.load(std::memory_order_relaxed)) muiPeak.store(used, std::memory_order_relaxed);
}

template <class NodeT>
void MMHeap<NodeT>::LinkFree(NodeT* n) {
    NodeT* s = mapSentinels[FreeListFor(n->Size())];
    NodeT* head = At(s->Word0());
    n->SetWord0(s->Word0());
    // The first node's back link names the sentinel, so UnlinkFree always has a predecessor to
    // update and needs no case for the list head.
    n->SetWord2(OffsetOf(s));
    if (head) head->SetWord2(OffsetOf(n));
    s->SetWord0(OffsetOf(n));
    // Only used blocks' data is ever unpoisoned (Alloc, Resize), and Free and Resize poison what
    // they give back: a free node's space is poisoned already. Poisoning it whole again here cost
    // a pass over the heap's shadow at each split of its big free block.
    MMPoison(n, NodeT::kHeaderSize);
}

// Changes only the neighbours. The node's size and physical back link stay readable for the split
// or merge that follows.
template <class NodeT>
void MMHeap<NodeT>::UnlinkFree(NodeT* n) {
    NodeT* prev = At(n->Word2());
    NodeT* next = At(n->Word0());
    prev->SetWord0(n->Word0());
    if (next) next->SetWord2(n->Word2());
}

// The node must be used, as its Word0 is set as a physical link, and next must not be free, or two
// free nodes would touch.
template <class NodeT>
int MMHeap<NodeT>::TryAddFreeNode(NodeT* node, NodeT* next) {
    uint64_t cand = Round4(uint64_t(OffsetOf(node)) + NodeT::kHeaderSize + node->Size());
    // Signed, because the room can be smaller than a header. A space of 32 bytes gives the
    // smallest node, 16 bytes; 20 would give 4 and stays slack.
    int64_t size = int64_t(OffsetOf(next)) - int64_t(cand) - int64_t(NodeT::kHeaderSize);
    if (size < 16) return 0;
    NodeT* f = At(uint32_t(cand));
    f->Write(NodeT::kNull, OffsetOf(node), NodeT::kNull, uint32_t(size) << 2);
    node->SetWord0(uint32_t(cand));
    next->SetWord1(uint32_t(cand));
    LinkFree(f);
    AddUsed(NodeT::kHeaderSize);
    return 1;
}

template <class NodeT>
bool MMHeap<NodeT>::Init(uint8_t* start, uint32_t size) {
    BUScopedLock<BUCriticalSection> lock(mLock);
    if (mpStart) return false;
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(start) + 15) & ~uintptr_t(15);
    uint32_t skipped = uint32_t(aligned - reinterpret_cast<uintptr_t>(start));
    // Also keeps the subtraction below from wrapping. A start 12 bytes short of alignment with
    // size 1000 leaves 976 bytes.
    if (size < skipped + 512) return false;
    size = (size - skipped) & ~15u;
    if (size - kInitialUsed > NodeT::kMaxSize) size = (NodeT::kMaxSize + kInitialUsed) & ~15u;
    // Registered before any member is set, so a failure here leaves the heap without an arena and
    // Init can be called again.
    uint32_t index = MMHeapRegistry::Register(this);
    if (index == 0) {
        VK_LOG("memory", "heap %d: no registry index left", int(miId));
        return false;
    }
    muiRegistryIndex = index;
    mpStart = reinterpret_cast<uint8_t*>(aligned);
    muiSize = size;

    uint8_t* cursor = mpStart;
    // The order of these calls is the physical layout. The 16 headers take 256 bytes, which is
    // kInitialUsed, and put the end guard at size - 16.
    NodeT* leading = NodeT::GetNew(cursor, 0);
    for (uint32_t k = 0; k < kListCount; ++k) mapSentinels[k] = NodeT::GetNew(cursor, 0);
    NodeT* startGuard = NodeT::GetNew(cursor, 0);
    NodeT* big = NodeT::GetNew(cursor, size - kInitialUsed);
    NodeT* endGuard = NodeT::GetNew(cursor, 0);

    const uint32_t used = NodeT::kUsedBit;
    leading->Write(OffsetOf(mapSentinels[0]), NodeT::kNull, index, used);
    NodeT* prev = leading;
    for (uint32_t k = 0; k < kListCount; ++k) {
        // A sentinel's Word0 is the head of its list, null while empty. Sentinels are not marked
        // used, so the start guard must stand between them and the first block.
        mapSentinels[k]->Write(NodeT::kNull, OffsetOf(prev), NodeT::kNull, 0);
        prev = mapSentinels[k];
    }
    startGuard->Write(OffsetOf(big), OffsetOf(prev), index, used);
    big->Write(NodeT::kNull, OffsetOf(startGuard), NodeT::kNull, (size - kInitialUsed) << 2);
    endGuard->Write(NodeT::kNull, OffsetOf(big), index, used);
    mpFirstNode = leading;

    MMPoison(mpStart, muiSize);
    // The first free node goes to the last list whatever its size.
    NodeT* s = mapSentinels[kListCount - 1];
    big->SetWord2(OffsetOf(s));
    s->SetWord0(OffsetOf(big));

    muiUsed.store(kInitialUsed, std::memory_order_relaxed);
    muiPeak.store(kInitialUsed, std::memory_order_relaxed);
    return true;
}

template <class NodeT>
NodeT* MMHeap<NodeT>::Alloc(uint32_t len, uint32_t align, uint32_t offset) {
    if (!mpStart || len > NodeT::kMaxSize || (align & (align - 1)) != 0 || (offset & 3) != 0) return nullptr;
    // An align of 0 passes the power-of-two test above and becomes 4 here, which keeps headers on
    // 4-byte offsets.
    if (align < 4) align = 4;
    BUScopedLock<BUCriticalSection> lock(mLock);
    uint64_t roundOffset = (uint64_t(offset) + align - 1) & ~uint64_t(align - 1);
    NodeT* best = nullptr;
    uint32_t bestSize = 0x7FFFFFFFu;
    uint8_t* bestData = nullptr;
    // Higher lists hold larger blocks, so the search ends with the first list that yields a fit.
    for (uint32_t k = FirstListFor(len); k < kListCount && !best; ++k) {
        for (NodeT* n = At(mapSentinels[k]->Word0()); n; n = At(n->Word0())) {
            uint32_t size = n->Size();
            if (size < len || size > bestSize) continue;
            uintptr_t dataStart = reinterpret_cast<uintptr_t>(n) + NodeT::kHeaderSize;
            uintptr_t aligned = (dataStart + align - 1) & ~uintptr_t(align - 1);
            uint64_t gap = aligned - dataStart;
            if (gap > size) continue;
            uint64_t room = size - gap;
            uintptr_t data;
            if (offset == 0) {
                if (room < len) continue;
                data = aligned;
            } else {
                // The data must start offset bytes before an aligned address. With align 16 and
                // offset 4, data space starting at 0x08 has a gap of 8 and gives 0x0C; starting at
                // 0x10 there is no gap to step back into, so 16 is added and the data starts at
                // 0x1C.
                uint64_t extra = gap < offset ? roundOffset : 0;
                if (len + extra > room) continue;
                data = aligned + uintptr_t(extra) - offset;
            }
            best = n;
            bestSize = size;
            bestData = reinterpret_cast<uint8_t*>(data);
            if (k <= 6) break;  // small classes take the first fit, large ones the best fit
        }
    }
    if (!best) {
        muiUsedAtLastFailure.store(muiUsed.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return nullptr;
    }
    // Must precede SetUsed, which overwrites the words holding the list links.
    UnlinkFree(best);
    NodeT::SetUsed(best, bestData, len, align, this);
    // Only the length is added: the header was already counted for the free node, and
    // TryAddFreeNode counts those it creates.
    AddUsed(int64_t(MMRound16(len)));
    MMUnpoison(bestData, len);
    return NodeT::FromData(bestData);
}

template <class NodeT>
void MMHeap<NodeT>::Free(NodeT* node) {
    BUScopedLock<BUCriticalSection> lock(mLock);
    // Free nodes have no used bit, so a repeated free stops here before it can damage the lists.
    if (!node->IsUsed() || node->Word2() != muiRegistryIndex) {
        VK_LOG("memory", "heap %d: free of %p, which is not a used block", int(miId), static_cast<void*>(node->Data()));
        return;
    }
    uint32_t len = node->Size();
    MMPoison(node->Data(), len);
    AddUsed(-int64_t(MMRound16(len)));
    uint32_t mergedSizes[2];
    uint32_t mergedCount = 0;
    NodeT* merged = NodeT::Free(node, mergedSizes, mergedCount, this);
    // The block's own header stays counted as the free node's. Freeing 100 bytes between two free
    // nodes lowers the count by 112 + 2 * 16 = 144.
    AddUsed(-int64_t(NodeT::kHeaderSize) * mergedCount);
    LinkFree(merged);
}

template <class NodeT>
bool MMHeap<NodeT>::Resize(NodeT* node, uint32_t newLen) {
    if (newLen > NodeT::kMaxSize) return false;
    BUScopedLock<BUCriticalSection> lock(mLock);
    if (!node->IsUsed() || node->Word2() != muiRegistryIndex) return false;
    uint32_t oldLen = node->Size();
    NodeT* succ = At(node->Word0());
    // A used successor leaves only slack to grow into; a free one adds its header and data, up to
    // the node behind it.
    NodeT* limit = succ->IsUsed() ? succ : PhysicalNext(succ);
    uint64_t room = uint64_t(OffsetOf(limit)) - OffsetOf(node) - NodeT::kHeaderSize;
    if (Round4(newLen) > room) return false;
    uint32_t mergedSizes[1];
    uint32_t mergedCount = 0;
    int usedDelta = 0;
    NodeT* fresh = NodeT::Realloc(node, newLen, mergedSizes, mergedCount, usedDelta, this);
    AddUsed(usedDelta);
    // A new free node takes over the header count of the successor it replaces; when none remains,
    // that header is subtracted.
    if (fresh) LinkFree(fresh);
    else if (mergedCount) AddUsed(-int64_t(NodeT::kHeaderSize));
    // The stored size of a resized block is rounded to 4: unpoison the whole new length.
    if (newLen < oldLen) MMPoison(node->Data() + newLen, oldLen - newLen);
    MMUnpoison(node->Data(), newLen);
    return true;
}

template <class NodeT>
NodeT* MMHeap<NodeT>::GetNodeAnHeapFromData(void* data, MMHeap** heap) {
    NodeT* node = NodeT::FromData(data);
    *heap = MMHeapRegistry::Find(node->Word2());
    // Word2 is the owner only while the block is used; LinkFree replaces it with a list offset, so
    // Free and Resize check the used bit and owner again under the lock.
    return node;
}

template class MMHeap<MMNode>;

// ---------------------------------------------------------------------------------------------
// Heap walk

template <class NodeT>
MMHeapWalk MMHeapDebug<NodeT>::Validate() const {
    MMHeapWalk w;
    BUScopedLock<BUCriticalSection> lock(this->mLock);
    if (!this->mpStart) {
        w.szProblem = "heap has no arena";
        return w;
    }
    const uint32_t kH = NodeT::kHeaderSize;
    // These 13 headers lie before the walk, which adds the rest from the start guard onwards.
    uint64_t used = kH * (1 + MMHeap<NodeT>::kListCount);  // leading guard and sentinels
    // Walk from the start guard (right after the last sentinel) to the end guard.
    NodeT* prev = this->mapSentinels[MMHeap<NodeT>::kListCount - 1];
    NodeT* const startGuard = this->At(this->OffsetOf(prev) + kH);
    NodeT* n = startGuard;
    bool prevFree = false;
    uint32_t guard = 0;
    const uint32_t end = this->muiSize - kH;
    while (true) {
        uint32_t off = this->OffsetOf(n);
        if (off > end || (off & 3) != 0) {
            w.szProblem = "node outside the arena";
            return w;
        }
        if (n->Word1() != this->OffsetOf(prev)) {
            w.szProblem = "physical back link broken";
            return w;
        }
        used += kH;
        if (n->IsUsed()) {
            if (n->Word2() != this->muiRegistryIndex) {
                w.szProblem = "used node owned by another heap";
                return w;
            }
            used += (uint64_t(n->Size()) + 15) & ~uint64_t(15);
            // The end guard has no successor, so the walk must stop before the link test below.
            if (off == end) break;
            uint32_t next = n->Word0();
            if (next == NodeT::kNull || next <= off || uint64_t(next) < uint64_t(off) + kH + n->Size()) {
                w.szProblem = "used node overlaps its successor";
                return w;
            }
            if (n != startGuard) ++w.uiUsedBlocks;
            prevFree = false;
        } else {
            if (prevFree) {
                w.szProblem = "two free nodes are adjacent";
                return w;
            }
            ++w.uiFreeBlocks;
            w.uiFreeBytes += n->Size();
            if (n->Size() > w.uiLargestFree) w.uiLargestFree = n->Size();
            prevFree = true;
        }
        prev = n;
        n = this->PhysicalNext(n);
        // Each node takes at least a header, so more steps than this mean that the links do not
        // lead to the end.
        if (++guard > this->muiSize / kH) {
            w.szProblem = "physical walk does not end";
            return w;
        }
    }
    // Free lists: every node free, back links right, in its class, and all free nodes listed.
    uint32_t listed = 0;
    for (uint32_t k = 0; k < MMHeap<NodeT>::kListCount; ++k) {
        NodeT* before = this->mapSentinels[k];
        for (NodeT* f = this->At(before->Word0()); f; f = this->At(f->Word0())) {
            if (f->IsUsed()) {
                w.szProblem = "used node in a free list";
                return w;
            }
            if (f->Word2() != this->OffsetOf(before)) {
                w.szProblem = "free list back link broken";
                return w;
            }
            if (k != MMHeap<NodeT>::kListCount - 1 && MMHeap<NodeT>::FreeListFor(f->Size()) != k) {
                w.szProblem = "free node in the wrong size class";
                return w;
            }
            // Bounds the list walk by the free nodes counted in the arena; the test after the loop
            // finds nodes that no list holds.
            if (++listed > w.uiFreeBlocks) {
                w.szProblem = "free lists hold more nodes than the arena";
                return w;
            }
            before = f;
        }
    }
    if (listed != w.uiFreeBlocks) {
        w.szProblem = "free node missing from the free lists";
        return w;
    }
    w.uiRecomputedUsed = uint32_t(used);
    if (used != this->GetUsed()) {
        w.szProblem = "used counter differs from the recomputed sum";
        return w;
    }
    if (this->GetPeak() < this->GetUsed()) {
        w.szProblem = "peak below used";
        return w;
    }
    w.bValid = true;
    w.szProblem = "";
    return w;
}

template class MMHeapDebug<MMNode>;
