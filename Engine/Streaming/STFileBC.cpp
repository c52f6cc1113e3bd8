// Streamed files, portable part: block buffers and block arithmetic.
#include "Engine/Streaming/STFileBC.h"

#include <cstring>

#include "Engine/Streaming/STStreamMgrBC.h"

// Owns the two block buffers of a file and answers which of them holds an offset or was taken
// longest ago. TakeBlockBuffer waits for IO in flight, clears the ready event and hands out the
// next stamp, and the lookup compares those stamps. The destructor and FreeDynamicMemory wait on
// each buffer before freeing it, because a task may still be filling its data area.
STFileBC::STFileBC(const char* path) {
    std::strncpy(mszPath, path, kSTMaxPath - 1);
    mszPath[kSTMaxPath - 1] = 0;
    AllocDynamicMemory();
}

STFileBC::~STFileBC() {
    for (STIOBuffer& b : mBlockBuffers) {
        b.Wait();
        b.FreeData();
    }
}

void STFileBC::FreeDynamicMemory() {
    for (STIOBuffer& b : mBlockBuffers) {
        b.Wait();
        b.FreeData();
    }
}

void STFileBC::AllocDynamicMemory() {
    for (STIOBuffer& b : mBlockBuffers) {
        b.muiCapacity = kSTBlockSize;
        STIOBuffer::FreeDataArea(b.mpData);
        b.mpData = STIOBuffer::AllocDataArea(kSTBlockSize);
    }
}

STIOErrors_e STFileBC::DecompressBuffer(STIOBuffer* source, char* target, uint32_t& size) {
    // A compressed file leaves size as the caller passed it, so the result alone does not tell
    // whether bytes were copied.
    if (muiCompressed) return kSTIOError_None;
    uint32_t n = source->GetDataSize() < size ? source->GetDataSize() : size;
    STStreamMgrBC::MemCopy(target, source->mpData, n);
    size = n;
    return kSTIOError_None;
}

bool STFileBC::IsOffsetAvailable(uint64_t offset) const {
    return mBlockBuffers[0].Holds(offset) || mBlockBuffers[1].Holds(offset);
}

bool STFileBC::GetBufferWithOffsetOrLessUsed(STIOBuffer*& buffer, uint64_t offset) {
    for (STIOBuffer& b : mBlockBuffers) {
        if (b.Holds(offset)) {
            buffer = &b;
            return true;
        }
    }
    // FreeData resets a stamp to 0 while TakeBlockBuffer counts from 1, so an emptied buffer is
    // chosen before a used one.
    buffer = mBlockBuffers[1].muiUseStamp < mBlockBuffers[0].muiUseStamp ? &mBlockBuffers[1] : &mBlockBuffers[0];
    return false;
}

uint32_t STFileBC::GetDataReadSize(uint64_t offset) const {
    uint64_t size = GetSize();
    if (offset >= size) return 0;
    // With a size of 0x50000, offset 0x40000 leaves 0x10000 bytes.
    if (size - offset > kSTBlockSize) return kSTBlockSize;
    return uint32_t(size - offset);
}

bool STFileBC::IsSameFile(const char* path) const { return std::strcmp(mszPath, path) == 0; }

void STFileBC::SetFileInitParams(const STFileInitParams& params) {
    SetSize(params.uiSize);
    SetBlockSize(params.uiBlockSize);
    muiCompressed = params.uiCompressed;
}

void STFileBC::TakeBlockBuffer(STIOBuffer* buffer) {
    buffer->Wait();
    buffer->Clear();
    buffer->muiUseStamp = muiNextUseStamp++;
}
