// Allocation speed: the engine's memory manager and BUPool side by side with glibc malloc and
// mimalloc, for small, medium and large blocks, on one thread and on eight.
#include <benchmark/benchmark.h>

#include <mimalloc.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Platform/Os/Memory.h"

// glibc's own allocator, reachable even while mimalloc replaces malloc in this program.
extern "C" void* __libc_malloc(size_t);
extern "C" void __libc_free(void*);

namespace {

MMMemoryMgr* Mgr() {
    // The static is initialised once even when eight benchmark threads arrive together; the others
    // wait for it. The memory size is set before StartUp runs, and a null result is kept, which is
    // why Batch tests for it.
    static MMMemoryMgr* mgr = [] {
        platform::SetAppMemorySize(640u * 1024u * 1024u);
        return MMMemoryMgr::StartUp();
    }();
    return mgr;
}

struct SizeClass {
    // Both ends of the size range are inclusive; batch is how many blocks one thread holds at
    // once.
    uint32_t lo, hi, batch;
};
constexpr SizeClass kSmall{8, 256, 64};
constexpr SizeClass kMedium{1024, 16384, 32};
constexpr SizeClass kLarge{65536, 1u << 20, 8};

// Makes a repeatable list from the seed, so a given thread asks every allocator for the same
// sizes.
std::vector<uint32_t> Sizes(const SizeClass& c, int seed) {
    std::vector<uint32_t> s(c.batch);
    uint32_t x = 0x12345u + uint32_t(seed) * 977u;
    for (uint32_t& v : s) {
        x = x * 1664525u + 1013904223u;
        // The shift drops the low bits, which repeat quickly in a generator that wraps at a power
        // of two. For kSmall the remainder runs from 0 to 248, giving sizes 8 to 256.
        v = c.lo + (x >> 8) % (c.hi - c.lo + 1);
    }
    return s;
}

struct Engine {
    static void* Alloc(uint32_t n) { return Mgr()->Alloc(n, 16, kMemHeap_Auto, 0); }
    static void Free(void* p) { Mgr()->Free(p); }
};
struct Glibc {
    static void* Alloc(uint32_t n) { return __libc_malloc(n); }
    static void Free(void* p) { __libc_free(p); }
};
struct Mimalloc {
    static void* Alloc(uint32_t n) { return mi_malloc(n); }
    static void Free(void* p) { mi_free(p); }
};

// Each iteration allocates a batch, touches each block, and frees it in a mixed order.
template <class A>
void Batch(benchmark::State& state, const SizeClass& c) {
    // Tested whichever allocator is measured, which also puts the manager's start-up ahead of the
    // timed loop.
    if (!Mgr()) {
        state.SkipWithError("memory manager start-up failed");
        return;
    }
    std::vector<uint32_t> sizes = Sizes(c, state.thread_index());
    std::vector<void*> held(sizes.size());
    for (auto _ : state) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            held[i] = A::Alloc(sizes[i]);
            // volatile keeps the write from being optimised away; a null block is skipped.
            if (held[i]) *static_cast<volatile uint8_t*>(held[i]) = 1;
        }
        // The even places go first, while the blocks allocated just before and after each of them
        // are still held; the odd places follow.
        for (size_t i = 0; i < held.size(); i += 2) A::Free(held[i]);
        for (size_t i = 1; i < held.size(); i += 2) A::Free(held[i]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizes.size()));
}

// Makes three benchmarks per size class from the one Batch template, each run on one thread and on
// eight. Rates use wall-clock time, so the eight-thread figures show combined throughput.
#define VK_ALLOC_BENCH(NAME, CLASS)                                                       \
    void NAME##_Engine(benchmark::State& s) { Batch<Engine>(s, CLASS); }                  \
    void NAME##_Glibc(benchmark::State& s) { Batch<Glibc>(s, CLASS); }                    \
    void NAME##_Mimalloc(benchmark::State& s) { Batch<Mimalloc>(s, CLASS); }              \
    BENCHMARK(NAME##_Engine)->Threads(1)->Threads(8)->UseRealTime();                      \
    BENCHMARK(NAME##_Glibc)->Threads(1)->Threads(8)->UseRealTime();                       \
    BENCHMARK(NAME##_Mimalloc)->Threads(1)->Threads(8)->UseRealTime();

VK_ALLOC_BENCH(Small, kSmall)
VK_ALLOC_BENCH(Medium, kMedium)
VK_ALLOC_BENCH(Large, kLarge)

// Pooled objects of 48 bytes: BUPool against the general allocators for the same size.
struct Obj48 {
    uint8_t bytes[48];
};
BUPool<Obj48, 16> sPool;

struct Pool {
    // The size is ignored because the pool deals in Obj48 slots; PoolLike passes sizeof(Obj48) so
    // the other allocators serve the same size.
    static void* Alloc(uint32_t) { return sPool.New(); }
    static void Free(void* p) { sPool.Delete(p); }
};

template <class A>
void PoolLike(benchmark::State& state) {
    static bool ready = [] {
        Mgr();
        return sPool.StaticInit(4096, 4096);
    }();
    if (!ready) {
        state.SkipWithError("pool start-up failed");
        return;
    }
    void* held[64];
    for (auto _ : state) {
        // Each thread fills its own 64 places before freeing them in the same order, so eight
        // threads can have 512 blocks out at once.
        for (void*& p : held) p = A::Alloc(sizeof(Obj48));
        for (void* p : held) A::Free(p);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}

void Pool_BUPool(benchmark::State& s) { PoolLike<Pool>(s); }
void Pool_Glibc(benchmark::State& s) { PoolLike<Glibc>(s); }
void Pool_Mimalloc(benchmark::State& s) { PoolLike<Mimalloc>(s); }
BENCHMARK(Pool_BUPool)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(Pool_Glibc)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(Pool_Mimalloc)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
