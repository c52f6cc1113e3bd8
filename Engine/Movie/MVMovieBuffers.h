// A ring of large blocks filled from a stream by asynchronous reads (StreamRingBuffer), and the
// movie reader's ring of 4 blocks of 128 KB under a lock (MVMovieBuffers).
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/Memory/MMMemoryHeaps.h"

class STIOStream;

// The owner's thread only (MVMovieBuffers adds the lock). Block states change atomically.
class StreamRingBuffer {
public:
    enum Flags_e : uint32_t {
        kFlag_Loop = 0x1,
        kFlag_SingleBlock = 0x2,
        kFlag_EndReached = 0x4,
        kFlag_ReadIssued = 0x8,
        kFlag_StreamError = 0x10,
    };
    enum BlockState_e : uint32_t {
        kBlock_Reading = 0x1,
        kBlock_Loaded = 0x2,
        kBlock_Consuming = 0x4,
    };

    // Blocks of blockSize bytes (clamped to the range) over [start, end) of the stream; end is
    // clamped to the stream's length. At least 2 blocks (1 when single).
    StreamRingBuffer(STIOStream* stream, bool loop, unsigned blocks, unsigned blockSize, MemoryHeaps_e heap,
                     unsigned alignment, unsigned long long start, unsigned long long end, bool single);
    virtual ~StreamRingBuffer();
    StreamRingBuffer(const StreamRingBuffer&) = delete;
    StreamRingBuffer& operator=(const StreamRingBuffer&) = delete;

    // False when the block memory could not be allocated (the ring then reads nothing).
    bool IsValid() const { return mpBlocks != nullptr; }
    // Collects finished reads and issues reads into the free blocks (one stream operation).
    void UpdateStreaming();
    // Copies bytes from the loaded block that holds offset (freeing loaded blocks before it);
    // returns the count copied, 0 when no loaded block holds it.
    unsigned GetData(unsigned long long offset, unsigned size, unsigned char* destination);

    uint32_t GetFlags() const { return muiFlags; }
    unsigned GetBlockCount() const { return muiBlockCount; }
    unsigned GetBlockSize() const { return muiBlockSize; }
    uint32_t GetBlockState(unsigned i) const { return mpBlocks[i].state.load(); }
    unsigned GetFillIndex() const { return muiFill; }

protected:
    struct Block {
        unsigned long long offset = 0;
        std::atomic<uint32_t> state{0};
        uint32_t filled = 0;
        unsigned char* memory = nullptr;
    };

    uint32_t muiFlags = 0;
    unsigned muiBlockCount;
    unsigned muiBlockSize;
    MemoryHeaps_e meHeap;
    unsigned muiAlignment;
    unsigned long long mullStart, mullEnd, mullNext;
    Block* mpBlocks = nullptr;
    unsigned muiFill = 0, muiConsume = 0;
    STIOStream* mpStream;
};

// The movie reader's ring: 4 blocks of 128 KB over the whole file. Every operation takes the
// lock (the demultiplexer's requests come from the decoding thread).
class MVMovieBuffers : public StreamRingBuffer {
public:
    static constexpr unsigned kBlockCount = 4;
    static constexpr unsigned kBlockSize = 0x20000;

    MVMovieBuffers(STIOStream* stream, bool loop, unsigned blockSize, MemoryHeaps_e heap, bool single);
    void UpdateBuffers();
    // True when [offset, offset + size) lies in the loaded blocks from the consume block on.
    bool IsDataReadyFor(unsigned long long offset, unsigned size);
    unsigned GetData(unsigned long long offset, unsigned size, unsigned char* destination);
    bool IsFillBlockInUse();
    // Whether the ring holds or is about to read the offset; when not, Restart(offset) waits for
    // the read in flight, frees every block and reads on from the offset (the container's
    // seeks, e.g. to its index at the end of the file).
    bool Covers(unsigned long long offset);
    void Restart(unsigned long long offset);

private:
    BUCriticalSection mLock;
};
