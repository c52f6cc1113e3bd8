// Stream workers: the priority queue, the locality rule and the thread body.
#include "Engine/Streaming/STWorkerThread.h"

#include "Engine/Streaming/STFile.h"
#include "Engine/Streaming/STIOBuffer.h"
#include "Engine/Streaming/STIOTask.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Os/Clock.h"

// Pushed tasks are linked into one priority-sorted list under the queue lock; the worker's own
// thread unlinks them one at a time, executes them outside the lock and reports each result to the
// manager. The semaphore only wakes the thread, while the list decides whether there is work. The
// file and position left by one task steer the choice of the next. The manager must be bound
// before the thread starts, because the loop uses it without a check.
STWorkerThread::~STWorkerThread() { Shutdown(); }

bool STWorkerThread::Start(const char* name, int priority, uint32_t stackSize) {
    mQueueLock.Enter();
    mbStopped = false;
    mQueueLock.Leave();
    // Cleared before the thread exists: a quit request left from an earlier run would end the new
    // loop at once.
    mbQuitRequest.store(0, std::memory_order_release);
    return Create(priority, stackSize, name);
}

void STWorkerThread::PushTask(STIOTask* task) {
    mQueueLock.Enter();
    if (mbStopped) {
        mQueueLock.Leave();
        mpMgr->OnTaskCancelled(task);
        return;
    }
    task->mpNext = nullptr;
    // Strictly greater at the head and greater-or-equal in the walk keep equal priorities in
    // arrival order: a 3 pushed into 5, 3, 3, 1 lands just before the 1.
    if (!mpQueueHead) {
        mpQueueHead = task;
    } else if (task->GetPriority() > mpQueueHead->GetPriority()) {
        task->mpNext = mpQueueHead;
        mpQueueHead = task;
    } else {
        STIOTask* at = mpQueueHead;
        while (at->mpNext && at->mpNext->GetPriority() >= task->GetPriority()) at = at->mpNext;
        task->mpNext = at->mpNext;
        at->mpNext = task;
    }
    mQueueLock.Leave();
    mNewTask.Release();
}

STIOTask* STWorkerThread::PopOptimalTask() {
    mQueueLock.Enter();
    STIOTask* head = mpQueueHead;
    if (!head) {
        mQueueLock.Leave();
        return nullptr;
    }
    uint8_t priority = head->GetPriority();
    // The list is sorted, so a head of priority 0 means nothing more urgent is queued. The task
    // stays linked and the thread loop asks again after the sleep.
    if (priority == 0 && mpMgr->IsPackageLoading()) {
        // Priority-0 work never competes with package loading.
        mQueueLock.Leave();
        platform::SleepMilliseconds(5);
        return nullptr;
    }
    STIOTask* chosen = head;
    STIOTask* before = nullptr;
    if (mpLastFile) {
        STIOTask* prev = nullptr;
        for (STIOTask* t = head; t && t->GetPriority() == priority; prev = t, t = t->mpNext) {
            STIOTask::Types_e type = t->GetType();
            if (type != STIOTask::kType_Read && type != STIOTask::kType_Write) continue;
            STFile* file = t->GetFile();
            if (file != mpLastFile || !file->IsOpen()) continue;
            uint64_t offset = t->GetOffset();
            if (offset == STIOTask::kOffsetPending) offset = t->GetBuffer()->GetOffset();
            bool qualifies;
            if (type == STIOTask::kType_Read) {
                // A read matches by the start of its block, so an offset inside the block at the
                // last position also counts. The mask needs a power-of-two block size.
                qualifies = (offset & ~uint64_t(kSTBlockSize - 1)) == muiLastPosition;
            } else {
                qualifies = offset == muiLastPosition || t->GetBuffer()->GetDataSize() == 0;
            }
            if (!qualifies) qualifies = file->IsOffsetAvailable(offset);
            if (qualifies) {
                chosen = t;
                before = prev;
                break;
            }
        }
    }
    if (chosen == head) {
        mpQueueHead = head->mpNext;
    } else {
        // The predecessor is set whenever the chosen task is not the head, since only the first
        // task has none.
        before->mpNext = chosen->mpNext;
    }
    chosen->mpNext = nullptr;
    mQueueLock.Leave();
    return chosen;
}

bool STWorkerThread::IsQueueEmpty() {
    mQueueLock.Enter();
    bool empty = mpQueueHead == nullptr;
    mQueueLock.Leave();
    return empty;
}

// The queue is tested again after each wait, so a leftover semaphore count costs just one more
// turn.
void STWorkerThread::WaitForNewTask() {
    while (IsQueueEmpty() && !IsQuitRequested()) mNewTask.WaitFor(1);
}

int STWorkerThread::MainThreadEntryFn() {
    WaitForNewTask();
    while (!IsQuitRequested()) {
        if (mpMgr->IsPaused()) {
            platform::SleepMilliseconds(5);
        } else if (STIOTask* task = PopOptimalTask()) {
            mpMgr->RunTaskHook(task);
            int result = task->ExecuteTask(this);
            // File and position are taken before the result is reported; the task is not touched
            // after that.
            mpLastFile = task->GetFile();
            muiLastPosition = mpLastFile->GetPosition();
            if (result == kSTIOError_None) {
                mpMgr->OnTaskCompleted(task);
            } else if (result == kSTIOError_Cancelled) {
                mpMgr->OnTaskCancelled(task);
            } else {
                mpMgr->OnTaskFailed(task, STIOErrors_e(result));
            }
        }
        WaitForNewTask();
    }
    return 0;
}

STIOTask* STWorkerThread::TakeQueued(bool stop) {
    mQueueLock.Enter();
    STIOTask* task = mpQueueHead;
    mpQueueHead = nullptr;
    // Set under the same lock as the detach, so no push can slip in between and be left behind.
    if (stop) mbStopped = true;
    mQueueLock.Leave();
    return task;
}

void STWorkerThread::CancelTasks(STIOTask* task) {
    // Outside the queue lock: cancelling may close a file, which takes the file-system lock,
    // and other threads take the queue lock while holding that one.
    while (task) {
        // The link is read and cleared first, because the task is handed over by the cancel.
        STIOTask* next = task->mpNext;
        task->mpNext = nullptr;
        mpMgr->OnTaskCancelled(task);
        task = next;
    }
}

void STWorkerThread::Shutdown() {
    if (!mpMgr) return;
    // Emptying the queue before the quit request means the backlog is cancelled, while a task
    // already executing is finished before the join.
    CancelTasks(TakeQueued(true));
    RequestQuit();
    mNewTask.Release();
    JoinThread();
    // The last task executed may have queued itself again for its next block.
    CancelTasks(TakeQueued(false));
}

bool STWorkerThread::ValidateQueue() {
    mQueueLock.Enter();
    bool ok = true;
    for (STIOTask* t = mpQueueHead; t && ok; t = t->mpNext) {
        if (!t->IsSubmitted() || (t->mpNext && t->mpNext->GetPriority() > t->GetPriority())) ok = false;
    }
    mQueueLock.Leave();
    return ok;
}

uint32_t STWorkerThread::GetQueueLength() {
    mQueueLock.Enter();
    uint32_t n = 0;
    for (STIOTask* t = mpQueueHead; t; t = t->mpNext) ++n;
    mQueueLock.Leave();
    return n;
}
