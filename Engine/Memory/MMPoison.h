// Sanitizer poisoning of heap memory that no caller owns (free space and node headers).
#pragma once

#include <cstddef>

#if defined(VK_ASAN)
#include <sanitizer/asan_interface.h>
// Functions that read and write node headers, which stay poisoned for everyone else.
#define MM_NO_ASAN __attribute__((no_sanitize_address))
inline void MMPoison(const void* p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
inline void MMUnpoison(const void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
#define MM_NO_ASAN
inline void MMPoison(const void*, size_t) {}
inline void MMUnpoison(const void*, size_t) {}
#endif
