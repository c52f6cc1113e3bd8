// Binary-data resources: a size with the package, the bytes on demand.
#include "Engine/Resources/RZBinaryData.h"

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Resources/RZLE.h"
#include "Platform/Os/Log.h"

// Keeps only the byte count resident and brings the payload in and out on demand. Load stores the
// size, and LoadDiscardableData then relies on it to check the data sub-chunk and to size the
// block, so Load has to succeed first. Every exit of the data load clears the pending flag, so a
// failure does not leave the resource marked as waiting.
BU_POOLED_CLASS_DEFINE(RZBinaryData, 16);

RZBinaryData::~RZBinaryData() { UnloadDiscardableData(); }

void RZBinaryData::StaticInit() {
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(32, 8);
}

bool RZBinaryData::Load(LDChunk& chunk, BUStream& stream) {
    // Cleared first, so a failed load cannot leave an earlier size behind.
    muiSize = 0;
    LDChunk sub;
    uint8_t b[4];
    if (chunk.IsClosed() || !chunk.ReadSub(sub, stream) || sub.GetSize() < 4 || stream.Read(b, 4) != 4 || stream.Fail()) {
        VK_LOG("resource", "binary data %08X: no size sub-chunk", GetCRC());
        return false;
    }
    const uint32_t size = RZReadLE32(b);
    if (size > kMaxSize) {
        VK_LOG("resource", "binary data %08X: size %u above %u refused", GetCRC(), size, kMaxSize);
        return false;
    }
    muiSize = size;
    return true;
}

bool RZBinaryData::LoadDiscardableData(LDChunk& chunk, BUStream& stream, uint32_t) {
    // Frees an earlier block, so a repeated load does not leak it and every failure below leaves
    // mpData null.
    UnloadDiscardableData();
    LDChunk sub;
    if (!chunk.ReadSub(sub, stream) || sub.GetSize() < muiSize) {
        VK_LOG("resource", "binary data %08X: data sub-chunk missing or shorter than %u bytes", GetCRC(), muiSize);
        ClearFlags(kFlag_TypePending);
        return false;
    }
    // 33 bytes round up to 64, while 64 stay 64. A size of 0 still takes a 32-byte block, so
    // success gives a non-null pointer.
    const uint32_t rounded = (muiSize + 31) & ~31u;
    uint8_t* data = static_cast<uint8_t*>(MMGlobalAlloc(rounded ? rounded : 32, 32, miHeap));
    if (!data) {
        VK_LOG("resource", "binary data %08X: no memory for %u bytes", GetCRC(), rounded);
        ClearFlags(kFlag_TypePending);
        return false;
    }
    if (stream.Read(data, muiSize) != muiSize || stream.Fail()) {
        VK_LOG("resource", "binary data %08X: read of %u bytes failed", GetCRC(), muiSize);
        MMGlobalFree(data);
        ClearFlags(kFlag_TypePending);
        return false;
    }
    // Set only after the full read, so GetData cannot return a partly filled block.
    mpData = data;
    ClearFlags(kFlag_TypePending);
    return true;
}

void RZBinaryData::UnloadDiscardableData() {
    MMGlobalFree(mpData);
    mpData = nullptr;
}
