// Heap-stack hooks, kept as atomics since any thread may call them.
#include "BaseUtils/BUHeapHooks.h"

#include <atomic>

namespace {
std::atomic<BUPushHeapFn_t> sPush{nullptr};
std::atomic<BUPopHeapFn_t> sPop{nullptr};
}  // namespace

void BUSetHeapHooks(BUPushHeapFn_t push, BUPopHeapFn_t pop) {
    sPush.store(push, std::memory_order_release);
    sPop.store(pop, std::memory_order_release);
}

void BUPushHeap(int heap) {
    if (BUPushHeapFn_t push = sPush.load(std::memory_order_acquire)) push(heap);
}

void BUPopHeap() {
    if (BUPopHeapFn_t pop = sPop.load(std::memory_order_acquire)) pop();
}
