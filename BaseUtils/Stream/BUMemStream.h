// A stream over memory: one fixed block, or a growing chain of equal zero-filled chunks.
#pragma once

#include "BaseUtils/Stream/BUStream.h"

class BUMemStream : public BUStream {
public:
    // One link of a growable stream's chain; the stream owns the chunk and its data.
    struct Chunk {
        uint8_t* pData;
        Chunk* pNext;
        uint32_t uiLength;
    };

    BUMemStream() = default;
    ~BUMemStream() override;

    // Opens a fixed stream over the caller's block (not owned; it must outlive the stream).
    // Reads stop and writes fail at the block's end. The owning thread.
    void Open(void* data, uint32_t size, Acc access);

    // Opens an empty growable stream of chunks of chunkLength bytes, with size tracking on.
    // Writes (and reads) past the last chunk append zero-filled chunks. False when
    // chunkLength is 0 or the first chunk cannot be allocated. The owning thread.
    bool OpenGrowable(uint32_t chunkLength, Acc access);

    // Frees the chunks of a growable stream; the stream is empty afterwards.
    void Close() override;

    using BUStream::SetPos;
    // Growable: moves to the chunk that holds the position, appending chunks as needed (an
    // allocation failure stops at the last chunk's end and sets the fail flag). Fixed: the
    // position, held to the block's end.
    uint64_t SetPos(uint64_t position) override;
    // Growable: moves the window to the next chunk, appending one after the last (so reads
    // past the end yield zeros). Fixed: nothing.
    void UpdateBuf(bool bWait) override;
    void FlushBuf(bool bWait) override;

    bool IsGrowable() const { return mbGrowable != 0; }

private:
    Chunk* NewChunk();
    void ShowChunk(Chunk* chunk, uint64_t start);

    Chunk* mpCurrentChunk = nullptr;
    Chunk* mpFirstChunk = nullptr;
    uint32_t muiChunkLength = 0;
    uint8_t mbGrowable = 0;
};
