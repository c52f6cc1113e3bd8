// RZAnimProc: the shared resource of one procedural animation kind (resource type 19). The
// animation manager makes one per kind on first request and keeps it for the program's life.
#pragma once

#include <cstdint>

#include "Engine/Resources/RZResource.h"

class RZAnimProc : public RZResource {
public:
    static constexpr uint32_t kResType = 19;

    explicit RZAnimProc(uint32_t animType) : RZResource(kResType, kAnonymousCRC), muiAnimType(animType) {}
    // Made in memory, never read from a package.
    bool Load(LDChunk&, BUStream&) override { return false; }
    void Unload() override {}

    uint32_t GetAnimType() const { return muiAnimType; }

private:
    uint32_t muiAnimType;
};
