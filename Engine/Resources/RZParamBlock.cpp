// Parameter-block resources.
#include "Engine/Resources/RZParamBlock.h"

#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Platform/Os/Log.h"

// Wraps one parameter block obtained through the manager's Load and given back through its Release
// on replacement, Unload or destruction.
BU_POOLED_CLASS_DEFINE(RZParamBlock, 32);

RZParamBlock::~RZParamBlock() { Unload(); }

void RZParamBlock::StaticInit() {
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(384, 32);
}

bool RZParamBlock::Load(LDChunk& chunk, BUStream& stream) {
    // A closed chunk is not read, so the result only tells whether a block is already held.
    if (chunk.IsClosed()) return pParamBlock != nullptr;
    GLParamBlock* block = nullptr;
    if (gpParamBlockMgrPtr == nullptr || !gpParamBlockMgrPtr->Load(chunk, stream, false, false, block)) {
        VK_LOG("resource", "parameter block resource %08X: body chunk %u is not a parameter block", GetCRC(),
               chunk.GetType());
        return false;
    }
    // The old block is released only once the new one has loaded, so a failed load leaves the
    // entry as it was.
    if (pParamBlock != nullptr) gpParamBlockMgrPtr->Release(pParamBlock);
    pParamBlock = block;
    return true;
}

void RZParamBlock::Unload() {
    if (pParamBlock != nullptr && gpParamBlockMgrPtr != nullptr) gpParamBlockMgrPtr->Release(pParamBlock);
    pParamBlock = nullptr;
}
