// The hero's costume block, carried as the parameter block of the hero's geometry and read into a
// native record. Byte offsets from the block's start (its size word included):
//   0x00 size, 0x04 type CRC (kTypeCRC), 0x08 header word
//   0x0C costume scale (float; the hero keeps 1.0 plus it)
//   0x10 shield value (float; the shield manager gets 1.0 plus it)
//   0x14 material set 0's wing pair: normal material CRC, wing material CRC
//   0x1C material set 0's ghost pair: normal material CRC, ghost material CRC
//   0x24 array of material records (u16 self-relative offset, u16 count); records 0 and 1 are
//        material sets 1 and 2. A record: 12-byte header, then at +12 the wing pair and at +20
//        the ghost pair (28 bytes).
// A CRC of -1 marks no material. A float that is not a finite number reads 0.0.
#pragma once

#include <cstdint>

namespace ParamDescBlocks {
struct BaseHeroVisualDataArgs {
    static constexpr uint32_t kTypeCRC = 0xC7134775u;
    static constexpr uint32_t kMinSize = 0x28;
    static constexpr uint32_t kOffScale = 0x0C, kOffShieldValue = 0x10, kOffWing0 = 0x14, kOffGhost0 = 0x1C;
    static constexpr uint32_t kOffRecords = 0x24;
    static constexpr uint32_t kRecordWing = 12, kRecordGhost = 20, kRecordSize = 28;
    static constexpr uint32_t kSetCount = 3;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    struct Pair {
        uint32_t uiNormal = kNone;
        uint32_t uiAlternate = kNone;
    };
    enum Read_e : uint8_t { kRead_Ok, kRead_OtherType, kRead_Short };

    float fScale = 0.0f;
    float fShieldValue = 0.0f;
    Pair aWing[kSetCount];
    Pair aGhost[kSetCount];

    // Reads a block through bounds checks. Another type (or no block) is kRead_OtherType; the
    // right type shorter than kMinSize is kRead_Short (out keeps its defaults). Sets whose
    // record is missing or outside the block keep -1.
    static Read_e Read(const void* block, BaseHeroVisualDataArgs& out);
};
}  // namespace ParamDescBlocks
