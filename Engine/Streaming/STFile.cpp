// Streamed files: block reads through the file's block buffers, the header read at open.
#include "Engine/Streaming/STFile.h"

#include "Engine/Streaming/STStreamMgrBC.h"

// Serves a streamed file in whole blocks, through two block buffers that remember their offset and
// use stamp. ReadInternal answers from a buffer that already holds the block, or else calls Read.
// A caller that passes no buffer borrows a block buffer and must return it with
// GiveBackBlockBuffer. ReadFileHeader follows this borrow and return order at open.
BU_POOLED_CLASS_DEFINE(STFile, 16);

// Does nothing once the pool has slots, so repeated calls are harmless.
bool STFile::StaticInit() { return sPool.GetTotalSlots() != 0 || sPool.StaticInit(32, 16); }

STFile::~STFile() {
    if (IsOpen()) Close();
}

STIOErrors_e STFile::ReadInternal(STIOBuffer*& buffer, uint64_t offset, uint8_t* direct) {
    // Rounds down to the block start: with blocks of 0x20000, offset 0x2ABCD gives 0x20000.
    uint64_t aligned = offset & ~uint64_t(kSTBlockSize - 1);
    STIOBuffer* own = nullptr;
    bool held = GetBufferWithOffsetOrLessUsed(own, aligned);
    // Waits for the buffer's event before its data is copied or replaced, since an earlier
    // borrower may still hold it.
    own->Wait();
    STIOBuffer* target = buffer;
    if (buffer) {
        if (held) {
            // Served again from the file's block buffer without touching the card. Only the
            // valid bytes are copied: a direct destination may be shorter than a block.
            uint32_t n = own->GetDataSize();
            buffer->SetOffset(aligned);
            STStreamMgrBC::MemCopy(direct ? direct : buffer->mpData, own->mpData, n);
            buffer->SetDataSize(n);
            SetStatus(kSTIOError_None);
            return kSTIOError_None;
        }
    } else {
        own->AddRef();
        own->Clear();
        // The newest stamp marks this buffer as last used, so WriteInternal picks the other one.
        own->muiUseStamp = muiNextUseStamp++;
        buffer = own;
        target = own;
        if (held) {
            SetStatus(kSTIOError_None);
            return kSTIOError_None;
        }
    }
    target->SetOffset(aligned);
    target->SetDataSize(kSTBlockSize);
    uint32_t count = kSTBlockSize;
    STIOErrors_e err = Read(direct ? direct : target->mpData, aligned, count);
    if (err != kSTIOError_None) {
        target->SetDataSize(0);
        return err;
    }
    uint32_t inFile = GetDataReadSize(aligned);
    // Replaces the full-block size set before the read, so a short block does not pass off stale
    // bytes as data.
    target->SetDataSize(count < inFile ? count : inFile);
    return err;
}

void STFile::GiveBackBlockBuffer(STIOBuffer* buffer) {
    buffer->DropRef();
    buffer->Signal();
}

STIOErrors_e STFile::ReadFileHeader() {
    if (GetBlockSize() == 0 && GetSize() != 0) {
        STIOBuffer* block = nullptr;
        STIOErrors_e err = ReadInternal(block, 0);
        // Given back before the error check, so a failed read does not keep the buffer borrowed.
        GiveBackBlockBuffer(block);
        if (err != kSTIOError_None) return err;
        muiCompressed = 0;
        // Set only after a good read; after a failure it stays 0 and the next call reads again.
        SetBlockSize(kSTBlockSize);
    }
    SetStatus(kSTIOError_None);
    return kSTIOError_None;
}

STIOErrors_e STFile::WriteInternal(STIOBuffer* buffer) {
    // Takes the buffer with the older stamp; equal stamps give buffer 0.
    STIOBuffer* block = mBlockBuffers[1].muiUseStamp < mBlockBuffers[0].muiUseStamp ? &mBlockBuffers[1]
                                                                                     : &mBlockBuffers[0];
    TakeBlockBuffer(block);
    uint32_t n = buffer->GetDataSize();
    if (n > kSTBlockSize) n = kSTBlockSize;
    block->SetOffset(buffer->GetOffset());
    if (buffer->mpData && block->mpData) STStreamMgrBC::MemCopy(block->mpData, buffer->mpData, n);
    block->SetDataSize(n);
    uint32_t size = n;
    STIOErrors_e err = Write(block->mpData, block->GetOffset(), size);
    block->Signal();
    return err;
}
