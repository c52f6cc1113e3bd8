// The shared node pool of the bounding-volume trees.
#include "BaseUtils/Containers/BUDbvtNodePool.h"

#include <atomic>

BUPool<BUDbvtNodePool, 16u, false> BUDbvtNodePool::sPool;

void BUDbvtNodePool::StaticInit() {
    static std::atomic<bool> sDone{false};
    if (sDone.exchange(true, std::memory_order_acq_rel)) return;
    sPool.StaticInit(64, 16);
}
