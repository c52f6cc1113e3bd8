// Loading of a logic-code resource: the class name of the entry's body.
#pragma once

#include "Engine/Resources/RZLogicCodeBC.h"

class RZLogicCodeImp : public RZLogicCodeBC {
public:
    explicit RZLogicCodeImp(uint32_t crc) : RZLogicCodeBC(crc) {}

    // Reads the 60-byte class name (terminated whatever the file holds). False, with the name
    // left empty, when the body is shorter or the read fails. Loading thread.
    bool Load(LDChunk& chunk, BUStream& stream) override;
    // Nothing to free.
    void Unload() override {}
};
