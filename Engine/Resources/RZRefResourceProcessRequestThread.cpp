// The referenced-resource request thread: a FIFO of requests run on their reference arrays.
#include "Engine/Resources/RZRefResourceProcessRequestThread.h"

#include <new>

#include "Engine/Resources/RZBackgroundGate.h"
#include "Engine/Resources/RZRefResourceArray.h"
#include "Engine/Resources/RZResource.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"

// Runs load, unload and unresolve requests on reference arrays one at a time, in the order they
// were pushed. PushRequest takes a count on the target, links an entry at the tail and signals the
// semaphore; the thread wakes and calls ProcessResRefRequest until the list is empty. Each run
// gives back the count its push took. The head, tail, request count and signal flags are shared
// between threads and change under the queue lock. Stop ends the thread first and then drains what
// is left on its caller's thread.
BU_POOLED_CLASS_DEFINE(RZRefResourceRequestEntry, 8);

void RZRefResourceRequestEntry::StaticInit() {
    static bool sbDone = false;
    if (sbDone) return;
    // The flag takes the pool's answer, so a failed set-up is tried again by the next call.
    sbDone = sPool.StaticInit(128, 128);
}

RZRefResourceProcessRequestThread::RZRefResourceProcessRequestThread()
    : bStop(false), pHead(nullptr), pTail(nullptr), uiCount(0), mSemaphore(0, 0x7FFF),
      bSignalsEnabled(true), bSignalPending(false) {
    RZRefResourceRequestEntry::StaticInit();
}

// Entries still queued here are not run; only the counts their pushes took are given back, so that
// no target stays held.
RZRefResourceProcessRequestThread::~RZRefResourceProcessRequestThread() {
    while (pHead) {
        Entry* e = pHead;
        pHead = e->pNext;
        DropCount(e->ref);
        delete e;
    }
}

// An object array takes precedence over a resource. DropCount tests in the same order, so the same
// target gets its count back.
void RZRefResourceProcessRequestThread::TakeCount(const RZRefResource& r) {
    if (RZRefResourceArrayRef* o = r.GetObjectArray()) o->AddRef();
    else if (RZResource* res = r.GetResource()) res->Get();
}

void RZRefResourceProcessRequestThread::DropCount(const RZRefResource& r) {
    if (RZRefResourceArrayRef* o = r.GetObjectArray()) o->ReleaseRef();
    else if (RZResource* res = r.GetResource()) res->Release();
}

void RZRefResourceProcessRequestThread::PushRequest(const RZRefResource& r, Operation_e op,
                                                   RZResDiscardablePriority_e priority) {
    if (!r.pTarget) return;
    // Running an unresolve calls through GetResource() without a null test, so a reference to an
    // object is turned away here.
    if (op == kOp_Unresolve && !r.GetResource()) return;
    Entry* e = new Entry;
    if (e) {
        e->ref = r;
        e->uiOperation = uint8_t(op);
        e->uiPriority = uint8_t(op == kOp_Load ? priority : kResPriority_Normal);
    } else {
        VK_LOG("resource", "request queue: out of memory, request on %08X dropped", r.uiCRC);
        return;
    }
    // The target lives until the request has run.
    TakeCount(r);
    // The count has to be taken before the entry is linked: once linked, the thread may run it and
    // drop the count at once.
    mQueueCS.Enter();
    if (pTail) pTail->pNext = e; else pHead = e;
    pTail = e;
    ++uiCount;
    if (bSignalsEnabled) {
        mSemaphore.Release();
        muiSignals.fetch_add(1, std::memory_order_relaxed);
    } else {
        bSignalPending = true;
    }
    mQueueCS.Leave();
}

// The entry is unlinked under the lock but run outside it, so other threads can push while a long
// load is in progress.
bool RZRefResourceProcessRequestThread::ProcessResRefRequest() {
    // (The entry stays counted until it has run, so the gate sees it in progress.)
    const bool gated = RZBackgroundGate::WorkerEnter(bStop);
    mQueueCS.Enter();
    Entry* e = pHead;
    if (e) {
        pHead = e->pNext;
        // Without this reset the next push would write its link into an entry that has already
        // been deleted.
        if (!pHead) pTail = nullptr;
    }
    mQueueCS.Leave();
    if (gated) RZBackgroundGate::WorkerLeave();
    if (!e) return false;
    switch (e->uiOperation) {
        case kOp_Load: RZRefResourceArray::RequestLoadImmediate(e->ref, RZResDiscardablePriority_e(e->uiPriority)); break;
        case kOp_Unload: RZRefResourceArray::RequestUnloadImmediate(e->ref); break;
        case kOp_Unresolve: e->ref.GetResource()->UnresolveCRC(); break;
        default: break;
    }
    // This may be the target's last count, so the entry's reference must not be used after it.
    DropCount(e->ref);
    delete e;
    // Counted until done: the deletion pass deletes nothing while a request is in flight.
    mQueueCS.Enter();
    // With two requests pushed, the count still reads 2 while the first one runs and falls to 1
    // only here, although the list already holds a single entry.
    --uiCount;
    mQueueCS.Leave();
    return true;
}

uint32_t RZRefResourceProcessRequestThread::GetQueuedCount() {
    mQueueCS.Enter();
    const uint32_t n = uiCount;
    mQueueCS.Leave();
    return n;
}

void RZRefResourceProcessRequestThread::HoldSignals() {
    mQueueCS.Enter();
    bSignalsEnabled = false;
    mQueueCS.Leave();
}

void RZRefResourceProcessRequestThread::ReleaseSignals() {
    mQueueCS.Enter();
    bSignalsEnabled = true;
    // One signal covers every push made while signals were held, because a single wake drains the
    // whole list: three held pushes lead to one release.
    if (bSignalPending) {
        mSemaphore.Release();
        muiSignals.fetch_add(1, std::memory_order_relaxed);
    }
    bSignalPending = false;
    mQueueCS.Leave();
}

int RZRefResourceProcessRequestThread::MainThreadEntryFn() {
    // The thread blocks on its semaphore (Stop releases it) rather than polling, so that an
    // idle engine does not spin.
    while (!bStop.load(std::memory_order_acquire)) {
        mSemaphore.WaitFor(1);
        if (bStop.load(std::memory_order_acquire)) break;
        // Three pushes may leave three signals while the first wake takes all three entries; the
        // later wakes then find an empty list and go back to waiting.
        while (ProcessResRefRequest()) {
        }
    }
    return 0;
}

void RZRefResourceProcessRequestThread::Stop() {
    if (!bStop.exchange(true, std::memory_order_acq_rel)) VK_LOG("engine", "RZRefResourceProcessRequestThread::Stop");
    mSemaphore.Release();
    JoinThread();
    // The lock is held across the whole drain, so pushes from other threads wait until it ends.
    // ProcessResRefRequest enters the same lock again on this thread, which requires it to be
    // re-entrant.
    mQueueCS.Enter();
    while (ProcessResRefRequest()) {
    }
    mQueueCS.Leave();
}
