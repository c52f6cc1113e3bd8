// The memory behind the global operator new and delete (MMGlobalNewOperators.cpp): the memory
// manager once it runs. The process malloc is left alone, so host libraries keep working.
#include <atomic>
#include <cstdlib>

#include "Engine/Memory/MMMemoryMgr.h"

// Routes global allocations to the installed memory manager, or to malloc while none is installed.
// A free asks the current manager first, then those recorded by MMKeepTakingFrees, and hands
// whatever none of them owns to free, so a recorded manager's blocks can still be released after
// it is replaced.
MMMemoryMgr* gpMemoryMgr = nullptr;

namespace {
constinit std::atomic<MMMemoryMgr*> sGlobal{nullptr};
constexpr int kMaxLasting = 4;
constinit std::atomic<MMMemoryMgr*> sLasting[kMaxLasting] = {};
}  // namespace

bool MMKeepTakingFrees(MMMemoryMgr* mgr) {
    for (auto& slot : sLasting) {
        MMMemoryMgr* expected = nullptr;
        if (slot.load(std::memory_order_acquire) == mgr) return true;
        if (slot.compare_exchange_strong(expected, mgr, std::memory_order_acq_rel)) return true;
    }
    return false;
}

void MMSetGlobalAllocator(MMMemoryMgr* mgr) { sGlobal.store(mgr, std::memory_order_release); }

MMMemoryMgr* MMGetGlobalAllocator() { return sGlobal.load(std::memory_order_acquire); }

void* MMGlobalAlloc(size_t len, size_t align, int heap) {
    if (align < 16) align = 16;
    if (MMMemoryMgr* mgr = sGlobal.load(std::memory_order_acquire)) {
        // The casts below keep 32 bits: without this test a request of 0x100000010 bytes would
        // shrink to 16.
        if (len > 0xFFFFFFFFu || align > 0x80000000u) return nullptr;
        return mgr->Alloc(uint32_t(len), uint32_t(align), heap, 0);
    }
    void* p = nullptr;
    if (align <= 16) return std::malloc(len ? len : 1);
    if (posix_memalign(&p, align, len ? len : 1) != 0) return nullptr;
    return p;
}

void MMGlobalFree(void* p) {
    if (!p) return;
    MMMemoryMgr* mgr = sGlobal.load(std::memory_order_acquire);
    if (mgr && mgr->Owns(p)) {
        mgr->Free(p);
        return;
    }
    for (auto& slot : sLasting) {
        MMMemoryMgr* lasting = slot.load(std::memory_order_acquire);
        // Slots fill from the front and are not emptied again, so the first null one ends the
        // list.
        if (!lasting) break;
        if (lasting != mgr && lasting->Owns(p)) {
            lasting->Free(p);
            return;
        }
    }
    std::free(p);
}
