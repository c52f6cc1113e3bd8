/*
 * Reads a file ahead into a ring of blocks and gives the bytes out again by file offset.
 * UpdateStreaming turns finished reads into loaded blocks and issues new ones from the fill index
 * on, while GetData copies from the block at the consume index and empties the blocks the caller
 * has moved past. A block thus goes from empty to reading to loaded and back to empty. The locked
 * methods of MVMovieBuffers let one thread fill the ring while another takes data from it.
 */
#include "Engine/Movie/MVMovieBuffers.h"

#include <cstring>
#include <new>
#include <thread>

#include "Engine/Streaming/STIOStream.h"

StreamRingBuffer::StreamRingBuffer(STIOStream* stream, bool loop, unsigned blocks, unsigned blockSize,
                                   MemoryHeaps_e heap, unsigned alignment, unsigned long long start,
                                   unsigned long long end, bool single)
    : muiBlockCount(single ? 1 : (blocks < 2 ? 2 : blocks)), muiBlockSize(blockSize), meHeap(heap),
      muiAlignment(alignment < 1 ? 1 : alignment), mullStart(start), mullEnd(end), mullNext(start),
      mpStream(stream) {
    if (loop) muiFlags |= kFlag_Loop;
    if (single) muiFlags |= kFlag_SingleBlock;
    const unsigned long long length = stream ? stream->GetSize() : 0;
    // Clips the range to the stream, so an end of ~0 means the whole file. A block never exceeds
    // the range: 1000 bytes with blocks of 4096 give blocks of 1000. An empty range still gets one
    // byte per block, which keeps the divisor-free ring logic and the allocations valid.
    if (mullEnd > length) mullEnd = length;
    if (mullStart > mullEnd) mullStart = mullNext = mullEnd;
    if (mullEnd - mullStart < muiBlockSize) muiBlockSize = unsigned(mullEnd - mullStart);
    if (muiBlockSize == 0) muiBlockSize = 1;
    mpBlocks = new (std::nothrow) Block[muiBlockCount];
    if (!mpBlocks) return;
    for (unsigned i = 0; i < muiBlockCount; ++i) {
        mpBlocks[i].memory =
            static_cast<unsigned char*>(::operator new(muiBlockSize, std::align_val_t(muiAlignment), std::nothrow));
        if (!mpBlocks[i].memory) {
            // All blocks or none: a null mpBlocks is the one sign of failure, and the other
            // methods then do nothing.
            for (unsigned j = 0; j < i; ++j) ::operator delete(mpBlocks[j].memory, std::align_val_t(muiAlignment));
            delete[] mpBlocks;
            mpBlocks = nullptr;
            return;
        }
    }
}

StreamRingBuffer::~StreamRingBuffer() {
    if (!mpBlocks) return;
    // A read still in flight writes into the blocks: let it end first.
    if (mpStream) mpStream->AbortAllOperation();
    for (unsigned i = 0; i < muiBlockCount; ++i) ::operator delete(mpBlocks[i].memory, std::align_val_t(muiAlignment));
    delete[] mpBlocks;
}

void StreamRingBuffer::UpdateStreaming() {
    if (!mpBlocks || !mpStream) return;
    if (mpStream->Fail() && mpStream->GetLastError() != kSTIOError_None) {
        muiFlags |= kFlag_StreamError;
        return;
    }
    muiFlags &= ~kFlag_StreamError;
    if (!mpStream->IsOperationCompleted()) return;
    // The stream reports completion for the whole pass, so each block in a row that was being read
    // becomes loaded, and the fill index stops at the first one that was not.
    while (mpBlocks[muiFill].state.load() & kBlock_Reading) {
        mpBlocks[muiFill].state.fetch_and(~uint32_t(kBlock_Reading));
        mpBlocks[muiFill].state.fetch_or(kBlock_Loaded);
        muiFill = (muiFill + 1) % muiBlockCount;
    }
    if ((muiFlags & kFlag_EndReached) || ((muiFlags & kFlag_SingleBlock) && (muiFlags & kFlag_ReadIssued))) return;
    // The blocks read in this pass become loaded together once the operation completes, from
    // the fill index on.
    unsigned i = muiFill;
    for (;;) {
        Block& b = mpBlocks[i];
        // A block still in use means the ring is full; GetData has to empty it first.
        if (b.state.load() != 0) return;
        unsigned long long length = muiBlockSize - b.filled;
        if (mullNext + length > mullEnd) length = mullEnd - mullNext;
        if (length == 0) {
            muiFlags |= kFlag_EndReached | kFlag_ReadIssued;
            return;
        }
        const bool reachesEnd = mullNext + length >= mullEnd;
        const unsigned next = (i + 1) % muiBlockCount;
        // Tells the stream whether another read follows in this pass. That needs data left in the
        // range and an empty next block, and the pass must not come round to where it began.
        const bool more = !reachesEnd && !(muiFlags & kFlag_SingleBlock) && next != muiFill &&
                          mpBlocks[next].state.load() == 0;
        // Offset and state move on only after the read is accepted, so a refused one leaves the
        // block empty and can be tried again at the same place.
        if (mpStream->ReadAsync(b.memory + b.filled, uint32_t(length), mullNext, more) == 0) {
            muiFlags |= kFlag_StreamError;
            return;
        }
        b.offset = mullNext;
        b.filled += uint32_t(length);
        mullNext += length;
        b.state.fetch_or(kBlock_Reading);
        muiFlags |= kFlag_ReadIssued;
        if (reachesEnd) {
            // With a range of 10000 and blocks of 4096 the reads start at 0, 4096 and 8192, the
            // last one 1808 bytes long; a looping ring then goes on from the start in a later
            // pass.
            if (muiFlags & kFlag_Loop) mullNext = mullStart;
            else muiFlags |= kFlag_EndReached;
            return;
        }
        if (!more) return;
        i = next;
    }
}

// Copies at most up to the end of one block, so the caller must go on while the count is short.
// With 4096 byte blocks, 200 bytes at 4000 yield 96, and the next call at 4096 drops the first
// block and gives the other 104.
unsigned StreamRingBuffer::GetData(unsigned long long offset, unsigned size, unsigned char* destination) {
    if (!mpBlocks) return 0;
    for (unsigned n = 0; n < muiBlockCount; ++n) {
        Block& b = mpBlocks[muiConsume];
        if (!(b.state.load() & kBlock_Loaded)) return 0;
        if (offset >= b.offset && offset < b.offset + b.filled) {
            b.state.fetch_or(kBlock_Consuming);
            unsigned long long count = b.offset + b.filled - offset;
            if (count > size) count = size;
            std::memcpy(destination, b.memory + (offset - b.offset), size_t(count));
            return unsigned(count);
        }
        // The offset lies outside this block, so it is given back for refilling. This also happens
        // for an earlier offset, which is why going back needs Restart.
        b.filled = 0;
        b.state.fetch_and(~uint32_t(kBlock_Loaded | kBlock_Consuming));
        muiConsume = (muiConsume + 1) % muiBlockCount;
    }
    return 0;
}

MVMovieBuffers::MVMovieBuffers(STIOStream* stream, bool loop, unsigned blockSize, MemoryHeaps_e heap, bool single)
    : StreamRingBuffer(stream, loop, kBlockCount, blockSize, heap, 32, 0, ~0ull, single) {}

void MVMovieBuffers::UpdateBuffers() {
    mLock.Enter();
    UpdateStreaming();
    mLock.Leave();
}

bool MVMovieBuffers::IsDataReadyFor(unsigned long long offset, unsigned size) {
    mLock.Enter();
    bool ready = false;
    if (mpBlocks) {
        // The loaded blocks in order; a looping ring restarts its run of offsets at the start.
        unsigned long long low = 0, high = 0;
        for (unsigned n = 0, i = muiConsume; n < muiBlockCount; ++n, i = (i + 1) % muiBlockCount) {
            const Block& b = mpBlocks[i];
            if (!(b.state.load() & kBlock_Loaded)) break;
            // Adjoining blocks extend one run: 200 bytes at 4000 are ready once the blocks at 0
            // and 4096 are both loaded. A gap in the offsets starts a new run.
            if (n == 0 || b.offset != high) low = b.offset;
            high = b.offset + b.filled;
            if (offset >= low && offset + size <= high) {
                ready = true;
                break;
            }
        }
    }
    mLock.Leave();
    return ready;
}

unsigned MVMovieBuffers::GetData(unsigned long long offset, unsigned size, unsigned char* destination) {
    mLock.Enter();
    const unsigned n = StreamRingBuffer::GetData(offset, size, destination);
    mLock.Leave();
    return n;
}

bool MVMovieBuffers::IsFillBlockInUse() {
    mLock.Enter();
    // Reaching the end counts as filled too; otherwise a file shorter than the ring would leave
    // the fill index on an empty block for good.
    const bool used = mpBlocks && (mpBlocks[muiFill].state.load() != 0 || (muiFlags & kFlag_EndReached));
    mLock.Leave();
    return used;
}

bool MVMovieBuffers::Covers(unsigned long long offset) {
    mLock.Enter();
    bool covered = false;
    if (mpBlocks) {
        // From the lowest offset a block holds or reads up to the next read offset (plus what
        // one pass of reads brings).
        unsigned long long low = mullNext;
        for (unsigned i = 0; i < muiBlockCount; ++i)
            if (mpBlocks[i].state.load() != 0 && mpBlocks[i].offset < low) low = mpBlocks[i].offset;
        // With the next read at 12288 and blocks of 4096, offsets up to 20479 count as covered.
        // Those at or past the end do too, as a restart would bring no data for them.
        covered = offset >= low && offset < mullNext + 2ull * muiBlockSize;
        if (offset >= mullEnd) covered = true;
    }
    mLock.Leave();
    return covered;
}

// Empties the ring and moves reading to the given offset, clamped to the range. It issues no read
// itself; the next UpdateBuffers does.
void MVMovieBuffers::Restart(unsigned long long offset) {
    mLock.Enter();
    if (mpBlocks && mpStream) {
        // A read in flight writes into the blocks, so its completion is awaited before they are
        // marked empty.
        for (int i = 0; i < 5000 && !mpStream->IsOperationCompleted(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (unsigned i = 0; i < muiBlockCount; ++i) {
            mpBlocks[i].state.store(0);
            mpBlocks[i].filled = 0;
        }
        muiFill = muiConsume = 0;
        mullNext = offset < mullStart ? mullStart : offset > mullEnd ? mullEnd : offset;
        muiFlags &= ~uint32_t(kFlag_EndReached | kFlag_ReadIssued);
    }
    mLock.Leave();
}
