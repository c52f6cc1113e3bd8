// IO streams: the window over IO buffers, read-ahead, predicted reads, direct and
// asynchronous reads, and the write path.
#include "Engine/Streaming/STIOStream.h"

#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Streaming/STFile.h"
#include "Engine/Streaming/STIOBuffer.h"
#include "Engine/Streaming/STIOTask.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Os/Log.h"

namespace {

// Reads a file through a few block buffers and shows one of them at a time as a window with a
// cursor. BaseReadNotInline copies from the window and calls UpdateBuf when it runs out; UpdateBuf
// and ReadNextBufferOffset pick buffers by use stamp and submit read tasks, and MakeWindow shows a
// block after the wait on its event. ReadNotInline and ReadAsync can also deliver straight into
// the caller's memory. mpCurrentTask tracks one read-ahead or asynchronous read; while it is held
// back, its buffer stays cleared, so it must be submitted before anyone waits on that buffer.
uint64_t StreamAlignDown(uint64_t offset) { return offset & ~uint64_t(kSTBlockSize - 1); }

}  // namespace

STIOStream::STIOStream(Priorities_e priority, uint32_t bufferCount)
    : muiBufferCount(bufferCount ? bufferCount : 1), muiPriority(priority) {
    muiSize = ~0ull;
}

STIOStream::~STIOStream() { Close(); }

void STIOStream::Stamp(STIOBuffer* buffer) { buffer->muiUseStamp = muiNextUseStamp++; }

uint64_t STIOStream::GetSize() {
    RefreshSize();
    return muiSize;
}

void STIOStream::RefreshSize() {
    // All ones means the size is not known yet, and range checks against it let reads through.
    // Once the file is open the real size is taken and kept until the next open.
    if (muiSize == ~0ull && mpFile && mpFile->IsOpen()) muiSize = mpFile->GetSize();
}

void STIOStream::Submit(STIOTask* task) {
    // The null check lets callers pass the result of NewTask on without testing it.
    if (task) gpStreamMgrPtr->RequestFileOperation(task);
}

STIOTask* STIOStream::NewTask(int type, STIOBuffer* buffer, uint64_t offset) {
    STIOTask* task = new STIOTask(mpFile, Priorities_e(muiPriority), STIOTask::Types_e(type), buffer, offset);
    if (!task) {
        // No task could be made: the buffer comes back empty, as from a failed block.
        VK_LOG("stream", "no memory for an IO task on %s", mpFile->GetPath());
        buffer->SetDataSize(0);
        buffer->Signal();
    }
    return task;
}

STIOTask* STIOStream::NewReadTask(STIOBuffer* buffer, uint64_t offset) {
    return NewTask(STIOTask::kType_Read, buffer, offset);
}

void STIOStream::SubmitHeld() {
    if (mpCurrentTask && !mpCurrentTask->IsSubmitted()) Submit(mpCurrentTask);
}

void STIOStream::DropCurrentTask() {
    if (mpCurrentTask) mpCurrentTask->Release();
    mpCurrentTask = nullptr;
}

STIOBuffer* STIOStream::LeastRecentlyUsed() {
    STIOBuffer* lru = mpBuffers[0];
    for (uint32_t i = 1; i < muiBufferCount; ++i) {
        // New and freed buffers have stamp 0, so they are used up before a buffer with data is
        // replaced. On equal stamps the lowest index wins.
        if (mpBuffers[i]->muiUseStamp < lru->muiUseStamp) lru = mpBuffers[i];
    }
    return lru;
}

bool STIOStream::GetBufferWithOffsetOrLessUsed(STIOBuffer*& buffer, uint64_t offset) {
    if (offset != ~0ull) {
        for (uint32_t i = 0; i < muiBufferCount; ++i) {
            if (mpBuffers[i]->Holds(offset)) {
                buffer = mpBuffers[i];
                return true;
            }
        }
    }
    buffer = LeastRecentlyUsed();
    return false;
}

void STIOStream::SetWindow(uint64_t start, uint8_t* data, uint32_t length, uint32_t cursor) {
    muiWindowStart = start;
    mpBuffer = data;
    muiWindowLength = length;
    muiCursor = cursor;
}

void STIOStream::EmptyWindow(uint64_t position) { SetWindow(position, nullptr, 0, 0); }

// The caller waits on the buffer first. Clearing the event while an earlier task still runs would
// let that task's signal pass for the new one's.
void STIOStream::StartIO(STIOBuffer* buffer) {
    // The window must not keep showing a buffer whose data is about to be replaced.
    if (mpBuffer && mpBuffer == buffer->mpData) EmptyWindow(GetPos());
    buffer->Clear();
}

void STIOStream::FailBlock() {
    muiLastError = mpFile ? uint8_t(mpFile->GetStatus()) : uint8_t(kSTIOError_OpenFailed);
    mbFail = 1;
    EmptyWindow(GetPos());
}

// Needs a finished wait on the buffer. A block starting at 0x20000 and a position of 0x20010 give
// a cursor of 0x10. On failure the window is emptied but the stream position stays.
bool STIOStream::MakeWindow(STIOBuffer* buffer, uint64_t position, bool stamp) {
    muiLastError = mpFile->GetStatus();
    // A cancelled or failed block comes back empty; the file's status tells why.
    if (muiLastError != kSTIOError_None || !buffer->Holds(position)) {
        FailBlock();
        return false;
    }
    if (stamp) Stamp(buffer);
    uint64_t start = buffer->GetOffset();
    SetWindow(start, buffer->mpData, buffer->GetDataSize(), uint32_t(position - start));
    return true;
}

bool STIOStream::OpenStream(const char* path, uint32_t mode, bool wait, uint32_t worker) {
    if (mpFile) Close();
    mbFail = 0;
    muiLastError = kSTIOError_None;
    muiSize = ~0ull;
    mpBuffers = new STIOBuffer*[muiBufferCount];
    for (uint32_t i = 0; i < muiBufferCount; ++i) {
        mpBuffers[i] = new STIOBuffer;
        mpBuffers[i]->muiCapacity = kSTBlockSize;
    }
    mpFile = gpStreamMgrPtr->RequestFileAccess(path, mode, worker == ~0u ? 0 : worker);
    if (!mpFile) {
        // The path does not fit the card's path length: the open fails.
        muiLastError = kSTIOError_OpenFailed;
        mbFail = 1;
        ReleaseBuffers();
        return false;
    }
    bool wasOpen = mpFile->IsOpen();
    if (!wasOpen) {
        STIOBuffer* first = mpBuffers[0];
        first->Clear();
        // For an open task the offset argument carries the open mode.
        STIOTask* open = NewTask(STIOTask::kType_Open, first, mode);
        if (open && !wait) {
            mpOpenTask = open;
            // The extra reference keeps the task alive for Close, which waits for an open that is
            // still running.
            open->AddRef();
        }
        Submit(open);
        // Makes the buffer of the open task the most recent one, so that the read-ahead below
        // picks another.
        Stamp(first);
    }
    if (mode & kSTOpen_ReadAhead) ReadNextBufferOffset(0, 0, false);
    if (wait && !wasOpen) {
        mpBuffers[0]->Wait();
        muiLastError = mpFile->GetStatus();
        bool open = mpFile->IsOpen();
        if (muiLastError != kSTIOError_None || !open) {
            mbFail = 1;
            // The file stays registered until Close. Reads in this state find no buffers and
            // report the file's status.
            ReleaseBuffers();
            return false;
        }
    }
    muiSize = mpFile->IsOpen() ? mpFile->GetSize() : ~0ull;
    return true;
}

// Starts reading the block at offset + size into the least recently used buffer and does not wait
// for the result. A stream with one buffer never reads ahead, since that would replace the block
// it is showing.
void STIOStream::ReadNextBufferOffset(uint64_t offset, uint32_t size, bool avoidBusy) {
    if (!mpBuffers || muiBufferCount == 1) return;
    uint64_t fileSize = mpFile->GetSize();
    if (fileSize != 0 && offset + size >= fileSize) return;
    uint64_t block = ValidatePredictedOffset(offset + size);
    STIOBuffer* lru = nullptr;
    if (GetBufferWithOffsetOrLessUsed(lru, block)) return;
    if (mpCurrentTask && mpCurrentTask->GetBuffer() == lru) {
        // With avoidBusy the buffer of the cancelled read is stamped as most recent and the next
        // oldest is taken, so the caller need not wait for the cancelled IO to end.
        if (CancelAsyncRead(lru) && avoidBusy) {
            Stamp(lru);
            lru = LeastRecentlyUsed();
        }
    }
    lru->Wait();
    StartIO(lru);
    Stamp(lru);
    // The old task must already be submitted here. Dropping a held one would leave its buffer
    // cleared with no IO to signal it.
    DropCurrentTask();
    STIOTask* task = NewReadTask(lru, block);
    if (!task) return;
    mpCurrentTask = task;
    // One reference is the stream's and the other goes with the submitted task. A count of 1
    // therefore means that the worker has let go.
    task->AddRef();
    Submit(task);
}

// Moves a read-ahead over a gap between predicted ranges. With ranges of 0x30000 bytes at 0x20000
// and 0x8000 bytes at 0x100000, offset 0x60000 lies past the first range's end at 0x50000 and
// becomes 0x100000, while 0x40000 is still inside it and stays.
uint64_t STIOStream::ValidatePredictedOffset(uint64_t offset) {
    uint64_t aligned = StreamAlignDown(offset);
    if (!mpPredicted || muiPredictedCount == 0) return aligned;
    uint32_t next = 0;
    while (next < muiPredictedCount && mpPredicted[next].uiOffset <= aligned) ++next;
    if (next == muiPredictedCount) return aligned;
    const BUStream::OffsetAndSize* previous = next > 0 ? &mpPredicted[next - 1] : nullptr;
    if (previous && previous->uiOffset == aligned) return aligned;
    if (mpPredicted[next].uiOffset < aligned + mpFile->GetDataReadSize(aligned)) return aligned;
    if (!previous || previous->uiOffset == 0 || aligned >= previous->uiOffset + previous->uiSize) {
        return StreamAlignDown(mpPredicted[next].uiOffset);
    }
    return aligned;
}

// The array is kept by pointer, so it must outlive its use here. The scan in
// ValidatePredictedOffset needs it sorted by ascending offset.
void STIOStream::SetPredictedOffsets(BUStream::OffsetAndSize* offsets, unsigned count) {
    mpPredicted = offsets;
    muiPredictedCount = count;
}

void STIOStream::UpdateBuf(bool wait) {
    if (!mpBuffers) return;
    SubmitHeld();
    RefreshSize();
    uint64_t position = GetPos();
    if (position >= muiSize) return;
    STIOBuffer* buffer = nullptr;
    if (GetBufferWithOffsetOrLessUsed(buffer, position)) {
        // Stamped before the read-ahead, which would otherwise be free to pick this buffer and
        // overwrite the block about to be shown.
        Stamp(buffer);
        uint64_t start = buffer->GetOffset();
        ReadNextBufferOffset(start, mpFile->GetDataReadSize(start), false);
        buffer->Wait();
        MakeWindow(buffer, position);
        return;
    }
    CancelAsyncRead(nullptr);
    buffer->Wait();
    Stamp(buffer);
    StartIO(buffer);
    Submit(NewReadTask(buffer, position));
    ReadNextBufferOffset(position, buffer->GetDataSize(), false);
    // Without a wait the block is only requested. The window stays used up, and the next read
    // comes back here to show it.
    if (!wait) return;
    buffer->Wait();
    MakeWindow(buffer, position);
}

uint32_t STIOStream::BaseReadNotInline(void* target, uint32_t size) {
    uint8_t* out = static_cast<uint8_t*>(target);
    if (muiCursor >= muiWindowLength) UpdateBuf(true);
    uint32_t copied = 0;
    while (copied < size) {
        if (muiCursor >= muiWindowLength) {
            // An empty window before the end of the file is a failed or cancelled block.
            if (GetPos() < muiSize) mbFail = 1;
            break;
        }
        uint32_t n = muiWindowLength - muiCursor;
        if (n > size - copied) n = size - copied;
        STStreamMgrBC::MemCopy(out + copied, mpBuffer + muiCursor, n);
        copied += n;
        muiCursor = muiCursor + n;
        // With the cursor at 0x1FFF0 in a window of 0x20000, a read of 0x20 bytes copies 0x10 and
        // waits for the next block. A read of 0x10 bytes is complete, so the next block is only
        // started.
        if (muiCursor >= muiWindowLength) UpdateBuf(copied < size);
    }
    return copied;
}

// Delivers the whole size or returns 0; a range that crosses the end of the file is refused, not
// shortened. On a failure after copying has begun, the target may already hold part of the data.
unsigned STIOStream::ReadNotInline(void* target, unsigned size) {
    if (!mpBuffers) {
        if (mpFile) FailBlock();
        return 0;
    }
    SubmitHeld();
    RefreshSize();
    uint64_t position = GetPos();
    uint64_t fileSize = muiSize;
    // Testing the position first keeps the subtraction from wrapping. At position 90 of a 100-byte
    // file, 20 bytes are refused because only 10 remain.
    if (position >= fileSize || size > fileSize - position) return 0;
    if (uint64_t(muiCursor) + size <= muiWindowLength) return BaseReadNotInline(target, size);

    // Do the buffers together hold the whole range? Pieces list the buffers in file order.
    STIOBuffer* pieces[64];
    uint32_t pieceCount = 0;
    uint64_t held = 0;
    for (uint64_t at = position; held < size && pieceCount < muiBufferCount && pieceCount < 64;) {
        STIOBuffer* holder = nullptr;
        for (uint32_t i = 0; i < muiBufferCount && !holder; ++i) {
            STIOBuffer* b = mpBuffers[i];
            if (b->GetDataSize() == 1) b->Wait();  // placement still pending: wait first
            if (b->Holds(at)) holder = b;
        }
        if (!holder) break;
        pieces[pieceCount++] = holder;
        uint64_t end = holder->GetOffset() + holder->GetDataSize();
        uint64_t take = end - at < size - held ? end - at : size - held;
        held += take;
        at += take;
    }
    if (held >= size) return BaseReadNotInline(target, size);

    // One task delivers the rest straight into the target.
    uint8_t* out = static_cast<uint8_t*>(target);
    // Stamping the pieces in file order makes the oldest buffer one outside the range. If the
    // pieces take up all buffers, it is the first piece, whose bytes are copied out below before
    // the buffer is refilled.
    for (uint32_t i = 0; i < pieceCount; ++i) Stamp(pieces[i]);
    STIOBuffer* fill = LeastRecentlyUsed();
    uint32_t firstPiece = 0;
    if (pieceCount > 0 && fill == pieces[0]) {
        fill->Wait();
        if (!MakeWindow(fill, position, false)) return 0;
        uint32_t n = muiWindowLength - muiCursor;
        STStreamMgrBC::MemCopy(out, mpBuffer + muiCursor, n);
        firstPiece = 1;
    } else {
        if (mpCurrentTask && mpCurrentTask->GetBuffer() == fill) CancelAsyncRead(fill);
        fill->Wait();
    }
    StartIO(fill);
    STIOTask* task = NewReadTask(fill, position + held);
    // For 0x50000 bytes at 0x10000 with only the block at 0 held, held is 0x10000: the task reads
    // from 0x20000 and delivers 0x40000 bytes at out + 0x10000.
    if (task) task->SetFinalTargetBuffer(out + held, uint32_t(size - held));
    Submit(task);
    Stamp(fill);

    for (uint32_t i = firstPiece; i < pieceCount; ++i) {
        STIOBuffer* piece = pieces[i];
        uint64_t from = i == 0 ? position : piece->GetOffset();
        piece->Wait();
        // The pieces keep their stamps: the buffer being filled must stay the most recent.
        if (!MakeWindow(piece, from, false)) {
            fill->Wait();  // the target belongs to the caller again only once the task ends
            return 0;
        }
        uint64_t end = piece->GetOffset() + piece->GetDataSize();
        uint64_t stop = position + held < end ? position + held : end;
        STStreamMgrBC::MemCopy(out + (from - position), mpBuffer + muiCursor, uint32_t(stop - from));
    }

    uint64_t last = position + size;
    if (last < fileSize) {
        // Using last - 1 keeps a read that ends on a block boundary in the block it finished. An
        // end of 0x60000 gives block 0x40000, so the read-ahead asks for 0x60000 and does not skip
        // it.
        uint64_t lastBlock = StreamAlignDown(last - 1);
        ReadNextBufferOffset(lastBlock, mpFile->GetDataReadSize(lastBlock), false);
    }
    fill->Wait();
    muiLastError = mpFile->GetStatus();
    uint64_t start = fill->GetOffset();
    // An end equal to the end of the block is accepted. The cursor then stands at the window's end
    // and the next read fetches the following block.
    if (muiLastError != kSTIOError_None || last < start || last - start > fill->GetDataSize() ||
        fill->GetDataSize() == 0) {
        FailBlock();
        return 0;
    }
    Stamp(fill);
    SetWindow(start, fill->mpData, fill->GetDataSize(), uint32_t(last - start));
    return size;
}

uint64_t STIOStream::SetPos(uint64_t position) {
    SubmitHeld();
    RefreshSize();
    EmptyWindow(position);
    // Size 0 asks for the block of the new position itself. Nothing waits here; the first read
    // after the seek does.
    if (mpBuffers && position < muiSize) ReadNextBufferOffset(position, 0, true);
    return position;
}

// Returns the bytes accepted, not the bytes delivered. Unless buffers supplied them all, the
// target must stay valid until IsOperationCompleted returns true. With hold set, the task waits
// for a request that continues it.
uint32_t STIOStream::ReadAsync(void* target, uint32_t size, uint64_t offset, bool hold) {
    if (!mpBuffers || size == 0) return 0;
    RefreshSize();
    uint64_t fileSize = muiSize;
    if (offset > fileSize || size > fileSize - offset) return 0;
    uint8_t* out = static_cast<uint8_t*>(target);
    if (mpCurrentTask && !mpCurrentTask->IsSubmitted()) {
        // A held request takes this one only when it continues it and has room for it;
        // otherwise the held task goes now and this request starts its own.
        if (offset == muiHeldEnd && mpCurrentTask->SetFinalTargetBuffer(out, size)) {
            muiHeldEnd = offset + size;
            if (!hold) Submit(mpCurrentTask);
            return size;
        }
        Submit(mpCurrentTask);
    }
    STIOBuffer* buffer = nullptr;
    GetBufferWithOffsetOrLessUsed(buffer, offset);
    buffer->Wait();
    // Tested again after the wait, because a failed block comes back empty.
    if (buffer->Holds(offset)) {
        uint64_t end = buffer->GetOffset() + buffer->GetDataSize();
        uint32_t n = end - offset < size ? uint32_t(end - offset) : size;
        STStreamMgrBC::MemCopy(out, buffer->mpData + (offset - buffer->GetOffset()), n);
        if (n == size) return size;
        // With the block at 0 in a buffer, 0x3000 bytes at 0x1F000 copy 0x1000 now and request the
        // other 0x2000 at 0x20000.
        return n + ReadAsync(out + n, size - n, offset + n, hold);
    }
    buffer = LeastRecentlyUsed();
    buffer->Wait();
    StartIO(buffer);
    Stamp(buffer);
    // The earlier read carries on without the stream's reference, so IsOperationCompleted reports
    // on the latest task only.
    DropCurrentTask();
    STIOTask* task = NewReadTask(buffer, offset);
    if (!task) return 0;
    mpCurrentTask = task;
    task->AddRef();
    task->SetFinalTargetBuffer(out, size);
    muiHeldEnd = offset + size;
    if (!hold) Submit(task);
    return size;
}

// True means the read is over, not that it succeeded: a failed one sets mbFail and the last error.
// This does not submit a held task, so polling alone never finishes one.
bool STIOStream::IsOperationCompleted() {
    if (!mpCurrentTask) return true;
    // The reference count first: once the worker has let go, the state is final.
    bool released = mpCurrentTask->GetRefCount() == 1;
    if (mpCurrentTask->GetState() == STIOTask::kState_Done) return true;
    if (!released) return false;
    // A cancelled or failed read never becomes done: report it rather than leave the caller
    // polling.
    muiLastError = mpFile->GetStatus();
    mbFail = 1;
    DropCurrentTask();
    return true;
}

// Cancels the tracked task if it fills the given buffer, or whatever it fills when buffer is null.
// Tracking ends even when the buffer differs. The buffer may still be in use on return, so callers
// wait on it before reuse.
bool STIOStream::CancelAsyncRead(STIOBuffer* buffer) {
    if (!mpCurrentTask || mpCurrentTask->GetRefCount() == 1) return false;
    bool cancelled = false;
    if (!buffer || mpCurrentTask->GetBuffer() == buffer) {
        // A held task has already cleared its buffer's event, so it is submitted even to be
        // cancelled; otherwise a later wait on that buffer would not end.
        if (!mpCurrentTask->IsSubmitted()) Submit(mpCurrentTask);
        if (mpCurrentTask->Cancel()) mpFile->CancelCurrentOperation();
        cancelled = true;
    }
    DropCurrentTask();
    return cancelled;
}

void STIOStream::AbortAllOperation() {
    CancelAsyncRead(nullptr);
    // CancelAsyncRead leaves a task alone once the worker has let go of it, so that reference is
    // dropped here.
    DropCurrentTask();
}

bool STIOStream::HasAnyBufferReady() {
    for (uint32_t i = 0; mpBuffers && i < muiBufferCount; ++i) {
        // A count of 1 is the stream's own reference: no task holds this buffer.
        if (mpBuffers[i]->GetRefCount() == 1) return true;
    }
    return false;
}

uint32_t STIOStream::WriteAsync(void* data, uint32_t size, uint64_t offset) {
    if (!mpBuffers) return 0;
    SubmitHeld();
    STIOBuffer* buffer = LeastRecentlyUsed();
    buffer->Wait();
    StartIO(buffer);
    Stamp(buffer);
    // One call takes at most one buffer: of 0x30000 bytes, 0x20000 are accepted, and the caller
    // passes the rest again.
    uint32_t n = size < buffer->muiCapacity ? size : buffer->muiCapacity;
    buffer->SetOffset(offset);
    if (!buffer->AllocData()) {
        buffer->SetDataSize(0);
        // StartIO cleared the event and no task will follow, so it is signalled here to keep later
        // waits from blocking.
        buffer->Signal();
        return 0;
    }
    // The bytes are copied before the task is submitted, so the caller may reuse its memory on
    // return.
    STStreamMgrBC::MemCopy(buffer->mpData, data, n);
    buffer->SetDataSize(n);
    Submit(NewTask(STIOTask::kType_Write, buffer, offset));
    return n;
}

void STIOStream::FlushBuf(bool wait) {
    if (!mpBuffers) return;
    SubmitHeld();
    if (!mpWriteBuffer) {
        STIOBuffer* buffer = LeastRecentlyUsed();
        buffer->Wait();
        if (!buffer->AllocData()) return;
        Stamp(buffer);
        mpWriteBuffer = buffer;
        SetWindow(0, buffer->mpData, buffer->muiCapacity, 0);
        return;
    }
    STIOBuffer* written = mpWriteBuffer;
    uint64_t start = muiWindowStart;
    // While writing, the cursor counts the bytes put into the window, so it is the length of the
    // block to write.
    uint32_t length = muiCursor;
    written->SetDataSize(length);
    written->SetOffset(start);
    written->Clear();
    Stamp(written);
    Submit(NewTask(STIOTask::kType_Write, written, start));
    STIOBuffer* next = LeastRecentlyUsed();
    // A task still holds the next buffer and the caller does not want to wait, so the stream is
    // left without a write buffer. The position still moves on: 0x500 bytes written from 0 leave
    // it at 0x500.
    if (!wait && next->GetRefCount() > 1) {
        mpWriteBuffer = nullptr;
        EmptyWindow(start + length);
        return;
    }
    next->Wait();
    if (!next->AllocData()) {
        mpWriteBuffer = nullptr;
        EmptyWindow(start + length);
        return;
    }
    Stamp(next);
    next->SetOffset(start + length);
    next->SetDataSize(0);
    mpWriteBuffer = next;
    SetWindow(start + length, next->mpData, next->muiCapacity, 0);
}

void STIOStream::ReleaseBuffers() {
    // This drops only the stream's reference. A buffer that a task is still filling lives until
    // that task releases it.
    for (uint32_t i = 0; mpBuffers && i < muiBufferCount; ++i) mpBuffers[i]->Release();
    delete[] mpBuffers;
    mpBuffers = nullptr;
}

// Each step tests its own pointer and clears it, so a second call, such as the destructor's after
// an explicit close, finds nothing to do.
void STIOStream::Close() {
    SubmitHeld();
    if (mpWriteBuffer) FlushBuf(true);
    mpWriteBuffer = nullptr;
    if (mpDeferredRelease) {
        // The block dies with the buffer that IO may still target.
        STIOBuffer* keeper = mpCurrentTask ? mpCurrentTask->GetBuffer() : (mpBuffers ? mpBuffers[0] : nullptr);
        if (keeper && !keeper->mpDeferredRelease) {
            keeper->mpDeferredRelease = mpDeferredRelease;
        } else {
            MMGlobalFree(mpDeferredRelease);
        }
        mpDeferredRelease = nullptr;
    }
    if (mpOpenTask) {
        STIOTask::States_e state = mpOpenTask->GetState();
        // An open that is still running must end before the stream gives up the file.
        if (state != STIOTask::kState_Done && mpOpenTask->GetBuffer()) mpOpenTask->GetBuffer()->Wait();
        mpOpenTask->Release();
        mpOpenTask = nullptr;
    }
    CancelAsyncRead(nullptr);
    DropCurrentTask();
    ReleaseBuffers();
    // Comes after the cancel, which may still call into the file.
    if (mpFile) gpStreamMgrPtr->UnregisterFileAccess(mpFile);
    mpFile = nullptr;
    EmptyWindow(0);
}

void STIOStream::AllocDynamicMemory() {
    if (mpFile) mpFile->AllocDynamicMemory();
    for (uint32_t i = 0; mpBuffers && i < muiBufferCount; ++i) mpBuffers[i]->AllocData();
}

void STIOStream::FreeDynamicMemory() {
    // The window points into a data area that is freed below, so it is emptied first. The position
    // is kept, and later reads find no block held and fetch it again.
    EmptyWindow(GetPos());
    for (uint32_t i = 0; mpBuffers && i < muiBufferCount; ++i) {
        mpBuffers[i]->Wait();
        mpBuffers[i]->FreeData();
    }
    if (mpFile) mpFile->FreeDynamicMemory();
}
