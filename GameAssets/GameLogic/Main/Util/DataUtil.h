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

// The checks of values read from a game class's parameter block. A value that fails them is
// replaced by the class's default and told in one "logic" line per block and field, naming the
// class whose block it is and the field: the class given, else the running object's class when
// the block is its own.
namespace ParamCheck {

// The name of the class whose block is read, for log lines.
const char* ClassOf(const void* block, const char* className);
// v when finite and within [low, high], else fallback (told).
float F32(const void* block, const char* className, uint32_t offset, float v, float fallback, float low, float high);
// v when within [low, high], else fallback (told).
uint32_t U32(const void* block, const char* className, uint32_t offset, uint32_t v, uint32_t fallback, uint32_t low,
             uint32_t high);
// Forgets which fields were told (tests).
void ForgetTold();

}  // namespace ParamCheck

// The 32-bit fields of a level object's parameter block (its first word is the block's size):
// a field past the block's end, or a block that is missing, reads as the fallback; so does a
// float field that is not a finite number, or a field outside the range its reader gives
// (told once per block and field, see ParamCheck).
class ParamFields {
public:
    // className: the class whose block this is (null: the running object's).
    explicit ParamFields(const void* block, const char* className = nullptr);
    bool Has(uint32_t offset) const;
    uint32_t U32(uint32_t offset, uint32_t fallback = 0) const;
    float F32(uint32_t offset, float fallback = 0.0f) const;
    // The same, with the field's allowed range (ends included).
    uint32_t U32In(uint32_t offset, uint32_t fallback, uint32_t low, uint32_t high) const;
    float F32In(uint32_t offset, float fallback, float low, float high) const;
    bool Present() const { return mpBlock != nullptr; }

private:
    const uint8_t* mpBlock;
    uint32_t muiSize;
    const char* mszClass;
};
