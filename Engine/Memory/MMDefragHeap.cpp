// The defragmentable heap: allocation over pooled block records, merging free, fallbacks, and
// the per-frame move state machine.
#include "Engine/Memory/MMDefragHeap.h"

#include <cstring>

#include "BaseUtils/BUScopedLock.h"
#include "Engine/Memory/MMHeap.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Memory/MMRound.h"
#include "Platform/Os/Log.h"

namespace {

// Works only when align is a power of two, because the mask clears the low bits. With align 16,
// 0x1003 becomes 0x1010 and 0x1010 stays as it is.
uint8_t* AlignUp(uint8_t* p, uint32_t align) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + align - 1) & ~uintptr_t(align - 1));
}
uint32_t EffectiveAlign(uint32_t align) { return align < 4 ? 4 : align; }
uint32_t FreeListFor(uint32_t size) { return MMHeap<MMNode>::FreeListFor(size); }

// Fills in the record but puts it on no list. The caller sets the physical links, and LinkFree
// files it if it is free. Callers must expect null.
MMDefragNode* NewRecord(MMDefragHeap* heap, uint8_t* data, uint32_t size, bool used) {
    MMDefragNode* n = new MMDefragNode();
    if (!n) return nullptr;
    n->mpData = data;
    n->muiSize = size;
    n->muiFlags = used ? MMDefragNode::kUsedFlag : 0;
    n->mpHeap = heap;
    return n;
}

}  // namespace

BU_POOLED_CLASS_DEFINE(MMDefragNode, 16);

void MMDefragNode::StaticInit() {
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(256, 64);
}

void MMDefragNode::MergeForDefrag(MMDefragNode* block, MMDefragNode* hole, uint32_t align, MMDefragHeap* heap) {
    // The size and the owner are saved up front because MergeFree recalculates the first and
    // clears the second.
    const uint32_t size = block->muiSize;
    // Both records counted as used until now: the block itself and the placeholder, which
    // UpdateIdle added. TakeFree counts the block again below, so subtracting first keeps the peak
    // from rising.
    heap->AddUsed(-int64_t(MMRound16(hole->muiSize) + MMRound16(block->muiSize)));
    // The placeholder sits right before the block: the block's record takes its place.
    block->mpData = hole->mpData;
    // The block's muiSize is stale from here on. MergeFree works it out again from the distance to
    // the next record, so a 32-byte hole and a 64-byte block give at least 96 bytes.
    block->mpPrevPhys = hole->mpPrevPhys;
    hole->mpPrevPhys->mpNextPhys = block;
    delete hole;
    MMDefrag* own = block->mpOwner;
    MMDefragNode* region = heap->MergeFree(block);
    // MergeFree files its result in a free list, while TakeFree needs an unlinked record, so the
    // region is taken out again at once.
    heap->UnlinkFree(region);
    heap->TakeFree(region, AlignUp(region->mpData, align), size, align, own);
}

// ---------------------------------------------------------------------------------------------

MMDefragHeap::MMDefragHeap(int8_t id) : miId(id) {}

MMDefragHeap::~MMDefragHeap() {
    if (mpDeferredData) {
        if (MMMemoryMgrBC* mgr = mpMgr ? mpMgr : gpMemoryMgr) mgr->Free(mpDeferredData);
    }
    // Cleared before the walk so that the heap's own handle does not refer to a record that is
    // about to be deleted. The walk then needs to reset outside owners only.
    mOwnDefrag.Set(nullptr, nullptr);
    if (mpMoveOwner) mpMoveOwner->mpMovingHeap = nullptr;
    MMDefragNode* n = mpFirstNode;
    while (n) {
        MMDefragNode* next = n->mpNextPhys;
        if (n->mpOwner && n->mpOwner != &mOwnDefrag) n->mpOwner->Set(nullptr, nullptr);
        delete n;
        n = next;
    }
    // The sentinels are not part of the physical chain, so the walk above does not reach them.
    for (MMDefragNode*& s : mapSentinels) {
        delete s;
        s = nullptr;
    }
}

bool MMDefragHeap::Init(uint8_t* start, uint32_t size, MMMemoryMgrBC* mgr) {
    BUScopedLock<BUCriticalSection> lock(mLock);
    if (mpStart) return false;
    uint8_t* aligned = AlignUp(start, 16);
    const uint32_t skipped = uint32_t(aligned - start);
    // The bytes lost to alignment come on top of the 64 minimum. A start 12 bytes short of a
    // 16-byte boundary with size 100 passes (100 >= 76), and the heap then covers 88 cut down to
    // 80 bytes.
    if (size < skipped + 64) return false;
    size = (size - skipped) & ~15u;
    MMDefragNode::StaticInit();
    for (MMDefragNode*& s : mapSentinels) {
        s = NewRecord(this, nullptr, 0, true);
        if (!s) return false;
    }
    // The two guards are zero-sized records marked used. They stop merging at the arena's ends and
    // give each block a physical neighbour on both sides, which MergeFree and TakeFree rely on.
    MMDefragNode* startGuard = NewRecord(this, aligned, 0, true);
    MMDefragNode* big = NewRecord(this, aligned, size, false);
    MMDefragNode* endGuard = NewRecord(this, aligned + size, 0, true);
    if (!startGuard || !big || !endGuard) {
        delete startGuard;
        delete big;
        delete endGuard;
        return false;
    }
    startGuard->mpNextPhys = big;
    big->mpPrevPhys = startGuard;
    big->mpNextPhys = endGuard;
    endGuard->mpPrevPhys = big;
    mpFirstNode = startGuard;
    // A non-null mpStart is what marks the heap as set up, so it is assigned only after every
    // record exists.
    mpStart = aligned;
    muiSize = size;
    mpMgr = mgr;
    mOwnDefrag.SetMgr(mgr ? mgr : gpMemoryMgr);
    LinkFree(big);
    return true;
}

// A separate load and store is enough because writers hold the heap lock. The atomics are there
// for the getters, which read without it.
void MMDefragHeap::AddUsed(int64_t delta) {
    const uint32_t used = uint32_t(int64_t(muiUsed.load(std::memory_order_relaxed)) + delta);
    muiUsed.store(used, std::memory_order_relaxed);
    if (used > muiPeak.load(std::memory_order_relaxed)) muiPeak.store(used, std::memory_order_relaxed);
}

// Inserts directly behind the sentinel, so the newest record is found first. The list is chosen
// from muiSize, so the size must be final here and must not change until UnlinkFree.
void MMDefragHeap::LinkFree(MMDefragNode* n) {
    MMDefragNode* s = mapSentinels[FreeListFor(n->muiSize)];
    n->mpNextFree = s->mpNextFree;
    n->mpPrevFree = s;
    if (s->mpNextFree) s->mpNextFree->mpPrevFree = n;
    s->mpNextFree = n;
}

void MMDefragHeap::UnlinkFree(MMDefragNode* n) {
    if (n->mpPrevFree) n->mpPrevFree->mpNextFree = n->mpNextFree;
    if (n->mpNextFree) n->mpNextFree->mpPrevFree = n->mpPrevFree;
    n->mpNextFree = n->mpPrevFree = nullptr;
}

// Turns the gap between node's end and next into a free record and returns 1, or 0 if there is
// none. If node ends at 0x1030 and next starts at 0x1050, the new record has 32 bytes.
int MMDefragHeap::TryAddFreeNode(MMDefragNode* node, MMDefragNode* next) {
    uint8_t* start = AlignUp(node->mpData + node->muiSize, 4);
    const uint32_t oldSize = node->muiSize;
    MMDefragNode* fresh = start < next->mpData ? NewRecord(this, start, uint32_t(next->mpData - start), false) : nullptr;
    // Without room (or without a record) the bytes become slack of the node.
    node->muiSize = uint32_t((fresh ? start : next->mpData) - node->mpData);
    // Slack counts as used too. A used block growing from 64 to 68 bytes raises the counter by 16,
    // since both sizes are rounded up to 16.
    if (node->IsUsed()) AddUsed(int64_t(MMRound16(node->muiSize)) - int64_t(MMRound16(oldSize)));
    if (!fresh) return 0;
    fresh->mpPrevPhys = node;
    fresh->mpNextPhys = next;
    node->mpNextPhys = fresh;
    next->mpPrevPhys = fresh;
    LinkFree(fresh);
    return 1;
}

// Cuts the block out of the record and gives back what is left on either side. For a free record
// from 0x1010 to 0x1100, taking 64 bytes at 0x1040 leaves 48 free bytes in front and 128 behind.
void MMDefragHeap::TakeFree(MMDefragNode* f, uint8_t* data, uint32_t len, uint32_t align, MMDefrag* owner) {
    MMDefragNode* prev = f->mpPrevPhys;
    MMDefragNode* next = f->mpNextPhys;
    f->muiFlags = (f->muiFlags & ~(MMDefragNode::kUsedFlag | MMDefragNode::kAlignMask)) | MMDefragNode::kUsedFlag |
                  (align & MMDefragNode::kAlignMask);
    f->mpHeap = this;
    // Must be set before the call for the tail, which measures the remainder from this record's
    // new end.
    f->muiSize = len;
    AddUsed(int64_t(MMRound16(len)));
    if (data != f->mpData) {
        // The front gap is measured up to f->mpData, so the new address has to be in place before
        // TryAddFreeNode runs on the predecessor.
        f->mpData = data;
        TryAddFreeNode(prev, f);
    }
    TryAddFreeNode(f, next);
    f->mpOwner = owner;
    if (owner) owner->Set(f, data);
}

// Absorbs a free neighbour on each side. Free records of 32 and 160 bytes around a 64-byte block
// become one of 256. The node passed in survives, so the caller's pointer stays valid while the
// neighbours' records are deleted.
MMDefragNode* MMDefragHeap::MergeFree(MMDefragNode* node) {
    MMDefragNode* next = node->mpNextPhys;
    if (next && !next->IsUsed()) {
        UnlinkFree(next);
        node->mpNextPhys = next->mpNextPhys;
        if (next->mpNextPhys) next->mpNextPhys->mpPrevPhys = node;
        delete next;
    }
    MMDefragNode* prev = node->mpPrevPhys;
    if (prev && !prev->IsUsed()) {
        // A neighbour must leave its free list before its record is deleted, or the list would
        // keep a dangling link.
        UnlinkFree(prev);
        node->mpData = prev->mpData;
        node->mpPrevPhys = prev->mpPrevPhys;
        if (prev->mpPrevPhys) prev->mpPrevPhys->mpNextPhys = node;
        delete prev;
    }
    // Measured by address instead of adding sizes. The end guard ensures that there is a next
    // record to measure against.
    node->muiSize = uint32_t(node->mpNextPhys->mpData - node->mpData);
    node->muiFlags &= ~MMDefragNode::kUsedFlag;
    node->mpOwner = nullptr;
    LinkFree(node);
    return node;
}

void MMDefragHeap::FreeIntern(MMDefragNode* node) {
    // Has to come before the merge, which overwrites muiSize with the size of the whole region.
    AddUsed(-int64_t(MMRound16(node->muiSize)));
    MergeFree(node);
}

// Starts at the first list that FirstListFor names for len and stops after the first list with a
// match. It changes nothing: the caller unlinks the record and carves the block at data.
bool MMDefragHeap::FindFree(uint32_t len, uint32_t align, uint32_t offset, MMDefragNode*& found, uint8_t*& data) {
    const uint64_t roundOffset = (uint64_t(offset) + align - 1) & ~uint64_t(align - 1);
    found = nullptr;
    uint32_t bestSize = 0xFFFFFFFFu;
    for (uint32_t k = MMHeap<MMNode>::FirstListFor(len); k < kListCount && !found; ++k) {
        for (MMDefragNode* n = mapSentinels[k]->mpNextFree; n; n = n->mpNextFree) {
            const uint32_t size = n->muiSize;
            if (size < len || size > bestSize) continue;
            uint8_t* aligned = AlignUp(n->mpData, align);
            const uint64_t gap = uint64_t(aligned - n->mpData);
            // Keeps the unsigned subtraction below from wrapping when alignment skips past the
            // whole record.
            if (gap > size) continue;
            const uint64_t room = size - gap;
            uint8_t* at;
            if (offset == 0) {
                if (room < len) continue;
                at = aligned;
            } else {
                // Makes data + offset aligned, not data itself. With offset 4 and align 16, a
                // record at 0x1000 has no gap to use, so extra is 16 and data is 0x100C. At 0x1008
                // the 8-byte gap holds the offset, so extra is 0 and data is again 0x100C.
                const uint64_t extra = gap < offset ? roundOffset : 0;
                if (len + extra > room) continue;
                at = aligned + extra - offset;
            }
            found = n;
            bestSize = size;
            data = at;
            if (k <= 6) break;  // small classes take the first fit, large ones the smallest
        }
    }
    return found != nullptr;
}

void* MMDefragHeap::Alloc(MMDefrag& owner, uint32_t len, uint32_t align, uint32_t offset) {
    // An alignment of 0 passes the power-of-two test and becomes 4 below. The length limit leaves
    // room for rounding up to 16 within 32 bits.
    if ((align & (align - 1)) != 0 || (offset & 3) != 0 || len > 0x7FFFFFF0u) return nullptr;
    align = EffectiveAlign(align);
    BUScopedLock<BUCriticalSection> lock(mLock);
    if (!mpStart) return nullptr;
    const uint32_t size = uint32_t(MMRound16(len));
    MMDefragNode* f = nullptr;
    uint8_t* data = nullptr;
    if (FindFree(size, align, offset, f, data)) {
        UnlinkFree(f);
        TakeFree(f, data, size, align, &owner);
        return data;
    }
    muiUsedAtLastFailure = GetUsed();
    return AllocFallback(owner, len, align, offset);
}

void* MMDefragHeap::AllocFallback(MMDefrag& owner, uint32_t len, uint32_t align, uint32_t offset) {
    bool tried[kMemHeap_Count] = {};
    // This heap counts as tried from the start, so an owner that names it as a fallback does not
    // lead back here. Each further pass marks one more heap, which bounds the loop.
    if (miId >= 0 && miId < kMemHeap_Count) tried[miId] = true;
    MMMemoryMgrBC* mgr = mpMgr ? mpMgr : gpMemoryMgr;
    for (;;) {
        MMDefragAllocFailed info;
        info.uiSize = len;
        owner.AllocFailed(info);
        if (!info.uiRetry || info.iHeap < 0 || info.iHeap >= kMemHeap_Count || tried[info.iHeap]) {
            VK_LOG("memory", "defrag heap %d: no room for %u bytes and no fallback left", int(miId), len);
            return nullptr;
        }
        const int h = info.iHeap;
        if (mgr) {
            // The other heap's result is final here, null included, because its Alloc goes on to
            // ask the owner for further fallbacks itself.
            if (MMDefragHeap* other = mgr->GetDefragHeap(h)) return other->Alloc(owner, len, align, offset);
            if (mgr->GetHeapKind(h) != 2) {
                if (void* p = mgr->Alloc(len, align, h, offset)) {
                    // A block from an ordinary heap has no record, so the owner gets a null node
                    // and keeps only the address and the manager.
                    owner.Set(nullptr, p);
                    owner.SetMgr(mgr);
                    return p;
                }
            }
        }
        tried[h] = true;
    }
}

void MMDefragHeap::ReleaseDeferred() {
    // FreeIntern is called directly because Free rejects a record without an owner, and the owner
    // was cleared when the block was deferred.
    if (mpDeferredNode) FreeIntern(mpDeferredNode);
    mpDeferredNode = nullptr;
    if (mpDeferredData) {
        if (MMMemoryMgrBC* mgr = mpMgr ? mpMgr : gpMemoryMgr) mgr->Free(mpDeferredData);
    }
    mpDeferredData = nullptr;
}

void MMDefragHeap::ClearMove() {
    if (mpMoveOwner) mpMoveOwner->mpMovingHeap = nullptr;
    mpMoveOwner = nullptr;
    mMove = MoveRecord();
    mpCurrentMove.store(nullptr, std::memory_order_release);
}

void MMDefragHeap::CancelMove() {
    // In this state the placeholder has no owner to free it, so it is released by hand. The
    // temporary or destination belongs to mOwnDefrag and goes with the next line.
    if (muiMoveState == kMove_WaitTemp && mMove.pReserved) FreeIntern(mMove.pReserved);
    if (muiMoveState != kMove_Idle) mOwnDefrag.Free();
    muiMoveState = kMove_Idle;
    ClearMove();
}

void MMDefragHeap::Free(MMDefragNode* node) {
    BUScopedLock<BUCriticalSection> lock(mLock);
    // The owner test also turns away guards, placeholders and blocks already deferred. All of
    // these carry the used flag but have no owner.
    if (!node || node->mpHeap != this || !node->IsUsed() || node->mpOwner == nullptr) {
        VK_LOG("memory", "defrag heap %d: free of a record that is not a used block", int(miId));
        return;
    }
    if (!(muiMoveFlags & kFlagUpdateRunning) && mpMoveOwner && node->mpOwner == mpMoveOwner && MoveOwnerLeft()) {
        // The copy worker may still read the block: it stays reserved until the copy is over.
        node->mpOwner = nullptr;
        mpDeferredNode = node;
        return;
    }
    FreeIntern(node);
}

// Callers make sure that mpMoveOwner is set. In the copying states only the owner is detached: the
// source, the destination and the move record stay in place, since the worker may still be using
// them.
bool MMDefragHeap::MoveOwnerLeft() {
    if (muiMoveState == kMove_ToTemp || muiMoveState == kMove_ToFinal) {
        // The next update finishes the abort once the copy is over.
        muiMoveFlags |= kFlagAbort;
        mpMoveOwner->mpMovingHeap = nullptr;
        mpMoveOwner = nullptr;
        return true;
    }
    CancelMove();
    return false;
}

bool MMDefragHeap::OwnerFreed(MMDefrag* owner, void* data) {
    BUScopedLock<BUCriticalSection> lock(mLock);
    // The null test matters because mpMoveOwner is null when nothing moves, and a null owner would
    // then match. On false the caller still has to free the block itself.
    if (owner != mpMoveOwner || !owner || !MoveOwnerLeft()) return false;
    mpDeferredData = data;
    return true;
}

// The first pass looks for a block that fits whole into the free record just before it and returns
// at once. Otherwise the second pass looks for the shortest run of used blocks between two holes.
// Expects a fresh candidate, whose run length starts at the maximum.
bool MMDefragHeap::FindDefragNode(MMDefragCandidate& out, MMDefragNode*& largestFree) {
    largestFree = nullptr;
    MMDefragNode* holes[kMaxHoles];
    uint32_t count = 0;
    for (int k = int(kListCount) - 1; k >= 0; --k) {
        // Stops only below list 6, so the lists with the largest records are always scanned in
        // full and largestFree is reliable for the second pass.
        if (count >= kMaxHoles && k < 6) break;
        for (MMDefragNode* f = mapSentinels[k]->mpNextFree; f; f = f->mpNextFree) {
            if (f->muiSize <= 16) continue;
            MMDefragNode* b = f->mpNextPhys;
            // Guards have no owner, so they are not picked as the block to move.
            if (b && b->mpOwner && b->muiSize > 0) {
                uint8_t* target = AlignUp(f->mpData, EffectiveAlign(b->GetAlign()));
                if (target + uint64_t(b->muiSize) <= f->End() && target < b->mpData) {
                    out = {f, b, target, b->mpData, 0, f->muiSize - b->muiSize, b->mpOwner->GetFlags() & MMDefrag::kFramesMask};
                    return true;
                }
            }
            if (!largestFree || f->muiSize > largestFree->muiSize) largestFree = f;
            if (count < kMaxHoles) holes[count++] = f;
        }
    }
    // Closing a run needs one hole before it and another after it.
    if (count < 2) return false;
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
        MMDefragNode* f = holes[i];
        MMDefragNode* b = f->mpNextPhys;
        if (!b || !b->mpOwner || b->muiSize == 0 || b->muiSize > largestFree->muiSize) continue;
        if (AlignUp(f->mpData, EffectiveAlign(b->GetAlign())) >= b->mpData) continue;
        uint32_t run = 1;
        MMDefragNode* g = b->mpNextPhys;
        // Counts the used blocks up to the next free record and gives up once the run is longer
        // than the best so far. A 32-byte hole, two used blocks and a 48-byte hole give run 2 and
        // gained 80.
        while (g && g->IsUsed() && run <= out.uiRunLength) {
            if (!g->mpNextPhys) {
                g = nullptr;  // the end guard: no free record after the run
                break;
            }
            ++run;
            g = g->mpNextPhys;
        }
        if (!g || g->IsUsed() || run > out.uiRunLength) continue;
        const uint32_t gained = f->muiSize + g->muiSize;
        // A shorter run wins outright. At equal length the candidate must gain at least as much
        // and not lie at a higher address.
        if (run < out.uiRunLength || (gained >= out.uiGained && b->mpData <= out.pCurrent)) {
            out = {f, b, nullptr, b->mpData, run, gained, b->mpOwner->GetFlags() & MMDefrag::kFramesMask};
            found = true;
            if (run == 1) break;
        }
    }
    return found;
}

void MMDefragHeap::PostCopy() {
    // Reset before the move is published. In the other order a fast worker could set the flag
    // first, this store would erase it, and the update would wait forever.
    muiCopyFinished.store(0, std::memory_order_release);
    mpCurrentMove.store(&mMove, std::memory_order_release);
    if (muiCopyMode == kCopy_Immediate) RunCopyWorker();
}

bool MMDefragHeap::RunCopyWorker() {
    // The exchange hands the move to exactly one caller, and its acquire side makes the fields
    // written before PostCopy visible.
    MoveRecord* m = mpCurrentMove.exchange(nullptr, std::memory_order_acq_rel);
    if (!m) return false;
    std::memmove(m->pDest, m->pSource, m->uiSize);
    muiBytesMoved.fetch_add(m->uiSize, std::memory_order_relaxed);
    // Comes last: the release store pairs with the acquire load in Update, so whoever sees the
    // flag also sees the copied bytes.
    muiCopyFinished.store(1, std::memory_order_release);
    return true;
}

bool MMDefragHeap::UpdateIdle() {
    MMDefragCandidate c;
    MMDefragNode* largest = nullptr;
    if (!FindDefragNode(c, largest)) return false;
    MMDefragNode* b = c.pBlock;
    const uint32_t align = EffectiveAlign(b->GetAlign());
    mMove = MoveRecord();
    mMove.uiSize = b->muiSize;
    mMove.uiAlign = align;
    mMove.pSource = b->mpData;
    mMove.pMoving = b;
    uint8_t* target = c.pTarget;
    MMDefragNode* hole = c.pFree;
    // No place was found next to the block, so the largest hole is tried, which needs only one
    // copy. Its size was compared before, but alignment can still make the block not fit.
    if (!target && largest) {
        uint8_t* a = AlignUp(largest->mpData, align);
        if (a + uint64_t(b->muiSize) <= largest->End()) {
            target = a;
            hole = largest;
        }
    }
    if (target) {
        UnlinkFree(hole);
        TakeFree(hole, target, b->muiSize, align, &mOwnDefrag);
        mMove.pReserved = hole;
        mMove.pDest = target;
        muiMoveState = kMove_ToFinal;
    } else {
        // Hold the hole before the block as a placeholder and copy the block to a temporary
        // first: the final place overlaps the block's current bytes.
        MMDefragNode* f = c.pFree;
        // The hole must leave the free lists before the Alloc below, which could otherwise place
        // the temporary inside it.
        UnlinkFree(f);
        f->muiFlags = MMDefragNode::kUsedFlag | 16u;
        f->mpOwner = nullptr;
        AddUsed(int64_t(MMRound16(f->muiSize)));
        mMove.pReserved = f;
        // The heap's own handle takes over the block owner's two fallback heaps, and the offered
        // bits are cleared so that both can be offered again for this temporary.
        uint32_t flags = mOwnDefrag.GetFlags() & ~(MMDefrag::kFallback1Offered | MMDefrag::kFallback2Offered);
        const int fb1 = b->mpOwner->GetFallback1();
        const int fb2 = b->mpOwner->GetFallback2();
        flags = (flags & ~(0xFFu << MMDefrag::kFallback1Shift)) |
                (uint32_t(fb1 <= MMDefrag::kNoHeap ? fb1 : MMDefrag::kNoHeap) << MMDefrag::kFallback1Shift) |
                (uint32_t(fb2 <= MMDefrag::kNoHeap ? fb2 : MMDefrag::kNoHeap) << MMDefrag::kFallback2Shift);
        mOwnDefrag.SetFlags(flags);
        void* temp = Alloc(mOwnDefrag, b->muiSize, align, 0);
        if (!temp) {
            // No temporary anywhere: the move is not started.
            FreeIntern(f);
            mMove = MoveRecord();
            return false;
        }
        mMove.pDest = static_cast<uint8_t*>(temp);
        muiMoveState = kMove_ToTemp;
    }
    // Set only once the move is certain to go ahead, so a failed start leaves no owner tied to it.
    mpMoveOwner = b->mpOwner;
    mpMoveOwner->mpMovingHeap = this;
    PostCopy();
    return true;
}

void MMDefragHeap::Update(bool) {
    BUScopedLock<BUCriticalSection> lock(mLock);
    if (!mpStart) return;
    muiMoveFlags |= kFlagUpdateRunning;
    bool started = false;
    bool stop = false;
    if (muiMoveState == kMove_WaitTemp || muiMoveState == kMove_WaitFinal) {
        // One frame passes per update. If the owner asked for 2, the next update still stops and
        // the one after it carries on with the move.
        if (mMove.uiFramesToWait > 0) --mMove.uiFramesToWait;
        stop = mMove.uiFramesToWait != 0;
    }
    // Runs through as many states as it can. With immediate copies and no frames to wait, a direct
    // move goes from idle through both of its states and back to idle within one update.
    while (!stop) {
        switch (muiMoveState) {
            case kMove_Idle:
                // One move starts per update, so an update always ends.
                if (started || !UpdateIdle()) stop = true;
                started = true;
                break;
            case kMove_ToTemp:
            case kMove_ToFinal: {
                if (!muiCopyFinished.load(std::memory_order_acquire)) {
                    stop = true;
                    break;
                }
                if (muiMoveFlags & kFlagAbort) {
                    // Only the first copy of a two-phase move has a separate placeholder. In the
                    // other state pReserved is null or is the destination, which mOwnDefrag frees.
                    if (muiMoveState == kMove_ToTemp) FreeIntern(mMove.pReserved);
                    mOwnDefrag.Free();
                    ReleaseDeferred();
                    muiMoveState = kMove_Idle;
                    ClearMove();
                    muiMoveFlags &= ~kFlagAbort;
                    stop = true;
                    break;
                }
                muiMoveState = muiMoveState == kMove_ToTemp ? kMove_WaitTemp : kMove_WaitFinal;
                MMDefragDataMoved info;
                info.pNew = mMove.pDest;
                info.pOld = mMove.pSource;
                info.uiSize = mMove.uiSize;
                // The owner still holds the old address during this call and is switched over only
                // when the wait is over. It reports through info how many frames it needs.
                mpMoveOwner->DataMoved(info);
                mMove.uiFramesToWait = info.uiFramesToWait;
                stop = info.uiFramesToWait != 0;
                break;
            }
            case kMove_WaitTemp: {
                // Read before the merge, because TakeFree makes mOwnDefrag point at the block's
                // final place and the temporary would be lost.
                MMDefragNode* temp = mOwnDefrag.GetNode();
                void* tempData = mOwnDefrag.GetData();
                MMDefragNode* b = mMove.pMoving;
                // MergeForDefrag gives the new place to the block's current owner, so the heap's
                // handle has to be that owner by now.
                b->mpOwner = &mOwnDefrag;
                MMDefragNode::MergeForDefrag(b, mMove.pReserved, mMove.uiAlign, this);
                mMove.pReserved = nullptr;
                // The real owner now lives in the temporary while the heap holds the final place.
                // The second copy therefore runs from the temporary to b->mpData.
                mpMoveOwner->Set(temp, tempData);
                if (temp) temp->mpOwner = mpMoveOwner;
                else mpMoveOwner->SetMgr(mOwnDefrag.GetMgr());
                mMove.pSource = static_cast<uint8_t*>(tempData);
                mMove.pDest = b->mpData;
                muiMoveState = kMove_ToFinal;
                PostCopy();
                break;
            }
            case kMove_WaitFinal: {
                MMDefragNode* newNode = mOwnDefrag.GetNode();
                void* newData = mOwnDefrag.GetData();
                MMDefragNode* oldNode = mpMoveOwner->GetNode();
                void* oldData = mpMoveOwner->GetData();
                // The owner and the heap's handle swap blocks, so freeing the handle releases the
                // old place. After a two-phase move the old place is the temporary, which may have
                // no record.
                mpMoveOwner->Set(newNode, newData);
                if (newNode) newNode->mpOwner = mpMoveOwner;
                mOwnDefrag.Set(oldNode, oldData);
                if (oldNode) oldNode->mpOwner = &mOwnDefrag;
                mOwnDefrag.Free();
                muiMoveState = kMove_Idle;
                ClearMove();
                break;
            }
            default:
                stop = true;
                break;
        }
    }
    muiMoveFlags &= ~kFlagUpdateRunning;
}

MMDefragWalk MMDefragHeap::Validate() const {
    MMDefragWalk w;
    BUScopedLock<BUCriticalSection> lock(mLock);
    if (!mpStart) {
        w.szProblem = "heap has no arena";
        return w;
    }
    uint64_t used = 0;
    bool prevFree = false;
    const MMDefragNode* prev = nullptr;
    uint32_t guard = 0;
    for (const MMDefragNode* n = mpFirstNode; n; prev = n, n = n->mpNextPhys) {
        // Bounds the walk so that a damaged chain with a cycle ends in an error instead of a hang.
        if (++guard > muiSize + 4) {
            w.szProblem = "physical walk does not end";
            return w;
        }
        if (n->mpPrevPhys != prev) {
            w.szProblem = "physical back link broken";
            return w;
        }
        if (n->mpData < mpStart || n->End() > mpStart + muiSize) {
            w.szProblem = "record outside the arena";
            return w;
        }
        if (n->mpNextPhys && n->End() > n->mpNextPhys->mpData) {
            w.szProblem = "block overlaps its successor";
            return w;
        }
        if (n->IsUsed()) {
            used += MMRound16(n->muiSize);
            if (n->mpOwner && n->mpOwner->GetNode() != n && n->mpOwner != &mOwnDefrag) {
                w.szProblem = "owner does not hold its record";
                return w;
            }
            // Guards and a move's placeholder are used records without an owner, so they are left
            // out of this count.
            if (n->mpOwner) ++w.uiUsedBlocks;
            prevFree = false;
        } else {
            if (prevFree) {
                w.szProblem = "two free records are adjacent";
                return w;
            }
            if (!n->mpNextPhys || n->End() != n->mpNextPhys->mpData) {
                w.szProblem = "free record does not reach its successor";
                return w;
            }
            ++w.uiFreeBlocks;
            w.uiFreeBytes += n->muiSize;
            if (n->muiSize > w.uiLargestFree) w.uiLargestFree = n->muiSize;
            prevFree = true;
        }
    }
    uint32_t listed = 0;
    for (uint32_t k = 0; k < kListCount; ++k) {
        const MMDefragNode* before = mapSentinels[k];
        for (const MMDefragNode* f = before->mpNextFree; f; f = f->mpNextFree) {
            if (f->IsUsed()) {
                w.szProblem = "used record in a free list";
                return w;
            }
            if (f->mpPrevFree != before) {
                w.szProblem = "free list back link broken";
                return w;
            }
            if (FreeListFor(f->muiSize) != k) {
                w.szProblem = "free record in the wrong size class";
                return w;
            }
            // Also ends the walk if a free list runs in a circle.
            if (++listed > w.uiFreeBlocks) {
                w.szProblem = "free lists hold more records than the arena";
                return w;
            }
            before = f;
        }
    }
    // Every listed record was checked to be free, so a lower total means that the arena holds a
    // free record no list can reach.
    if (listed != w.uiFreeBlocks) {
        w.szProblem = "free record missing from the free lists";
        return w;
    }
    if (used != GetUsed()) {
        w.szProblem = "used counter differs from the recomputed sum";
        return w;
    }
    w.bValid = true;
    return w;
}
