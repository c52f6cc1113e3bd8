// The pool of indirect-heap records.
#include "Engine/Memory/MMIndirectNode.h"

BU_POOLED_CLASS_DEFINE(MMIndirectNode, 16);

void MMIndirectNode::StaticInit() {
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(64, 64);
}
