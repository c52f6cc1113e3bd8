// A node heap of the small-allocation chain: the 1 MB heap and the chained 64 KB heaps.
#pragma once

#include "Engine/Memory/MMHeapDebug.h"

// A chained heap's record stands at the start of its own block in the default heap; the
// memory manager destroys the record and frees the block together.
class MMHeapSmall : public MMHeapDebug<MMNode> {
public:
    explicit MMHeapSmall(int8_t id) : MMHeapDebug<MMNode>(id) {}

    bool IsChained() const { return (GetFlags() & kFlagChained) != 0; }

    MMHeapSmall* mpNext = nullptr;  // next heap of the chain (chain lock)
};
