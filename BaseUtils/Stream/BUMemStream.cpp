// Memory stream: the fixed block and the growable chunk chain.
#include "BaseUtils/Stream/BUMemStream.h"

#include <new>

#include "Platform/Os/Log.h"

// Shows memory through a window of buffer, start, length and cursor. The window is either the
// caller's single block, which is not freed here, or one chunk of a linked chain that this stream
// owns. Both open methods call Close first, which frees any chain. FlushBuf steps to the next
// chunk and appends one at the end, and SetPos uses it to move forward.
BUMemStream::~BUMemStream() { Close(); }

void BUMemStream::Open(void* data, uint32_t size, Acc access) {
    Close();
    mbGrowable = 0;
    mbSizeTracking = 0;
    mpBuffer = static_cast<uint8_t*>(data);
    muiWindowStart = 0;
    muiWindowLength = size;
    muiCursor = 0;
    muiSize = size;
    muiAccess = access;
    mbFail = 0;
}

bool BUMemStream::OpenGrowable(uint32_t chunkLength, Acc access) {
    Close();
    mbFail = 0;
    // Chunks of length 0 would never advance the window start, which SetPos takes as a failure to
    // grow.
    if (chunkLength == 0) {
        mbFail = 1;
        return false;
    }
    // Set before NewChunk, which takes the chunk's size from it.
    muiChunkLength = chunkLength;
    mpFirstChunk = NewChunk();
    if (!mpFirstChunk) {
        mbFail = 1;
        return false;
    }
    // Set only once a first chunk exists, since FlushBuf dereferences mpCurrentChunk whenever this
    // is on.
    mbGrowable = 1;
    mbSizeTracking = 1;
    muiSize = 0;
    ShowChunk(mpFirstChunk, 0);
    muiAccess = access;
    return true;
}

void BUMemStream::Close() {
    for (Chunk* c = mpFirstChunk; c;) {
        Chunk* next = c->pNext;
        delete[] c->pData;
        delete c;
        c = next;
    }
    mpFirstChunk = mpCurrentChunk = nullptr;
    mbGrowable = 0;
    mpBuffer = nullptr;
    muiSize = muiWindowStart = 0;
    muiWindowLength = muiCursor = 0;
    muiAccess = kAcc_Closed;
}

BUMemStream::Chunk* BUMemStream::NewChunk() {
    Chunk* c = new (std::nothrow) Chunk;
    if (!c) return nullptr;
    // The trailing () zeroes the data, so bytes skipped over by SetPos read as 0.
    c->pData = new (std::nothrow) uint8_t[muiChunkLength]();
    if (!c->pData) {
        delete c;
        return nullptr;
    }
    c->pNext = nullptr;
    c->uiLength = muiChunkLength;
    return c;
}

void BUMemStream::ShowChunk(Chunk* chunk, uint64_t start) {
    mpCurrentChunk = chunk;
    mpBuffer = chunk->pData;
    muiWindowStart = start;
    muiWindowLength = chunk->uiLength;
    muiCursor = 0;
}

void BUMemStream::FlushBuf(bool bWait) {
    (void)bWait;
    if (!mbGrowable) return;
    if (!mpCurrentChunk->pNext) {
        mpCurrentChunk->pNext = NewChunk();
        if (!mpCurrentChunk->pNext) {
            VK_LOG("stream", "memory stream cannot grow past %llu bytes", (unsigned long long)GetPos());
            return;
        }
    }
    ShowChunk(mpCurrentChunk->pNext, muiWindowStart + mpCurrentChunk->uiLength);
}

void BUMemStream::UpdateBuf(bool bWait) { FlushBuf(bWait); }

uint64_t BUMemStream::SetPos(uint64_t position) {
    if (!mbGrowable) {
        muiCursor = position < muiWindowLength ? uint32_t(position) : muiWindowLength;
        return GetPos();
    }
    // The chain links forward only, so going back restarts at the first chunk. With 100-byte
    // chunks, position 150 stops at the chunk starting at 100, and the cursor becomes 50.
    if (position < muiWindowStart) {
        Chunk* c = mpFirstChunk;
        uint64_t start = 0;
        while (position >= start + c->uiLength && c->pNext) {
            start += c->uiLength;
            c = c->pNext;
        }
        ShowChunk(c, start);
    } else {
        // A position right at the window's end belongs to the next chunk, which is added if
        // needed.
        while (position >= muiWindowStart + muiWindowLength) {
            uint64_t before = muiWindowStart;
            FlushBuf(true);
            // FlushBuf returns nothing, so an unchanged start is the sign that no chunk could be
            // added; the cursor then rests at the end of the last one.
            if (muiWindowStart == before) {
                mbFail = 1;
                muiCursor = muiWindowLength;
                return GetPos();
            }
        }
    }
    muiCursor = uint32_t(position - muiWindowStart);
    return GetPos();
}
