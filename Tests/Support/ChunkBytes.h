// Opens chunks written by PakWriter from memory, for tests of chunk readers.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"

namespace testsupport {

// A memory stream over a copy of chunk bytes (no file header) with its first top-level chunk
// open.
class ChunkBytes {
public:
    explicit ChunkBytes(const std::vector<uint8_t>& bytes);
    // True when the first chunk opened.
    bool IsOpen() const { return mbOpen; }
    LDChunk& Chunk() { return mChunk; }
    BUMemStream& Stream() { return mStream; }

private:
    std::vector<uint8_t> mBytes;
    BUMemStream mStream;
    LDChunk mChunk;
    bool mbOpen = false;
};

}  // namespace testsupport
