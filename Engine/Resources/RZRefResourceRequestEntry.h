// RZRefResourceRequestEntry: one queued request of the referenced-resource request thread, from
// its own pool (a first chunk of 128 entries, then chunks of 128).
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Resources/RZRefResource.h"

struct RZRefResourceRequestEntry {
    BU_POOLED_CLASS(RZRefResourceRequestEntry, 8)

public:
    // Sizes the pool's chunks (once; later calls do nothing). Main thread, at start-up.
    static void StaticInit();

    RZRefResource ref;
    uint8_t uiOperation = 0;
    uint8_t uiPriority = 0;
    RZRefResourceRequestEntry* pNext = nullptr;
};
