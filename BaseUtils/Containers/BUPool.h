// The thread-safe fixed-size object pool behind the class-level operator new of pooled classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/BUHeapHooks.h"
#include "BaseUtils/BUScopedLock.h"
#include "Platform/Os/Log.h"

// BUPool<T, N>: chunks of fixed-size slots, a free list per chunk, one lock.
//
// A slot is the object followed by a 32-bit word, rounded up to N bytes (or to T's own
// alignment when that is larger): the word holds the slot's byte offset inside its chunk, so a
// delete finds the chunk in constant time. A free slot keeps the offset of the next free slot
// of its chunk in its first word (0: none). A chunk is a 32-byte header followed by its slots.
//
// A new object takes the first free slot of the first chunk (in list order) whose free list is
// not empty, else the next fresh slot of the newest chunk, else a new chunk. The chunks with
// free slots are kept in a list of their own, in chunk order, so that choice costs no walk over
// full chunks.
//
// PushHeap: the pool pushes heap 0 (automatic placement) on the calling thread's heap stack
// while it allocates chunks; the volume-tree node pool passes false.
template <class T, unsigned N, bool PushHeap = true>
class BUPool {
public:
    static constexpr size_t kChunkHeader = 32;
    static constexpr size_t kAlignWanted = N > alignof(T) ? N : alignof(T);
    static constexpr size_t kAlign = kAlignWanted < 4 ? 4 : kAlignWanted;
    static constexpr size_t kPayload = ((sizeof(T) < 4 ? 4 : sizeof(T)) + 3) & ~size_t(3);
    static constexpr size_t kSlotSize = (kPayload + 4 + kAlign - 1) / kAlign * kAlign;
    static constexpr size_t kChunkAlign = kAlign > 16 ? kAlign : 16;

    // A class pool: no chunk until StaticInit, growth 0.
    constexpr BUPool() = default;
    // A pool that grows by `growth` slots per chunk from its first allocation on (hash
    // entries: 4096); its chunks all belong to it.
    explicit constexpr BUPool(unsigned growth) : muiGrowth(growth), mbOwnsFirst(true) {}
    ~BUPool();
    BUPool(const BUPool&) = delete;
    BUPool& operator=(const BUPool&) = delete;

    // Sets the growth count and makes a first chunk of `first` slots. False (pool unchanged
    // but for the growth count) when the chunk cannot be allocated. Owner, before first use.
    bool StaticInit(unsigned first, unsigned growth);
    // The class-level operator new: a slot for an object of `size` bytes, or null when the
    // pool cannot grow (growth 0, no memory) or size exceeds the slot. Any thread.
    void* New(size_t size = sizeof(T));
    // The class-level operator delete: returns the slot (null ignored). Any thread.
    void Delete(void* p);

    unsigned GetObjectsInUse() const;
    unsigned GetTotalSlots() const;
    unsigned GetChunkCount() const;
    // Walks the chunks and free lists and checks the counters; false on any mismatch.
    bool Validate() const;

private:
    struct Chunk {
        Chunk* mpNext;
        // The next chunk with free slots, while this one has some.
        Chunk* mpNextWithFree;
        // Offset of the first free slot; 0: none.
        uint32_t muiFirstFree;
        uint32_t muiInUse;
        uint32_t muiCount;
        // Rises along the chunk list: orders the chunks with free slots.
        uint32_t muiOrder;
        uint8_t* Base() { return reinterpret_cast<uint8_t*>(this); }
        uint8_t* Slots() { return Base() + kChunkHeader; }
    };
    static_assert(sizeof(Chunk) <= kChunkHeader, "chunk header grew");

    static uint32_t& SlotWord(uint8_t* slot) { return *reinterpret_cast<uint32_t*>(slot + kPayload); }
    static uint32_t& LinkWord(uint8_t* slot) { return *reinterpret_cast<uint32_t*>(slot); }
    static Chunk* ChunkOf(uint8_t* slot) { return reinterpret_cast<Chunk*>(slot - SlotWord(slot)); }
    Chunk* MakeChunk(unsigned count);
    static void FreeChunk(Chunk* c);
    // Enters / removes a chunk in the list of chunks with free slots.
    void LinkWithFree(Chunk* c);
    void UnlinkWithFree(Chunk* c);

    unsigned muiFresh = 0;
    unsigned muiGrowth = 0;
    uint8_t* mpNextFresh = nullptr;
    Chunk* mpFirst = nullptr;
    Chunk* mpLast = nullptr;
    // The chunks with free slots, first and last (in chunk order); null: none.
    Chunk* mpSearch = nullptr;
    Chunk* mpSearchLast = nullptr;
    uint32_t muiNextOrder = 0;
    mutable BUCriticalSection mLock;
    bool mbOwnsFirst = false;
    unsigned muiInUse = 0;
    unsigned muiTotal = 0;
};

// Declares the pool and class-level operators of a pooled class (inside the class body).
#define BU_POOLED_CLASS(T, N)                                                  \
public:                                                                        \
    static BUPool<T, N> sPool;                                                 \
    static void* operator new(size_t size) { return sPool.New(size); }         \
    static void operator delete(void* p) { sPool.Delete(p); }                  \
    static void* operator new(size_t, void* where) { return where; }           \
    static void operator delete(void*, void*) {}

// Defines the pool of a pooled class (in its source file).
#define BU_POOLED_CLASS_DEFINE(T, N) BUPool<T, N> T::sPool

template <class T, unsigned N, bool PushHeap>
BUPool<T, N, PushHeap>::~BUPool() {
    Chunk* c = mpFirst;
    if (c && !mbOwnsFirst) c = c->mpNext;
    while (c) {
        Chunk* next = c->mpNext;
        muiTotal -= c->muiCount;
        muiInUse -= c->muiInUse;
        FreeChunk(c);
        c = next;
    }
    if (mbOwnsFirst) mpFirst = mpLast = nullptr;
    mpSearch = mpSearchLast = nullptr;
}

template <class T, unsigned N, bool PushHeap>
typename BUPool<T, N, PushHeap>::Chunk* BUPool<T, N, PushHeap>::MakeChunk(unsigned count) {
    if (count == 0) return nullptr;
    size_t bytes = size_t(count) * kSlotSize + kChunkHeader;
    void* mem;
    if constexpr (kChunkAlign > 16) {
        mem = ::operator new[](bytes, std::align_val_t(kChunkAlign), std::nothrow);
    } else {
        mem = ::operator new[](bytes, std::nothrow);
    }
    if (!mem) {
        VK_LOG("memory", "pool: no memory for a chunk of %u slots of %zu bytes", count, kSlotSize);
        return nullptr;
    }
    Chunk* c = static_cast<Chunk*>(mem);
    c->mpNext = nullptr;
    c->mpNextWithFree = nullptr;
    c->muiFirstFree = 0;
    c->muiInUse = 0;
    c->muiCount = count;
    if (muiNextOrder == UINT32_MAX) {
        // Renumber the chunks from 0 (after four billion chunks made).
        muiNextOrder = 0;
        for (Chunk* k = mpFirst; k; k = k->mpNext) k->muiOrder = muiNextOrder++;
    }
    c->muiOrder = muiNextOrder++;
    uint8_t* slot = c->Slots();
    for (unsigned i = 0; i < count; ++i, slot += kSlotSize) SlotWord(slot) = uint32_t(slot - c->Base());
    if (mpLast) mpLast->mpNext = c;
    else mpFirst = c;
    mpLast = c;
    muiFresh = count;
    mpNextFresh = c->Slots();
    muiTotal += count;
    return c;
}

template <class T, unsigned N, bool PushHeap>
void BUPool<T, N, PushHeap>::FreeChunk(Chunk* c) {
    if constexpr (kChunkAlign > 16) {
        ::operator delete[](static_cast<void*>(c), std::align_val_t(kChunkAlign));
    } else {
        ::operator delete[](static_cast<void*>(c));
    }
}

template <class T, unsigned N, bool PushHeap>
void BUPool<T, N, PushHeap>::LinkWithFree(Chunk* c) {
    if (!mpSearch || c->muiOrder < mpSearch->muiOrder) {
        c->mpNextWithFree = mpSearch;
        mpSearch = c;
        if (!mpSearchLast) mpSearchLast = c;
    } else if (c->muiOrder > mpSearchLast->muiOrder) {
        c->mpNextWithFree = nullptr;
        mpSearchLast->mpNextWithFree = c;
        mpSearchLast = c;
    } else {
        Chunk* prev = mpSearch;
        while (prev->mpNextWithFree->muiOrder < c->muiOrder) prev = prev->mpNextWithFree;
        c->mpNextWithFree = prev->mpNextWithFree;
        prev->mpNextWithFree = c;
    }
}

template <class T, unsigned N, bool PushHeap>
void BUPool<T, N, PushHeap>::UnlinkWithFree(Chunk* c) {
    Chunk* prev = nullptr;
    if (mpSearch == c) {
        mpSearch = c->mpNextWithFree;
    } else {
        prev = mpSearch;
        while (prev->mpNextWithFree != c) prev = prev->mpNextWithFree;
        prev->mpNextWithFree = c->mpNextWithFree;
    }
    if (mpSearchLast == c) mpSearchLast = prev;
    c->mpNextWithFree = nullptr;
}

template <class T, unsigned N, bool PushHeap>
bool BUPool<T, N, PushHeap>::StaticInit(unsigned first, unsigned growth) {
    if (PushHeap) BUPushHeap(0);
    BUScopedLock<BUCriticalSection> lock(mLock);
    muiGrowth = growth;
    bool ok = MakeChunk(first) != nullptr;
    if (ok) {
        mbOwnsFirst = true;
        muiInUse = 0;
    }
    lock.Release();
    if (PushHeap) BUPopHeap();
    return ok;
}

template <class T, unsigned N, bool PushHeap>
void* BUPool<T, N, PushHeap>::New(size_t size) {
    if (size > kPayload) {
        VK_LOG("memory", "pool: object of %zu bytes does not fit a %zu-byte slot", size, kPayload);
        return nullptr;
    }
    if (PushHeap) BUPushHeap(0);
    uint8_t* slot = nullptr;
    {
        BUScopedLock<BUCriticalSection> lock(mLock);
        if (Chunk* c = mpSearch) {
            slot = c->Base() + c->muiFirstFree;
            c->muiFirstFree = LinkWord(slot);
            ++c->muiInUse;
            ++muiInUse;
            if (!c->muiFirstFree) UnlinkWithFree(c);
        } else if (muiFresh > 0 || MakeChunk(muiGrowth)) {
            slot = mpNextFresh;
            --muiFresh;
            mpNextFresh += kSlotSize;
            ++ChunkOf(slot)->muiInUse;
            ++muiInUse;
        }
    }
    if (PushHeap) BUPopHeap();
    return slot;
}

template <class T, unsigned N, bool PushHeap>
void BUPool<T, N, PushHeap>::Delete(void* p) {
    if (!p) return;
    uint8_t* slot = static_cast<uint8_t*>(p);
    BUScopedLock<BUCriticalSection> lock(mLock);
    Chunk* c = ChunkOf(slot);
    const bool hadFree = c->muiFirstFree != 0;
    LinkWord(slot) = c->muiFirstFree;
    c->muiFirstFree = SlotWord(slot);
    --c->muiInUse;
    --muiInUse;
    if (!hadFree) LinkWithFree(c);
    // Release an empty later chunk only while the others still leave spare slots, so that a
    // population swinging around a chunk boundary does not allocate and free each time.
    if (c->muiInUse == 0 && c != mpFirst && muiTotal - c->muiCount > muiInUse) {
        muiTotal -= c->muiCount;
        UnlinkWithFree(c);
        Chunk* prev = mpFirst;
        while (prev->mpNext != c) prev = prev->mpNext;
        prev->mpNext = c->mpNext;
        if (mpLast == c) {
            mpLast = prev;
            muiFresh = 0;
            mpNextFresh = nullptr;
        }
        FreeChunk(c);
    }
}

template <class T, unsigned N, bool PushHeap>
unsigned BUPool<T, N, PushHeap>::GetObjectsInUse() const {
    BUScopedLock<BUCriticalSection> lock(mLock);
    return muiInUse;
}

template <class T, unsigned N, bool PushHeap>
unsigned BUPool<T, N, PushHeap>::GetTotalSlots() const {
    BUScopedLock<BUCriticalSection> lock(mLock);
    return muiTotal;
}

template <class T, unsigned N, bool PushHeap>
unsigned BUPool<T, N, PushHeap>::GetChunkCount() const {
    BUScopedLock<BUCriticalSection> lock(mLock);
    unsigned n = 0;
    for (Chunk* c = mpFirst; c; c = c->mpNext) ++n;
    return n;
}

template <class T, unsigned N, bool PushHeap>
bool BUPool<T, N, PushHeap>::Validate() const {
    BUScopedLock<BUCriticalSection> lock(mLock);
    unsigned total = 0, inUse = 0;
    Chunk* last = nullptr;
    // The chunks with free slots, met in chunk order, must be exactly the list of them.
    Chunk* withFree = mpSearch;
    Chunk* lastWithFree = nullptr;
    for (Chunk* c = mpFirst; c; c = c->mpNext) {
        if (last && last->muiOrder >= c->muiOrder) return false;
        unsigned freeCount = 0;
        for (uint32_t off = c->muiFirstFree; off;) {
            if (off < kChunkHeader || (off - kChunkHeader) % kSlotSize != 0) return false;
            if ((off - kChunkHeader) / kSlotSize >= c->muiCount) return false;
            if (++freeCount > c->muiCount) return false;
            off = LinkWord(c->Base() + off);
        }
        if (freeCount > 0) {
            if (withFree != c) return false;
            lastWithFree = c;
            withFree = c->mpNextWithFree;
        }
        unsigned fresh = (c == mpLast) ? muiFresh : 0;
        if (freeCount + c->muiInUse + fresh != c->muiCount) return false;
        total += c->muiCount;
        inUse += c->muiInUse;
        last = c;
    }
    return last == mpLast && total == muiTotal && inUse == muiInUse && withFree == nullptr &&
           lastWithFree == mpSearchLast;
}
