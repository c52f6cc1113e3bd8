// Heap choice, the small-allocation chain and its per-frame upkeep.
#include "Engine/Memory/MMMemoryMgrBC.h"

#include <new>

#include "BaseUtils/BUHeapHooks.h"
#include "BaseUtils/BUScopedLock.h"
#include "BaseUtils/BUThreadBC.h"
#include "Engine/Memory/MMDefragHeap.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Platform/Os/Log.h"

namespace {

// Picks a heap for each request, finds the owning heap again when a block is freed, and runs a
// chain of small heaps. Init and InitHeaps come first, since they fill the table that requests are
// served from. Alloc passes through AllocOnce and HeapFor to either one table heap or AllocSmall,
// which searches the chain and may extend it with memory from heap 0. Free and Realloc take no
// heap number, because the block itself leads to its node and heap. AllocSmall and Update both
// work on the chain under mChainLock.
constexpr uint32_t kNoRegion = 0xFFFFFFFFu;
// Rounded up to 16 so that the arena placed right behind the record keeps the block's 16-byte
// alignment; a record of 100 bytes would take 112.
constexpr uint32_t kChainedRecordSize = (sizeof(MMHeapSmall) + 15) & ~size_t(15);

void PushHeapHook(int heap) { MMMemoryMgrBC::PushHeap(heap); }
void PopHeapHook() { MMMemoryMgrBC::PopHeap(); }

}  // namespace

MMMemoryMgrBC::MMMemoryMgrBC() = default;

MMMemoryMgrBC::~MMMemoryMgrBC() {
    // Waiting blocks may belong to chained heaps, so they go back while those heaps still exist.
    mQuarantine.Drain();
    BUScopedLock<BUCriticalSection> lock(mChainLock);
    MMHeapSmall* h = mpSmallHead;
    while (h) {
        // Read before the heap is destroyed, because the record holding the link lies inside the
        // block being freed.
        MMHeapSmall* next = h->mpNext;
        if (h->IsChained()) DestroyChainedHeap(h);
        h = next;
    }
    mpSmallHead = mpSmallCurrent = nullptr;
}

int MMMemoryMgrBC::Init(void* start, uint32_t size) {
    mpStart = static_cast<uint8_t*>(start);
    muiSize = size;
    BUThreadBC::mpStaticStartFunc.store(&MTThreadMgr::ThreadDataThreadStart, std::memory_order_release);
    BUSetHeapHooks(&PushHeapHook, &PopHeapHook);
    return 1;
}

// The order 1, 2, 0 lets heap 0 take what the others leave in a shared region: with heaps 0 and 1
// on one 16 MB region, heap 1 takes the first 1 MB and heap 0 the other 15 MB. On failure the
// heaps already set up stay in the table, but mbHeapsReady stays false.
int MMMemoryMgrBC::InitHeaps(uint8_t** regionStart, uint32_t* regionSize, const uint32_t* heapRegion) {
    if (heapRegion[1] != kNoRegion) {
        uint32_t r = heapRegion[1];
        if (regionSize[r] < kSmallHeapSize || !mSmallHeap.Init(regionStart[r], kSmallHeapSize)) return 0;
        regionStart[r] += kSmallHeapSize;
        regionSize[r] -= kSmallHeapSize;
        mapHeaps[1] = &mSmallHeap;
        mpSmallHead = mpSmallCurrent = &mSmallHeap;
    }
    if (heapRegion[2] != kNoRegion) {
        uint32_t r = heapRegion[2];
        if (!mDeviceHeap.Init(regionStart[r], regionSize[r])) return 0;
        regionStart[r] += regionSize[r];
        regionSize[r] = 0;
        mapHeaps[2] = &mDeviceHeap;
    }
    if (heapRegion[0] != kNoRegion) {
        uint32_t r = heapRegion[0];
        if (!mDefaultHeap.Init(regionStart[r], regionSize[r])) return 0;
        mapHeaps[0] = &mDefaultHeap;
    }
    // Release order pairs with the acquire load in HeapsReady: a thread that sees true also sees
    // the filled table.
    mbHeapsReady.store(true, std::memory_order_release);
    return 1;
}

void MMMemoryMgrBC::PushHeap(int heap) {
    if (MTThreadData* data = MTThreadMgr::GetCurrentThreadData()) data->PushHeap(heap);
}

void MMMemoryMgrBC::PopHeap() {
    if (MTThreadData* data = MTThreadMgr::GetCurrentThreadData()) data->PopHeap();
}

int MMMemoryMgrBC::GetCurrentHeap() {
    MTThreadData* data = MTThreadMgr::GetCurrentThreadData();
    // Without a per-thread record, pushes are dropped and requests are treated as automatic.
    return data ? data->GetCurrentHeap() : kMemHeap_Auto;
}

void MMMemoryMgrBC::InitMemThreadData() { PushHeap(kMemHeap_Auto); }

bool MMMemoryMgrBC::Owns(const void* p) const {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    if (mpStart && b >= mpStart && b < mpStart + muiSize) return true;
    // Asked separately because device memory may lie outside the range given to Init.
    return mDeviceHeap.Contains(p);
}

// A null result has two meanings: with *small set the request goes to the chain, otherwise no heap
// serves it. An automatic request of 256 bytes goes to the chain, one of 257 to heap 0. An
// explicit small-heap request has no size limit here; AllocSmall passes on what the chain cannot
// hold.
MMHeap<MMNode>* MMMemoryMgrBC::HeapFor(int heap, uint32_t len, bool* small) {
    *small = false;
    if (heap == kMemHeap_Current) heap = GetCurrentHeap();
    if (heap == kMemHeap_Auto) {
        if (len <= kSmallRequestLimit && mpSmallHead) {
            *small = true;
            return nullptr;
        }
        return mapHeaps[0];
    }
    if (heap == kMemHeap_Small) {
        if (mpSmallHead) {
            *small = true;
            return nullptr;
        }
        return mapHeaps[0];
    }
    if (heap < 0 || heap >= kMemHeap_Count || heap == kMemHeap_None) return nullptr;
    return mapHeaps[heap];
}

void* MMMemoryMgrBC::Alloc(uint32_t len, uint32_t align, int heap, uint32_t alignOffset) {
    void* data = AllocOnce(len, align, heap, alignOffset);
    // Blocks waiting in the quarantine are free space the heaps may need.
    if (!data && mQuarantine.GetCount() > 0) {
        // AllocOnce has released the chain lock by now, so the drain runs without it. The request
        // is tried just once more.
        mQuarantine.Drain();
        data = AllocOnce(len, align, heap, alignOffset);
    }
    return data;
}

void* MMMemoryMgrBC::AllocOnce(uint32_t len, uint32_t align, int heap, uint32_t alignOffset) {
    bool small = false;
    MMHeap<MMNode>* target = HeapFor(heap, len, &small);
    if (small) return AllocSmall(len, align, alignOffset);
    if (!target) return nullptr;
    MMNode* node = target->Alloc(len, align, alignOffset);
    return node ? node->Data() : nullptr;
}

// Tries the current heap, then the rest of the chain, then a new chained heap, and finally heap 0.
void* MMMemoryMgrBC::AllocSmall(uint32_t len, uint32_t align, uint32_t alignOffset) {
    MMNode* node = nullptr;
    {
        // The current heap is read and used under the chain lock, so Update cannot destroy a
        // heap an allocation is working in.
        BUScopedLock<BUCriticalSection> lock(mChainLock);
        MMHeapSmall* current = mpSmallCurrent;
        node = current->Alloc(len, align, alignOffset);
        if (!node) {
            for (MMHeapSmall* h = mpSmallHead; h; h = h->mpNext) {
                if (h == current) continue;
                node = h->Alloc(len, align, alignOffset);
                if (node) {
                    // Clears the old failure mark, as this heap has just served a request and
                    // becomes the current one.
                    h->SetUsedAtLastFailure(MMHeapSmall::kNeverFailed);
                    mpSmallCurrent = h;
                    break;
                }
            }
        }
        // A new chained heap only for a request it could serve.
        if (!node && uint64_t(len) + align + alignOffset + MMHeapSmall::kInitialUsed <= kChainedHeapSize) {
            // The sum is 64-bit so that a huge len cannot wrap and pass. For example, 65000 bytes
            // aligned to 1024 add up to more than 65536, so no heap is made and heap 0 is asked
            // below.
            if (MMHeapSmall* fresh = GetSmallAllocsHeap()) {
                node = fresh->Alloc(len, align, alignOffset);
                mpSmallCurrent = fresh;
            }
        }
    }
    if (!node && mapHeaps[0]) node = mapHeaps[0]->Alloc(len, align, alignOffset);
    return node ? node->Data() : nullptr;
}

MMHeapSmall* MMMemoryMgrBC::GetSmallAllocsHeap() {
    if (!mapHeaps[0]) return nullptr;
    // Record and arena share one block of heap 0, so a single free returns both.
    MMNode* node = mapHeaps[0]->Alloc(kChainedRecordSize + kChainedHeapSize, 16, 0);
    if (!node) {
        VK_LOG("memory", "small heaps: the default heap cannot give a new 64 KB heap");
        return nullptr;
    }
    uint8_t* block = node->Data();
    MMHeapSmall* heap = new (block) MMHeapSmall(int8_t(-1));
    heap->SetFlags(MMHeapSmall::kFlagChained);
    if (!heap->Init(block + kChainedRecordSize, kChainedHeapSize)) {
        heap->~MMHeapSmall();
        mapHeaps[0]->Free(node);
        return nullptr;
    }
    // Appending at the end keeps the unchained heap in front, which UpdateSmallHeaps relies on.
    // The head is not null here, because HeapFor chooses the chain only when it has one.
    MMHeapSmall* last = mpSmallHead;
    while (last->mpNext) last = last->mpNext;
    last->mpNext = heap;
    VK_LOG("memory", "small heaps: chained a 64 KB heap at %p", static_cast<void*>(block));
    return heap;
}

void MMMemoryMgrBC::DestroyChainedHeap(MMHeapSmall* heap) {
    VK_LOG("memory", "small heaps: retired the 64 KB heap at %p", static_cast<void*>(heap));
    heap->~MMHeapSmall();
    // The record sits at the start of the block's data, so its address leads back to the node. The
    // caller must have unlinked the heap, or be tearing down the whole chain.
    mapHeaps[0]->Free(MMNode::FromData(heap));
}

void MMMemoryMgrBC::Free(void* data) {
    if (!data) return;
    MMHeap<MMNode>* heap = nullptr;
    MMNode* node = MMHeap<MMNode>::GetNodeAnHeapFromData(data, &heap);
    if (!heap || !heap->Contains(data)) {
        VK_LOG("memory", "free of %p, which no heap owns", data);
        return;
    }
    // A waiting block stays marked used and counted in its heap, so a chained heap with waiting
    // blocks is not seen as empty and destroyed. If the quarantine is switched off in between, Put
    // releases the block at once.
    if (mQuarantine.IsEnabled() && node->IsUsed()) {
        mQuarantine.Put(data, node->Size());
        return;
    }
    heap->Free(node);
}

void MMMemoryMgrBC::ReleaseBlock(void* data, void*) {
    MMHeap<MMNode>* heap = nullptr;
    MMNode* node = MMHeap<MMNode>::GetNodeAnHeapFromData(data, &heap);
    // Goes straight to the heap; calling MMMemoryMgrBC::Free here would queue the block again.
    if (heap) heap->Free(node);
}

bool MMMemoryMgrBC::Realloc(void* data, uint32_t newLen) {
    if (!data) return false;
    MMHeap<MMNode>* heap = nullptr;
    MMNode* node = MMHeap<MMNode>::GetNodeAnHeapFromData(data, &heap);
    if (!heap || !heap->Contains(data)) return false;
    // The block never moves, so on false the caller still holds the old block at its old size.
    return heap->Resize(node, newLen);
}

void MMMemoryMgrBC::Update() {
    UpdateSmallHeaps();
    UpdateDefragHeaps();
}

void MMMemoryMgrBC::UpdateDefragHeaps() {
    for (MMDefragHeap* h : mapDefragHeaps) {
        if (h) h->Update(false);
    }
}

void MMMemoryMgrBC::SetDefragHeap(int heap, MMDefragHeap* defrag) {
    if (heap >= 0 && heap < kMemHeap_Count) mapDefragHeaps[heap] = defrag;
}

MMDefragHeap* MMMemoryMgrBC::GetDefragHeap(int heap) const {
    return heap >= 0 && heap < kMemHeap_Count ? mapDefragHeaps[heap] : nullptr;
}

int MMMemoryMgrBC::GetHeapKind(int heap) const {
    // A registered defragmentable heap takes precedence over a node heap with the same number.
    if (GetDefragHeap(heap)) return MMDefragHeap::kKind;
    return heap >= 0 && heap < kMemHeap_Count && mapHeaps[heap] ? mapHeaps[heap]->GetKind() : 0;
}

void MMMemoryMgrBC::UpdateSmallHeaps() {
    BUScopedLock<BUCriticalSection> lock(mChainLock);
    if (!mpSmallHead) return;
    // 1. Back to a leading (unchained) heap once enough of it was freed since it failed.
    if (mpSmallCurrent->IsChained()) {
        for (MMHeapSmall* h = mpSmallHead; h && !h->IsChained(); h = h->mpNext) {
            // The margin stops the chain from switching back and forth around a full heap: one
            // that failed with 1,000,000 bytes used is chosen again only below 995,904.
            if (uint64_t(h->GetUsed()) + kReturnMargin < h->GetUsedAtLastFailure()) {
                mpSmallCurrent = h;
                break;
            }
        }
    }
    // 2. Fuller chained heaps drift to the front (one exchange per position); empty ones that
    //    are not current are destroyed.
    MMHeapSmall* prev = mpSmallHead;
    while (prev->mpNext && !prev->mpNext->IsChained()) prev = prev->mpNext;
    MMHeapSmall* cur = prev->mpNext;
    while (cur) {
        MMHeapSmall* next = cur->mpNext;
        // Used sizes 100, 200, 300 become 200, 300, 100 in one pass: a fuller heap moves up one
        // place, while a nearly empty one can sink to the end.
        if (next && next->GetUsed() > cur->GetUsed()) {
            prev->mpNext = next;
            cur->mpNext = next->mpNext;
            next->mpNext = cur;
            cur = next;
        }
        // Checked under the heap's lock: a free still working in the heap holds it.
        cur->Enter();
        bool empty = cur->GetUsed() == MMHeapSmall::kInitialUsed;
        // Released before the heap may be destroyed, since the lock goes with it. No allocation
        // can slip in through the chain, whose lock is still held.
        cur->Leave();
        if (empty && cur != mpSmallCurrent) {
            prev->mpNext = cur->mpNext;
            DestroyChainedHeap(cur);
            // prev stays where it is, because its link now leads to the heap after the destroyed
            // one.
            cur = prev->mpNext;
        } else {
            prev = cur;
            cur = cur->mpNext;
        }
    }
}
