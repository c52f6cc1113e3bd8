// The 3150 hero's ghost parameter record as its ghost double reads it: kMsg_DecoyStart carries a
// pointer to this record (a parameter block that begins with its size word). At byte 36 a
// self-relative 16-bit offset leads to the FXPlayArgs of a hit on the ghost.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

namespace ParamDescBlocks {
struct VK3150GhostArgs {
    static constexpr uint32_t kOffHitFX = 36;
    // The hit effect of a record of `size` bytes; false (no effect) when the offset field or the
    // effect record it leads to lies outside the record, or the record is missing.
    static bool ReadHitFX(const void* record, uint32_t size, FXPlayArgs& out);
};
}  // namespace ParamDescBlocks
