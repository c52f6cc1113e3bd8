// PSSparseSDF: the sparse distance field of the environment, a hash table of cells owned by the
// physics manager. Cells not used for 150 frames are dropped, 100 buckets a frame.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUArray.h"
#include "BaseUtils/Containers/BUPool.h"

// A distance-field cell: the next cell of its bucket and the engine frame of its last use.
struct PSSdfCell {
    BU_POOLED_CLASS(PSSdfCell, 16)

public:
    // Creates the pool's first block of 16 cells (growth 4). Once; later calls do nothing.
    static bool StaticInit();

    PSSdfCell* pNext = nullptr;
    uint32_t uiLastUsed = 0;
};

// Owned by the physics manager. Main thread (the cell pool has its own lock).
class PSSparseSDF {
public:
    static constexpr uint32_t kBuckets = 2383;
    static constexpr uint32_t kGrowth = 128;
    static constexpr uint32_t kCleanPerFrame = 100;
    static constexpr uint32_t kMaxAge = 150;

    PSSparseSDF();
    ~PSSparseSDF();
    PSSparseSDF(const PSSparseSDF&) = delete;
    PSSparseSDF& operator=(const PSSparseSDF&) = delete;

    // Grows the table to its buckets and empties it.
    void Initialize(uint32_t buckets = kBuckets);
    // Returns every cell to the pool and empties the buckets.
    void Reset();
    // Drops the cells of the next 100 buckets not used for more than 150 frames.
    void CleanOldCells();
    // As CleanOldCells with the frame given (the engine manager's frame counter otherwise).
    void CleanOldCells(uint32_t frame);

    // Puts a cell at the head of a bucket's chain (owned from then on); false when the bucket
    // does not exist.
    bool InsertCell(uint32_t bucket, PSSdfCell* cell);
    PSSdfCell* GetBucket(uint32_t bucket) const { return bucket < mBuckets.GetCount() ? mBuckets[bucket] : nullptr; }
    uint32_t GetBucketCount() const { return mBuckets.GetCount(); }
    uint32_t GetCleanPosition() const { return muiCleanPosition; }
    uint32_t GetCleanupCount() const { return muiCleanups; }
    uint32_t GetCellCount() const;

private:
    void FreeAll();

    BUArray<PSSdfCell*> mBuckets;
    int32_t maiProbes[2] = {1, 1};
    int32_t maiCells[2] = {0, 0};
    uint32_t muiCleanPosition = 0;
    uint32_t muiCleanups = 0;
};
