// Per-thread records: engine threads keep theirs on their own stack, foreign threads get one
// of four static records.
#include "Engine/Multithread/MTThreadMgr.h"

#include <atomic>
#include <cstdio>

#include "BaseUtils/3ds/BUThreadDataMgrImp.h"
#include "BaseUtils/BUScopedLock.h"
#include "BaseUtils/BUThread.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/ThreadId.h"

constinit MTThreadData MTThreadMgr::mStaticThreadData[MTThreadMgr::kStaticRecordCount];
constinit std::atomic<uint32_t> MTThreadMgr::muiThreadDataCount{0};
constinit BUCriticalSection MTThreadMgr::mThreadDataCS;

MTThreadMgr* gpThreadMgrPtr = nullptr;
MTThreadMgr guiThreadMgrBuf;

int MTThreadMgr::ThreadDataThreadStart(BUThread* thread) {
    MTThreadData data;
    data.muiThreadId = platform::CurrentThreadId();
    BUThreadDataMgrImp::SetTlsValue(&data);
    if (MMMemoryMgr* mgr = gpMemoryMgr) mgr->InitMemThreadData();

    int result = thread->CallStartFunc();

    data.PopHeap();
    data.mWorkBuffer.Release();
    // The record ends with this frame: leave no pointer to it behind.
    BUThreadDataMgrImp::SetTlsValue(nullptr);
    return result;
}

MTThreadData* MTThreadMgr::GetStaticThreadData() {
    if (MTThreadData* own = BUThreadDataMgrImp::GetTlsValue()) return own;
    // Once all records are gone a refused thread need not wait for the lock on every call.
    if (muiThreadDataCount.load(std::memory_order_acquire) >= kStaticRecordCount) {
        VK_LOG("thread", "thread %u refused a record: all %u static records are taken", platform::CurrentThreadId(),
               kStaticRecordCount);
        return nullptr;
    }
    BUScopedLock<BUCriticalSection> lock(mThreadDataCS);
    if (muiThreadDataCount.load(std::memory_order_relaxed) >= kStaticRecordCount) {
        VK_LOG("thread", "thread %u refused a record: all %u static records are taken", platform::CurrentThreadId(),
               kStaticRecordCount);
        return nullptr;
    }
    char name[32];
    uint32_t index = muiThreadDataCount.load(std::memory_order_relaxed);
    std::snprintf(name, sizeof(name), "SystemCreated %u", index);
    MTThreadData* data = &mStaticThreadData[index];
    data->muiThreadId = platform::CurrentThreadId();
    BUThreadDataMgrImp::SetTlsValue(data);
    muiThreadDataCount.store(index + 1, std::memory_order_release);
    if (MMMemoryMgr* mgr = gpMemoryMgr) mgr->InitMemThreadData();
    VK_LOG("thread", "%s: static record for thread %u", name, data->muiThreadId);
    return data;
}

uint32_t MTThreadMgr::GetStaticThreadDataCount() { return muiThreadDataCount.load(std::memory_order_acquire); }
