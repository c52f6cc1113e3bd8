// A linear ("bump") allocator over a chain of pages, emptied all at once by Reset.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/Memory/MMMemoryHeaps.h"

// Blocks are 16-aligned and live until the next Reset. The first page follows the demand of
// the previous cycle (9/8 of it, within the maximum first-page size) and spare pages are kept
// only while needed, so a steady frame allocates nothing from the heaps.
class MMBuffer {
public:
    // A page other than the first: this record, then `uiSize` data bytes in the same block.
    struct Page {
        uint8_t* pData;
        Page* pNext;
        uint32_t uiSize;
        uint32_t uiReserved;
    };
    static constexpr uint32_t kPageRecordSize = (sizeof(Page) + 15) & ~15u;

    // Allocates the first page (pageSize bytes, 16-aligned) from the heap; a failed allocation
    // leaves a first page of size 0 (the first Get then adds a page). Owner thread.
    MMBuffer(uint32_t pageSize, uint32_t maxFirstPage, MemoryHeaps_e heap);
    // Frees every page. Owner thread, when no block is in use.
    ~MMBuffer();
    MMBuffer(const MMBuffer&) = delete;
    MMBuffer& operator=(const MMBuffer&) = delete;

    // A 16-aligned block of len bytes, valid until the next Reset; a full page is followed by
    // a spare page or a new one of max(page size, len) bytes. Null when no page can be had.
    // Any thread (locked).
    void* Get(uint32_t len);
    // Empties the buffer and resizes the first page to the last cycle's use. Owner thread,
    // when no block is in use (no lock).
    void Reset();
    // Makes the used bytes visible to the GPU; returns the bytes flushed. Owner thread.
    uint32_t FlushCache();

    uint32_t GetFirstPageSize() const { return mFirstPage.uiSize; }
    uint8_t* GetFirstPageData() const { return mFirstPage.pData; }
    // Pages in the chain (first included) and on the spare list.
    uint32_t GetPageCount() const;
    uint32_t GetSparePageCount() const;

private:
    uint8_t* AllocBytes(uint32_t len);
    static void FreeBytes(void* p);

    Page* mpCurrent;
    Page mFirstPage;
    Page* mpSpare = nullptr;
    BUCriticalSection mLock;
    uint32_t muiUsed = 0;
    uint32_t muiCapacity = 0;
    uint8_t* mpData = nullptr;
    uint32_t muiPageSize;
    uint32_t muiMaxFirstPage;
    bool mbOwnsFirstPage = true;
    int8_t miHeap;
};
