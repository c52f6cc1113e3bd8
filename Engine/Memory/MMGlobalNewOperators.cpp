// The global operator new and delete, forwarded to MMGlobalAlloc and MMGlobalFree. Compiled
// into each program rather than into the memory module's library (VK_PROGRAM_SOURCES), so they
// take the place of the sanitizer runtimes' weak operators, beside a shared engine too.
#include <cstddef>
#include <new>

#include "Engine/Memory/MMMemoryMgr.h"

// Every form returns null on exhaustion (the engine is built with -fcheck-new).
void* operator new(size_t n) { return MMGlobalAlloc(n, 16, kMemHeap_Current); }
void* operator new[](size_t n) { return MMGlobalAlloc(n, 16, kMemHeap_Current); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return MMGlobalAlloc(n, 16, kMemHeap_Current); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return MMGlobalAlloc(n, 16, kMemHeap_Current); }
void* operator new(size_t n, std::align_val_t a) { return MMGlobalAlloc(n, size_t(a), kMemHeap_Current); }
void* operator new[](size_t n, std::align_val_t a) { return MMGlobalAlloc(n, size_t(a), kMemHeap_Current); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return MMGlobalAlloc(n, size_t(a), kMemHeap_Current);
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return MMGlobalAlloc(n, size_t(a), kMemHeap_Current);
}

void operator delete(void* p) noexcept { MMGlobalFree(p); }
void operator delete[](void* p) noexcept { MMGlobalFree(p); }
void operator delete(void* p, size_t) noexcept { MMGlobalFree(p); }
void operator delete[](void* p, size_t) noexcept { MMGlobalFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { MMGlobalFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { MMGlobalFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { MMGlobalFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { MMGlobalFree(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { MMGlobalFree(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { MMGlobalFree(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { MMGlobalFree(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { MMGlobalFree(p); }
