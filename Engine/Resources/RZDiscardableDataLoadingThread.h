// RZDiscardableDataLoadingThread: "Discardable Data Loader", which loads, unloads and refreshes
// the streamed data of resources by priority, and carries out deferred language changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/BUSemaphore.h"
#include "BaseUtils/BUThread.h"
#include "Engine/Resources/CMResourceTypes.h"
#include "Engine/Resources/RZResourceDiscardableWithOffset.h"

class BUStream;
class PKPackage;
class RZResourceMgrBC;

class RZDiscardableDataLoadingThread : public BUThread {
public:
    RZDiscardableDataLoadingThread();
    ~RZDiscardableDataLoadingThread() override;

    void SetOwner(RZResourceMgrBC* owner) { pOwner = owner; }

    // Queues a request at a priority (a resource already queued with the same operation is left
    // as it is); a load or unload withdraws an earlier request of the other kind. Loads and
    // refreshes of one package keep file order. Any thread.
    void AddResToProcess(RZResourceDiscardableWithOffset& request, RZResDiscardablePriority_e priority,
                         uint32_t earliestFrame);

    // Sets the quit request, wakes the thread and joins it. Main thread.
    void Stop();
    // Withdraws every queued request (their counts are given back). Main thread, once the
    // thread has stopped.
    void ClearQueues();

    // Raises the deferred language change request and wakes the thread. Main thread, only
    // while none is pending; the engine's language fields are written before (the release
    // store publishes them to the thread).
    void RequestLanguageChange();
    // Carries out a pending change: the packages pick the engine's language, the request is
    // cleared and the engine's language-changed flag raised. False when none was pending.
    // Loader thread.
    bool ProcessLanguageChange();
    // While held, the thread leaves language change requests to explicit ProcessLanguageChange
    // calls (tests that step the change frame by frame). Main thread.
    static void SetLanguageChangesHeldForTest(bool held);
    bool IsLanguageChangeRequested() const { return uiLanguageChangeRequest.load(std::memory_order_acquire) != 0; }

    // Reads one resource's data chunk at the request's offset with the resource's own loader.
    // False for offset 0 or a failed read. The loader thread, or a package loading thread
    // while its package reads its own streamed data area.
    static bool LoadDiscardableData(BUStream& stream, RZResourceDiscardableWithOffset* request,
                                    PKPackage* package, bool packageLoading);
    // Walks one resource's data chunk at the request's offset without loading it (the resource's
    // CheckDiscardableData): false, with the damage reported, when a part does not fit its parent.
    // The package loading thread, for the streamed data it does not load now.
    static bool CheckDiscardableData(BUStream& stream, const RZResourceDiscardableWithOffset& request);

    // Serves priority p (and every more urgent one first, while it finishes requests); returns
    // how many requests of p it finished (those that cannot finish yet are queued again).
    uint32_t ProcessPriority(uint32_t p);

    // True when the thread has nothing it could do in the given engine frame: no batch is being
    // served, no language change waits, and every queued request was already tried in that
    // frame without finishing (or waits behind a package load). A main thread that waits for this at a fixed point of the frame
    // sees the same streamed data however fast the thread ran. Any thread.
    bool IsSettled(uint32_t engineFrame);

    // Requests waiting in all queues (tests).
    uint32_t GetQueuedCount();
    // A copy of the queue of one priority, front first (tests).
    std::vector<RZResourceDiscardableWithOffset> CopyQueue(uint32_t priority);

    int MainThreadEntryFn() override;

private:
    bool ProcessLoad(RZResourceDiscardableWithOffset& request);
    bool ProcessRefresh(RZResourceDiscardableWithOffset& request);
    bool ProcessUnload(RZResourceDiscardableWithOffset& request);
    PKPackage* AcquirePackage(uint32_t index, bool& retry);
    void ReleasePackage(PKPackage* package);
    bool OpenPackageStream(PKPackage* package, uint32_t priority);
    void ClosePackageStream(uint32_t index);
    void CloseUnusedStreams();
    void Requeue(RZResourceDiscardableWithOffset& request);

    std::atomic<uint8_t> uiLanguageChangeRequest;
    std::atomic<bool> bQuit;
    std::vector<RZResourceDiscardableWithOffset> mQueues[4];
    BUCriticalSection mQueueCS;
    uint32_t uiCurrentPackage;
    uint32_t uiBatchesInProgress = 0;     // under mQueueCS
    uint32_t uiBatchDepth = 0;            // batches this thread is inside (its own)
    RZResourceMgrBC* pOwner;
    BUSemaphore mWork;
};
