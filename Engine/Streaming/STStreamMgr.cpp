// Stream manager construction, start-up, shutdown and the routing of IO tasks.
#include "Engine/Streaming/STStreamMgr.h"

#include "Engine/Streaming/STFile.h"
#include "Engine/Streaming/STIOBuffer.h"
#include "Engine/Streaming/STIOTask.h"
#include "Platform/Os/Log.h"

// Routes IO tasks to the two workers and settles each one after a step. A request passes the
// queue's reference along with the task; completion either queues the task again for its next
// block or drops that reference, while cancellation and failure first empty and signal its
// buffers. Starting up builds the task and file pools before the base class initialises.
alignas(16) unsigned char guiStreamMgrBuf[sizeof(STStreamMgr)];
STStreamMgr* gpStreamMgrPtr = nullptr;

namespace {
bool sbInitFailsForTest = false;
}

STStreamMgr::STStreamMgr() {
    VK_LOG("engine", "construct STStreamMgr");
    for (STWorkerThread& worker : mWorkers) worker.SetMgr(this);
}

STStreamMgr::~STStreamMgr() {
    VK_LOG("engine", "destroy STStreamMgr");
    mWorkers[kWorker_Decompression].Shutdown();
    mWorkers[kWorker_IO].Shutdown();
}

bool STStreamMgr::Init() {
    VK_LOG("engine", "init STStreamMgr");
    if (sbInitFailsForTest) return false;
    STIOTask::StaticInit();
    STFile::StaticInit();
    return STStreamMgrImp::Init();
}

void STStreamMgr::Quit() {
    VK_LOG("engine", "STStreamMgr::Quit");
    mWorkers[kWorker_Decompression].Shutdown();
    mWorkers[kWorker_IO].Shutdown();
}

void STStreamMgr::RequestFileOperation(STIOTask* task) {
    uint32_t worker = task->GetWorker();
    if (worker >= kWorker_Count) worker = kWorker_IO;
    // Marked before the push, because a worker may run and delete the task as soon as it is
    // queued.
    task->MarkSubmitted();
    mWorkers[worker].PushTask(task);
}

void STStreamMgr::OnTaskCompleted(STIOTask* task) {
    // Pending after a step means more blocks to transfer. The queue's reference stays with the
    // task, so it is not released here.
    if (task->GetState() == STIOTask::kState_Pending) {
        uint32_t worker = task->GetWorker();
        if (worker >= kWorker_Count) worker = kWorker_IO;
        mWorkers[worker].PushTask(task);
        return;
    }
    task->Release();
}

void STStreamMgr::OnTaskCancelled(STIOTask* task) {
    if (STIOBuffer* source = task->GetSourceBuffer()) {
        // Size 0 is set before the signal, so a woken waiter finds an empty buffer and not stale
        // data.
        source->SetDataSize(0);
        source->Signal();
    }
    if (STIOBuffer* buffer = task->GetBuffer()) {
        buffer->SetDataSize(0);
        buffer->Signal();
    }
    task->Release();
}

void STStreamMgr::OnTaskFailed(STIOTask* task, STIOErrors_e error) {
    VK_LOG("stream", "task on %s failed: error %u", task->GetFile() ? task->GetFile()->GetPath() : "?",
           unsigned(error));
    OnTaskCancelled(task);
}

uint32_t STStreamMgr::GetQueueLength(uint32_t worker) {
    return worker < kWorker_Count ? mWorkers[worker].GetQueueLength() : 0;
}

void STStreamMgr::SetInitFailsForTest(bool fails) { sbInitFailsForTest = fails; }
