// One request to a file (open, read, write, decompress) executed by a stream worker, one
// 128 KB block per execution.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Streaming/STIOErrors.h"
#include "Engine/Streaming/STIOStream.h"

class STFile;
class STIOBuffer;
class STWorkerThread;

// An IO task. Built by a stream (reference count 1, the queue's reference), given targets and
// submitted with STStreamMgr::RequestFileOperation; then executed by one worker at a time.
// The state is read and written only under the task's lock; the worker leaves the lock around
// platform calls, so a cancellation takes effect at the next check. Callers never wait for a
// task: they wait on the ready event of the buffer it fills. Only Cancel waits, for a worker
// still reading or copying into the targets: their memory may be freed once it returns.
class STIOTask {
public:
    enum Types_e : uint8_t { kType_Open = 0, kType_Read = 1, kType_Write = 2, kType_Decompress = 3 };
    enum States_e : uint8_t {
        kState_Pending = 0,
        kState_InIO = 1,
        kState_Processing = 2,
        kState_Done = 3,
        kState_Cancelled = 4
    };
    enum Flags_e : uint32_t { kFlag_Cached = 0x1, kFlag_Submitted = 0x2 };

    static constexpr uint32_t kMaxTargets = 5;
    // Task offset of a read whose placement waits for the file's block size.
    static constexpr uint64_t kOffsetPending = ~0ull;

    // A pending task holding a reference to the file and to the buffer. A read task places its
    // buffer on the block of the offset now when the file's block size is known, else when it
    // executes (task offset all ones, buffer data size 1 meanwhile). For an open task the
    // offset is the open mode. Creator's thread.
    STIOTask(STFile* file, STIOStream::Priorities_e priority, Types_e type, STIOBuffer* buffer,
             uint64_t offset);
    // Releases the buffers and the file reference.
    ~STIOTask();

    STIOTask(const STIOTask&) = delete;
    STIOTask& operator=(const STIOTask&) = delete;

    void AddRef() { miRefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops a reference; deletes the task at 0 (true). Any thread.
    bool Release();
    int32_t GetRefCount() const { return miRefCount.load(std::memory_order_acquire); }

    // Appends a destination; consecutive targets receive consecutive bytes of the file. False
    // (nothing appended) when the task already has 5 targets. Creator's thread, before
    // submission.
    bool SetFinalTargetBuffer(uint8_t* target, uint32_t size);
    // Bytes still wanted by the targets. Creator's thread, before submission.
    uint64_t GetTargetBytes() const;

    // Runs one step: 0 step done, 1 cancelled, else an STIOErrors_e (6 for an unknown type).
    // Worker thread.
    int ExecuteTask(STWorkerThread* worker);
    int Open(STWorkerThread* worker);
    int Read(STWorkerThread* worker);
    int Write(STWorkerThread* worker);
    int Decompress(STWorkerThread* worker);
    // Hands a raw block to the decompression worker (compressed files only). Worker thread.
    void SubmitDecompressionTask();
    // Delivers the buffer's block to the targets; copies only when copy is set. Worker thread.
    void UpdateFinalTargetBuffer(bool copy, uint32_t dataSize);

    // The worker that runs the task: 1 for a decompress task, else the file's worker.
    uint32_t GetWorker();
    // The file the task reads (the cache file when routed to it; never in this system).
    STFile* GetFile() const { return mpFile; }

    // The task's lock (recursive).
    void EnterCritical() { mLock.Enter(); }
    void LeaveCritical() { mLock.Leave(); }

    // State under the task's lock. Any thread.
    States_e GetState();
    // Marks the task cancelled (under its lock): true when it was in IO. Returns once the worker
    // no longer writes into the targets (a direct read or a copy of one block). Not on a worker.
    bool Cancel();
    // Whether a worker is reading or copying into the targets now. Any thread.
    bool IsWritingTargets() const { return mbWritingTargets.load(std::memory_order_acquire); }

    bool IsSubmitted() const { return (muiFlags.load(std::memory_order_acquire) & kFlag_Submitted) != 0; }
    void MarkSubmitted() { muiFlags.fetch_or(kFlag_Submitted, std::memory_order_acq_rel); }

    Types_e GetType() const { return muiType; }
    uint8_t GetPriority() const { return muiPriority; }
    // The file offset of the next byte to transfer (all ones while placement is pending).
    uint64_t GetOffset() const { return muiOffset; }
    STIOBuffer* GetBuffer() const { return mpBuffer; }
    STIOBuffer* GetSourceBuffer() const { return mpSourceBuffer; }
    uint32_t GetTargetCount() const { return muiTargetCount; }

    // Gives the task pool its first chunk (16 tasks; later chunks 8). STStreamMgr::Init.
    static bool StaticInit();

    STIOTask* mpNext = nullptr;  // link in a worker queue

private:
    struct Target {
        uint8_t* pData;
        uint32_t uiSize;
    };

    // Under the lock: false when cancelled, else the state is set.
    bool EnterState(States_e state);
    // As EnterState, and the targets are marked in use until EndTargetWrite.
    bool BeginTargetWrite(States_e state);
    void EndTargetWrite() { mbWritingTargets.store(false, std::memory_order_release); }
    // Gives the buffer a data area sized by the file's block size.
    bool PrepareBufferData();

    std::atomic<int32_t> miRefCount{1};
    BUCriticalSection mLock;
    STFile* mpFile;
    uint8_t muiPriority;
    Target mTargets[kMaxTargets] = {};
    uint32_t muiTargetCount = 0;
    STIOBuffer* mpBuffer;
    STIOBuffer* mpSourceBuffer = nullptr;
    Types_e muiType;
    States_e muiState = kState_Pending;
    std::atomic<uint32_t> muiFlags{0};
    std::atomic<bool> mbWritingTargets{false};
    uint64_t muiOffset;

    // Tasks come from a pool.
    BU_POOLED_CLASS(STIOTask, 16)
};
