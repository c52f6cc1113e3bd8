// IO tasks: the open, read, write and decompress steps and the delivery of blocks to targets.
#include "Engine/Streaming/STIOTask.h"

#include <thread>

#include "Engine/Streaming/STFile.h"
#include "Engine/Streaming/STIOBuffer.h"
#include "Engine/Streaming/STStreamMgr.h"

namespace {

// Carries out the steps of one file request on a worker and tracks how far it has got. The
// constructor binds a task to its file and buffer; ExecuteTask then runs one step per call, and a
// read with bytes still to deliver returns to pending at the next block's offset, which makes
// STStreamMgr queue it again. For a compressed file the read only fetches the raw block and passes
// it, with a copy of the targets, to a second task that unpacks and delivers it. State changes
// happen under the task's lock, so Cancel and a worker agree on who got there first.
uint64_t AlignDown(uint64_t offset) { return offset & ~uint64_t(kSTBlockSize - 1); }

}  // namespace

BU_POOLED_CLASS_DEFINE(STIOTask, 16);

// Repeated calls are harmless: a pool that already has slots is left as it is.
bool STIOTask::StaticInit() { return sPool.GetTotalSlots() != 0 || sPool.StaticInit(16, 8); }

STIOTask::STIOTask(STFile* file, STIOStream::Priorities_e priority, Types_e type, STIOBuffer* buffer,
                   uint64_t offset)
    : mpFile(file), muiPriority(priority), mpBuffer(buffer), muiType(type), muiOffset(offset) {
    // Taken without the registry lock, so the caller must already hold a reference that keeps the
    // file alive. The destructor gives this one back through UnregisterFileAccess.
    if (mpFile) mpFile->muiRefCount.fetch_add(1, std::memory_order_acq_rel);
    if (mpBuffer) mpBuffer->AddRef();
    if (type != kType_Read || !mpBuffer) return;
    if (mpFile->GetBlockSize() != 0) {
        PrepareBufferData();
        mpBuffer->SetOffset(AlignDown(offset));
        mpBuffer->SetDataSize(mpFile->GetDataReadSize(offset));
    } else {
        // With the block size unknown, the buffer carries the unaligned offset for now; Read takes
        // it back and does the alignment once the file is open.
        mpBuffer->SetOffset(offset);
        mpBuffer->SetDataSize(1);
        muiOffset = kOffsetPending;
    }
}

STIOTask::~STIOTask() {
    if (mpBuffer) mpBuffer->Release();
    // A source buffer is always one of the file's block buffers, which the file owns.
    if (mpSourceBuffer) mpSourceBuffer->DropRef();
    // Must come last: dropping the final reference deletes the file, and with it the block buffer
    // released just above.
    if (mpFile) gpStreamMgrPtr->UnregisterFileAccess(mpFile);
}

bool STIOTask::Release() {
    // fetch_sub returns the count before the decrement, so 1 means this caller dropped the last
    // reference.
    if (miRefCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
    delete this;
    return true;
}

bool STIOTask::SetFinalTargetBuffer(uint8_t* target, uint32_t size) {
    if (muiTargetCount >= kMaxTargets) return false;
    mTargets[muiTargetCount].pData = target;
    mTargets[muiTargetCount].uiSize = size;
    ++muiTargetCount;
    return true;
}

uint64_t STIOTask::GetTargetBytes() const {
    uint64_t total = 0;
    for (uint32_t i = 0; i < muiTargetCount; ++i) total += mTargets[i].uiSize;
    return total;
}

STIOTask::States_e STIOTask::GetState() {
    EnterCritical();
    States_e state = muiState;
    LeaveCritical();
    return state;
}

// Sets the state under the lock, then spins outside it until target writes end. The buffer is only
// emptied here, not signalled; its waiters are woken by STStreamMgr::OnTaskCancelled.
bool STIOTask::Cancel() {
    EnterCritical();
    bool inIO = muiState == kState_InIO;
    // A finished task keeps its block: its buffer's data is final and may already be in use.
    if (muiState != kState_Done && muiState != kState_Cancelled) {
        muiState = kState_Cancelled;
        if (mpBuffer) mpBuffer->SetDataSize(0);
    }
    LeaveCritical();
    // A worker already reading or copying into the targets finishes that block: the caller may
    // free them next (a movie's ring buffer did while a block was still being copied into it).
    while (mbWritingTargets.load(std::memory_order_acquire)) std::this_thread::yield();
    return inIO;
}

bool STIOTask::EnterState(States_e state) {
    EnterCritical();
    bool cancelled = muiState == kState_Cancelled;
    if (!cancelled) muiState = state;
    LeaveCritical();
    return !cancelled;
}

bool STIOTask::BeginTargetWrite(States_e state) {
    EnterCritical();
    bool cancelled = muiState == kState_Cancelled;
    if (!cancelled) {
        muiState = state;
        // Set in the same locked section as the state check. Cancel therefore either finds the
        // flag raised and waits, or has marked the task first and no write begins. Raising it
        // after leaving the lock would let Cancel return just before a copy starts.
        mbWritingTargets.store(true, std::memory_order_relaxed);
    }
    LeaveCritical();
    return !cancelled;
}

bool STIOTask::PrepareBufferData() {
    // An existing data area is kept whatever its size.
    if (mpBuffer->mpData) return true;
    uint32_t blockSize = mpFile->GetBlockSize();
    uint32_t capacity = mpBuffer->muiCapacity;
    if (capacity <= blockSize) {
        capacity = blockSize;
    } else {
        // Rounds up to whole blocks: with 131072-byte blocks, a capacity of 200000 becomes 262144.
        capacity = (capacity + kSTBlockSize - 1) & ~(kSTBlockSize - 1);
    }
    if (capacity < kSTBlockSize) capacity = kSTBlockSize;
    mpBuffer->muiCapacity = capacity;
    return mpBuffer->AllocData();
}

int STIOTask::ExecuteTask(STWorkerThread* worker) {
    switch (muiType) {
        case kType_Open: return Open(worker);
        case kType_Read: return Read(worker);
        case kType_Write: return Write(worker);
        case kType_Decompress: return Decompress(worker);
    }
    return kSTIOError_NotSupported;
}

int STIOTask::Open(STWorkerThread*) {
    if (!EnterState(kState_InIO)) return kSTIOError_Cancelled;
    if (!mpFile->IsOpen()) {
        // An open task has no file position, so its offset field carries the mode bits.
        uint32_t mode = uint32_t(muiOffset);
        STIOErrors_e err = mpFile->Open(mode);
        if (err != kSTIOError_None) return err;
        // Checked again because a cancellation may have arrived during the platform open; the
        // header is then not read.
        if (!EnterState(kState_InIO)) return kSTIOError_Cancelled;
        if (!(mode & kSTOpen_Raw)) {
            err = mpFile->ReadFileHeader();
            if (err != kSTIOError_None) return err;
        }
        // Follows the header read, so that reads testing IsOpen do not start on a file whose
        // header is still missing.
        mpFile->MarkOpen();
    }
    // The stream takes the file's size from the file itself once the open is done, so no
    // worker writes into a stream's fields.
    EnterCritical();
    int result = kSTIOError_None;
    if (muiState == kState_Cancelled) {
        result = kSTIOError_Cancelled;
    } else {
        // Signalled in the same locked section that sets the state to done, so a cancellation
        // cannot empty the buffer in between. The error returns above leave the signal to
        // STStreamMgr::OnTaskFailed.
        if (mpBuffer) mpBuffer->Signal();
        muiState = kState_Done;
    }
    LeaveCritical();
    return result;
}

int STIOTask::Read(STWorkerThread*) {
    if (!mpFile->IsOpen()) {
        // No block will arrive, so the waiters are woken at once.
        if (mpBuffer) mpBuffer->Signal();
        return kSTIOError_Cancelled;
    }
    if (!mpBuffer) return kSTIOError_NotSupported;
    if (!EnterState(kState_InIO)) return kSTIOError_Cancelled;
    if (!PrepareBufferData()) return kSTIOError_ReadFailed;
    // Finishes the placement the constructor put off. For offset 150000 the buffer goes to 131072
    // while the task keeps 150000, so delivery starts 18928 bytes into the block.
    if (muiOffset == kOffsetPending) {
        muiOffset = mpBuffer->GetOffset();
        mpBuffer->SetOffset(AlignDown(muiOffset));
        mpBuffer->SetDataSize(mpFile->GetDataReadSize(muiOffset));
    }
    STFile* source = GetFile();
    bool compressed = mpFile->IsCompressed();
    // Example with full 131072-byte blocks: a single aligned target of 300000 bytes at offset 0
    // gets two direct reads, leaving 168928 and then 37856 bytes. The last part no longer exceeds
    // a block and goes through the buffer.
    bool direct = false;
    STIOErrors_e err;
    if (compressed) {
        err = source->ReadInternal(mpSourceBuffer, muiOffset);
    } else {
        // Whole blocks go straight into an aligned destination; the last block of a request
        // always goes through the buffer, which then keeps it.
        direct = muiTargetCount == 1 && mTargets[0].uiSize > mpBuffer->GetDataSize() &&
                 (muiOffset % kSTBlockSize) == 0 && (reinterpret_cast<uintptr_t>(mTargets[0].pData) % 32) == 0;
        STIOBuffer* buffer = mpBuffer;
        // The platform read writes into the caller's memory, so the targets are marked in use
        // before it starts.
        if (direct && !BeginTargetWrite(kState_InIO)) return kSTIOError_Cancelled;
        err = source->ReadInternal(buffer, muiOffset, direct ? mTargets[0].pData : nullptr);
        if (direct) EndTargetWrite();
    }
    if (err != kSTIOError_None) return err;
    if (compressed) {
        if (!EnterState(kState_Processing)) return kSTIOError_Cancelled;
        // Also sets this task's next state, pending or done, so nothing more is decided here.
        SubmitDecompressionTask();
        return kSTIOError_None;
    }
    if (!BeginTargetWrite(kState_Processing)) return kSTIOError_Cancelled;
    // After a direct read the bytes are already in place, and only the target's pointer and size
    // move on.
    UpdateFinalTargetBuffer(!direct, mpBuffer->GetDataSize());
    EndTargetWrite();

    EnterCritical();
    int result = kSTIOError_None;
    uint32_t dataSize = mpBuffer->GetDataSize();
    if (muiState == kState_Cancelled) {
        result = kSTIOError_Cancelled;
    } else if (muiTargetCount == 0) {
        muiState = kState_Done;
        // Signalled only once the last target is served, so a waiter wakes to the complete
        // request; the buffer still holds the final block.
        mpBuffer->Signal();
    } else if (dataSize == 0) {
        // Targets reach past the end of the file: no further block can serve them.
        result = kSTIOError_ReadFailed;
    } else {
        muiState = kState_Pending;
        // The next pass starts on a block boundary and reuses the same buffer: a block at 131072
        // with 131072 bytes is followed by 262144.
        uint64_t next = mpBuffer->GetOffset() + dataSize;
        muiOffset = next;
        mpBuffer->SetOffset(next);
        mpBuffer->SetDataSize(mpFile->GetDataReadSize(next));
    }
    LeaveCritical();
    return result;
}

int STIOTask::Write(STWorkerThread*) {
    if (!EnterState(kState_InIO)) return kSTIOError_Cancelled;
    if (!mpBuffer) return kSTIOError_NotSupported;
    STIOErrors_e err = GetFile()->WriteInternal(mpBuffer);
    if (err != kSTIOError_None) return err;
    mpBuffer->Signal();
    // EnterState leaves a cancelled task cancelled. The step still returns 0, and
    // STStreamMgr::OnTaskCompleted releases the task in either state.
    EnterState(kState_Done);
    return kSTIOError_None;
}

void STIOTask::SubmitDecompressionTask() {
    STIOTask* decompress = new STIOTask(mpFile, STIOStream::Priorities_e(muiPriority), kType_Decompress, mpBuffer,
                                        muiOffset);
    if (!decompress) {
        // Without a task the block cannot be decompressed: the read ends as failed.
        EnterCritical();
        if (muiState != kState_Cancelled) muiState = kState_Done;
        LeaveCritical();
        if (mpBuffer) {
            mpBuffer->SetDataSize(0);
            mpBuffer->Signal();
        }
        return;
    }
    // Both tasks now advance their own copy of the targets. The copy must be complete before the
    // task is queued, as the other worker may start on it immediately.
    for (uint32_t i = 0; i < muiTargetCount; ++i) decompress->mTargets[i] = mTargets[i];
    decompress->muiTargetCount = muiTargetCount;
    STIOBuffer* raw = mpSourceBuffer;
    decompress->mpSourceBuffer = raw;
    // The source buffer's reference moves to the decompress task. Keeping the pointer would drop
    // it twice, and cancelling this read would empty a block still waiting to be unpacked.
    mpSourceBuffer = nullptr;
    // Taken before the task is queued; afterwards the other worker may finish with the raw buffer
    // and delete the task at any moment.
    uint32_t rawSize = raw ? raw->GetDataSize() : 0;
    gpStreamMgrPtr->RequestFileOperation(decompress);

    EnterCritical();
    // The read's own targets move past this block; the decompress task fills them.
    UpdateFinalTargetBuffer(false, rawSize);
    if (muiTargetCount == 0 || rawSize == 0) {
        if (muiState != kState_Cancelled) muiState = kState_Done;
    } else if (muiState != kState_Cancelled) {
        muiState = kState_Pending;
        // Moved only after the targets were advanced, because UpdateFinalTargetBuffer works out
        // its position in the block from the old offset. From 150000 with 131072 bytes the read
        // continues at 262144.
        muiOffset = AlignDown(muiOffset) + rawSize;
    }
    LeaveCritical();
}

int STIOTask::Decompress(STWorkerThread*) {
    if (!EnterState(kState_Processing)) return kSTIOError_Cancelled;
    if (!mpBuffer || !mpSourceBuffer) return kSTIOError_NotSupported;
    if (!mpBuffer->mpData) {
        if (mpBuffer->muiCapacity < kSTBlockSize) mpBuffer->muiCapacity = kSTBlockSize;
        if (!mpBuffer->AllocData()) return kSTIOError_ReadFailed;
    }
    // Passed in as the room available, then used as the size of the unpacked block.
    uint32_t size = mpBuffer->muiCapacity;
    STIOErrors_e err = mpFile->DecompressBuffer(mpSourceBuffer, reinterpret_cast<char*>(mpBuffer->mpData), size);
    if (err != kSTIOError_None) return err;
    mpBuffer->SetOffset(AlignDown(muiOffset));
    mpBuffer->SetDataSize(size);
    if (!BeginTargetWrite(kState_Processing)) return kSTIOError_Cancelled;
    UpdateFinalTargetBuffer(true, size);
    EndTargetWrite();
    EnterCritical();
    int result = kSTIOError_None;
    if (muiState == kState_Cancelled) {
        result = kSTIOError_Cancelled;
    } else {
        muiState = kState_Done;
        mpSourceBuffer->Signal();
        // With targets left over, a later block's task shares this buffer and signals it when the
        // last target is filled.
        if (muiTargetCount == 0) mpBuffer->Signal();
    }
    LeaveCritical();
    return result;
}

void STIOTask::UpdateFinalTargetBuffer(bool copy, uint32_t dataSize) {
    if (muiTargetCount == 0) return;
    // Example: offset 150000 in a block of 131072 bytes gives k = 18928 and 112144 bytes to
    // deliver. Targets of 100000 and 50000 bytes take 100000 and 12144; the first is removed and
    // the second waits for 37856 more from the next block.
    uint32_t k = uint32_t(muiOffset - AlignDown(muiOffset));
    while (muiTargetCount != 0 && k < dataSize) {
        Target& first = mTargets[0];
        uint32_t n = first.uiSize < dataSize - k ? first.uiSize : dataSize - k;
        if (n == 0) break;
        if (copy) STStreamMgrBC::MemCopy(first.pData, mpBuffer->mpData + k, n);
        first.pData += n;
        first.uiSize -= n;
        if (first.uiSize == 0) {
            // Shifts the rest down in order, since consecutive targets stand for consecutive file
            // bytes.
            for (uint32_t i = 1; i < muiTargetCount; ++i) mTargets[i - 1] = mTargets[i];
            --muiTargetCount;
        }
        k += n;
    }
}

uint32_t STIOTask::GetWorker() {
    if (muiType == kType_Decompress) return 1;
    // Runs at every routing, including each requeue between blocks, and leaves the submitted bit
    // alone: flags 0x3 become 0x2.
    muiFlags.fetch_and(~uint32_t(kFlag_Cached), std::memory_order_acq_rel);
    return mpFile->GetWorker();
}
