// RZParamBlock: the resource (type 21) that holds nothing but a parameter block, so that a
// resource library can ship tuning values under a name CRC.
#pragma once

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Resources/RZResource.h"

class RZParamBlock : public RZResource {
    BU_POOLED_CLASS(RZParamBlock, 32)

public:
    explicit RZParamBlock(uint32_t crc) : RZResource(kRes_ParamBlock, crc) {}
    // Releases the block.
    ~RZParamBlock() override;
    // Makes the pool's first chunk (384, then 32 at a time). Main thread, start-up.
    static void StaticInit();

    // Hands the body chunk to the parameter-block manager (shared by identifier) and keeps
    // the block, releasing a block the entry carried before. False when the body is not a
    // parameter block; an entry whose only block was taken as the entry's own keeps that one.
    // Loading thread.
    bool Load(LDChunk& chunk, BUStream& stream) override;
    // Releases the block and clears the field; a second call finds nothing to release.
    void Unload() override;
};
