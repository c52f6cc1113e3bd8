// A stream worker: a thread that executes the IO tasks of its queue by priority, preferring
// the file and position where its last task ended.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/BUSemaphore.h"
#include "BaseUtils/BUThread.h"

class STFile;
class STIOTask;
class STStreamMgr;

// One worker of the stream manager. Any thread pushes tasks; the worker's own thread pops and
// executes them; the manager's owner (main thread) shuts it down.
class STWorkerThread : public BUThread {
public:
    STWorkerThread() = default;
    // Shuts the worker down when it still runs.
    ~STWorkerThread() override;

    // The thread body: waits for tasks and executes them until the quit request.
    int MainThreadEntryFn() override;

    // Binds the worker to its manager (at the manager's construction, before any push).
    void SetMgr(STStreamMgr* mgr) { mpMgr = mgr; }
    // Starts the thread. False when the thread could not be created. Main thread.
    bool Start(const char* name, int priority, uint32_t stackSize);

    // Queues a task by priority (larger first, equal ones in arrival order) and wakes the
    // worker. A task pushed after the worker was shut down is cancelled at once. Any thread.
    void PushTask(STIOTask* task);
    // Takes the next task: the head, or within the head's priority the first task that
    // continues on the last file at the last position. Null (after a 5 ms sleep) when the head
    // has priority 0 while a package loads. Worker thread; the queue must not be empty.
    STIOTask* PopOptimalTask();
    // Blocks while the queue is empty and no quit is requested. Worker thread.
    void WaitForNewTask();
    // Cancels every queued task, stops the thread and joins it. Main thread.
    void Shutdown();

    // Queued tasks (tests). Any thread.
    uint32_t GetQueueLength();
    // Walks the queue: priorities never rise from head to tail, every task is submitted.
    // Any thread.
    bool ValidateQueue();

private:
    bool IsQueueEmpty();
    // Detaches the whole queue under the queue lock (and, with stop, refuses later pushes).
    STIOTask* TakeQueued(bool stop);
    // Cancels a detached list of tasks. Never under the queue lock.
    void CancelTasks(STIOTask* task);

    STStreamMgr* mpMgr = nullptr;
    BUSemaphore mNewTask{0, 0x7FFF};
    BUCriticalSection mQueueLock;
    STIOTask* mpQueueHead = nullptr;
    STFile* mpLastFile = nullptr;    // compared only, never dereferenced
    uint64_t muiLastPosition = 0;
    bool mbStopped = false;          // shut down: pushed tasks are cancelled; queue lock
};
