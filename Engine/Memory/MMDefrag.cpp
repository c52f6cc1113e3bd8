// Owner handles of movable blocks: allocation by heap kind, free, and the owner's answers.
#include "Engine/Memory/MMDefrag.h"

#include "Engine/Memory/MMDefragHeap.h"
#include "Engine/Memory/MMMemoryMgr.h"

// Keeps one block on behalf of its owner, either with a record in a defragmentable heap or as an
// ordinary block of the memory manager. Alloc picks the kind by asking the manager for a
// defragmentable heap, and Free tells them apart by whether mpNode is set. Frames to wait,
// fallback heaps and the marks for fallbacks already offered are packed into muiFlags.
MMDefrag::MMDefrag()
    : muiFlags((uint32_t(kNoHeap) << kFallback1Shift) | (uint32_t(kNoHeap) << kFallback2Shift)) {}

MMDefrag::~MMDefrag() { Free(); }

void MMDefrag::SetFallbacks(int first, int second) {
    const uint32_t a = uint32_t(first < 0 || first > kNoHeap ? kNoHeap : first);
    const uint32_t b = uint32_t(second < 0 || second > kNoHeap ? kNoHeap : second);
    // The mask clears both 4-bit fallback fields at once and spares the other bits;
    // SetFallbacks(1, -1) stores 0x5100 there.
    muiFlags = (muiFlags & ~(0xFFu << kFallback1Shift)) | (a << kFallback1Shift) | (b << kFallback2Shift);
}

void* MMDefrag::Alloc(uint32_t len, MemoryHeaps_e heap, uint32_t align, MMMemoryMgrBC* mgr) {
    // The manager is remembered so that Free returns an ordinary block to the one that supplied
    // it.
    if (mgr) mpMgr = mgr;
    MMMemoryMgrBC* m = mpMgr ? mpMgr : gpMemoryMgr;
    if (!m) return nullptr;
    if (MMDefragHeap* d = m->GetDefragHeap(heap)) {
        // Each new allocation may be offered both fallbacks again.
        muiFlags &= ~(kFallback1Offered | kFallback2Offered);
        return d->Alloc(*this, len, align, 0);
    }
    mpNode = nullptr;
    mpData = m->Alloc(len, align, heap, 0);
    return mpData;
}

void MMDefrag::Free() {
    if (mpNode) {
        MMDefragNode* node = mpNode;
        node->mpHeap->Free(node);
    } else if (mpData) {
        // During a move the moving heap is told first; if it answers true, the manager's Free is
        // skipped.
        const bool kept = mpMovingHeap && mpMovingHeap->OwnerFreed(this, mpData);
        MMMemoryMgrBC* m = mpMgr ? mpMgr : gpMemoryMgr;
        if (!kept && m) m->Free(mpData);
    }
    mpNode = nullptr;
    mpData = nullptr;
}

void MMDefrag::DataMoved(MMDefragDataMoved& info) {
    info.uiFramesToWait = muiFlags & kFramesMask;
    if (mpListener) mpListener->DataMoved(info);
}

void MMDefrag::AllocFailed(MMDefragAllocFailed& info) {
    info.uiRetry = 0;
    info.iHeap = int8_t(kNoHeap);
    // One call handles one slot. A first slot set to none still uses up its call, which then
    // answers with no retry unless the listener changes that.
    if (!(muiFlags & kFallback1Offered)) {
        muiFlags |= kFallback1Offered;
        if (GetFallback1() != kNoHeap) {
            info.uiRetry = 1;
            info.iHeap = int8_t(GetFallback1());
        }
    } else if (!(muiFlags & kFallback2Offered)) {
        muiFlags |= kFallback2Offered;
        if (GetFallback2() != kNoHeap) {
            info.uiRetry = 1;
            info.iHeap = int8_t(GetFallback2());
        }
    }
    if (mpListener) mpListener->AllocFailed(info);
}
