// Heap registry: an array of atomic heap pointers and a stack of free indices.
#include "Engine/Memory/MMHeapRegistry.h"

#include <atomic>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/BUScopedLock.h"

namespace {

// Maps 16-bit indices to live heaps. Register and Unregister change the table under one lock,
// reusing returned indices before fresh ones, while Find reads a slot without it; the release
// stores pair with its acquire load.
constinit std::atomic<MMHeap<MMNode>*> sHeaps[MMHeapRegistry::kCapacity];
constinit uint32_t sFree[MMHeapRegistry::kCapacity];
constinit uint32_t sFreeCount = 0;
constinit uint32_t sNextFresh = 1;  // index 0 means "no heap"
constinit BUCriticalSection sLock;

}  // namespace

uint32_t MMHeapRegistry::Register(MMHeap<MMNode>* heap) {
    BUScopedLock<BUCriticalSection> lock(sLock);
    uint32_t index;
    if (sFreeCount > 0) index = sFree[--sFreeCount];
    else if (sNextFresh < kCapacity) index = sNextFresh++;
    else return 0;
    sHeaps[index].store(heap, std::memory_order_release);
    return index;
}

void MMHeapRegistry::Unregister(uint32_t index) {
    if (index == 0 || index >= kCapacity) return;
    BUScopedLock<BUCriticalSection> lock(sLock);
    // An index already given back is ignored; pushing it twice would hand it to two heaps and
    // could overrun the stack.
    if (!sHeaps[index].load(std::memory_order_relaxed)) return;
    sHeaps[index].store(nullptr, std::memory_order_release);
    sFree[sFreeCount++] = index;
}

MMHeap<MMNode>* MMHeapRegistry::Find(uint32_t index) {
    if (index == 0 || index >= kCapacity) return nullptr;
    return sHeaps[index].load(std::memory_order_acquire);
}
