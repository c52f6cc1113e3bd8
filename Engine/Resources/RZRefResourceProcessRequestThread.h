// RZRefResourceProcessRequestThread: "RefRes Request Async Processing", which runs queued load,
// unload and unresolve requests on reference arrays in order of arrival.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/BUSemaphore.h"
#include "BaseUtils/BUThread.h"
#include "Engine/Resources/CMResourceTypes.h"
#include "Engine/Resources/RZRefResource.h"
#include "Engine/Resources/RZRefResourceRequestEntry.h"

class RZRefResourceProcessRequestThread : public BUThread {
public:
    enum Operation_e : uint8_t { kOp_Load = 0, kOp_Unload = 1, kOp_Unresolve = 2 };

    RZRefResourceProcessRequestThread();
    ~RZRefResourceProcessRequestThread() override;

    // Queues a request: a count is taken on the target so that it lives until the request has
    // run; unload and unresolve requests run at priority 1. The thread is signalled, or, while
    // signals are held, the signal is kept for ReleaseSignals. Any thread.
    void PushRequest(const RZRefResource& r, Operation_e op, RZResDiscardablePriority_e priority);

    // Sets the stop flag, signals, joins the thread, then runs every remaining request on the
    // calling thread. Main thread (termination).
    void Stop();

    // While held, pushed requests wait (the main thread deletes packages and resources in
    // between). Main thread.
    void HoldSignals();
    void ReleaseSignals();
    // The queue lock, held by the graphics manager's delayed-deletion pass so that no request
    // is taken while destructors run. Main thread.
    void LockQueue() { mQueueCS.Enter(); }
    void UnlockQueue() { mQueueCS.Leave(); }
    // Times the thread was woken for requests (tests).
    uint32_t GetSignalCount() const { return muiSignals.load(std::memory_order_relaxed); }

    // Runs the oldest request; false when none. The thread, or the caller of Stop.
    bool ProcessResRefRequest();

    // Requests waiting or being run.
    uint32_t GetQueuedCount();

    int MainThreadEntryFn() override;

private:
    // The count that keeps a queued request's target alive (both counts of an object array).
    static void TakeCount(const RZRefResource& r);
    static void DropCount(const RZRefResource& r);

    using Entry = RZRefResourceRequestEntry;

    std::atomic<bool> bStop;
    BUCriticalSection mQueueCS;
    Entry* pHead;
    Entry* pTail;
    uint32_t uiCount;
    BUSemaphore mSemaphore;
    bool bSignalsEnabled;
    bool bSignalPending;
    std::atomic<uint32_t> muiSignals{0};
};
