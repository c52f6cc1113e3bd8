// The table of deferred call trampolines.
#include "GameAssets/GameLogic/Common/Base/DeferredCall.h"

#include <atomic>
#include <mutex>

#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kMaxCalls = 256;

struct CallEntry {
    DeferredCallKind_e eKind;
    void (*pFn)();
};

CallEntry sCalls[kMaxCalls];
std::atomic<uint32_t> sCallCount{0};
std::mutex sAddLock;

// Call indices are 1-based, so 0 can stand for no call and index 1 reads slot 0. The acquire load
// pairs with the release store in Add, which lets readers go without the lock and still see a
// filled slot.
const CallEntry* Entry(uint32_t call, DeferredCallKind_e kind) {
    if (call == 0 || call > sCallCount.load(std::memory_order_acquire)) return nullptr;
    const CallEntry& entry = sCalls[call - 1];
    return entry.eKind == kind ? &entry : nullptr;
}

}  // namespace

namespace DeferredCall {

uint32_t Add(DeferredCallKind_e kind, void (*fn)()) {
    std::lock_guard<std::mutex> lock(sAddLock);
    const uint32_t count = sCallCount.load(std::memory_order_relaxed);
    if (count >= kMaxCalls) {
        VK_LOG("logic", "deferred call table full (%u calls)", kMaxCalls);
        return 0;
    }
    // The slot is filled before the count that exposes it is stored; the other way round a reader
    // could pick up an empty entry.
    sCalls[count] = {kind, fn};
    sCallCount.store(count + 1, std::memory_order_release);
    return count + 1;
}

DeferredUpdateFn GetUpdate(uint32_t call) {
    const CallEntry* entry = Entry(call, kDeferredCall_Update);
    // The pointer is cast back to the type it had before Add; the kind check in Entry is what
    // makes this cast match.
    return entry ? reinterpret_cast<DeferredUpdateFn>(entry->pFn) : nullptr;
}

DeferredVoidFn GetVoid(uint32_t call) {
    const CallEntry* entry = Entry(call, kDeferredCall_Void);
    return entry ? reinterpret_cast<DeferredVoidFn>(entry->pFn) : nullptr;
}

DeferredArgFn GetWithArg(uint32_t call) {
    const CallEntry* entry = Entry(call, kDeferredCall_WithArg);
    return entry ? reinterpret_cast<DeferredArgFn>(entry->pFn) : nullptr;
}

}  // namespace DeferredCall
