// A streamed resource for tests of streamed-data bookkeeping: its loaders succeed without
// reading anything, so only its flags and references matter.
#pragma once

#include <cstdint>

#include "Engine/Resources/CMResourceTypes.h"
#include "Engine/Resources/RZResourceDiscardable.h"

namespace test {

class FakeGeometry : public RZResourceDiscardable {
public:
    explicit FakeGeometry(uint32_t crc) : RZResourceDiscardable(kRes_Geometry, crc) {}
    bool Load(LDChunk&, BUStream&) override { return true; }
    void Unload() override {}
    bool LoadDiscardableData(LDChunk&, BUStream&, uint32_t) override { return true; }
    void UnloadDiscardableData() override {}
};

}  // namespace test
