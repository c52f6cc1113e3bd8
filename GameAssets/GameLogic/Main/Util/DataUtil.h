// Little reads from binary level data and memory blocks with an 8-byte header. Data is
// little-endian; every read is bounded by the end of its block and answers null (nothing
// written) when it would run past it, so level data never makes the game read out of bounds.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"

enum MemAllocType_e : uint32_t { kMemAlloc_WorkBuffer = 0, kMemAlloc_Heap = 1 };

namespace DataUtil {

// Each reads at p (needing the bytes up to `end`) and answers the address after the value.
const uint8_t* ReadInt32(const uint8_t* p, const uint8_t* end, uint32_t& out);
const uint8_t* ReadFloat(const uint8_t* p, const uint8_t* end, float& out);
const uint8_t* ReadVector(const uint8_t* p, const uint8_t* end, BUVector3& out);

// A tagged block: u32 tag, u32 size (the whole block, header included), then the body.
struct TaggedBlock {
    uint32_t uiTag = 0;
    const uint8_t* pBody = nullptr;
    uint32_t uiBodySize = 0;
};
// Reads the block at p; null when the header does not fit, the size is below 8 or the block
// runs past `end`. Answers the address after the block.
const uint8_t* ReadTaggedBlock(const uint8_t* p, const uint8_t* end, TaggedBlock& out);

// size + 8 bytes from the work buffer (type 0) or the heap; the address after the header, or
// null when no memory was given.
void* MemAlloc(uint32_t size, MemAllocType_e type);
// Gives a MemAlloc block back (null: nothing).
void MemFree(void* block);

}  // namespace DataUtil

// The 32-bit fields of a level object's parameter block (its first word is the block's size):
// a field past the block's end, or a block that is missing, reads as the fallback; so does a
// float field that is not a finite number (told once in the "logic" channel).
class ParamFields {
public:
    explicit ParamFields(const void* block);
    bool Has(uint32_t offset) const;
    uint32_t U32(uint32_t offset, uint32_t fallback = 0) const;
    float F32(uint32_t offset, float fallback = 0.0f) const;
    bool Present() const { return mpBlock != nullptr; }

private:
    const uint8_t* mpBlock;
    uint32_t muiSize;
};
