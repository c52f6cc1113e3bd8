// The global operator new and delete, forwarded to MMGlobalAlloc and MMGlobalFree. A file of its
// own: a build that links the engine as one shared library compiles it into each program, where
// it takes the place of the sanitizer runtime's weak operators.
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
