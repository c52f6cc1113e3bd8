// Chunk bytes opened from memory.
#include "Support/ChunkBytes.h"

namespace testsupport {

ChunkBytes::ChunkBytes(const std::vector<uint8_t>& bytes) : mBytes(bytes) {
    if (mBytes.empty()) mBytes.push_back(0);
    mStream.Open(mBytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    mbOpen = mChunk.Read(mStream);
}

}  // namespace testsupport
