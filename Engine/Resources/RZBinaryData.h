// RZBinaryData: an opaque block of bytes of a package, streamed like other discardable data.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Resources/RZResourceDiscardable.h"

// Only the size is read with the package; the bytes are loaded and freed by the
// discardable-data loader. The data pointer is written by the loader thread and read by users
// once the resource reports its data loaded.
class RZBinaryData : public RZResourceDiscardable {
    BU_POOLED_CLASS(RZBinaryData, 16)

public:
    // Largest size a binary-data resource may declare (device memory is 32 MB).
    static constexpr uint32_t kMaxSize = 0x2000000;

    explicit RZBinaryData(uint32_t crc) : RZResourceDiscardable(kRes_BinaryData, crc) {}
    // Frees data still held.
    ~RZBinaryData() override;
    // Makes the pool's first chunk (32, then 8 at a time). Main thread, start-up.
    static void StaticInit();

    // Reads the size sub-chunk. False (size 0) when it is missing, shorter than 4 bytes or
    // declares more than kMaxSize. Loading thread.
    bool Load(LDChunk& chunk, BUStream& stream) override;
    void Unload() override {}
    // Reads the data sub-chunk into a fresh block (size rounded up to 32, 32-aligned, from the
    // heap field). False, without data, when the sub-chunk is missing or shorter than the
    // size, or the block cannot be allocated. Loader thread.
    bool LoadDiscardableData(LDChunk& chunk, BUStream& stream, uint32_t offset) override;
    // Frees the data.
    void UnloadDiscardableData() override;

    uint32_t GetSize() const { return muiSize; }
    const uint8_t* GetData() const { return mpData; }
    int8_t GetHeap() const { return miHeap; }
    void SetHeap(int8_t heap) { miHeap = heap; }

private:
    int8_t miHeap = -1;
    uint32_t muiSize = 0;
    uint8_t* mpData = nullptr;
};
