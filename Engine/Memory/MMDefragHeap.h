// A heap whose blocks move to close holes (heap kind 3), one block at a time per update.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/Memory/MMDefrag.h"
#include "Engine/Memory/MMDefragNode.h"
#include "Engine/Memory/MMHeapBC.h"

class MMMemoryMgrBC;

// Result of the search for a block to move.
struct MMDefragCandidate {
    MMDefragNode* pFree = nullptr;
    MMDefragNode* pBlock = nullptr;
    uint8_t* pTarget = nullptr;  // null when not yet known
    uint8_t* pCurrent = nullptr;
    uint32_t uiRunLength = 0xFFFFFFFFu;
    uint32_t uiGained = 0;
    uint32_t uiFramesToWait = 0xFFFFFFFFu;
};

// Result of the heap walk.
struct MMDefragWalk {
    bool bValid = false;
    const char* szProblem = "";
    uint32_t uiUsedBlocks = 0;
    uint32_t uiFreeBlocks = 0;
    uint32_t uiFreeBytes = 0;
    uint32_t uiLargestFree = 0;
};

// The same 12 size classes as the node heaps (first fit in lists 0 to 6, smallest fit in 7 to
// 11, a later equal block replacing an earlier one). Used bytes count each used block's size
// rounded up to 16; records cost nothing there.
//
// Moves: state 0 idle; 1 copying to a temporary; 2 waiting the owner's frames after the first
// copy; 3 copying to the final place; 4 waiting the owner's frames after the final copy. The
// byte copy is done by the copy worker (RunCopyWorker), which an update only observes through
// the copy-finished flag. Allocation, free and the update take the heap's recursive lock.
class MMDefragHeap : public MMHeapBC {
public:
    static constexpr uint8_t kKind = 3;
    static constexpr uint32_t kListCount = 12;
    static constexpr uint32_t kMaxHoles = 64;
    static constexpr uint32_t kFlagUpdateRunning = 1;
    static constexpr uint32_t kFlagAbort = 2;

    enum MoveState_e : uint8_t { kMove_Idle = 0, kMove_ToTemp = 1, kMove_WaitTemp = 2, kMove_ToFinal = 3, kMove_WaitFinal = 4 };

    // How posted copies are carried out: at once by the poster, or by whoever calls
    // RunCopyWorker (a worker thread, or a test that wants to act while a copy is pending).
    enum CopyMode_e : uint8_t { kCopy_Immediate = 0, kCopy_Deferred = 1 };

    struct MoveRecord {
        MMDefragNode* pReserved = nullptr;  // placeholder (two-phase) or destination (direct)
        MMDefragNode* pMoving = nullptr;
        uint32_t uiFramesToWait = 0;
        uint32_t uiSize = 0;
        uint32_t uiAlign = 0;
        uint8_t* pSource = nullptr;
        uint8_t* pDest = nullptr;
    };

    // id is the heap number owners name in MMDefrag::Alloc.
    explicit MMDefragHeap(int8_t id);
    // Deletes every record. Blocks still held by owners become invalid.
    ~MMDefragHeap() override;
    MMDefragHeap(const MMDefragHeap&) = delete;
    MMDefragHeap& operator=(const MMDefragHeap&) = delete;

    // Lays the heap over [start, start + size) (start aligned up to 16, size cut to a multiple
    // of 16); mgr serves fallback allocations (null: the engine's manager). False when already
    // set up, the arena is smaller than 64 bytes or no record can be made.
    bool Init(uint8_t* start, uint32_t size, MMMemoryMgrBC* mgr = nullptr);

    // A block of len bytes whose data + alignOffset is a multiple of align, owned by `owner`.
    // When nothing fits, the owner is asked for fallback heaps (at most its two). Null when
    // none is left or all fail. Any thread.
    void* Alloc(MMDefrag& owner, uint32_t len, uint32_t align, uint32_t alignOffset);
    // Frees a used block of this heap. Freeing the block being moved during a copy only asks
    // for an abort, carried out by the next update; in other states the move is cancelled.
    void Free(MMDefragNode* node);
    // The per-frame step: finishes what a completed copy allows and starts the next move. The
    // argument has no effect. The thread that runs the memory manager's update.
    void Update(bool unused = false);
    // Starts a move (state 0): false when nothing is worth moving or no room for it.
    bool UpdateIdle();
    // Chooses a block to move; largestFree receives the largest free record seen.
    bool FindDefragNode(MMDefragCandidate& out, MMDefragNode*& largestFree);

    // The copy worker's step: copies a posted move's bytes and sets the copy-finished flag.
    // True when there was a copy to do. Any thread (outside the heap lock).
    bool RunCopyWorker();
    void SetCopyMode(CopyMode_e mode) { muiCopyMode = mode; }

    // Node operations; heap lock held.
    void FreeIntern(MMDefragNode* node);
    int TryAddFreeNode(MMDefragNode* node, MMDefragNode* next);
    // Frees a used record without touching the used counter; returns the (filed) free record,
    // which is `node` itself: a free predecessor is absorbed into it.
    MMDefragNode* MergeFree(MMDefragNode* node);
    // Turns part of a free (unlinked) record into the owner's used block at data.
    void TakeFree(MMDefragNode* free, uint8_t* data, uint32_t len, uint32_t align, MMDefrag* owner);
    void LinkFree(MMDefragNode* n);
    void UnlinkFree(MMDefragNode* n);
    void AddUsed(int64_t delta);
    // The owner of the block being moved frees it by address (it lives in another heap now).
    // True when a copy is running: the heap then frees the block itself once the copy is over.
    bool OwnerFreed(MMDefrag* owner, void* data);

    // Walks the records under the lock: address order, physical links both ways, no two free
    // records adjacent, every free record in its size list, used counter recomputed.
    MMDefragWalk Validate() const;

    uint32_t GetUsed() const { return muiUsed.load(std::memory_order_relaxed); }
    uint32_t GetPeak() const { return muiPeak.load(std::memory_order_relaxed); }
    uint32_t GetUsedAtLastFailure() const { return muiUsedAtLastFailure; }
    uint32_t GetSize() const { return muiSize; }
    uint8_t* GetStart() const { return mpStart; }
    uint8_t GetKind() const { return kKind; }
    int8_t GetId() const { return miId; }
    uint8_t GetMoveState() const { return muiMoveState; }
    const MoveRecord& GetMove() const { return mMove; }
    bool Contains(const void* p) const {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        return mpStart && b >= mpStart && b < mpStart + muiSize;
    }
    void Enter() const { mLock.Enter(); }
    void Leave() const { mLock.Leave(); }
    // Bytes copied by the copy worker since Init (demo and benchmarks).
    uint64_t GetBytesMoved() const { return muiBytesMoved.load(std::memory_order_relaxed); }

private:
    void* AllocFallback(MMDefrag& owner, uint32_t len, uint32_t align, uint32_t alignOffset);
    bool FindFree(uint32_t len, uint32_t align, uint32_t alignOffset, MMDefragNode*& found, uint8_t*& data);
    void PostCopy();
    void ClearMove();
    void CancelMove();
    // The owner of the block being moved frees it: a running copy is aborted (true; the block
    // must stay until the copy is over), else the move is cancelled (false).
    bool MoveOwnerLeft();
    // Frees the blocks whose owners left during a copy.
    void ReleaseDeferred();

    uint32_t muiSize = 0;
    uint8_t* mpStart = nullptr;
    mutable BUCriticalSection mLock;
    std::atomic<uint32_t> muiUsed{0};
    std::atomic<uint32_t> muiPeak{0};
    uint32_t muiUsedAtLastFailure = 0;
    int8_t miId;
    MMDefragNode* mpFirstNode = nullptr;
    MMDefragNode* mapSentinels[kListCount] = {};
    MMMemoryMgrBC* mpMgr = nullptr;

    std::atomic<MoveRecord*> mpCurrentMove{nullptr};
    std::atomic<uint8_t> muiCopyFinished{1};
    uint8_t muiMoveState = kMove_Idle;
    uint32_t muiMoveFlags = 0;
    MoveRecord mMove;
    MMDefrag mOwnDefrag;
    MMDefrag* mpMoveOwner = nullptr;  // the owner of the block being moved
    MMDefragNode* mpDeferredNode = nullptr;  // freed by its owner during a copy
    void* mpDeferredData = nullptr;          // the same for a block of another heap
    uint8_t muiCopyMode = kCopy_Immediate;
    std::atomic<uint64_t> muiBytesMoved{0};
};
