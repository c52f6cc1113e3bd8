// The record of an indirect heap's block; only its pool exists in this system.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"

class MMIndirectNode {
    BU_POOLED_CLASS(MMIndirectNode, 16)

public:
    // Makes the pool's first chunk (64 records, then 64 at a time) when it has none.
    static void StaticInit();

    MMIndirectNode* mpNext = nullptr;
    MMIndirectNode* mpPrev = nullptr;
    uint8_t* mpData = nullptr;
    uint32_t muiSize = 0;
    uint32_t muiFlags = 0;
};
