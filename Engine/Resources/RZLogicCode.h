// RZLogicCode: the logic-code resource (type 1) naming one game class.
#pragma once

#include "Engine/Resources/RZResource.h"

class RZLogicCode : public RZResource {
public:
    static constexpr uint32_t kNameSize = 60;

    explicit RZLogicCode(uint32_t crc) : RZResource(kRes_LogicCode, crc), szClassName{} {}

    // Reads the 60-byte class name record of the body chunk (always terminated). False, with
    // the name left empty, when the body is shorter or the read fails.
    bool Load(LDChunk& chunk, BUStream& stream) override;
    void Unload() override {}

    const char* GetClassName() const { return szClassName; }

private:
    char szClassName[kNameSize];
};
