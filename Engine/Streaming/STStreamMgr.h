// The stream manager: owner of asynchronous file access on the game card, routing IO tasks to
// its two worker threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "Engine/Streaming/3ds/STStreamMgrImp.h"

class STIOTask;

// Public stream manager. Constructed second by the engine manager and destroyed after every
// other manager but the profile manager. Main thread for Init and Quit; tasks are requested
// from any thread.
class STStreamMgr : public STStreamMgrImp {
public:
    STStreamMgr();
    // Shuts both workers down (cancelling queued tasks) and deletes unreferenced files.
    ~STStreamMgr();

    // Builds the pools, maps the drives and starts the workers; false on failure (start-up
    // then ends).
    bool Init();
    // Shuts the workers down: the decompression worker, then the IO worker. Queued tasks are
    // cancelled (their waiters wake with empty buffers), never executed.
    void Quit();

    // Pushes the task to the worker that STIOTask::GetWorker names and marks it submitted; the
    // queue takes over the task's first reference. Any thread.
    void RequestFileOperation(STIOTask* task);
    // Completion handling on the worker: a task with more blocks to transfer is queued again,
    // any other one loses the queue's reference.
    void OnTaskCompleted(STIOTask* task);
    // Cancelled or failed: the task's buffers get data size 0 and are signalled, then the task
    // loses the queue's reference. The file keeps the error in its status.
    void OnTaskCancelled(STIOTask* task);
    void OnTaskFailed(STIOTask* task, STIOErrors_e error);

    // Tells the workers whether a package is loading or waiting to load (the package manager
    // supplies it; without one, never). Priority-0 tasks wait while it answers true.
    void SetPackageLoadQuery(bool (*query)()) { mpPackageLoadQuery = query; }
    bool IsPackageLoading() const { return mpPackageLoadQuery && mpPackageLoadQuery(); }

    // Tasks queued on a worker (tests). Any thread.
    uint32_t GetQueueLength(uint32_t worker);

    // Lets tests see (and hold) each task just before a worker executes it. Set while no task
    // is queued; the hook runs on the worker thread.
    using TaskHook_t = void (*)(STIOTask* task, void* user);
    void SetTaskHookForTest(TaskHook_t hook, void* user) {
        mpTaskHookUser.store(user, std::memory_order_relaxed);
        mpTaskHook.store(hook, std::memory_order_release);
    }
    void RunTaskHook(STIOTask* task) {
        if (TaskHook_t hook = mpTaskHook.load(std::memory_order_acquire)) {
            hook(task, mpTaskHookUser.load(std::memory_order_relaxed));
        }
    }

    // Makes the next Init calls fail (tests). Main thread.
    static void SetInitFailsForTest(bool fails);

private:
    bool (*mpPackageLoadQuery)() = nullptr;
    std::atomic<TaskHook_t> mpTaskHook{nullptr};
    std::atomic<void*> mpTaskHookUser{nullptr};
};

// Static storage of the stream manager and its published pointer.
extern unsigned char guiStreamMgrBuf[];
extern STStreamMgr* gpStreamMgrPtr;
