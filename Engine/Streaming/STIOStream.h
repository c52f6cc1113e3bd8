// The engine's stream over a game-card file read by the stream workers: 128 KB buffers filled
// by IO tasks, read-ahead, predicted-read skipping and asynchronous reads.
#pragma once

#include <cstdint>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Streaming/STIOErrors.h"

class STFile;
class STIOBuffer;
class STIOTask;

// A BUStream whose window is one of its IO buffers. A stream belongs to one thread at a time
// (its owner); only its buffers and tasks are shared with the workers, through reference
// counts, ready events and the task lock.
class STIOStream : public BUStream {
public:
    // Task priorities (a larger value is served first).
    enum Priorities_e : uint8_t {
        kPriority_Offline = 0,
        kPriority_Low = 10,
        kPriority_Normal = 20,
        kPriority_High = 30,
        kPriority_Highest = 40
    };

    // A closed stream with the given priority and number of buffers (1 for 0).
    STIOStream(Priorities_e priority, uint32_t bufferCount);
    // Priority of the tasks the stream submits from now on (tasks already queued keep theirs).
    // The stream's owning thread.
    void SetPriority(Priorities_e priority) { muiPriority = priority; }
    Priorities_e GetPriority() const { return Priorities_e(muiPriority); }
    // Closes the stream.
    ~STIOStream() override;

    // Opens the path (a drive path such as "L:/Main.pak") with the kSTOpen_ mode bits; a
    // worker of all ones means worker 0. With wait set, waits for the open and returns
    // whether the file is open (false, fail flag and last error 5 for a missing file with
    // kSTOpen_MayFail); without, returns true (false only for a path too long to translate)
    // and the first read reports the outcome. A missing file without kSTOpen_MayFail is a
    // fatal error.
    bool OpenStream(const char* path, uint32_t mode, bool wait, uint32_t worker);

    // Reads size bytes at the offset into target: bytes the buffers hold are copied at once,
    // the rest is queued as a task (joined to a held one when consecutive and it has room; with
    // hold set the task is not submitted yet). Returns the bytes copied or queued; 0 when the
    // range passes the end of the file. Poll IsOperationCompleted before using the target.
    uint32_t ReadAsync(void* target, uint32_t size, uint64_t offset, bool hold);
    // No asynchronous read outstanding (no current task, or it is done).
    bool IsOperationCompleted();
    // Queues a write of up to one buffer (writes always fail on the card). Returns the bytes
    // taken.
    uint32_t WriteAsync(void* data, uint32_t size, uint64_t offset);

    // The slow read path: bytes the buffers hold are copied, the rest is read straight into
    // the target by one task. Returns size, or 0 (fail flag set) when a block failed, or 0
    // when the range passes the end of the file.
    unsigned ReadNotInline(void* target, unsigned size) override;
    // Window-by-window read; returns the bytes copied (fewer, with the fail flag, when a block
    // failed).
    uint32_t BaseReadNotInline(void* target, uint32_t size);
    // Makes the block of the current position the window, waiting for it when wait is set.
    void UpdateBuf(bool wait) override;
    // The write path of the base (writes always fail on the card).
    void FlushBuf(bool wait) override;
    // Moves the position and reads its block ahead.
    uint64_t SetPos(uint64_t position) override;
    using BUStream::SetPos;
    // The reads the owner expects to make, sorted by offset (not owned; kept until replaced).
    void SetPredictedOffsets(BUStream::OffsetAndSize* offsets, unsigned count) override;
    // Closes the stream: waits for a pending open, cancels the current task, releases the
    // buffers and the file. The deferred release block is freed once IO on it has ended.
    void Close() override;

    // Requests the block after offset + size ahead, unless a buffer holds it, the stream has
    // one buffer or the end of the file is reached.
    void ReadNextBufferOffset(uint64_t offset, uint32_t size, bool avoidBusy);
    // The block to read ahead for offset: skips blocks no predicted read touches.
    uint64_t ValidatePredictedOffset(uint64_t offset);
    // The buffer that holds the offset (true), else the least recently used one (false).
    bool GetBufferWithOffsetOrLessUsed(STIOBuffer*& buffer, uint64_t offset);
    // Cancels the current task (only when it fills the given buffer, if one is given) and
    // lets go of it. True when a task was cancelled.
    bool CancelAsyncRead(STIOBuffer* buffer);
    // Cancels and drops the current task.
    void AbortAllOperation();
    // Some buffer is held by the stream alone.
    bool HasAnyBufferReady();
    // Gives every buffer (and the file's block buffers) a data area again / frees them.
    void AllocDynamicMemory();
    void FreeDynamicMemory();

    // Memory (from the memory manager) to free only after the stream's IO has ended.
    void SetDeferredReleaseBlock(void* block) { mpDeferredRelease = block; }
    // The file's status seen at the last wait.
    STIOErrors_e GetLastError() const { return STIOErrors_e(muiLastError); }
    // The shared file object (null before OpenStream and after Close).
    STFile* GetFile() const { return mpFile; }
    uint32_t GetBufferCount() const { return muiBufferCount; }
    // The file's size (all ones until known).
    uint64_t GetSize();

private:
    // Takes the file's size once an asynchronous open has finished.
    void RefreshSize();
    // Submits a task held back by ReadAsync, so that no wait can block on it.
    void SubmitHeld();
    // Drops the stream's reference to the current task.
    void DropCurrentTask();
    STIOBuffer* LeastRecentlyUsed();
    void Stamp(STIOBuffer* buffer);
    // After waiting on a buffer that should hold position: makes it the window with the cursor
    // at position (stamping it when asked), or records the failure. True on success.
    bool MakeWindow(STIOBuffer* buffer, uint64_t position, bool stamp = true);
    void SetWindow(uint64_t start, uint8_t* data, uint32_t length, uint32_t cursor);
    void EmptyWindow(uint64_t position);
    // Clears a buffer's event before IO into it, moving the window off it first.
    void StartIO(STIOBuffer* buffer);
    void FailBlock();
    void ReleaseBuffers();
    // A task of the stream on the buffer; null (buffer signalled empty) when memory is out.
    STIOTask* NewTask(int type, STIOBuffer* buffer, uint64_t offset);
    STIOTask* NewReadTask(STIOBuffer* buffer, uint64_t offset);
    void Submit(STIOTask* task);

    STIOBuffer** mpBuffers = nullptr;
    uint32_t muiBufferCount;
    uint32_t muiNextUseStamp = 1;
    STIOTask* mpCurrentTask = nullptr;
    STIOTask* mpOpenTask = nullptr;
    STIOBuffer* mpWriteBuffer = nullptr;
    BUStream::OffsetAndSize* mpPredicted = nullptr;
    uint32_t muiPredictedCount = 0;
    void* mpDeferredRelease = nullptr;
    uint8_t muiPriority;
    STFile* mpFile = nullptr;
    uint8_t muiLastError = kSTIOError_None;
    uint64_t muiHeldEnd = 0;  // file offset after the last target of an unsubmitted task
};
