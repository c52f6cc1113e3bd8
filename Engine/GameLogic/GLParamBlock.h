// A parameter block: a reference-counted, size-prefixed blob of tuning values that level data
// attaches to objects, resources and logic instances; blocks with one identifier are shared.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"

class GLParamBlock {
    BU_POOLED_CLASS(GLParamBlock, 16)

public:
    // Identifier of a block that is never shared.
    static constexpr uint32_t kUnshared = 0xFFFFFFFFu;

    // No data, no reference, unshared.
    GLParamBlock();
    // Frees the blob.
    ~GLParamBlock();
    // Makes the pool's first chunk (512 blocks, then 256 at a time). Main thread, start-up.
    static void StaticInit();

    // Replaces the blob with a copy of `data` (its first u32 is its size in bytes): null frees
    // the blob; a size word of 0 leaves the block unchanged; a size word below 4 is refused
    // with a report. Storage is reallocated only when the size changes. False when refused or
    // out of memory (the block is then unchanged).
    bool SetParamBlock(const void* data);

    // The blob, or null.
    void* GetData() const { return mpData; }
    // The blob's size word; 0 without data.
    uint32_t GetSize() const;
    uint32_t GetRefCount() const { return muiRefCount.load(std::memory_order_acquire); }
    uint32_t GetId() const { return muiId; }

    // Reference changes; atomic, any thread. ReleaseRef returns the count before the release.
    void AddRef() { muiRefCount.fetch_add(1, std::memory_order_acq_rel); }
    uint32_t ReleaseRef() { return muiRefCount.fetch_sub(1, std::memory_order_acq_rel); }

private:
    friend class GLParamBlockMgr;

    void* mpData;
    std::atomic<uint32_t> muiRefCount;
    uint32_t muiId;
    GLParamBlock* mpNext;  // next in its hash bucket (manager's table lock)
};
