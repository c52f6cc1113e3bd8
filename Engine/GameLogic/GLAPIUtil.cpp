// Facade table APIUtil: the entry bodies.
#include "Engine/GameLogic/GLAPIUtil.h"

// Serves random numbers, memory blocks, work buffers, raw copies and sorting to game code. The
// block entries forward to the game object manager and return 0 or null, or do nothing, while
// there is no manager. QuickSort checks its arguments, takes one swap element from the scratch
// stack and passes both in a SortCtx to the recursive in-place sort.
#define VK_API_SERVICE Util
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <cstring>

#include "BaseUtils/Random/BURandom.h"
#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/GameLogic/GLAPIScratch.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameObj/GOGameObjMgr.h"

std::atomic<uint32_t> uiGLRandCount{0};

namespace {

struct SortCtx {
    GLAPILessFn less;
    uint8_t* base;
    uint32_t size;
    uint8_t* swap;
};

// The product is taken in 64 bits, so a large index times the size cannot wrap. Element 3 of size
// 12 starts at byte 36.
uint8_t* At(const SortCtx& c, int64_t i) { return c.base + i * int64_t(c.size); }

// Word-sized elements swap through a register; others through the swap element.
template <class W>
void SwapWord(uint8_t* a, uint8_t* b) {
    // Going through memcpy keeps this valid for elements that are not aligned to a word.
    W x, y;
    std::memcpy(&x, a, sizeof(W));
    std::memcpy(&y, b, sizeof(W));
    std::memcpy(a, &y, sizeof(W));
    std::memcpy(b, &x, sizeof(W));
}

void Swap(const SortCtx& c, int64_t i, int64_t j) {
    uint8_t* a = At(c, i);
    uint8_t* b = At(c, j);
    if (c.size == 4) return SwapWord<uint32_t>(a, b);
    if (c.size == 8) return SwapWord<uint64_t>(a, b);
    std::memcpy(c.swap, a, c.size);
    std::memcpy(a, b, c.size);
    std::memcpy(b, c.swap, c.size);
}

// Elements up to this size keep their pivot copy on the C stack; larger ones take it from the
// scratch stack.
constexpr uint32_t kLocalPivotBytes = 64;

// Sorts [lo, hi] around a copy of the middle element (the order of equal elements is not kept).
void QuickSortInternal(const SortCtx& c, int64_t lo, int64_t hi) {
    while (lo < hi) {
        alignas(16) uint8_t local[kLocalPivotBytes];
        GLAPIScratch pivotMem(c.size <= kLocalPivotBytes ? 0u : c.size);
        uint8_t* pivot = c.size <= kLocalPivotBytes ? local : pivotMem.As<uint8_t>();
        // Without scratch memory for the pivot the sort stops here; the elements are all still
        // present, but this range stays unsorted.
        if (pivot == nullptr) return;
        // A copy is needed because the swaps below can move the middle element while others are
        // still compared with it.
        std::memcpy(pivot, At(c, (lo + hi) / 2), c.size);
        int64_t i = lo;
        int64_t j = hi;
        // The scans have no bounds test: they rely on the comparison being false for equal
        // elements, so that the pivot's own value stops them. A comparison that answers true for
        // equals could run out of the range.
        while (i <= j) {
            while (c.less(At(c, i), pivot)) ++i;
            while (c.less(pivot, At(c, j))) --j;
            if (i <= j) {
                if (i != j) Swap(c, i, j);
                ++i;
                --j;
            }
        }
        // The smaller side recursively, the larger one in this loop (bounded depth); the
        // same partitions as sorting lo..j then i..hi.
        if (j - lo < hi - i) {
            // The recursive side holds at most half the range, so 1000 elements need only about
            // ten levels. Indices are signed because j can end at -1, as it does when sorting 1, 2
            // from index 0.
            if (lo < j) QuickSortInternal(c, lo, j);
            lo = i;
        } else {
            if (i < hi) QuickSortInternal(c, i, hi);
            hi = j;
        }
    }
}

}  // namespace

uint32_t GLAPIUtil::Rand() {
    uiGLRandCount.fetch_add(1, std::memory_order_relaxed);
    const uint32_t r = uint32_t(BURand());
    // Folds the high half into the low one and keeps 15 bits, giving 0 to 32767: 0x00012345
    // becomes 0x2344.
    return (r ^ (r >> 16)) & 0x7FFFu;
}

void GLAPIUtil::Seed(uint32_t seed) { BUSRand(seed); }

uint32_t GLAPIUtil::MemoryAlloc(uint32_t size) {
    return gpGameObjMgrPtr != nullptr ? gpGameObjMgrPtr->MemoryAlloc(size, MemoryHeaps_e(0)) : 0u;
}

uint32_t GLAPIUtil::MemoryAllocDebugHeap(uint32_t size) { return MemoryAlloc(size); }

void GLAPIUtil::MemoryFree(uint32_t block) {
    if (gpGameObjMgrPtr != nullptr) gpGameObjMgrPtr->MemoryFree(block);
}

uint32_t GLAPIUtil::MemoryGetSize(uint32_t block) {
    return gpGameObjMgrPtr != nullptr ? gpGameObjMgrPtr->MemoryGetSize(block) : 0u;
}

void* GLAPIUtil::MemoryGetData(uint32_t block) {
    return gpGameObjMgrPtr != nullptr ? gpGameObjMgrPtr->MemoryGetData(block) : nullptr;
}

void GLAPIUtil::MemoryChangeOwner(uint32_t block, GameObjHandle h, GetObjParams* p) {
    if (gpGameObjMgrPtr == nullptr) return;
    // Only the first match becomes the owner; without a match the block keeps its present one.
    GOGameObj* o = GLAPINext<GOGameObj>(h, p, nullptr);
    if (o != nullptr) gpGameObjMgrPtr->MemoryChangeOwner(block, o);
}

void GLAPIUtil::MemCpy(void* destination, const void* source, uint32_t length) {
    // memmove, so that overlapping ranges are copied correctly.
    if (destination != nullptr && source != nullptr && length != 0) std::memmove(destination, source, length);
}

void GLAPIUtil::MemSet(void* buffer, uint8_t value, uint32_t length) {
    if (buffer != nullptr && length != 0) std::memset(buffer, value, length);
}

void* GLAPIUtil::GetWorkBuffer(uint32_t size) {
    // The work buffer is asked for only on a thread that has thread data; other threads get null.
    MMWorkBuffer* wb = MTThreadMgr::GetOwnThreadData() ? MMMemoryMgr::GetWorkBuffer() : nullptr;
    return wb != nullptr ? wb->Get(size) : nullptr;
}

void GLAPIUtil::FreeWorkBuffer(uint32_t size, void* pointer) {
    MMWorkBuffer* wb = MTThreadMgr::GetOwnThreadData() ? MMMemoryMgr::GetWorkBuffer() : nullptr;
    if (wb != nullptr) wb->Free(size, pointer, 1);
}

void GLAPIUtil::QuickSort(GLAPILessFn less, void* base, uint32_t size, uint32_t count) {
    if (count < 2 || less == nullptr || base == nullptr || size == 0) return;
    GLAPIScratch swap(size);
    if (!swap.Ok()) return;
    const SortCtx c{less, static_cast<uint8_t*>(base), size, swap.As<uint8_t>()};
    QuickSortInternal(c, 0, int64_t(count) - 1);
}

void GLAPIUtil::StartThread(GLAPIThreadFn fn, void* data) { GLLogicMgr::StartThread(fn, data); }
