// Linear buffers: pages from the memory manager, bump allocation, and the Reset sizing rule.
#include "Engine/Memory/MMBuffer.h"

#include "BaseUtils/BUScopedLock.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Memory/MMRound.h"
#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Os/Log.h"

// Hands out blocks by advancing an offset through the current page, and moves to a further page
// when a request does not fit. Get appends pages to a chain that starts at the embedded first page
// and ends at mpCurrent, taking them from the spare list or the heap. Reset measures how much of
// that chain was used, resizes the first page to suit, and turns later pages into spares or frees
// them. FlushCache walks the same chain, so it has to run before Reset to cover a cycle's data.
MMBuffer::MMBuffer(uint32_t pageSize, uint32_t maxFirstPage, MemoryHeaps_e heap)
    : muiPageSize(pageSize), muiMaxFirstPage(maxFirstPage), miHeap(int8_t(heap)) {
    mFirstPage.pNext = nullptr;
    mFirstPage.uiReserved = 0;
    mFirstPage.pData = AllocBytes(pageSize);
    mFirstPage.uiSize = mFirstPage.pData ? pageSize : 0;
    mpCurrent = &mFirstPage;
    muiCapacity = mFirstPage.uiSize;
    mpData = mFirstPage.pData;
}

MMBuffer::~MMBuffer() {
    for (Page* p = mFirstPage.pNext; p;) {
        Page* next = p->pNext;
        // A later page has its record at the start of its own block, so freeing the record frees
        // the data too. The first page's record is a member, so only its data is freed.
        FreeBytes(p);
        p = next;
    }
    for (Page* p = mpSpare; p;) {
        Page* next = p->pNext;
        FreeBytes(p);
        p = next;
    }
    if (mbOwnsFirstPage) FreeBytes(mFirstPage.pData);
}

uint8_t* MMBuffer::AllocBytes(uint32_t len) { return static_cast<uint8_t*>(MMGlobalAlloc(len, 16, miHeap)); }

void MMBuffer::FreeBytes(void* p) { MMGlobalFree(p); }

void* MMBuffer::Get(uint32_t len) {
    BUScopedLock<BUCriticalSection> lock(mLock);
    // The sum is taken in 64 bits so that a huge len cannot wrap round and appear to fit.
    if (uint64_t(muiUsed) + len > muiCapacity) {
        Page* page = nullptr;
        // Only the head of the spare list is tried; if it is too small it stays there and a new
        // page is allocated.
        if (mpSpare && mpSpare->uiSize >= len) {
            page = mpSpare;
            mpSpare = page->pNext;
        } else {
            uint32_t size = len > muiPageSize ? len : muiPageSize;
            if (uint64_t(size) + kPageRecordSize > 0xFFFFFFFFu) return nullptr;
            uint8_t* block = AllocBytes(size + kPageRecordSize);
            if (!block) {
                VK_LOG("memory", "linear buffer: no page of %u bytes", size);
                return nullptr;
            }
            page = reinterpret_cast<Page*>(block);
            page->pData = block + kPageRecordSize;
            page->uiSize = size;
            page->uiReserved = 0;
        }
        page->pNext = nullptr;
        // Nothing has changed up to here, so a failed Get leaves the buffer usable. From here on,
        // the unused tail of the old page is left idle until Reset.
        mpCurrent->pNext = page;
        mpCurrent = page;
        muiCapacity = page->uiSize;
        mpData = page->pData;
        muiUsed = 0;
    }
    uint8_t* p = mpData + muiUsed;
    uint64_t used = muiUsed + MMRound16(len);
    // The fit test uses the plain len but the offset advances by the rounded one, so it may
    // overshoot: with capacity 100 and 96 used, Get(4) fits, 96 + 16 gives 112, and the offset is
    // held at 100.
    muiUsed = used > muiCapacity ? muiCapacity : uint32_t(used);
    return p;
}

void MMBuffer::Reset() {
    // 1. What the cycle used.
    uint64_t usage = 0;
    // Pages before the current one count in full, idle tails included.
    for (Page* p = &mFirstPage; p != mpCurrent; p = p->pNext) usage += p->uiSize;
    usage += muiUsed;

    // 2. Spare pages join the chain behind the current page.
    mpCurrent->pNext = mpSpare;
    mpSpare = nullptr;

    // 3. The first page follows the demand: 9/8 of it when outside [3/4, 1] of its size.
    uint64_t first = mFirstPage.uiSize;
    uint64_t target = first;
    // With a first page of 4096, a usage of 3500 keeps the size, while 5000 gives 5625, rounded to
    // 5632. The maximum and the rounding below apply even when the size was kept.
    if (usage < first * 3 / 4 || usage > first) target = usage * 9 / 8;
    if (target > muiMaxFirstPage) target = muiMaxFirstPage;
    target = MMRound16(target);
    if (target != first) {
        // The new block is obtained before the old one is freed, so a refusal leaves the old page
        // in service. Nothing is copied because the buffer is being emptied.
        uint8_t* fresh = AllocBytes(uint32_t(target));
        if (fresh) {
            if (mbOwnsFirstPage) FreeBytes(mFirstPage.pData);
            mFirstPage.pData = fresh;
            mFirstPage.uiSize = uint32_t(target);
            mbOwnsFirstPage = true;
        } else {
            VK_LOG("memory", "linear buffer: first page of %u bytes refused; keeping %u", uint32_t(target),
                   mFirstPage.uiSize);
        }
    }

    // 4. Keep later pages as spares only while they are needed to cover the demand.
    Page* rest = mFirstPage.pNext;
    mFirstPage.pNext = nullptr;
    uint64_t total = mFirstPage.uiSize;
    while (rest) {
        Page* next = rest->pNext;
        // The margin is a quarter page. With 4096-byte pages, a usage of 10000 and a first page
        // held at 8192, one later page is kept (12288 reaches 11024) and the rest are freed.
        if (total >= usage + muiPageSize / 4) {
            for (Page* p = rest; p;) {
                Page* after = p->pNext;
                FreeBytes(p);
                p = after;
            }
            break;
        }
        // A page made for an oversized request is not hoarded, nor counted towards the total.
        if (rest->uiSize > muiMaxFirstPage) {
            FreeBytes(rest);
        } else {
            rest->pNext = mpSpare;
            mpSpare = rest;
            total += rest->uiSize;
        }
        rest = next;
    }

    // 5. Start again at the first page.
    mpCurrent = &mFirstPage;
    muiCapacity = mFirstPage.uiSize;
    mpData = mFirstPage.pData;
    muiUsed = 0;
}

uint32_t MMBuffer::FlushCache() {
    uint32_t flushed = 0;
    for (Page* p = &mFirstPage;; p = p->pNext) {
        // The current page is flushed only up to its used offset; earlier pages are flushed whole.
        uint32_t len = p == mpCurrent ? muiUsed : p->uiSize;
        if (len) {
            platform::GpuUpdateBuffer(p->pData, len);
            flushed += len;
        }
        if (p == mpCurrent) break;
    }
    return flushed;
}

uint32_t MMBuffer::GetPageCount() const {
    uint32_t n = 0;
    for (const Page* p = &mFirstPage; p; p = p->pNext) ++n;
    return n;
}

uint32_t MMBuffer::GetSparePageCount() const {
    uint32_t n = 0;
    for (const Page* p = mpSpare; p; p = p->pNext) ++n;
    return n;
}
