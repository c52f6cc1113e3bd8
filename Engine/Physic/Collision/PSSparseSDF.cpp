// The sparse distance field's table maintenance.
#include "Engine/Physic/Collision/PSSparseSDF.h"

#include "Engine/KNEngineMgr.h"

// Keeps distance-field cells in hash buckets, each a singly linked chain through pNext, and ages
// them out. InsertCell links a cell in and CleanOldCells removes stale ones a slice of buckets at
// a time, with muiCleanPosition remembering where the next call resumes. The pool needs its
// StaticInit, and the table its Initialize, before cells are inserted.
BU_POOLED_CLASS_DEFINE(PSSdfCell, 16);

bool PSSdfCell::StaticInit() {
    if (sPool.GetTotalSlots() != 0) return true;
    return sPool.StaticInit(16, 4);
}

PSSparseSDF::PSSparseSDF() { mBuckets.SetGrowth(0, kGrowth, false); }

PSSparseSDF::~PSSparseSDF() { mBuckets.SetCount(0); }

void PSSparseSDF::Initialize(uint32_t buckets) {
    const uint32_t old = mBuckets.GetCount();
    // New slots must be null before Reset, which walks each chain and would otherwise follow
    // garbage pointers.
    if (mBuckets.SetCount(buckets))
        for (uint32_t i = old; i < buckets; ++i) mBuckets[i] = nullptr;
    Reset();
}

void PSSparseSDF::FreeAll() {
    for (uint32_t i = 0; i < mBuckets.GetCount(); ++i) {
        PSSdfCell* c = mBuckets[i];
        while (c) {
            PSSdfCell* next = c->pNext;
            delete c;
            c = next;
        }
        mBuckets[i] = nullptr;
    }
}

void PSSparseSDF::Reset() {
    FreeAll();
    maiProbes[0] = maiProbes[1] = 1;
    maiCells[0] = maiCells[1] = 0;
}

void PSSparseSDF::CleanOldCells() {
    CleanOldCells(gpEngineMgrPtr ? gpEngineMgrPtr->GetFrameCounter() : muiCleanups);
}

void PSSparseSDF::CleanOldCells(uint32_t frame) {
    ++muiCleanups;
    const uint32_t n = mBuckets.GetCount();
    if (n == 0) return;
    // At 2383 buckets a full pass takes 24 calls.
    for (uint32_t k = 0; k < kCleanPerFrame; ++k) {
        if (muiCleanPosition >= n) muiCleanPosition = 0;
        PSSdfCell** link = &mBuckets[muiCleanPosition];
        while (*link) {
            PSSdfCell* c = *link;
            // The unsigned difference survives a wrap of the frame counter: frame 5 minus last use
            // 0xFFFFFFF0 is 21. A cell aged exactly 150 stays.
            if (frame - c->uiLastUsed > kMaxAge) {
                *link = c->pNext;
                delete c;
            } else {
                link = &c->pNext;
            }
        }
        muiCleanPosition = muiCleanPosition + 1 >= n ? 0 : muiCleanPosition + 1;
    }
}

bool PSSparseSDF::InsertCell(uint32_t bucket, PSSdfCell* cell) {
    if (!cell || bucket >= mBuckets.GetCount()) return false;
    cell->pNext = mBuckets[bucket];
    mBuckets[bucket] = cell;
    return true;
}

uint32_t PSSparseSDF::GetCellCount() const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < mBuckets.GetCount(); ++i)
        for (const PSSdfCell* c = mBuckets[i]; c; c = c->pNext) ++n;
    return n;
}
