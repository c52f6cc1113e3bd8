// Start-up placement of the memory manager in the application heap, and per-thread access.
#include "Engine/Memory/3ds/MMMemoryMgrImp.h"

#include <new>

#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/Memory.h"

namespace {

// A small class with its own constructor, used to run the allocation forms once.
class CustomCtor {
public:
    CustomCtor() : miValue(1) {}
    int miValue;
};

}  // namespace

// The steps depend on their order: the arenas must exist before the manager is placed in the heap,
// and the global allocator is switched over last, once every heap is set up.
MMMemoryMgr* MMMemoryMgrImp::StartUp() {
    if (!platform::GetHeapAddress()) {
        size_t app = platform::GetAppMemorySize();
        size_t reserved = platform::GetUsedAppMemory() + kDeviceMemorySize;
        // Testing app against reserved + 2 * kSmallHeapSize first also keeps the unsigned app -
        // reserved from wrapping below zero.
        if (app <= reserved + 2 * kSmallHeapSize || !platform::SetHeapSize(app - reserved) ||
            !platform::SetDeviceMemorySize(kDeviceMemorySize)) {
            VK_LOG("memory", "start-up: cannot reserve the arenas");
            return nullptr;
        }
    }
    uint8_t* heap = platform::GetHeapAddress();
    size_t heapSize = platform::GetHeapSize();
    size_t managerSize = (sizeof(MMMemoryMgr) + 15) & ~size_t(15);
    // Init and regionSize take 32-bit sizes, so a larger heap is cut to the highest multiple of 16
    // that fits.
    if (heapSize > 0xFFFFFFFFu) heapSize = 0xFFFFFFF0u;
    if (!heap || heapSize < managerSize + 2 * kSmallHeapSize || !platform::GetDeviceMemoryAddress()) {
        VK_LOG("memory", "start-up: the arenas are too small");
        return nullptr;
    }
    MMMemoryMgr* mgr = new (heap) MMMemoryMgr();
    gpMemoryMgr = mgr;
    mgr->Init(heap + managerSize, uint32_t(heapSize - managerSize));
    uint8_t* regionStart[2] = {heap + managerSize, platform::GetDeviceMemoryAddress()};
    uint32_t regionSize[2] = {uint32_t(heapSize - managerSize), uint32_t(platform::GetDeviceMemorySize())};
    // Indexed by heap number: heaps 0, 1 and 4 share region 0 (the application heap after the
    // manager), heap 2 gets region 1 (device memory) and heap 3 gets no region.
    const uint32_t heapRegion[kMemHeap_Count] = {0, 0, 1, 0xFFFFFFFFu, 0};
    if (!mgr->InitHeaps(regionStart, regionSize, heapRegion)) {
        VK_LOG("memory", "start-up: a heap could not be set up");
        gpMemoryMgr = nullptr;
        return nullptr;
    }
    MMSetGlobalAllocator(mgr);
    return mgr;
}

void MMMemoryMgrImp::ForceActive() {
    CustomCtor* one = new CustomCtor;
    CustomCtor* many = new CustomCtor[4];
    // The nothrow form returns null on failure, hence the guard before constructing in place.
    void* raw = ::operator new(sizeof(CustomCtor), std::nothrow);
    CustomCtor* placed = raw ? new (raw) CustomCtor : nullptr;
    // Each term is 1 when its object was constructed, so the logged sum is 3; many[3] shows that
    // the array form reached its last element.
    int sum = (one ? one->miValue : 0) + (many ? many[3].miValue : 0) + (placed ? placed->miValue : 0);
    // An object built in place needs its destructor called by hand; its memory then goes back
    // through the matching raw operator delete.
    if (placed) placed->~CustomCtor();
    ::operator delete(raw);
    delete[] many;
    delete one;
    VK_LOG("memory", "entry points exercised (%d)", sum);
}

MMWorkBuffer* MMMemoryMgrImp::GetWorkBuffer() {
    MTThreadData* data = MTThreadMgr::GetCurrentThreadData();
    return data ? &data->mWorkBuffer : nullptr;
}
