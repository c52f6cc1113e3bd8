// GRLightGrid: one light grid of a level environment, kept whole for the lighting code; the
// light grid manager's add and remove are recorded here.
#pragma once

#include <cstdint>

#include "Engine/Loading/LDRawPart.h"

class GRLightGrid : public LDRawPart<GRLightGrid> {
public:
    GRLightGrid(uint32_t crc, uint32_t index, uint32_t environment)
        : uiCRC(crc), uiIndex(index), hEnvironment(environment) {}
    uint32_t uiCRC;
    uint32_t uiIndex;
    uint32_t hEnvironment;
};
